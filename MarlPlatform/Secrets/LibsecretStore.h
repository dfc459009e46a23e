#pragma once

#include "Secrets/SecretStore.h"

namespace marl {

// The Secret Service over libsecret's synchronous calls. Items carry our own schema
// ("com.marlworks.marl.mac.GenericPassword") with the attributes "service" and "account", live
// in the default collection, and hold the bytes as "application/octet-stream".
class LibsecretStore final : public SecretStore {
public:
    std::expected<QByteArray, int> read(const QString &service, const QString &account) override;
    int write(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;
};

} // namespace marl
