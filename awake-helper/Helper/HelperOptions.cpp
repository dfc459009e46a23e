#include "Helper/HelperOptions.h"

#include "Helper/LidSwitchSetting.h"

#include <QCommandLineParser>

namespace marl {

namespace {

std::optional<std::chrono::milliseconds> seconds(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value <= 0 || value > 86400)
        return std::nullopt;
    return std::chrono::milliseconds(qint64(value * 1000));
}

} // namespace

std::expected<HelperOptions, QString> HelperOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption session(QStringLiteral("session-bus"), QStringLiteral("Serve on the session bus."));
    const QCommandLineOption state(QStringLiteral("state-dir"), QStringLiteral("Journal folder."), QStringLiteral("dir"));
    const QCommandLineOption client(QStringLiteral("client"), QStringLiteral("Application executable."), QStringLiteral("path"));
    const QCommandLineOption owner(QStringLiteral("owner-uid"), QStringLiteral("Owner of the executables."), QStringLiteral("uid"));
    const QCommandLineOption sys(QStringLiteral("sys-root"), QStringLiteral("Kernel readings root."), QStringLiteral("dir"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"), QStringLiteral("Idle time before exiting."), QStringLiteral("s"));
    const QCommandLineOption check(QStringLiteral("idle-check-seconds"), QStringLiteral("Idle check period."), QStringLiteral("s"));
    const QCommandLineOption lidDir(QStringLiteral("lid-switch-dir"), QStringLiteral("logind's runtime settings folder."),
                                    QStringLiteral("dir"));
    const QCommandLineOption restore(QStringLiteral("restore-lid-switch"), QStringLiteral("Take the lid-switch setting away."));
    parser.addOptions({session, state, client, owner, sys, idle, check, lidDir, restore});
    if (!parser.parse(arguments))
        return std::unexpected(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return std::unexpected(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst()));

    HelperOptions options;
    options.sessionBus = parser.isSet(session);
    if (parser.isSet(state))
        options.stateDir = parser.value(state);
    if (parser.isSet(client))
        options.client = parser.value(client);
    if (parser.isSet(owner)) {
        bool ok = false;
        const uint uid = parser.value(owner).toUInt(&ok);
        if (!ok)
            return std::unexpected(QStringLiteral("--owner-uid needs a number"));
        options.owner = uid_t(uid);
    }
    if (parser.isSet(sys))
        options.sysRoot = parser.value(sys);
    if (parser.isSet(idle)) {
        options.idleLimit = seconds(parser.value(idle));
        if (!options.idleLimit)
            return std::unexpected(QStringLiteral("--idle-seconds needs a positive number"));
    }
    if (parser.isSet(lidDir))
        options.lidSwitchDir = parser.value(lidDir);
    options.restoreLidSwitch = parser.isSet(restore);
    if (parser.isSet(check)) {
        options.idleCheck = seconds(parser.value(check));
        if (!options.idleCheck)
            return std::unexpected(QStringLiteral("--idle-check-seconds needs a positive number"));
    }
    return options;
}

std::optional<QString> HelperOptions::lidSwitchFolder() const
{
    if (lidSwitchDir)
        return lidSwitchDir;
    if (sessionBus)
        return std::nullopt;
    return LidSwitchSetting::defaultFolder();
}

} // namespace marl
