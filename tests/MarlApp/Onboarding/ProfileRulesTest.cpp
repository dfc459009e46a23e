/*
 * Checks the wording, colour names and yes-or-no rules behind the profile page and the assistants
 * card by calling the profileText and assistantCard functions directly, with no window or QML.
 * Tables of inputs and exact expected strings do much of the work, so a changed word in the app
 * fails here until its row is changed too. Tests share no state: inputs are built as plain values
 * inside each one, and loops stream or trace something from the row so that a failure can be
 * placed.
 */
#include "Onboarding/AssistantCardTexts.h"
#include "Onboarding/ProfileTexts.h"

#include <gtest/gtest.h>

using namespace marl;
using Kind = LinkState::Kind;
namespace pt = profileText;

namespace {

TEST(ProfileRules, StatCellsCountHoursAndStreaks)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // The inputs sit on the edges of the format. Below an hour it is whole minutes, cut and not
    // rounded: 3599 s is 59.98 minutes and gives "59m". From 3600 s it is hours with one decimal,
    // and from 36000 s hours without decimals, so 45000 s, which is 12.5 hours, gives "12h".
    for (const Case c : {Case{0, "0m"}, Case{3599, "59m"}, Case{3600, "1.0h"}, Case{36000, "10h"}, Case{45000, "12h"}}) {
        LocalStats stats;
        stats.awakeSeconds = c.seconds;
        // The current time will do here, because the lid-closed cell is expected to depend on
        // awakeSeconds alone.
        EXPECT_EQ(pt::statCells(stats, QDateTime::currentDateTime())[2].value, c.text) << c.seconds;
    }
    // Only one day takes the singular; zero is plural like two.
    EXPECT_EQ(pt::streakText(0), "0 days");
    EXPECT_EQ(pt::streakText(1), "1 day");
    EXPECT_EQ(pt::streakText(2), "2 days");

    // A fixed noon keeps the literal dates below at the same distance from "today" whenever the
    // test runs.
    const QDateTime today(QDate(2026, 3, 10), QTime(12, 0));
    struct Streak {
        QStringList days;
        const char *current;
        const char *longest;
    };
    // A current streak may end today or yesterday. With today as 10 March, a run of 7 to 9 March
    // still counts as 3, while a last active day of 8 March drops it to 0. The longest streak
    // ignores today, so 1 to 3 March keeps its 3 days even after the gap.
    const Streak streaks[] = {
        {{"2026-03-07", "2026-03-08", "2026-03-09"}, "3 days", "3 days"}, // yesterday and before, none today
        {{"2026-03-10"}, "1 day", "1 day"},
        {{"2026-03-01", "2026-03-02", "2026-03-03", "2026-03-08"}, "0 days", "3 days"}, // two days ago
        {{}, "0 days", "0 days"},
    };
    for (const auto &s : streaks) {
        LocalStats stats;
        stats.tasksSent = 7;
        stats.approvalsAnswered = 2;
        stats.activeDays = s.days;
        const auto cells = pt::statCells(stats, today);
        // This has to stop the test, because the checks below index up to cells[4] and a shorter
        // list would be read past its end.
        ASSERT_EQ(cells.size(), 5);
        EXPECT_EQ(cells[0], (pt::StatCell{"7", "Tasks sent"}));
        EXPECT_EQ(cells[1], (pt::StatCell{"2", "Approvals"}));
        // Only the label is checked, since awakeSeconds is not set here and the table above covers
        // the values.
        EXPECT_EQ(cells[2].label, "Lid-closed time");
        // The longest streak comes before the current one in the cells, the reverse of the order
        // in the Streak struct.
        EXPECT_EQ(cells[3], (pt::StatCell{s.longest, "Longest streak"})) << s.days.join(',').toStdString();
        EXPECT_EQ(cells[4], (pt::StatCell{s.current, "Current streak"})) << s.days.join(',').toStdString();
    }
}

TEST(ProfileRules, ComputerRows)
{
    struct Case {
        // Three of these flags go into the MacDevice; thisMac is passed to macArchivable
        // separately, because the device itself does not carry it.
        bool connected, transport, pending, thisMac;
        const char *status;
        const char *dot;
        bool archivable;
    };
    // A pending approval wins over the connection for the text, but the dot follows the
    // connection: connected and pending gives "Waiting for approval" with a "success" dot.
    // Archiving is offered only in the row where all four flags are false, so an open transport is
    // enough to block it even though the status reads "Offline".
    const Case cases[] = {
        {false, false, false, false, "Offline", "tertiary", true},
        {false, true, false, false, "Offline", "tertiary", false},
        {false, false, true, false, "Waiting for approval", "tertiary", false},
        {true, true, false, false, "Online", "success", false},
        {true, false, true, false, "Waiting for approval", "success", false},
        {false, false, false, true, "Offline", "tertiary", false}, // this computer never
    };
    for (const auto &c : cases) {
        // The initializers are positional, and several neighbours are bools. Swapping two of those
        // fields in MacDevice would still compile here and change what the rows test.
        MacDevice d{"d1", "Desk", c.connected, true, c.transport, c.pending, {}, false, {}};
        EXPECT_EQ(pt::macStatus(d), c.status);
        EXPECT_EQ(pt::macDotColor(d), c.dot);
        EXPECT_EQ(pt::macArchivable(d, c.thisMac), c.archivable) << c.connected << c.transport << c.pending << c.thisMac;
    }
    MacDevice d{"abc", "Desk", false, true, false, false, {}, false, {}};
    EXPECT_TRUE(pt::isThisMac(d, QStringLiteral("abc")));
    // Ids are compared with case, and when this computer's own id is not known, no device is taken
    // to be this one.
    EXPECT_FALSE(pt::isThisMac(d, QStringLiteral("ABC")));
    EXPECT_FALSE(pt::isThisMac(d, std::nullopt));
    EXPECT_EQ(pt::archiveMessage("Desk"), "Desk will leave this list and lose connection access. Its saved history "
                                          "will remain. Reconnect it to add it again.");
}

TEST(ProfileRules, LinkStatusButtonsAndLastError)
{
    struct Case {
        Kind kind;
        const char *text;
        const char *color;
        pt::ConnectorButton button;
    };
    using B = pt::ConnectorButton;
    // The button follows the kind alone: "start" for stopped, "stop" for connecting as well as
    // connected, and none for the other six. A new kind needs a row here, as nothing makes the
    // table cover the whole enum.
    const Case cases[] = {
        {Kind::waitingForApproval, "Waiting for approval", "accent", B::none},
        {Kind::unknown, "Checking", "accent", B::none},
        {Kind::notInstalled, "Not set up", "danger", B::none},
        {Kind::notLinked, "Not linked", "danger", B::none},
        {Kind::linkedElsewhere, "Linked to another account", "danger", B::none},
        {Kind::stopped, "Connector stopped", "warning", B::start},
        {Kind::connecting, "Connecting", "accent", B::stop},
        {Kind::connected, "Connected", "success", B::stop},
        {Kind::signInAgain, "Link again", "danger", B::none},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pt::linkText(c.kind), c.text);
        EXPECT_EQ(pt::linkColor(c.kind), c.color) << c.text;
        EXPECT_EQ(pt::connectorButton(c.kind), c.button) << c.text;
    }
    // Showing the error takes both a non-empty text and a link that is not connected. The same
    // "boom" is hidden when connected and shown when stopped or connecting; a null string and a
    // missing one both count as no error.
    EXPECT_FALSE(pt::showsLastError(QStringLiteral("boom"), Kind::connected));
    EXPECT_TRUE(pt::showsLastError(QStringLiteral("boom"), Kind::stopped));
    EXPECT_TRUE(pt::showsLastError(QStringLiteral("boom"), Kind::connecting));
    EXPECT_FALSE(pt::showsLastError(QString(), Kind::stopped));
    EXPECT_FALSE(pt::showsLastError(std::nullopt, Kind::stopped));
}

TEST(ProfileRules, PhaseTexts)
{
    using P = AwakePagePhase::Kind;
    const std::pair<P, const char *> cases[] = {
        {P::waiting, "Waiting"}, {P::failed, "Error"},         {P::unavailable, "Not available"},
        {P::off, "Off"},         {P::starting, "Starting"},    {P::stopping, "Turning off"},
        {P::active, "On"},       {P::needsApproval, "Permission needed"},
    };
    // Each phase is given a detail text that must not come through. If phaseText used it in place
    // of the kind's own words, the row would fail.
    for (const auto &[kind, text] : cases)
        EXPECT_EQ(pt::phaseText(AwakePagePhase::of(kind, QStringLiteral("not shown"))), text);
}

TEST(ProfileRules, AssistantRows)
{
    using A = AssistantProvider;
    const QString path = QStringLiteral("/usr/bin/claude");
    struct Case {
        A provider;
        std::optional<AssistantInstall> install;
        pt::AssistantRow row;
    };
    const QString claudeHint = "Install the Claude app or Claude Code to use it with Marl.";
    // Two inputs act independently. The program path decides the dot and the detail: with a path
    // they are "success" and the path, without one "tertiary" and the install hint. The last field
    // decides the state text, so "Claude" gives "From Claude" with or without a path. An install
    // record with neither reads "Not found", just like no record.
    const Case cases[] = {
        {A::claude, std::nullopt, {"Not found", "tertiary", claudeHint}},
        {A::claude, AssistantInstall{A::claude, path, {}, {}}, {"Installed", "success", path}},
        {A::claude, AssistantInstall{A::claude, {}, {}, QStringLiteral("Claude")}, {"From Claude", "tertiary", claudeHint}},
        {A::claude, AssistantInstall{A::claude, path, {}, QStringLiteral("Claude")}, {"From Claude", "success", path}},
        {A::codex, AssistantInstall{A::codex, {}, {}, {}},
         {"Not found", "tertiary", "Install ChatGPT or the Codex command-line tool to use it with Marl."}},
        {A::grok, std::nullopt,
         {"Not found", "tertiary", "Install the Cursor agent and sign in to Cursor on this computer."}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pt::assistantRow(c.provider, c.install), c.row) << c.row.state.toStdString();
}

TEST(ProfileRules, AccountNameAndAddresses)
{
    // Signed out, a name that is still passed in is ignored.
    EXPECT_EQ(pt::headerName(false, "Ada"), "Marl");
    EXPECT_EQ(pt::headerName(true, "Ada"), "Ada");
    // The email comes first, the name stands in when the email is empty, and signed out gives
    // "Unknown" even if both are present.
    EXPECT_EQ(pt::signedInAs(true, "ada@example.com", "Ada"), "ada@example.com");
    EXPECT_EQ(pt::signedInAs(true, "", "Ada"), "Ada");
    EXPECT_EQ(pt::signedInAs(false, "ada@example.com", "Ada"), "Unknown");
    EXPECT_EQ(pt::serviceText("production"), "Marl");
    EXPECT_EQ(pt::serviceText("development"), "Marl development");

    // The name falls back in steps: the device's own name, then the host name, then a fixed
    // phrase.
    EXPECT_EQ(pt::nameText(MacDevice{"d", "Desk", false, true, false, false, {}, false, {}}, QStringLiteral("host")), "Desk");
    EXPECT_EQ(pt::nameText(std::nullopt, QStringLiteral("host")), "host");
    EXPECT_EQ(pt::nameText(std::nullopt, std::nullopt), "This computer");

    // Joining must give exactly one slash whether or not the base ends in one, and must keep a
    // path the base already has: "/base/" with "macapp" becomes "/base/macapp".
    EXPECT_EQ(pt::websitePage(QUrl("https://example.com"), pt::guideComponent("production")), QUrl("https://example.com/macapp"));
    EXPECT_EQ(pt::websitePage(QUrl("https://example.com/"), pt::guideComponent("development")),
              QUrl("https://example.com/macappdev"));
    EXPECT_EQ(pt::websitePage(QUrl("https://example.com/base/"), "macapp"), QUrl("https://example.com/base/macapp"));

    EXPECT_EQ(pt::supportAddress("help@example.com"), QUrl("mailto:help@example.com"));
    // In a mailto link the text after "?" sets header fields such as cc, so an address containing
    // one is refused. Refused and empty addresses both come back as an empty URL.
    EXPECT_TRUE(pt::supportAddress("help@example.com?cc=x@y.z").isEmpty());
    EXPECT_TRUE(pt::supportAddress("").isEmpty());
}

// ---- the assistants card ----

namespace ac = assistantCard;
using Conn = AssistantConnectionStatus;
using Tools = AssistantToolsStatus;

TEST(AssistantCardRules, RowLabelDetailColoursAndAction)
{
    struct Case {
        AssistantProvider provider;
        Tools::State state;
        Conn conn;
        bool terminal;
        // All five are plain strings, so a value put in the wrong column compiles and shows only
        // as a failed comparison.
        const char *label, *detail, *color, *detailColor, *action;
    };
    using A = AssistantProvider;
    // A connected session decides label and detail ahead of the tools state, but the action still
    // follows the tools: Failed with Connected{2, 0} reads "Connected" and offers "Try again". The
    // second number counts working sessions, so Connected{1, 1} turns the label to "Working" and
    // the colour to "accent". Without a session, NotInstalled and Failed win over Offline.
    const Case cases[] = {
        {A::claude, Tools::NotInstalled{}, Conn{Conn::Offline{}}, false, "Not installed",
         "Install the Claude app or Claude Code to use Marl tools.", "tertiary", "tertiary", "Check again"},
        {A::codex, Tools::NotInstalled{}, Conn{Conn::NotConnected{}}, false, "Not installed",
         "Install ChatGPT or the Codex command-line tool to use Marl tools.", "tertiary", "tertiary", "Check again"},
        {A::codex, Tools::Failed{"Marl could not add its tools. Try again."}, Conn{Conn::Offline{}}, false, "Not set up",
         "Marl could not add its tools. Try again.", "danger", "warning", "Try again"},
        {A::codex, Tools::Failed{"x"}, Conn{Conn::Connected{2, 0}}, false, "Connected", "2 connected sessions", "success",
         "secondary", "Try again"},
        {A::claude, Tools::NotInstalled{}, Conn{Conn::Connected{1, 1}}, false, "Working", "1 connected session \u00B7 1 working",
         "accent", "secondary", "Check again"},
        {A::claude, Tools::Ready{}, Conn{Conn::Connected{1, 0}}, true, "Connected", "1 connected session", "success",
         "secondary", "Connect terminal"},
        {A::claude, Tools::Ready{}, Conn{Conn::NotConnected{}}, true, "Not connected",
         "Connect new Claude terminal sessions to this Marl app.", "secondary", "secondary", "Connect terminal"},
        {A::claude, Tools::Installed{}, Conn{Conn::NotConnected{}}, false, "Not connected",
         "No connected Claude sessions on this computer.", "secondary", "secondary", ""},
        {A::codex, Tools::Loading{}, Conn{Conn::NotConnected{}}, false, "Not connected",
         "No connected sessions. Open your assistant to start a session.", "secondary", "secondary", ""},
        {A::codex, Tools::Ready{}, Conn{Conn::Offline{}}, false, "Computer offline", "Connect this computer to reach its sessions.",
         "secondary", "secondary", ""},
        {A::codex, Tools::RestartOpenSessions{}, Conn{Conn::ViewOnly{3}}, false, "View only", "3 open sessions available to read.",
         "success", "secondary", ""},
    };
    for (const auto &c : cases) {
        ac::RowInput row{c.provider, c.state, c.conn, c.terminal, std::nullopt};
        // The trace covers all five checks below. One operand has to be a std::string, since two C
        // strings cannot be added.
        SCOPED_TRACE(c.label + std::string(" / ") + c.detail);
        EXPECT_EQ(ac::label(row), c.label);
        // One detail holds a non-ASCII separator, so the expected bytes are decoded as UTF-8.
        EXPECT_EQ(ac::detail(row), QString::fromUtf8(c.detail));
        EXPECT_EQ(ac::color(row), c.color);
        EXPECT_EQ(ac::detailColor(row), c.detailColor);
        EXPECT_EQ(ac::action(row), c.action);
    }
    // A failed terminal setup's message wins over everything, in the row's own colour.
    ac::RowInput failed{AssistantProvider::claude, Tools::Ready{}, Conn{Conn::Connected{1, 0}}, false, QStringLiteral("No terminal.")};
    EXPECT_EQ(ac::detail(failed), "No terminal.");
    EXPECT_EQ(ac::detailColor(failed), "secondary");
}

TEST(AssistantCardRules, TerminalSetupNeedsClaudeWithAProgramAndALiveConnector)
{
    ConnectorLocalState live;
    live.running = true;
    live.status = ConnectorStatusFile{};
    live.status->state = QStringLiteral("connected");
    live.status->connected = true;
    // Guards the negative checks below: if this state were not connected, they would pass for the
    // wrong reason. Each of them changes one thing from the working case: the provider, the
    // terminal flag or the program path.
    ASSERT_TRUE(live.connected());
    AssistantInstalls installs{{AssistantProvider::claude, {AssistantProvider::claude, QStringLiteral("/bin/claude"), {}, {}}}};
    EXPECT_TRUE(ac::needsTerminalSetup(AssistantProvider::claude, installs, live));
    EXPECT_FALSE(ac::needsTerminalSetup(AssistantProvider::codex, installs, live));
    ConnectorLocalState configured = live;
    configured.terminalConfigured = true;
    EXPECT_FALSE(ac::needsTerminalSetup(AssistantProvider::claude, installs, configured));
    // The entry for Claude exists but has no path, so being listed is not enough.
    AssistantInstalls noProgram{{AssistantProvider::claude, {AssistantProvider::claude, {}, {}, {}}}};
    EXPECT_FALSE(ac::needsTerminalSetup(AssistantProvider::claude, noProgram, live));
}

TEST(AssistantCardRules, MeterColoursAndFailedLoads)
{
    struct Case {
        double p;
        const char *text, *bar;
    };
    // The limits belong to the higher band: 80 is already a warning and 90 already danger, while
    // 79.99 is not rounded up. Text and bar differ only below 80, and values over 100 stay in the
    // danger band.
    for (const Case c : {Case{79.99, "secondary", "accent"}, Case{80, "warning", "warning"}, Case{89.9, "warning", "warning"},
                         Case{90, "danger", "danger"}, Case{100, "danger", "danger"}, Case{150, "danger", "danger"}}) {
        EXPECT_EQ(ac::percentColor(c.p), c.text) << c.p;
        EXPECT_EQ(ac::barColor(c.p), c.bar) << c.p;
    }
    // No reply, bytes that do not parse and a state that is not recognised all end as the same
    // unavailable report without windows. State names are matched with case, so "Offline" lands
    // here while "offline" is accepted.
    const AgentUsageReport unknown{AgentUsageReport::Status::unavailable, {}};
    EXPECT_EQ(ac::outcome(std::nullopt), unknown);
    EXPECT_EQ(ac::outcome(QByteArray("garbage")), unknown);
    EXPECT_EQ(ac::outcome(QByteArray(R"({"state":"Offline","windows":[]})")), unknown);
    EXPECT_EQ(ac::outcome(QByteArray(R"({"state":"offline","windows":[]})")).state, AgentUsageReport::Status::offline);
    EXPECT_EQ(ac::unknownText(AssistantProvider::codex), "Usage unknown. Codex did not report limits for this account.");
    EXPECT_EQ(ac::offlineText(AssistantProvider::claude), "Open Claude Code on this computer, then refresh.");
}

} // namespace
