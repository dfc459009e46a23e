/*
 * Chooses the words, palette names and session lists from values handed in, the current time
 * included; nothing is stored here, so callers must ask again when the state changes. Where each
 * enumeration value has its own answer the switch has no default, which lets the compiler warn
 * when a value is added, and the return after it serves only values outside the enumeration. Where
 * conditions overlap, the order of the tests decides which text wins.
 */
#include "Home/HomeTexts.h"

#include "Analytics/DurationPhrases.h"
#include "Meetings/MeetingTranscript.h"
#include "Models/AssistantProvider.h"
#include "Models/MacSessionState.h"

#include <algorithm>

namespace marl::homeText {

using Kind = LinkState::Kind;
using PhaseKind = HomeAwakeControl::Phase::Kind;

QString linkStatus(Kind kind)
{
    switch (kind) {
    case Kind::unknown: return QStringLiteral("Checking");
    case Kind::notInstalled: return QStringLiteral("Not set up");
    case Kind::notLinked: return QStringLiteral("Not linked");
    case Kind::linkedElsewhere: return QStringLiteral("Linked to another account");
    case Kind::stopped: return QStringLiteral("Connector stopped");
    case Kind::connecting: return QStringLiteral("Connecting");
    case Kind::connected: return QStringLiteral("Connected");
    case Kind::signInAgain: return QStringLiteral("Link again");
    case Kind::waitingForApproval: return QStringLiteral("Waiting for approval");
    }
    return {};
}

QString linkColor(Kind kind)
{
    switch (kind) {
    case Kind::unknown:
    case Kind::connecting:
    case Kind::waitingForApproval: return QStringLiteral("accent");
    case Kind::stopped: return QStringLiteral("warning");
    case Kind::connected: return QStringLiteral("success");
    case Kind::notInstalled:
    case Kind::notLinked:
    case Kind::linkedElsewhere:
    case Kind::signInAgain: return QStringLiteral("danger");
    }
    return QStringLiteral("accent");
}

// Narrower than the colour: unknown and waitingForApproval share the accent colour with connecting
// but stay still.
bool linkPulses(Kind kind)
{
    return kind == Kind::connecting;
}

QString panelStatus(bool signedIn, Kind kind)
{
    return signedIn ? linkStatus(kind) : QStringLiteral("Not signed in");
}

bool setupCardShown(Kind kind)
{
    switch (kind) {
    case Kind::notInstalled:
    case Kind::notLinked:
    case Kind::linkedElsewhere:
    case Kind::signInAgain:
    case Kind::stopped: return true;
    // Covers unknown, connecting, connected and waitingForApproval, in which the card stays
    // hidden. A newly added kind would be hidden too until it is listed above.
    default: return false;
    }
}

// Reconnecting wins over running, and running over the link kind. With both flags set and a
// stopped link the title is "Connecting this computer…".
QString setupTitle(bool reconnecting, bool running, Kind kind)
{
    if (reconnecting)
        return QStringLiteral("Connecting this computer…");
    if (running)
        return QStringLiteral("Setting up your computer");
    switch (kind) {
    case Kind::linkedElsewhere: return QStringLiteral("This computer is linked to another Marl account");
    case Kind::stopped: return QStringLiteral("This computer is disconnected");
    case Kind::signInAgain: return QStringLiteral("Link this computer again");
    default: return QStringLiteral("Set up this computer");
    }
}

QString setupMessage(bool reconnecting, bool waitingForPreviousApp, Kind kind, const std::optional<QString> &email)
{
    // Has to come before the plain reconnecting test, which would otherwise swallow it. Waiting
    // for the other copy counts only while reconnecting; without that the link kind decides.
    if (reconnecting && waitingForPreviousApp)
        return QStringLiteral("Another copy of Marl is connected. This copy will connect when the other one closes.");
    if (reconnecting)
        return QStringLiteral("Your Claude and Codex sessions will appear here when the connection is ready.");
    switch (kind) {
    case Kind::linkedElsewhere:
        // The parentheses are needed because + binds tighter than the conditional. An absent email
        // and an empty one both become "your account", so the sentence has no gap.
        return QStringLiteral("Link it to ") + (email && !email->isEmpty() ? *email : QStringLiteral("your account"))
            + QStringLiteral(" instead. Marl keeps your assistant sessions when you switch.");
    case Kind::signInAgain:
        return QStringLiteral("Marl no longer accepts this computer's old link. It takes a few seconds and needs no code.");
    case Kind::stopped: return QStringLiteral("Start it so Claude and Codex on this computer can be reached.");
    default: return QStringLiteral("Marl links this computer to your account. No codes to copy.");
    }
}

QString setupButton(bool running, Kind kind)
{
    if (running)
        return QStringLiteral("Setting up…");
    // Splits on stopped just as HomeOverviewModel::pressSetupButton() does, so the label and the
    // action change together: stopped starts the connector, the other kinds link the computer.
    return kind == Kind::stopped ? QStringLiteral("Connect This Computer") : QStringLiteral("Try again");
}

// Reconnecting hides the checklist even when an issue is left over: (true, false, true) gives
// false, while (false, false, true) gives true.
bool setupShowsChecklist(bool reconnecting, bool running, bool hasIssue)
{
    return !reconnecting && (running || hasIssue);
}

RowIcon rowIcon(SetupProgress::RowState state)
{
    switch (state) {
    case SetupProgress::RowState::pending: return {QStringLiteral("circle"), QStringLiteral("tertiary")};
    // The spinner carries no palette name, so a view must be ready for an empty colour.
    case SetupProgress::RowState::active: return {QStringLiteral("spinner"), QString()};
    case SetupProgress::RowState::done: return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("success")};
    case SetupProgress::RowState::failed: return {QStringLiteral("xmark.circle.fill"), QStringLiteral("danger")};
    }
    return {};
}

QString awakeStatus(const HomeAwakeControl::Phase &phase)
{
    switch (phase.kind) {
    case PhaseKind::off: return QStringLiteral("Off");
    case PhaseKind::starting: return QStringLiteral("Starting");
    case PhaseKind::stopping: return QStringLiteral("Stopping");
    case PhaseKind::active: return QStringLiteral("On");
    case PhaseKind::needsApproval: return QStringLiteral("Allow access");
    case PhaseKind::waiting: return QStringLiteral("Waiting");
    case PhaseKind::failed: return QStringLiteral("Error");
    case PhaseKind::unavailable: return QStringLiteral("Not available");
    }
    return {};
}

QString awakeColor(const HomeAwakeControl::Phase &phase)
{
    switch (phase.kind) {
    case PhaseKind::off:
    case PhaseKind::stopping: return QStringLiteral("secondary");
    case PhaseKind::starting:
    case PhaseKind::waiting: return QStringLiteral("awake");
    case PhaseKind::active: return QStringLiteral("success");
    case PhaseKind::needsApproval:
    case PhaseKind::failed:
    case PhaseKind::unavailable: return QStringLiteral("warning");
    }
    return QStringLiteral("secondary");
}

// Filters, then orders, then cuts. Live sessions A idle, B busy, C idle, D busy come out as B, D,
// A, C. The argument is not changed, since the work is done on a copy.
QList<MacSession> recentSessions(const QList<MacSession> &thisMacSessions, const MacSnapshot &snapshot)
{
    QList<MacSession> live;
    for (const MacSession &session : thisMacSessions) {
        if (snapshot.isLive(session))
            live.append(session);
    }
    // The stable form keeps the model's order within both groups; a plain partition could shuffle
    // rows between two updates.
    std::stable_partition(live.begin(), live.end(), [](const MacSession &s) { return s.state() == MacSessionState::busy; });
    // Cutting comes last so that a busy session far down the list still gets a place ahead of idle
    // ones. A shorter list is returned whole.
    return live.mid(0, 6);
}

// Goes by the busy state alone and, unlike recentSessions(), does not ask a snapshot whether the
// session is live. The size is tested before appending, so the result stops at four.
QList<MacSession> workingSessions(const QList<MacSession> &thisMacSessions)
{
    QList<MacSession> busy;
    for (const MacSession &session : thisMacSessions) {
        if (session.state() == MacSessionState::busy && busy.size() < 4)
            busy.append(session);
    }
    return busy;
}

QString sessionAccessibleName(const MacSession &session)
{
    return displayName(session.provider()) + QStringLiteral(", ") + session.displayTitle() + QStringLiteral(", ")
        + label(session.state());
}

QString awakeSubtitle(const HomeAwakeControl::Summary &awake)
{
    switch (awake.phase.kind) {
    // The one phase whose own message is shown; a failure gets a fixed sentence here, and its
    // message is left out.
    case PhaseKind::waiting: return awake.phase.message;
    case PhaseKind::failed: return QStringLiteral("Lid-closed mode needs attention");
    case PhaseKind::unavailable: return QStringLiteral("Not available");
    case PhaseKind::off: return QStringLiteral("Off");
    case PhaseKind::starting: return QStringLiteral("Starting");
    case PhaseKind::stopping: return QStringLiteral("Turning off");
    case PhaseKind::needsApproval: return QStringLiteral("Permission needed");
    case PhaseKind::active:
        // Without a remaining time the sentence tells the state of the lid. With one, the time
        // left is shown and lidClosed plays no part.
        if (!awake.remaining)
            return awake.lidClosed ? QStringLiteral("Awake with the lid closed") : QStringLiteral("Awake, ready for the lid to close");
        return QStringLiteral("Awake \u00B7 ") + spokenDuration(*awake.remaining) + QStringLiteral(" left");
    }
    return {};
}

// Stopping does not count as live, so meetingStatus() drops the clock as soon as the recorder
// begins to stop.
bool meetingLive(const HomeMeetingControl::Summary &meeting)
{
    return meeting.phase == HomeMeetingControl::Phase::starting || meeting.phase == HomeMeetingControl::Phase::recording;
}

// A paused recording is still live but not hot.
bool meetingHot(const HomeMeetingControl::Summary &meeting)
{
    return meetingLive(meeting) && !meeting.paused;
}

QString meetingTitle(const HomeMeetingControl::Summary &meeting)
{
    if (!meeting.offerAppName)
        return QStringLiteral("Meetings");
    return QStringLiteral("%1 call").arg(*meeting.offerAppName);
}

QString meetingStatus(const HomeMeetingControl::Summary &meeting, const QDateTime &now)
{
    // Both parts are needed: while starting, the start time may not be set yet, and the text then
    // falls through to the offer or the recordings.
    if (meetingLive(meeting) && meeting.recordingStarted) {
        // Measured from the start to now, so time spent paused is included. A start 90500 ms ago
        // gives 90.5 seconds.
        const double seconds = double(meeting.recordingStarted->msecsTo(now)) / 1000.0;
        return QStringLiteral("%1 \u00B7 %2")
            .arg(meeting.paused ? QStringLiteral("Paused") : QStringLiteral("Recording"), MeetingTranscript::clock(seconds));
    }
    return meeting.offerAppName ? QStringLiteral("Record this call?") : QStringLiteral("Open recordings");
}

} // namespace marl::homeText
