#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>

#include <optional>

namespace marl {

// Finding this process's login session on logind and reading its properties.
namespace LogindSession {

// This process's own session; a process started outside one (a user service) belongs to the
// session its environment names, else to the user's graphical session. None when logind
// cannot say.
std::optional<QString> find(QDBusConnection &bus);
// Only the session this process itself belongs to (GetSessionByPID), which stays the same for
// the process's lifetime; none for a process outside any session.
std::optional<QString> ofThisProcess(QDBusConnection &bus);

// A property of an object of org.freedesktop.login1; none on any error.
std::optional<QVariant> property(QDBusConnection &bus, const QString &path, const QString &interface, const QString &name);

// A Boolean property of a session; none when missing or not a Boolean.
std::optional<bool> flag(QDBusConnection &bus, const QString &sessionPath, const QString &name);

// The same question without waiting, so several can be in flight together; `booleanAnswer` waits
// for one and reads it as a Boolean (none on any error or another type).
QDBusPendingCall askProperty(QDBusConnection &bus, const QString &path, const QString &interface, const QString &name,
                             int timeoutMs = 1000);
std::optional<bool> booleanAnswer(QDBusPendingCall &call);

} // namespace LogindSession

} // namespace marl
