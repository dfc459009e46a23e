/*
 * Turns the model's state into the words, palette names and small decisions of the profile page.
 * The functions change no application state and work from their arguments, so the caller passes in
 * what varies, such as the current day or the environment kind. ProfilePageModel calls them from
 * its getters and packs the results for the page, while the link's text and colour are handed on
 * to homeText so that both places agree.
 */
#include "Onboarding/ProfileTexts.h"

#include "Analytics/DurationPhrases.h"
#include "Home/HomeTexts.h"

#include <QRegularExpression>

namespace marl::profileText {

using Kind = LinkState::Kind;

QString headerName(bool signedIn, const QString &displayName)
{
    return signedIn ? displayName : QStringLiteral("Marl");
}

QString streakText(int days)
{
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

QList<StatCell> statCells(const LocalStats &stats, const QDateTime &today)
{
    // Both streaks are counted from the same list of active days, with today supplied by the
    // caller instead of read from the system clock.
    const auto streaks = LocalStats::streaks(stats.activeDays, today);
    return {
        {QString::number(stats.tasksSent), QStringLiteral("Tasks sent")},
        {QString::number(stats.approvalsAnswered), QStringLiteral("Approvals")},
        {compactHours(stats.awakeSeconds), QStringLiteral("Lid-closed time")},
        {streakText(streaks.longest), QStringLiteral("Longest streak")},
        {streakText(streaks.current), QStringLiteral("Current streak")},
    };
}

bool isThisMac(const MacDevice &device, const std::optional<QString> &configDeviceId)
{
    return configDeviceId && *configDeviceId == device.id;
}

QString macStatus(const MacDevice &device)
{
    // Waiting for approval outranks the connection. A computer that is both pending and connected
    // reads "Waiting for approval", while its dot is still "success", since macDotColor looks at
    // connected alone.
    if (device.pendingApproval)
        return QStringLiteral("Waiting for approval");
    return device.connected ? QStringLiteral("Online") : QStringLiteral("Offline");
}

QString macDotColor(const MacDevice &device)
{
    return device.connected ? QStringLiteral("success") : QStringLiteral("tertiary");
}

bool macArchivable(const MacDevice &device, bool thisMac)
{
    // All four conditions must hold. The transport is tested apart from connected, so a computer
    // that reads "Offline" while its transport is still up cannot be archived.
    return !thisMac && !device.connected && !device.transportConnected && !device.pendingApproval;
}

QString archiveMessage(const QString &name)
{
    return name + QStringLiteral(" will leave this list and lose connection access. Its saved history will remain. "
                                 "Reconnect it to add it again.");
}

QString nameText(const std::optional<MacDevice> &device, const std::optional<QString> &computerName)
{
    // The device's own name wins over the computer name, and the fixed text is used when neither
    // is known. An empty computer name counts as unknown.
    if (device)
        return device->name;
    if (computerName && !computerName->isEmpty())
        return *computerName;
    return QStringLiteral("This computer");
}

QString linkText(Kind kind)
{
    return homeText::linkStatus(kind);
}

QString linkColor(Kind kind)
{
    return homeText::linkColor(kind);
}

bool showsLastError(const std::optional<QString> &lastError, Kind kind)
{
    return lastError && !lastError->isEmpty() && kind != Kind::connected;
}

ConnectorButton connectorButton(Kind kind)
{
    // A link that is still connecting can be stopped like a connected one. Other kinds, including
    // one added later, fall to the default and get no button.
    switch (kind) {
    case Kind::stopped: return ConnectorButton::start;
    case Kind::connected:
    case Kind::connecting: return ConnectorButton::stop;
    default: return ConnectorButton::none;
    }
}

QString phaseText(const AwakePagePhase &phase)
{
    using P = AwakePagePhase::Kind;
    switch (phase.kind) {
    case P::waiting: return QStringLiteral("Waiting");
    case P::failed: return QStringLiteral("Error");
    case P::unavailable: return QStringLiteral("Not available");
    case P::off: return QStringLiteral("Off");
    case P::starting: return QStringLiteral("Starting");
    case P::stopping: return QStringLiteral("Turning off");
    case P::active: return QStringLiteral("On");
    case P::needsApproval: return QStringLiteral("Permission needed");
    }
    return {};
}

AssistantRow assistantRow(AssistantProvider provider, const std::optional<AssistantInstall> &install)
{
    AssistantRow row;
    // The bundle is tested before the executable, so an assistant that has both names its app
    // instead of reading "Installed". The colour then tells whether it can be run: "From ..." is
    // "success" with an executable and "tertiary" without.
    if (!install) {
        row = {QStringLiteral("Not found"), QStringLiteral("tertiary"), {}};
    } else if (install->bundledIn) {
        row = {QStringLiteral("From ") + *install->bundledIn,
               install->executable ? QStringLiteral("success") : QStringLiteral("tertiary"), {}};
    } else if (install->executable) {
        row = {QStringLiteral("Installed"), QStringLiteral("success"), {}};
    } else {
        row = {QStringLiteral("Not found"), QStringLiteral("tertiary"), {}};
    }
    // The help text is chosen apart from the state: the executable's path if there is one, else an
    // install hint. A bundled assistant without an executable therefore reads "From ..." and still
    // shows the hint.
    if (install && install->executable) {
        row.help = *install->executable;
    } else {
        switch (provider) {
        case AssistantProvider::claude:
            row.help = QStringLiteral("Install the Claude app or Claude Code to use it with Marl.");
            break;
        case AssistantProvider::codex:
            row.help = QStringLiteral("Install ChatGPT or the Codex command-line tool to use it with Marl.");
            break;
        case AssistantProvider::grok:
            row.help = QStringLiteral("Install the Cursor agent and sign in to Cursor on this computer.");
            break;
        }
    }
    return row;
}

QString signedInAs(bool signedIn, const QString &email, const QString &displayName)
{
    if (!signedIn)
        return QStringLiteral("Unknown");
    // The display name stands in when the user has no email, and it may itself be empty.
    return email.isEmpty() ? displayName : email;
}

QString serviceText(const QString &environmentKind)
{
    return environmentKind == QLatin1String("development") ? QStringLiteral("Marl development") : QStringLiteral("Marl");
}

QUrl websitePage(const QUrl &website, const QString &component)
{
    QUrl url = website;
    QString path = url.path();
    // The path /en and the path /en/ both become /en/macapp for the component macapp, and an empty
    // path becomes /macapp. The component must come without a leading slash.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + component);
    return url;
}

QString guideComponent(const QString &environmentKind)
{
    return environmentKind == QLatin1String("development") ? QStringLiteral("macappdev") : QStringLiteral("macapp");
}

QUrl supportAddress(const QString &email)
{
    // One plain address: nothing that would add headers or recipients to the message.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral(R"([^@\s?&#,:/]+@[^@\s?&#,:/]+)")));
    // The pattern has to match the whole text, so one excluded character anywhere rejects it: a
    // second @, a comma or a question mark gives an empty URL, and so does an empty text.
    if (!plain.match(email).hasMatch())
        return {};
    return QUrl(QStringLiteral("mailto:") + email);
}

} // namespace marl::profileText
