/*
 * Checks the setup run's value types, which turn connector stages into checklist rows and a
 * failure into text for the user. SetupProgress takes stage events until fail() closes it and
 * attaches a SetupIssue; rowState() then reads the row from what was reached, the current stage
 * and the issue. SetupIssue picks its reason, recovery and copyable details from an error code, an
 * optional message and the connector's local files, but trusts a status only if it is recent and
 * belongs to the configured link. Times and environment are passed in and fixed, except where the
 * running machine's own os-release is read.
 */
#include "AppModel/SetupProgress.h"

#include <gtest/gtest.h>

using namespace marl;
using S = ConnectorSetupStage;
using Row = SetupProgress::RowState;

namespace {

const QDateTime started = QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00Z"), Qt::ISODate);
const SetupEnvironment environment{QStringLiteral("1.4.2"), QStringLiteral("12"), QStringLiteral("marl.example"),
                                   QStringLiteral("Debian GNU/Linux")};

// Builds a connector whose config and status agree on device and address, so a test can break one
// of them at a time. The time is given in seconds from the start of the run and may be negative;
// without one the status carries no time, and a null lastError leaves that field unset.
ConnectorLocalState linkedState(std::optional<qint64> updatedSecondsAfterStart, const char *lastError)
{
    ConnectorLocalState local;
    local.installed = true;
    local.running = true;
    local.config = ConnectorConfigFile{};
    local.config->baseURL = QStringLiteral("https://api.marl.example");
    local.config->credentials.deviceId = QStringLiteral("mac1");
    local.status = ConnectorStatusFile{};
    local.status->deviceId = QStringLiteral("mac1");
    local.status->baseURL = QStringLiteral("https://api.marl.example");
    local.status->state = QStringLiteral("reconnecting");
    // The status file counts in milliseconds since the epoch, held as a double, so 20 stands for
    // 10:00:20 of the fixed day converted to milliseconds.
    if (updatedSecondsAfterStart)
        local.status->updatedAt = double(started.addSecs(*updatedSecondsAfterStart).toMSecsSinceEpoch());
    if (lastError)
        local.status->lastError = QString::fromLatin1(lastError);
    return local;
}

SetupProgress running(S from)
{
    return SetupProgress::begin(started, from);
}

} // namespace

TEST(SetupProgress, AdvanceFoldsStagesOntoChecklistRows)
{
    SetupProgress p = running(S::findAssistants);
    // The pairing code has no row of its own and counts as the pair row. Moving to it marks the
    // row left behind, findAssistants, as reached.
    p.advance(S::pairingCode);
    EXPECT_EQ(p.reached, QList<S>{S::findAssistants});
    EXPECT_EQ(p.current, S::pair);
    const SetupProgress before = p;
    // A second stage of the same row must change nothing. Otherwise pair would be listed as
    // reached while it is still current.
    p.advance(S::pair);
    EXPECT_EQ(p, before);
    p.advance(S::registerService);
    p.advance(S::claudeShortcut);
    EXPECT_EQ(p.reached, (QList<S>{S::findAssistants, S::pair}));
    EXPECT_EQ(p.current, S::start);

    p.fail(QStringLiteral("SETUP_FAILED"), QStringLiteral("No."), {}, false, started, environment);
    // Comparing with a full copy covers the issue and the flags as well as the rows, so a late
    // event from the connector cannot move the row on which the failure is shown.
    const SetupProgress failed = p;
    p.advance(S::verifyConnection); // a failed run takes no more events
    EXPECT_EQ(p, failed);
}

TEST(SetupProgress, AwaitAndFailRewriteTheReachedRows)
{
    SetupProgress p = running(S::pair);
    p.reached = {S::download, S::findAssistants};
    // The list passed in replaces the old one, so download and findAssistants disappear. The stage
    // being waited for is taken out of it, since a row cannot be both reached and current; start
    // stays although it comes later in the list.
    p.awaitConnection({S::pair, S::verifyConnection, S::start});
    EXPECT_EQ(p.reached, (QList<S>{S::pair, S::start}));
    EXPECT_EQ(p.current, S::verifyConnection);

    SetupProgress q = running(S::pair);
    q.reached = {S::findAssistants, S::pair, S::verifyConnection};
    // The failure happens at pair, so pair and the later verifyConnection lose their reached mark,
    // and the row before them keeps it. A row shown as done after the failed one would mislead.
    q.fail(QStringLiteral("SETUP_FAILED"), QStringLiteral("Could not pair."), {}, false, started, environment);
    EXPECT_EQ(q.reached, QList<S>{S::findAssistants});
    EXPECT_FALSE(q.acceptingEvents);
    EXPECT_TRUE(q.running); // the caller ends the run
    ASSERT_TRUE(q.issue);
    EXPECT_EQ(q.issue->stage, S::pair);

    SetupProgress none;
    // A progress that was never begun has no current stage. The failure still needs a row to
    // appear on and falls back to download, for both the progress and its issue.
    none.fail(QStringLiteral("SETUP_FAILED"), std::nullopt, {}, false, started, environment);
    EXPECT_EQ(none.current, S::download);
    EXPECT_EQ(none.issue->stage, S::download);
}

TEST(SetupProgress, RowStates)
{
    SetupProgress p = running(S::verifyConnection);
    p.reached = {S::findAssistants, S::pair};
    EXPECT_EQ(p.rowState(S::verifyConnection, true), Row::active);
    EXPECT_EQ(p.rowState(S::pair, true), Row::done);
    EXPECT_EQ(p.rowState(S::start, true), Row::pending);
    // Stopping the run is not the same as finishing it: the current row goes back to pending. It
    // takes confirm() to make it done, and even then the flag passed to rowState must be true.
    p.running = false;
    EXPECT_EQ(p.rowState(S::verifyConnection, true), Row::pending); // not finished
    p.confirm();
    EXPECT_EQ(p.rowState(S::verifyConnection, true), Row::done);
    EXPECT_EQ(p.rowState(S::verifyConnection, false), Row::pending);
    p.current = S::start;
    // An empty issue is enough. Its presence turns the current row to failed although the run has
    // stopped, where the same row without an issue would be pending.
    p.issue = SetupIssue{};
    EXPECT_EQ(p.rowState(S::start, true), Row::failed);
}

TEST(SetupIssue, GuidanceAndDetails)
{
    struct Case {
        const char *name;
        const char *code;
        std::optional<QString> message;
        ConnectorLocalState local;
        QString reason;
        QString recovery;
        QString lastErrorLine;
        bool errorLine;
    };
    const QString network = QStringLiteral(
        "Check your internet connection. If you use a VPN or firewall, check that it allows Marl. Then select Try again.");
    const QString fallback = QStringLiteral("Select Try again. If the error continues, copy the details and send them to Marl support.");
    // With the failure at 30 s, a status from 20 s is 10 s old and its error is used, in the app's
    // own wording. One from -40 s is 70 s old and older than the run, so the general sentence
    // replaces it. For ACCOUNT_CHECK_FAILED the reason follows the code even though the status has
    // a usable error, which then shows in the details alone. The code "oops" does not have the
    // expected form and is left out of the details.
    const Case cases[] = {
        {"current status with a known error", "CONNECTION_TIMEOUT", std::nullopt,
         linkedState(20, "The backend stopped responding."), QStringLiteral("The Marl service stopped responding."), network,
         QStringLiteral("Last connection error: The Marl service stopped responding."), true},
        {"stale status", "CONNECTION_TIMEOUT", std::nullopt, linkedState(-40, "The backend stopped responding."),
         QStringLiteral("Marl could not confirm the connection. The connection process did not report a specific cause."), network,
         QStringLiteral("Last connection error: No specific cause was reported."), true},
        {"interrupted with its sentence", "SETUP_INTERRUPTED", QStringLiteral("Setup stopped before it finished."), {},
         QStringLiteral("Setup stopped before it finished."), fallback,
         QStringLiteral("Last connection error: No specific cause was reported."), true},
        {"lower-case code", "oops", std::nullopt, {}, QStringLiteral("Setup did not finish."), fallback,
         QStringLiteral("Last connection error: No specific cause was reported."), false},
        {"connection guidance only for connection codes", "ACCOUNT_CHECK_FAILED", std::nullopt,
         linkedState(20, "The backend stopped responding."),
         QStringLiteral("Marl could not check this computer's connection with your account."),
         QStringLiteral("Check your internet connection, then select Try again. If Marl asks you to sign in, sign in again."),
         QStringLiteral("Last connection error: The Marl service stopped responding."), true},
        {"download host", "INVALID_BUNDLE", std::nullopt, {}, QStringLiteral("Part of the Marl app failed verification."),
         QStringLiteral("Download the latest Marl app from marl.example. Open it and repeat setup."),
         QStringLiteral("Last connection error: No specific cause was reported."), true},
    };
    for (const auto &c : cases) {
        const QDateTime failedAt = started.addSecs(30);
        const SetupIssue issue = SetupIssue::make(QString::fromLatin1(c.code), S::verifyConnection, c.message, c.local, started,
                                                  false, failedAt, environment);
        EXPECT_EQ(issue.reason, c.reason) << c.name;
        EXPECT_EQ(issue.recovery, c.recovery) << c.name;
        const QStringList lines = issue.details.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), "Marl setup") << c.name;
        EXPECT_EQ(lines[1], "Step: " + title(S::verifyConnection)) << c.name;
        EXPECT_EQ(lines[2], "App version: 1.4.2") << c.name;
        // The label of this line is the system's name from the environment, not a fixed word, so
        // it reads differently on another distribution.
        EXPECT_EQ(lines[3], "Debian GNU/Linux: 12") << c.name;
        EXPECT_TRUE(lines.contains(c.lastErrorLine)) << c.name;
        EXPECT_EQ(lines.contains("Error: " + QString::fromLatin1(c.code)), c.errorLine) << c.name;
        EXPECT_EQ(lines.last(), "Next action: " + c.recovery) << c.name;
        // A closing line break would also make the last entry of the split empty, and the next
        // action would no longer be the final line.
        EXPECT_FALSE(issue.details.endsWith('\n'));
        EXPECT_FALSE(issue.details.contains("mac1")) << c.name; // never the device id
    }

    // The letters are all of an accepted kind, so length alone is the reason the code is left out.
    // The sixth argument, true here, adds the line about cleanup.
    const QString longCode(65, QLatin1Char('A'));
    const SetupIssue tooLong = SetupIssue::make(longCode, S::pair, std::nullopt, {}, started, true, started, environment);
    EXPECT_FALSE(tooLong.details.contains("Error: "));
    EXPECT_TRUE(tooLong.details.contains("Setup cleanup: needs review"));
    // The version "dev" is not a version number, so the details leave the line out instead of
    // printing it.
    const SetupIssue unparsed = SetupIssue::make(QStringLiteral("X"), S::pair, std::nullopt, {}, started, false, started,
                                                 SetupEnvironment{QStringLiteral("dev"), QStringLiteral("6.1.0"), {}});
    EXPECT_FALSE(unparsed.details.contains("App version: "));
}

TEST(SetupEnvironment, DistributionFromOsRelease)
{
    struct Case {
        const char *text;
        const char *name;
        const char *version;
    };
    // The rows cover double quotes, single quotes, no quotes, escaped quotes inside a value and a
    // last line without a line break. Keys must match whole: PRETTY_NAME ends in NAME but does not
    // count as it, so the last row gives two empty strings. A distribution without VERSION_ID, as
    // in the third row, keeps its name and gets an empty version.
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n", "Debian GNU/Linux", "12"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora", "40"},
        {"NAME='Arch Linux'\nBUILD_ID=rolling\n", "Arch Linux", ""},
        {"NAME=\"Say \\\"hi\\\"\"\nVERSION_ID=\"24.04\"", "Say \"hi\"", "24.04"},
        {"PRETTY_NAME=Nothing else\n", "", ""},
    };
    for (const Case &c : cases) {
        const auto [name, version] = SetupEnvironment::distribution(QByteArray(c.text));
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(version, QString::fromUtf8(c.version)) << c.text;
    }
    // Read from this machine: never empty, never the designed platform's name.
    const SetupEnvironment here = SetupEnvironment::current(QStringLiteral("marl.example"));
    EXPECT_FALSE(here.systemName.isEmpty());
    EXPECT_FALSE(here.systemVersion.isEmpty());
    EXPECT_NE(here.systemName, QStringLiteral("macOS"));
}

TEST(SetupIssue, StatusMustBeFreshAndBelongToTheLink)
{
    const QDateTime now = started.addSecs(30);
    // A status written at the very start of the run still counts, and at 30 s it is just young
    // enough. The last check uses the same status at 35 s, where age alone rules it out.
    EXPECT_TRUE(SetupIssue::currentStatus(linkedState(0, nullptr), started, now));
    EXPECT_FALSE(SetupIssue::currentStatus(linkedState(-2, nullptr), started, now)); // before the run
    EXPECT_FALSE(SetupIssue::currentStatus(linkedState(std::nullopt, nullptr), started, now));
    // Each of the next two cases starts from a status that would be accepted and changes one
    // field. A status left by another device, or by a connector set up for another address, says
    // nothing about this link however recent it is.
    auto other = linkedState(20, nullptr);
    other.status->deviceId = QStringLiteral("mac2");
    EXPECT_FALSE(SetupIssue::currentStatus(other, started, now));
    auto elsewhere = linkedState(20, nullptr);
    elsewhere.status->baseURL = QStringLiteral("https://other.example");
    EXPECT_FALSE(SetupIssue::currentStatus(elsewhere, started, now));
    EXPECT_FALSE(SetupIssue::currentStatus(linkedState(0, nullptr), started, started.addSecs(35))); // 35 s old
}
