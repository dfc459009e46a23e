#pragma once

#include "Environment/SessionStoring.h"

#include <QString>

namespace marl {

class SecretStore;

// One secret blob in one item of the user's secret service, addressed by service and account.
// It caches nothing: every call goes to the store.
class KeychainStore final : public SessionStoring {
public:
    KeychainStore(QString service, QString account);
    KeychainStore(QString service, QString account, SecretStore &store);

    const QString &service() const { return m_service; }
    const QString &account() const { return m_account; }

    // Any failure reads as no blob.
    std::optional<QByteArray> read() override;
    // None only for a missing item; another status fails with readFailureMessage.
    Result<std::optional<QByteArray>> lookup() override;
    // Creates or replaces the item; a refusal fails with the keychain sentence and its status.
    Result<> write(const QByteArray &data) override;
    void remove() override;

    static QString failureMessage(int status);
    static QString readFailureMessage(int status);

private:
    QString m_service;
    QString m_account;
    SecretStore &m_store;
};

} // namespace marl
