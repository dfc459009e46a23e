#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <sys/types.h>

// Who is at the other end of the bus: both sides accept a peer only when its process runs the
// installed program of the other side. The helper checks that its caller runs the application's
// executable; the application checks that the helper's name is owned by the helper's executable
// running as root.
namespace marl::AwakePeer {

// An executable fit to trust: a regular file owned by `owner` that neither its group nor others
// may write.
bool isTrustedFile(const QString &path, uid_t owner);

// True when process `pid` runs exactly the file at `expectedPath` (the same file, not merely the same
// name: a replaced file does not count) and that file is trusted for `owner`.
bool runsExecutable(qint64 pid, const QString &expectedPath, uid_t owner);

// The uid that owns process `pid`, or nothing when it is gone.
std::optional<uid_t> processOwner(qint64 pid);

// The application's check of the helper: the process that owns `busName` runs as `owner` (root
// when installed) and runs the trusted file at `helperExecutable`.
bool nameOwnerIsTrusted(const QDBusConnection &bus, const QString &busName, const QString &helperExecutable,
                        uid_t owner = 0);

// Where the installed programs lie relative to each other: <prefix>/bin/Marl and
// <prefix>/libexec/marl/MarlAwakeHelper.
QString applicationPathForHelper(const QString &helperExecutable);
QString helperPathForApplication(const QString &applicationExecutable);

} // namespace marl::AwakePeer
