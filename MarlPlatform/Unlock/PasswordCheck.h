#pragma once

#include <QString>

namespace marl {

// Checks a user's login password. It blocks (a wrong password may take seconds), so it runs on
// a worker; implementations are safe to call from any thread.
class PasswordCheck {
public:
    virtual ~PasswordCheck() = default;
    virtual bool verify(const QString &user, const QString &password) = 0;
};

} // namespace marl
