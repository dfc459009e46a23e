#include "AwakeControl/AwakePagePhase.h"
#include "AwakeControl/HelperConnection.h"
#include "AwakeShared/AwakeJSON.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace marl;
using Kind = AwakePagePhase::Kind;
using Attempt = HelperConnection::Attempt;

namespace {

// Sets just the protocol and version and leaves the other fields at their defaults. The
// replacement tests rely on those defaults counting as idle, since a status built here with
// version 1.1.1 is expected to be replaceable.
AwakeHelperStatus idleAt(const QString &version, qint64 protocol = 1)
{
    AwakeHelperStatus status;
    status.protocolVersion = protocol;
    status.helperVersion = version;
    return status;
}

// A registration on a script: the state each read finds, what each attempt does, the waits.
struct ReplacementScript {
    // Tests fill these first three fields by position in a brace list, so their order matters;
    // read then starts at 0.
    QList<HelperState> states;
    // Used up from the front, one per registration. Once empty, further registrations get a
    // default Attempt.
    QList<Attempt> attempts;
    // Holds "state", "register" and "wait <ms>" entries in the order the calls ran.
    QStringList log;
    qsizetype read = 0;

    HelperConnection::StateRead stateRead()
    {
        // The callables handed out by this struct capture its address, so the script must stay
        // alive and in place while the replacement runs. The lambda is not itself a coroutine: it
        // passes the pointer as an argument, which the coroutine frame keeps even if the lambda is
        // gone by then.
        return [this] { return readOnce(this); };
    }
    static QCoro::Task<HelperState> readOnce(ReplacementScript *script)
    {
        // Past the end, the last state repeats. With three states, reads 0, 1 and 2 take them in
        // turn and read 3 gives index min(3, 2) = 2 again, so a one-entry script describes a state
        // that never changes. An empty list gives index -1, for which value() returns a default
        // HelperState instead of failing.
        const HelperState state = script->states.value(std::min(script->read, script->states.size() - 1));
        ++script->read;
        script->log << QStringLiteral("state");
        co_return state;
    }
    HelperConnection::Register registerOnce()
    {
        return [this] { return attempt(this); };
    }
    HelperConnection::Wait wait()
    {
        return [this](std::chrono::milliseconds d) { return waited(this, d); };
    }
    static QCoro::Task<Attempt> attempt(ReplacementScript *script)
    {
        script->log << QStringLiteral("register");
        // takeFirst() must not be called on an empty list, hence the check before it.
        co_return script->attempts.isEmpty() ? Attempt{} : script->attempts.takeFirst();
    }
    static QCoro::Task<bool> waited(ReplacementScript *script, std::chrono::milliseconds d)
    {
        // Records the requested delay and returns at once, so the tests can check waits of seconds
        // without spending them.
        script->log << QStringLiteral("wait %1").arg(d.count());
        co_return true;
    }
    HelperResult<HelperState> run()
    {
        // Blocks until the coroutine has finished, so the log is complete when this returns and
        // the captured pointers are no longer in use.
        return QCoro::waitFor(HelperConnection::registerReplacement(stateRead(), registerOnce(), wait()));
    }
};

} // namespace

TEST(HelperRules, ReplacesOnlyAnIdleOlderHelperOfOurProtocol)
{
    // The boundary lies between 1.1.1 and 1.1.2. The 1.1.10 row requires the parts to be compared
    // as numbers: as text, "1.1.10" sorts before "1.1.2" and would look older. The last row has an
    // old version but protocol 2, which alone rules out replacement.
    const QList<std::pair<AwakeHelperStatus, bool>> table{
        {idleAt(QStringLiteral("1.1.1")), true},  {idleAt(QStringLiteral("1.0.9")), true},
        {idleAt(QStringLiteral("1.1.2")), false}, {idleAt(QStringLiteral("1.1.10")), false},
        {idleAt(QStringLiteral("1.1.1"), 2), false},
    };
    for (const auto &[status, replace] : table)
        EXPECT_EQ(HelperConnection::needsReplacement(status), replace) << status.helperVersion.toStdString();
    // Version 1.1.1 is replaceable when idle, so here the active flag is what prevents it.
    AwakeHelperStatus busy = idleAt(QStringLiteral("1.1.1"));
    busy.active = true;
    EXPECT_FALSE(HelperConnection::needsReplacement(busy));
    // A hold id is enough to block replacement even though active was not set on this status.
    AwakeHelperStatus named = idleAt(QStringLiteral("1.1.1"));
    named.holdId = QUuid::createUuid();
    EXPECT_FALSE(HelperConnection::needsReplacement(named));
}

TEST(HelperRules, TheReplacementRegistersEvenWhileTheOldHelperStillReadsEnabled)
{
    // Enabled on the first read does not end the run, because that state may still belong to the
    // old helper. The read after registering is the one that counts.
    ReplacementScript script{{HelperState::enabled(), HelperState::enabled()}, {}, {}};
    EXPECT_EQ(script.run(), HelperState::enabled());
    EXPECT_EQ(script.log, (QStringList{"state", "register", "state"}));

    // Registered in the first pass, enabled by the second: not registered again.
    ReplacementScript later{{HelperState::notRegistered(), HelperState::notRegistered(), HelperState::enabled()}, {}, {}};
    EXPECT_EQ(later.run(), HelperState::enabled());
    // The second read still finds the helper unregistered, which leads to a one-second wait and
    // another read, not to a second registration.
    EXPECT_EQ(later.log, (QStringList{"state", "register", "state", "wait 1000", "state"}));
}

TEST(HelperRules, DismissedPromptsEndInApprovalAndOtherFailuresAtOnce)
{
    const Attempt dismissed{Attempt::Kind::dismissed, {}};
    // The single state repeats for every read, so the helper stays unregistered however often it
    // is checked, and the three dismissals decide the outcome.
    ReplacementScript script{{HelperState::notRegistered()}, {dismissed, dismissed, dismissed}, {}};
    // Running out of dismissals is a normal result that asks for approval, not an error.
    EXPECT_EQ(script.run(), HelperState::requiresApproval());
    EXPECT_EQ(script.log.count(QStringLiteral("register")), 3);
    EXPECT_TRUE(script.log.contains(QStringLiteral("wait 4000")));

    ReplacementScript failing{{HelperState::notRegistered()}, {Attempt{Attempt::Kind::failed, QStringLiteral("No agent.")}}, {}};
    const auto failed = failing.run();
    // An assertion that ends the test here, since error() may be read only when there is no value.
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(), QStringLiteral("No agent."));
    // A failed attempt is not retried, unlike a dismissed one, and its own message becomes the
    // error text.
    EXPECT_EQ(failing.log.count(QStringLiteral("register")), 1);

    // Approval or an unusable copy read before registering end the replacement.
    ReplacementScript approval{{HelperState::requiresApproval()}, {}, {}};
    EXPECT_EQ(approval.run(), HelperState::requiresApproval());
    // The lone entry shows that no registration was tried and no wait was requested.
    EXPECT_EQ(approval.log, QStringList{"state"});
}

TEST(HelperRules, StatusRepliesAreReadVersionFirst)
{
    AwakeHelperStatus status = idleAt(QStringLiteral("1.1.2"));
    // Given a value so that the round trip through JSON covers this field too.
    status.sleepDisabled = false;
    EXPECT_EQ(HelperConnection::decodeStatus(AwakeJSON::encode(status)), status);

    // This reply has an active field, unlike the next one, yet both must yield the same error
    // because the protocol number settles the matter.
    const auto other = HelperConnection::decodeStatus(R"({"protocolVersion":2,"helperVersion":"2.0","active":false})");
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().text(), QStringLiteral("This version of Marl cannot use the installed helper. Update Marl and reopen it."));
    // Protocol 2 is refused before the rest is even read.
    EXPECT_EQ(HelperConnection::decodeStatus(R"({"protocolVersion":2,"helperVersion":"2.0"})").error(), other.error());
    // The same two fields as above but with protocol 1: now the missing rest matters, and the
    // error is about an unreadable answer instead of an unsupported version.
    EXPECT_EQ(HelperConnection::decodeStatus(R"({"protocolVersion":1,"helperVersion":"1.1.2"})").error().text(),
              QStringLiteral("The Marl helper’s answer could not be read."));
    EXPECT_FALSE(HelperConnection::decodeStatus("not json").has_value());
}

TEST(HelperRules, FailuresCarryTheirSentences)
{
    EXPECT_EQ(HelperFailure(HelperConnectionError::notResponding).text(),
              QStringLiteral("The Marl helper is not responding. Try again to repair its registration."));
    EXPECT_EQ(HelperFailure(HelperConnectionError::holdReplyLost).text(),
              QStringLiteral("The helper did not confirm the requested hold. Try again."));
    // A rejection passes on the sentence it was given along with the status.
    EXPECT_EQ(HelperFailure(HelperCommandRejection{idleAt(QStringLiteral("1.1.2")), QStringLiteral("Another hold is active.")}).text(),
              QStringLiteral("Another hold is active."));
    // Cancelling yields an empty text, so there is no sentence to show for it.
    EXPECT_TRUE(HelperFailure(Cancelled{}).text().isEmpty());
}

TEST(AwakePagePhase, HelperStateDecidesFirstThenTheErrorThenTheHold)
{
    const auto waiting = AwakePlanState::waiting(QStringLiteral("Waiting for power."));
    const auto hold = AwakePlanState::hold({std::nullopt, QStringLiteral("Lid-closed mode")});
    const HelperState enabled = HelperState::enabled();
    const HelperState notRegistered = HelperState::notRegistered();
    const HelperState approval = HelperState::requiresApproval();
    const HelperState unavailable = HelperState::unavailable(QStringLiteral("No helper here."));
    const std::optional<QString> none;
    const std::optional<QString> error = QStringLiteral("It broke.");
    struct Row {
        const char *name;
        AwakeMode mode;
        HelperState helper;
        // Separate from the plan: a plan to hold while this is false gives starting, not active.
        bool holding;
        bool working;
        std::optional<QString> lastError;
        AwakePlanState plan;
        AwakePagePhase expected;
    };
    // Rows are built to conflict, so each pins down one step of the order. Approval and
    // unavailable come before an error, and an error before a hold. With mode off, holding decides
    // between stopping and off. With a mode on, holding gives active, then working gives starting
    // ahead of a waiting plan, and the remaining plans without a confirmed hold also give
    // starting.
    const QList<Row> table{
        {"approval beats error and hold", AwakeMode::timed, approval, true, false, error, hold, AwakePagePhase::of(Kind::needsApproval)},
        {"unavailable beats everything", AwakeMode::timed, unavailable, true, true, error, hold,
         AwakePagePhase::of(Kind::unavailable, QStringLiteral("No helper here."))},
        {"error while holding", AwakeMode::untilTurnedOff, enabled, true, false, error, hold,
         AwakePagePhase::of(Kind::failed, QStringLiteral("It broke."))},
        {"off", AwakeMode::off, notRegistered, false, false, none, AwakePlanState::idle(), AwakePagePhase::off()},
        {"off but still held", AwakeMode::off, enabled, true, false, none, AwakePlanState::idle(), AwakePagePhase::of(Kind::stopping)},
        {"on and held", AwakeMode::untilTurnedOff, enabled, true, false, none, hold, AwakePagePhase::of(Kind::active)},
        {"working beats waiting", AwakeMode::whileTasksRun, enabled, false, true, none, waiting, AwakePagePhase::of(Kind::starting)},
        {"waiting", AwakeMode::whileTasksRun, enabled, false, false, none, waiting,
         AwakePagePhase::of(Kind::waiting, QStringLiteral("Waiting for power."))},
        {"unconfirmed hold", AwakeMode::timed, enabled, false, false, none, hold, AwakePagePhase::of(Kind::starting)},
        {"idle plan", AwakeMode::timed, enabled, false, false, none, AwakePlanState::idle(), AwakePagePhase::of(Kind::starting)},
        {"expired plan", AwakeMode::timed, enabled, false, false, none, AwakePlanState::expired(), AwakePagePhase::of(Kind::starting)},
    };
    for (const Row &row : table)
        EXPECT_EQ(AwakePagePhase::derive(row.mode, row.helper, row.holding, row.working, row.lastError, row.plan), row.expected)
            << row.name;
}

TEST(AwakePagePhase, EachPhaseHasItsLabelSymbolColourAndTexts)
{
    struct Row {
        AwakePagePhase phase;
        // Plain UTF-8 bytes; some texts contain an ellipsis or a curly apostrophe, so they must be
        // converted with fromUtf8 before comparing.
        const char *label, *symbol, *color, *title, *detail;
    };
    // Waiting and unavailable show their carried text unchanged as the detail, while failed puts
    // "Keep the lid open." in front of it.
    const QList<Row> table{
        {AwakePagePhase::off(), "Off", "power", "secondary", "Keep working with the lid closed.",
         "Your computer can sleep when you close the lid."},
        {AwakePagePhase::of(Kind::starting), "Starting", "hourglass", "awake", "Getting your computer ready…",
         "Keep the lid open until Marl confirms this computer is awake."},
        {AwakePagePhase::of(Kind::stopping), "Turning off", "hourglass", "secondary", "Restoring normal sleep…",
         "Marl is restoring normal sleep."},
        {AwakePagePhase::of(Kind::active), "On", "checkmark", "success", "Your computer stays awake.", "You can close the lid now."},
        {AwakePagePhase::of(Kind::needsApproval), "Permission needed", "lock.shield", "warning",
         "Allow Marl to keep your computer awake.",
         "Choose Open Settings and allow the Marl helper when your system asks for it. It runs in the background while "
         "lid-closed mode is on."},
        {AwakePagePhase::of(Kind::waiting, QStringLiteral("Waiting for power.")), "Waiting", "clock", "awake",
         "Waiting to keep your computer awake.", "Waiting for power."},
        {AwakePagePhase::of(Kind::failed, QStringLiteral("It broke.")), "Couldn’t start", "exclamationmark.triangle", "warning",
         "Your computer needs attention.", "Keep the lid open. It broke."},
        {AwakePagePhase::of(Kind::unavailable, QStringLiteral("No helper here.")), "Not available", "exclamationmark.triangle",
         "warning", "Lid-closed mode is not available in this copy of Marl.", "No helper here."},
    };
    for (const Row &row : table) {
        // Names the phase in any failure below, as the checks themselves do not say which row they
        // belong to.
        SCOPED_TRACE(rawValue(row.phase.kind).toStdString());
        EXPECT_EQ(AwakePageStatus::label(row.phase), QString::fromUtf8(row.label));
        EXPECT_EQ(AwakePageStatus::symbol(row.phase), QString::fromUtf8(row.symbol));
        EXPECT_EQ(AwakePageStatus::color(row.phase), QString::fromUtf8(row.color));
        EXPECT_EQ(AwakePageStatus::title(row.phase), QString::fromUtf8(row.title));
        // With no remaining time given, the active row expects the plain sentence "You can close
        // the lid now."
        EXPECT_EQ(AwakePageStatus::detail(row.phase, std::nullopt, false), QString::fromUtf8(row.detail));
    }
    const auto active = AwakePagePhase::of(Kind::active);
    // Seconds left and their wording: 5400 s is 90 minutes, so "1 h 30 min", and 3 * 86400 s is "3
    // days". Zero is still a known time and reads "under a minute", unlike nullopt, which drops
    // the time altogether.
    const QList<std::pair<double, QString>> remaining{{5400, QStringLiteral("1 h 30 min")},
                                                      {30, QStringLiteral("under a minute")},
                                                      {0, QStringLiteral("under a minute")},
                                                      {3 * 86400, QStringLiteral("3 days")}};
    for (const auto &[seconds, spoken] : remaining)
        EXPECT_EQ(AwakePageStatus::detail(active, seconds, false), QStringLiteral("You can close the lid. ") + spoken + QStringLiteral(" remaining."));
    // The same 5400 seconds as in the table, but with the last argument true the remaining time is
    // left out.
    EXPECT_EQ(AwakePageStatus::detail(active, 5400, true), QStringLiteral("You can close the lid now."));
}
