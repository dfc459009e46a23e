#pragma once

#include "Unlock/PasswordCheck.h"

#include <optional>

namespace marl {

// The password through PAM: authentication and account management of one service, as a lock
// screen asks them. The password is handed to PAM's conversation only and wiped from our buffer
// afterwards.
class PamPasswordCheck final : public PasswordCheck {
public:
    static inline const QString defaultService = QStringLiteral("marl-unlock");

    // `confdir` replaces /etc/pam.d (tests).
    explicit PamPasswordCheck(QString service = defaultService, std::optional<QString> confdir = std::nullopt);

    bool verify(const QString &user, const QString &password) override;

private:
    QString m_service;
    std::optional<QString> m_confdir;
};

} // namespace marl
