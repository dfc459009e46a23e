/*
 * Pins the wording, colours and ordering rules that the home views share, by calling the homeText
 * functions with plain values. No QML, app model or installed service is needed: inputs are enum
 * values, summaries filled in by hand and sessions from the helpers in HomeFakes.h. Tables cover
 * the one-to-one mappings, while functions with several conditions are tested with inputs that
 * satisfy more than one at once, which fixes the order of the rules. SetupProgress::rowState is
 * checked here too, next to the icons drawn from its result.
 */
#include "HomeFakes.h"
#include "Home/HomeTexts.h"

#include <gtest/gtest.h>

using namespace marl;
using Kind = LinkState::Kind;
using PhaseKind = HomeAwakeControl::Phase::Kind;

TEST(HomeTexts, LinkTableGivesStatusColourPulseAndSetupCard)
{
    struct Row {
        Kind kind;
        const char *status;
        const char *color;
        bool pulses;
        bool card;
    };
    // The set-up card appears for the five kinds that the user can act on from it. Checking,
    // connecting and waiting for approval show none, and connecting is the one kind that pulses.
    const Row rows[] = {
        {Kind::unknown, "Checking", "accent", false, false},
        {Kind::notInstalled, "Not set up", "danger", false, true},
        {Kind::notLinked, "Not linked", "danger", false, true},
        {Kind::linkedElsewhere, "Linked to another account", "danger", false, true},
        {Kind::stopped, "Connector stopped", "warning", false, true},
        {Kind::connecting, "Connecting", "accent", true, false},
        {Kind::connected, "Connected", "success", false, false},
        {Kind::signInAgain, "Link again", "danger", false, true},
        {Kind::waitingForApproval, "Waiting for approval", "accent", false, false},
    };
    for (const Row &r : rows) {
        // Adds the row's status to a failure message, since the checks in the loop share the same
        // source lines.
        SCOPED_TRACE(r.status);
        EXPECT_EQ(homeText::linkStatus(r.kind), QString::fromUtf8(r.status));
        EXPECT_EQ(homeText::linkColor(r.kind), QString::fromUtf8(r.color));
        EXPECT_EQ(homeText::linkPulses(r.kind), r.pulses);
        EXPECT_EQ(homeText::setupCardShown(r.kind), r.card);
        // Signed in, the panel repeats the link status; signed out, the link kind no longer
        // matters.
        EXPECT_EQ(homeText::panelStatus(true, r.kind), QString::fromUtf8(r.status));
        EXPECT_EQ(homeText::panelStatus(false, r.kind), QStringLiteral("Not signed in"));
    }
}

TEST(HomeTexts, SetupTitleFirstRuleWins)
{
    // The arguments are reconnecting, running and link kind. With all three pointing at different
    // titles, reconnecting wins, and the next line shows running winning over the kind.
    EXPECT_EQ(homeText::setupTitle(true, true, Kind::stopped), QStringLiteral("Connecting this computer…"));
    EXPECT_EQ(homeText::setupTitle(false, true, Kind::stopped), QStringLiteral("Setting up your computer"));
    EXPECT_EQ(homeText::setupTitle(false, false, Kind::linkedElsewhere), QStringLiteral("This computer is linked to another Marl account"));
    EXPECT_EQ(homeText::setupTitle(false, false, Kind::stopped), QStringLiteral("This computer is disconnected"));
    EXPECT_EQ(homeText::setupTitle(false, false, Kind::signInAgain), QStringLiteral("Link this computer again"));
    // Never installed and not linked share one title, although their pill statuses differ.
    EXPECT_EQ(homeText::setupTitle(false, false, Kind::notInstalled), QStringLiteral("Set up this computer"));
    EXPECT_EQ(homeText::setupTitle(false, false, Kind::notLinked), QStringLiteral("Set up this computer"));
}

// The first two arguments are reconnecting and waiting for the other copy. Whether a set-up is
// running is not an argument at all, so the message cannot depend on it.
TEST(HomeTexts, SetupMessageFirstRuleWinsAndIgnoresRunning)
{
    const std::optional<QString> email = QStringLiteral("ada@example.com");
    EXPECT_EQ(homeText::setupMessage(true, true, Kind::stopped, email),
              QStringLiteral("Another copy of Marl is connected. This copy will connect when the other one closes."));
    EXPECT_EQ(homeText::setupMessage(true, false, Kind::stopped, email),
              QStringLiteral("Your Claude and Codex sessions will appear here when the connection is ready."));
    // Waiting for the previous copy matters only while reconnecting.
    EXPECT_EQ(homeText::setupMessage(false, true, Kind::stopped, email),
              QStringLiteral("Start it so Claude and Codex on this computer can be reached."));
    EXPECT_EQ(homeText::setupMessage(false, false, Kind::linkedElsewhere, email),
              QStringLiteral("Link it to ada@example.com instead. Marl keeps your assistant sessions when you switch."));
    // A missing address and an empty one must read the same, otherwise the sentence would have a
    // gap where the address belongs.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())})
        EXPECT_EQ(homeText::setupMessage(false, false, Kind::linkedElsewhere, none),
                  QStringLiteral("Link it to your account instead. Marl keeps your assistant sessions when you switch."));
    EXPECT_EQ(homeText::setupMessage(false, false, Kind::signInAgain, email),
              QStringLiteral("Marl no longer accepts this computer's old link. It takes a few seconds and needs no code."));
    EXPECT_EQ(homeText::setupMessage(false, false, Kind::notInstalled, email),
              QStringLiteral("Marl links this computer to your account. No codes to copy."));
}

TEST(HomeTexts, SetupButtonAndChecklistVisibility)
{
    // Running wins over the link kind, which is why the same stopped link gives a different label
    // on the next line.
    EXPECT_EQ(homeText::setupButton(true, Kind::stopped), QStringLiteral("Setting up…"));
    EXPECT_EQ(homeText::setupButton(false, Kind::stopped), QStringLiteral("Connect This Computer"));
    EXPECT_EQ(homeText::setupButton(false, Kind::notInstalled), QStringLiteral("Try again"));
    // The arguments are reconnecting, running and whether there is an issue. Either of the last
    // two shows the checklist, and reconnecting hides it even when both are true.
    EXPECT_TRUE(homeText::setupShowsChecklist(false, true, false));
    EXPECT_TRUE(homeText::setupShowsChecklist(false, false, true));
    EXPECT_FALSE(homeText::setupShowsChecklist(false, false, false));
    EXPECT_FALSE(homeText::setupShowsChecklist(true, true, true));
}

TEST(HomeTexts, ChecklistRowStatesAndIcons)
{
    using RS = SetupProgress::RowState;
    SetupProgress p;
    p.running = true;
    p.reached = {ConnectorSetupStage::findAssistants};
    // The run stands at pair: the stage before it is reached, and the one after it is still to
    // come.
    p.current = ConnectorSetupStage::pair;
    EXPECT_EQ(p.rowState(ConnectorSetupStage::findAssistants, false), RS::done);
    EXPECT_EQ(p.rowState(ConnectorSetupStage::pair, false), RS::active);
    EXPECT_EQ(p.rowState(ConnectorSetupStage::start, false), RS::pending);
    // An active link does not confirm the last stage while the run has not finished.
    EXPECT_EQ(p.rowState(ConnectorSetupStage::verifyConnection, true), RS::pending);

    // The run is still marked as running, so this shows that an issue turns the current row from
    // active to failed.
    p.issue = SetupIssue{};
    EXPECT_EQ(p.rowState(ConnectorSetupStage::pair, false), RS::failed);

    // Waiting for the connection: confirmed only once the run finished and the link is up.
    SetupProgress waiting;
    waiting.current = ConnectorSetupStage::verifyConnection;
    // The stage is current but nothing is running, so it waits instead of showing as active.
    EXPECT_EQ(waiting.rowState(ConnectorSetupStage::verifyConnection, true), RS::pending);
    waiting.finished = true;
    // Finishing is not enough by itself: the second argument, the link being up, must also be
    // true, as the next line shows.
    EXPECT_EQ(waiting.rowState(ConnectorSetupStage::verifyConnection, false), RS::pending);
    EXPECT_EQ(waiting.rowState(ConnectorSetupStage::verifyConnection, true), RS::done);

    EXPECT_EQ(homeText::rowIcon(RS::pending), (homeText::RowIcon{QStringLiteral("circle"), QStringLiteral("tertiary")}));
    // Only the symbol is checked for the active state; the other three states are compared with
    // their colour as well.
    EXPECT_EQ(homeText::rowIcon(RS::active).symbol, QStringLiteral("spinner"));
    EXPECT_EQ(homeText::rowIcon(RS::done), (homeText::RowIcon{QStringLiteral("checkmark.circle.fill"), QStringLiteral("success")}));
    EXPECT_EQ(homeText::rowIcon(RS::failed), (homeText::RowIcon{QStringLiteral("xmark.circle.fill"), QStringLiteral("danger")}));
}

TEST(HomeTexts, AwakeIndicatorTable)
{
    struct Row {
        PhaseKind kind;
        const char *status;
        const char *color;
    };
    const Row rows[] = {
        {PhaseKind::off, "Off", "secondary"},           {PhaseKind::starting, "Starting", "awake"},
        {PhaseKind::stopping, "Stopping", "secondary"}, {PhaseKind::active, "On", "success"},
        {PhaseKind::needsApproval, "Allow access", "warning"}, {PhaseKind::waiting, "Waiting", "awake"},
        {PhaseKind::failed, "Error", "warning"},        {PhaseKind::unavailable, "Not available", "warning"},
    };
    for (const Row &r : rows) {
        // Each phase carries a message here to show that the short status ignores it, unlike the
        // subtitle tested further down.
        const HomeAwakeControl::Phase phase{r.kind, QStringLiteral("some message")};
        EXPECT_EQ(homeText::awakeStatus(phase), QString::fromUtf8(r.status));
        EXPECT_EQ(homeText::awakeColor(phase), QString::fromUtf8(r.color));
    }
}

TEST(HomeTexts, RecentSessionsPutWorkingFirstAndKeepSix)
{
    // The snapshot lists no devices, yet the sessions are kept: an unknown device does not count
    // as disconnected.
    MacSnapshot snapshot;
    QList<MacSession> mine;
    for (int i = 1; i <= 7; ++i)
        mine << session(QString::number(i), i == 5 || i == 7 ? MacSessionState::busy : MacSessionState::ready);
    QStringList ids;
    for (const MacSession &s : homeText::recentSessions(mine, snapshot))
        ids << s.id();
    // Sessions 5 and 7 are busy and come first in their given order, followed by the ready ones in
    // theirs. That makes seven, so the last ready one, 6, falls off the end.
    EXPECT_EQ(ids, (QStringList{"5", "7", "1", "2", "3", "4"}));
}

TEST(HomeTexts, RecentSessionsKeepOnlyLiveOnes)
{
    MacSnapshot snapshot;
    // One listed device is connected and one is not, so a session can be dropped because of its
    // own state or because of its device.
    snapshot.devices = {device(QStringLiteral("mac1"), QStringLiteral("Desk")), device(QStringLiteral("down"), QStringLiteral("Old"), false)};
    // Each of the first four fails for being offline, for not being connected itself, or for
    // sitting on a disconnected device. The last two are kept: a device missing from the list is
    // no reason to drop a session, and view-only sessions count as live.
    const QList<MacSession> sessions{
        session("offline", MacSessionState::offline),
        session("setup", MacSessionState::setup, QStringLiteral("mac1"), false),
        session("unconnected", MacSessionState::ready, QStringLiteral("mac1"), false),
        session("downMac", MacSessionState::ready, QStringLiteral("down")),
        session("unlisted", MacSessionState::ready, QStringLiteral("elsewhere")),
        session("viewOnly", MacSessionState::viewOnly),
    };
    QStringList ids;
    for (const MacSession &s : homeText::recentSessions(sessions, snapshot))
        ids << s.id();
    EXPECT_EQ(ids, (QStringList{"unlisted", "viewOnly"}));
}

TEST(HomeTexts, WorkingSessionsAreTheFirstFourBusyOnes)
{
    QList<MacSession> mine;
    // Five of the six are busy, one more than the limit, with a ready one in between to show that
    // it is skipped and does not use up a place.
    const MacSessionState states[] = {MacSessionState::busy, MacSessionState::ready, MacSessionState::busy,
                                      MacSessionState::busy, MacSessionState::busy, MacSessionState::busy};
    int i = 0;
    for (MacSessionState st : states)
        mine << session(QString::number(++i), st);
    QStringList ids;
    for (const MacSession &s : homeText::workingSessions(mine))
        ids << s.id();
    // Numbers start at 1, so the busy sessions are 1, 3, 4, 5 and 6, and the limit of four cuts 6.
    EXPECT_EQ(ids, (QStringList{"1", "3", "4", "5"}));
    EXPECT_TRUE(homeText::workingSessions({session("r", MacSessionState::ready)}).isEmpty());
}

TEST(HomeTexts, SessionAccessibleNameSpeaksAssistantTitleAndState)
{
    const MacSession s = session("1", MacSessionState::busy, QStringLiteral("mac1"), true, QStringLiteral("Fix the build"),
                                 QStringLiteral("/srv"), AssistantProvider::codex);
    // The state is spoken as Working, so a busy session is not told apart by colour or icon alone.
    EXPECT_EQ(homeText::sessionAccessibleName(s), QStringLiteral("Codex, Fix the build, Working"));
}

TEST(HomeTexts, AwakeSubtitleByPhase)
{
    using Summary = HomeAwakeControl::Summary;
    // Builds a summary with just the phase set; the other fields keep their defaults, so there is
    // no time left to show.
    auto phase = [](PhaseKind k, QString m = {}) {
        Summary s;
        s.phase = {k, std::move(m)};
        return s;
    };
    // Waiting passes its own message through, while failed and unavailable ignore theirs and use a
    // fixed text.
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::waiting, QStringLiteral("Waiting for a task to start"))),
              QStringLiteral("Waiting for a task to start"));
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::failed, QStringLiteral("x"))), QStringLiteral("Lid-closed mode needs attention"));
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::unavailable, QStringLiteral("x"))), QStringLiteral("Not available"));
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::off)), QStringLiteral("Off"));
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::starting)), QStringLiteral("Starting"));
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::stopping)), QStringLiteral("Turning off"));
    EXPECT_EQ(homeText::awakeSubtitle(phase(PhaseKind::needsApproval)), QStringLiteral("Permission needed"));

    Summary active = phase(PhaseKind::active);
    EXPECT_EQ(homeText::awakeSubtitle(active), QStringLiteral("Awake, ready for the lid to close"));
    // The lid changes the wording only as long as no remaining time is set; the cases below keep
    // it closed and show the time instead.
    active.lidClosed = true;
    EXPECT_EQ(homeText::awakeSubtitle(active), QStringLiteral("Awake with the lid closed"));
    // Exactly 0 seconds left must still read as under a minute and not as though no limit were
    // set.
    for (double left : {30.0, 0.0}) {
        active.remaining = left;
        EXPECT_EQ(homeText::awakeSubtitle(active), QStringLiteral("Awake · under a minute left"));
    }
    // 7500 seconds are 2 hours (7200) and 300 seconds, which gives the 5 minutes.
    active.remaining = 7500;
    EXPECT_EQ(homeText::awakeSubtitle(active), QStringLiteral("Awake · 2 h 5 min left"));
}

TEST(HomeTexts, MeetingCardTitleAndStatus)
{
    using Phase = HomeMeetingControl::Phase;
    HomeMeetingControl::Summary m;
    // A fixed start in UTC keeps the elapsed times independent of the machine's clock and time
    // zone.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    EXPECT_EQ(homeText::meetingTitle(m), QStringLiteral("Meetings"));
    EXPECT_EQ(homeText::meetingStatus(m, start), QStringLiteral("Open recordings"));
    // An offer changes both lines, even though the phase is still the default one.
    m.offerAppName = QStringLiteral("Zoom");
    EXPECT_EQ(homeText::meetingTitle(m), QStringLiteral("Zoom call"));
    EXPECT_EQ(homeText::meetingStatus(m, start), QStringLiteral("Record this call?"));

    // Starting without a start date still reads the offer line.
    m.phase = Phase::starting;
    EXPECT_TRUE(homeText::meetingHot(m));
    EXPECT_EQ(homeText::meetingStatus(m, start), QStringLiteral("Record this call?"));

    m.phase = Phase::recording;
    m.recordingStarted = start;
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds. Below an hour the hour part
    // is left out, so 65 seconds read 1:05, with the seconds padded to two digits.
    EXPECT_EQ(homeText::meetingStatus(m, start.addSecs(3725)), QStringLiteral("Recording · 1:02:05"));
    EXPECT_EQ(homeText::meetingStatus(m, start.addSecs(65)), QStringLiteral("Recording · 1:05"));
    // A paused recording is still live but no longer hot, so the two checks must not be used in
    // place of each other.
    m.paused = true;
    EXPECT_FALSE(homeText::meetingHot(m));
    EXPECT_TRUE(homeText::meetingLive(m));
    EXPECT_EQ(homeText::meetingStatus(m, start.addSecs(65)), QStringLiteral("Paused · 1:05"));

    m.phase = Phase::stopping;
    EXPECT_FALSE(homeText::meetingLive(m));
    // Once stopping, the elapsed time is gone although recordingStarted is still set, and the line
    // falls back to the offer that was never cleared.
    EXPECT_EQ(homeText::meetingStatus(m, start.addSecs(65)), QStringLiteral("Record this call?"));
}
