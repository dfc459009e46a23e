#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <optional>
#include <sys/types.h>

namespace marl {

// The helper's command line. The installed service runs with none of these; tests use them to
// run the helper on a private bus with its own state folder, kernel readings and idle times.
struct HelperOptions {
    bool sessionBus = false;           // --session-bus: serve on the session bus (tests)
    std::optional<QString> stateDir;   // --state-dir DIR: the journal's folder
    std::optional<QString> client;     // --client PATH: the application's executable
    std::optional<uid_t> owner;        // --owner-uid UID: who must own both executables (root)
    QString sysRoot = QStringLiteral("/sys"); // --sys-root DIR: where power and heat are read
    std::optional<std::chrono::milliseconds> idleLimit;  // --idle-seconds N
    std::optional<std::chrono::milliseconds> idleCheck;  // --idle-check-seconds N
    // --lid-switch-dir DIR: where logind's lid-switch setting goes while a hold runs (on the
    // system bus /run/systemd/logind.conf.d unless given; on the session bus none unless given)
    std::optional<QString> lidSwitchDir;
    bool restoreLidSwitch = false;     // --restore-lid-switch: take the setting away and exit (the unit's stop)

    // The folder for logind's lid-switch setting, if any.
    std::optional<QString> lidSwitchFolder() const;

    static std::expected<HelperOptions, QString> parse(const QStringList &arguments);
};

} // namespace marl
