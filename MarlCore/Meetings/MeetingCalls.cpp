#include "Meetings/MeetingCalls.h"

#include <algorithm>
#include <cstdlib>

namespace marl {

size_t qHash(const MeetingCallApp &app, size_t seed)
{
    return qHashMulti(seed, app.id, app.name, app.browser);
}

namespace MeetingCalls {

namespace {

MeetingCallApp row(const char *id, const char *name, bool browser)
{
    return MeetingCallApp{QString::fromLatin1(id), QString::fromLatin1(name), browser};
}

bool extendsDotted(const QString &identifier, const QString &prefix)
{
    return identifier == prefix
        || (identifier.size() > prefix.size() && identifier.startsWith(prefix) && identifier.at(prefix.size()) == QLatin1Char('.'));
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

const QList<MeetingCallApp> &apps()
{
    static const QList<MeetingCallApp> table{
        row("us.zoom.xos", "Zoom", false),
        row("com.microsoft.teams", "Teams", false),
        row("com.microsoft.teams2", "Teams", false),
        row("com.cisco.webexmeetingsapp", "Webex", false),
        row("Cisco-Systems.Spark", "Webex", false),
        row("com.apple.FaceTime", "FaceTime", false),
        row("com.tinyspeck.slackmacgap", "Slack", false),
        row("com.hnc.Discord", "Discord", false),
        row("net.whatsapp.WhatsApp", "WhatsApp", false),
        row("WhatsApp", "WhatsApp", false),
        row("com.google.Chrome", "Chrome", true),
        row("company.thebrowser.Browser", "Arc", true),
        row("company.thebrowser.dia", "Dia", true),
        row("com.apple.Safari", "Safari", true),
        row("com.microsoft.edgemac", "Edge", true),
        row("org.mozilla.firefox", "Firefox", true),
        row("com.brave.Browser", "Brave", true),
    };
    return table;
}

const QList<Helper> &helpers()
{
    static const QList<Helper> table{
        {QStringLiteral("us.zoom.CptHost"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("com.apple.avconferenced"), QStringLiteral("com.apple.FaceTime")},
        {QStringLiteral("WhatsApp-Helper"), QStringLiteral("WhatsApp")},
        {QStringLiteral("org.mozilla.plugincontainer"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("com.apple.WebKit.WebContent"), QStringLiteral("com.apple.Safari")},
        {QStringLiteral("com.apple.WebKit.GPU"), QStringLiteral("com.apple.Safari")},
    };
    return table;
}

const QList<ProcessApp> &processApps()
{
    // Executable names as the Linux packages install them, then the flatpak ids of the same apps.
    static const QList<ProcessApp> table{
        {QStringLiteral("zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("Discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("brave"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("msedge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("us.zoom.Zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("com.slack.Slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("com.discordapp.Discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("com.microsoft.Edge"), QStringLiteral("com.microsoft.edgemac")},
    };
    return table;
}

const QRegularExpression &webCall()
{
    static const QRegularExpression pattern(QStringLiteral("\\b(meet|teams|zoom|webex|whereby|jitsi|huddle)\\b"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isDirect(const QString &bundleID, const MeetingCallApp &app)
{
    return extendsDotted(bundleID, app.id);
}

std::optional<MeetingCallApp> app(const QString &bundleID)
{
    QString identifier = bundleID;
    for (const Helper &helper : helpers()) {
        if (extendsDotted(identifier, helper.process)) {
            identifier = helper.app;
            break;
        }
    }
    for (const MeetingCallApp &candidate : apps()) {
        if (isDirect(identifier, candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> appForProcess(const QString &identity)
{
    for (const ProcessApp &entry : processApps()) {
        if (entry.identity == identity)
            return entry.app;
    }
    return std::nullopt;
}

QString key(const MeetingCallApp &app, const std::optional<MeetingEvent> &event)
{
    if (!event)
        return QStringLiteral("app:") + app.id;
    // Whole seconds, the fraction dropped toward zero (C++ division truncates).
    const qint64 seconds = event->start.toMSecsSinceEpoch() / 1000;
    return QStringLiteral("event:") + event->id + QLatin1Char(':') + QString::number(seconds);
}

QList<MeetingCall> calls(const QList<MeetingMicUser> &users, const QSet<QString> &running,
                         const std::optional<MeetingEvent> &event)
{
    QList<MeetingCall> out;
    for (const MeetingMicUser &user : users) {
        const auto found = app(user.bundleID);
        if (!found)
            continue;
        if (std::any_of(out.cbegin(), out.cend(), [&](const MeetingCall &c) { return c.app.id == found->id; }))
            continue;
        if (!isDirect(user.bundleID, *found) && !running.contains(found->id))
            continue;
        if (found->browser) {
            const bool titled = std::any_of(users.cbegin(), users.cend(), [&](const MeetingMicUser &other) {
                if (!other.windowTitle || other.windowTitle->isEmpty())
                    return false;
                const auto otherApp = app(other.bundleID);
                return otherApp && *otherApp == *found && webCall().match(*other.windowTitle).hasMatch();
            });
            const bool linked = event && event->callLink.has_value();
            if (!titled && !linked)
                continue;
        }
        out.append(MeetingCall{key(*found, event), *found, event});
    }
    return out;
}

std::optional<MeetingEvent> event(const QList<MeetingEvent> &events, const QDateTime &now)
{
    QList<MeetingEvent> current;
    for (const MeetingEvent &e : events) {
        if (secondsBetween(now, e.start) <= eventLead && e.end > now)
            current.append(e);
    }
    std::stable_sort(current.begin(), current.end(), [&](const MeetingEvent &a, const MeetingEvent &b) {
        if (a.callLink.has_value() != b.callLink.has_value())
            return a.callLink.has_value();
        return std::llabs(now.msecsTo(a.start)) < std::llabs(now.msecsTo(b.start));
    });
    if (current.isEmpty())
        return std::nullopt;
    return current.first();
}

bool callEnded(double appGoneFor, double quietFor)
{
    return appGoneFor >= callGoneGrace && quietFor >= quietMinute;
}

bool shouldAskToStop(double appGoneFor, double quietFor)
{
    return appGoneFor >= askAfter && quietFor >= quietMinute;
}

} // namespace MeetingCalls

} // namespace marl
