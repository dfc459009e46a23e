#pragma once

#include "Environment/CredentialSource.h"

namespace marl::test {

// A signed-in user whose token never changes, for clients that talk to a fake service.
class FixedCredentials final : public CredentialSource {
public:
    explicit FixedCredentials(QString token = QStringLiteral("t1"), quint64 sessionID = 1)
        : m_credential{std::move(token), sessionID}
    {
    }

    QCoro::Task<Result<Credential>> credential(std::optional<quint64>, std::optional<QString>) override
    {
        co_return Credential(m_credential);
    }

private:
    Credential m_credential;
};

} // namespace marl::test
