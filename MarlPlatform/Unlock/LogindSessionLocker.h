#pragma once

#include "Unlock/SessionLocker.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace marl {

// logind's Session.Lock and Session.Unlock on this process's session; locked is the session's
// LockedHint while it is Active. The session is looked up at each call, so a logind that
// starts late is found.
class LogindSessionLocker final : public SessionLocker {
public:
    // `bus` is the system bus in the application.
    explicit LogindSessionLocker(QDBusConnection bus);

    bool lock() override;
    bool unlock() override;
    bool isLocked() override;

private:
    bool call(const QString &method);

    QDBusConnection m_bus;
};

} // namespace marl
