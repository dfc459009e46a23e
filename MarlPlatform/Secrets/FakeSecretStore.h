#pragma once

#include "Secrets/SecretStore.h"

#include <QHash>
#include <QMutex>
#include <QPair>

#include <optional>

namespace marl {

// Secrets in memory, for tests; a failure status can be set for the next calls of each kind.
class FakeSecretStore final : public SecretStore {
public:
    std::expected<QByteArray, int> read(const QString &service, const QString &account) override;
    int write(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;

    // Every later call of that kind fails with status (none: calls succeed again).
    void failReads(std::optional<int> status);
    void failWrites(std::optional<int> status);
    void failRemoves(std::optional<int> status);

    int itemCount() const;
    int writeCount() const;

private:
    using Key = QPair<QString, QString>;
    mutable QMutex m_mutex;
    QHash<Key, QByteArray> m_items;
    std::optional<int> m_readFailure, m_writeFailure, m_removeFailure;
    int m_writes = 0;
};

} // namespace marl
