#include "Models/AssistantConversationState.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace marl;
using E = AssistantServerEvent;
using State = AssistantConversationState;

namespace {

const QDateTime t0 = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
const QDateTime t1 = t0.addSecs(10);
const QDateTime t2 = t0.addSecs(20);

AssistantMessage serviceMessage(const QString &id, const QString &requestId,
                                AssistantMessage::Role role = AssistantMessage::Role::assistant)
{
    return AssistantMessage{id, requestId, role, QStringLiteral("text ") + id, t0, std::nullopt};
}

E::StatePayload payload(const QString &key, QList<AssistantMessage> messages = {}, bool busy = false)
{
    E::StatePayload p;
    p.sessionKey = key;
    p.messages = std::move(messages);
    p.busy = busy;
    return p;
}

void apply(State &s, E::Payload p, const QDateTime &now = t1)
{
    s.apply(E{std::move(p)}, now);
}

State readyToSend()
{
    State s;
    auto p = payload(QStringLiteral("k"));
    p.terminal = AssistantTerminal{false, true};
    apply(s, p);
    return s;
}

} // namespace

TEST(AssistantConversationState, CanSend)
{
    State initial;
    EXPECT_FALSE(initial.canSend());
    State s = readyToSend();
    EXPECT_TRUE(s.canSend());

    s.busy = true;
    EXPECT_FALSE(s.canSend());
    s.terminal.bound = true;
    EXPECT_TRUE(s.canSend());
    s.stopping = true;
    EXPECT_FALSE(s.canSend());
    s.stopping = false;
    s.decisions = {TerminalDecision{}};
    EXPECT_FALSE(s.canSend());
    s.decisions.clear();
    s.connection = AssistantConnection::reconnecting;
    EXPECT_FALSE(s.canSend());
    s.connection = AssistantConnection::connected;
    s.terminal.ready = false;
    EXPECT_FALSE(s.canSend());
}

TEST(AssistantConversationState, OptimisticMessageIsConfirmedByAccepted)
{
    State s;
    apply(s, E::ProviderError{AssistantProvider::codex, "old"});
    s.addOptimistic(QStringLiteral("r1"), QStringLiteral("local text"), t0);
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_EQ(s.messages[0].delivery, AssistantMessage::Delivery::sending);
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.activeRequestId, QStringLiteral("r1"));
    EXPECT_FALSE(s.error);

    s.addOptimistic(QStringLiteral("r2"), QStringLiteral("second"), t0);
    EXPECT_EQ(s.activeRequestId, QStringLiteral("r1")); // the running request stays active

    apply(s, E::Accepted{"r1", "service text", t2});
    ASSERT_EQ(s.messages.size(), 2);
    const auto &m = s.messages[0];
    EXPECT_EQ(m.id, QStringLiteral("r1:user"));
    EXPECT_EQ(m.text, QStringLiteral("service text"));
    EXPECT_EQ(m.at, t0);
    EXPECT_FALSE(m.delivery);
    EXPECT_EQ(s.activeRequestId, QStringLiteral("r1"));

    State other;
    apply(other, E::Accepted{"r9", "from elsewhere", t2});
    ASSERT_EQ(other.messages.size(), 1);
    EXPECT_EQ(other.messages[0].id, QStringLiteral("r9:user"));
    EXPECT_EQ(other.messages[0].at, t2);
    EXPECT_TRUE(other.busy);
}

TEST(AssistantConversationState, DeltasToolsAndDone)
{
    State s;
    apply(s, E::Delta{"r", "Hel"}, t0);
    s.tool = QStringLiteral("grep");
    apply(s, E::Delta{"r", "lo"}, t1);
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_EQ(s.messages[0].id, QStringLiteral("r:assistant"));
    EXPECT_EQ(s.messages[0].text, QStringLiteral("Hello"));
    EXPECT_EQ(s.messages[0].at, t0);
    EXPECT_FALSE(s.tool);

    apply(s, E::Tool{"other", "ls", true});
    EXPECT_FALSE(s.tool);
    apply(s, E::Tool{"r", "ls", true});
    EXPECT_EQ(s.tool, QStringLiteral("ls"));
    apply(s, E::Tool{"other", "ls", false});
    EXPECT_EQ(s.tool, QStringLiteral("ls"));
    apply(s, E::Tool{"r", "ls", false});
    EXPECT_FALSE(s.tool);

    s.stopping = true;
    apply(s, E::Done{"x", "other reply", t2});
    EXPECT_TRUE(s.busy);
    EXPECT_TRUE(s.stopping);
    EXPECT_EQ(s.activeRequestId, QStringLiteral("r"));
    apply(s, E::Done{"r", "Hello, world", t2});
    EXPECT_EQ(s.messages[0].text, QStringLiteral("Hello, world"));
    EXPECT_EQ(s.messages[0].at, t0);
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.activeRequestId);
    EXPECT_FALSE(s.stopping);
}

TEST(AssistantConversationState, TextAndMessageCaps)
{
    State s;
    apply(s, E::Delta{"r", QString(32'760, u'a')});
    apply(s, E::Delta{"r", QString(20, u'b')});
    EXPECT_EQ(s.messages[0].text.size(), State::maximumText);
    EXPECT_TRUE(s.messages[0].text.endsWith(QString(8, u'b')));

    State many;
    for (int i = 0; i < 201; ++i)
        many.addOptimistic(QString::number(i), QStringLiteral("m"), t0);
    ASSERT_EQ(many.messages.size(), State::maximumMessages);
    EXPECT_EQ(many.messages.front().id, QStringLiteral("1:user"));
}

TEST(AssistantConversationState, Errors)
{
    State s;
    s.addOptimistic(QStringLiteral("r1"), QStringLiteral("a"), t0);
    apply(s, E::Error{QStringLiteral("r2"), "error", "Not this one."});
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.error, QStringLiteral("Not this one."));
    EXPECT_EQ(s.messages[0].delivery, AssistantMessage::Delivery::sending);

    apply(s, E::Error{QStringLiteral("r1"), "error", "Failed."});
    EXPECT_EQ(s.messages[0].delivery, AssistantMessage::Delivery::failed);
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.activeRequestId);

    State confirmed;
    apply(confirmed, E::Accepted{"r", "x", t0});
    confirmed.stopping = true;
    apply(confirmed, E::Error{QStringLiteral("r"), "error", "Oops."});
    EXPECT_FALSE(confirmed.messages[0].delivery);
    EXPECT_TRUE(confirmed.stopping);

    State any;
    any.busy = true;
    any.activeRequestId = QStringLiteral("r");
    apply(any, E::Error{std::nullopt, "error", "Gone."});
    EXPECT_FALSE(any.busy);
    EXPECT_FALSE(any.activeRequestId);

    apply(any, E::ProviderError{AssistantProvider::claude, "No switch."});
    EXPECT_EQ(any.error, QStringLiteral("No switch."));
    EXPECT_EQ(any.selectedProvider, AssistantProvider::codex);

    any.stopping = true;
    apply(any, E::CancelError{"Could not stop the task."});
    EXPECT_FALSE(any.stopping);
    EXPECT_EQ(any.stopError, QStringLiteral("Could not stop the task."));
}

TEST(AssistantConversationState, DecisionProgress)
{
    State s;
    auto p = payload(QStringLiteral("k"));
    TerminalDecision d;
    d.id = QStringLiteral("d1");
    p.decisions = {d};
    apply(s, p);
    apply(s, E::DecisionSubmitted{"unknown"});
    EXPECT_TRUE(s.answeringDecisions.isEmpty());
    apply(s, E::DecisionSubmitted{"d1"});
    EXPECT_TRUE(s.answeringDecisions.contains("d1"));
    apply(s, E::DecisionError{"d1", "No."});
    EXPECT_FALSE(s.answeringDecisions.contains("d1"));
    EXPECT_EQ(s.decisionErrors.value("d1"), QStringLiteral("No."));
    apply(s, E::DecisionError{"unknown", "Also no."});
    EXPECT_EQ(s.decisionErrors.value("unknown"), QStringLiteral("Also no."));

    // The same conversation keeps progress only for decisions still listed.
    apply(s, E::DecisionSubmitted{"d1"});
    apply(s, p);
    EXPECT_TRUE(s.answeringDecisions.contains("d1"));
    EXPECT_EQ(s.decisionErrors.keys(), QStringList{"d1"});
    apply(s, payload(QStringLiteral("k")));
    EXPECT_TRUE(s.answeringDecisions.isEmpty());
    EXPECT_TRUE(s.decisionErrors.isEmpty());
}

TEST(AssistantConversationState, StateEventsMergePendingAndFailedLocalMessages)
{
    State s;
    apply(s, payload(QStringLiteral("k"), {serviceMessage("m1", "r0")}));
    s.addOptimistic(QStringLiteral("r1"), QStringLiteral("sent"), t1);
    s.addOptimistic(QStringLiteral("r2"), QStringLiteral("failing"), t1);
    apply(s, E::Error{QStringLiteral("r2"), "error", "Failed."});
    s.addOptimistic(QStringLiteral("r3"), QStringLiteral("listed"), t1);
    s.error = QStringLiteral("Failed.");

    // The service lists r3's messages (so its local copy goes) but not r1 or r2 (so they stay).
    apply(s, payload(QStringLiteral("k"),
                     {serviceMessage("m1", "r0"), serviceMessage("u3", "r3", AssistantMessage::Role::user),
                      serviceMessage("a3", "r3")},
                     true));
    QStringList ids;
    for (const auto &m : s.messages)
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{"m1", "u3", "a3", "r1:user", "r2:user"}));
    EXPECT_EQ(s.messages[3].delivery, AssistantMessage::Delivery::sending);
    EXPECT_EQ(s.messages[4].delivery, AssistantMessage::Delivery::failed);
    EXPECT_EQ(s.connection, AssistantConnection::connected);
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.error, QStringLiteral("Failed.")); // left as it was

    // Another conversation drops every local message.
    apply(s, payload(QStringLiteral("other"), {serviceMessage("x", "rx")}));
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_EQ(s.sessionKey, QStringLiteral("other"));
}

TEST(AssistantConversationState, StateEventsPreferServiceCopiesAndCap)
{
    State s;
    apply(s, payload(QStringLiteral("k")));
    s.addOptimistic(QStringLiteral("r1"), QStringLiteral("local"), t1);
    // A service message with the same id but listed under another request wins over the local copy.
    auto same = serviceMessage("r1:user", "other", AssistantMessage::Role::user);
    apply(s, payload(QStringLiteral("k"), {same}));
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_EQ(s.messages[0], same);

    State capped;
    apply(capped, payload(QStringLiteral("k")));
    for (int i = 0; i < 30; ++i)
        capped.addOptimistic(QStringLiteral("local") + QString::number(i), QStringLiteral("m"), t1);
    QList<AssistantMessage> service;
    for (int i = 0; i < 200; ++i)
        service.append(serviceMessage(QString::number(i), QStringLiteral("r") + QString::number(i)));
    apply(capped, payload(QStringLiteral("k"), service));
    ASSERT_EQ(capped.messages.size(), 200);
    EXPECT_EQ(capped.messages.front().id, QStringLiteral("30"));
    EXPECT_EQ(capped.messages.back().id, QStringLiteral("local29:user"));
}

TEST(AssistantConversationState, StateEventsStoppingTerminalAndTool)
{
    State s;
    auto first = payload(QStringLiteral("k"), {}, true);
    first.terminal = AssistantTerminal{true, true, QStringLiteral("d")};
    first.activeRequestId = QStringLiteral("r");
    apply(s, first);
    s.stopping = true;
    s.tool = QStringLiteral("grep");
    s.stopError = QStringLiteral("kept");

    auto noTerminal = payload(QStringLiteral("k"), {}, true);
    apply(s, noTerminal);
    EXPECT_TRUE(s.stopping);
    EXPECT_EQ(s.terminal, *first.terminal);
    EXPECT_FALSE(s.tool);
    EXPECT_FALSE(s.activeRequestId);
    EXPECT_EQ(s.stopError, QStringLiteral("kept"));

    apply(s, payload(QStringLiteral("k"), {}, false));
    EXPECT_FALSE(s.stopping);

    s.stopping = true;
    apply(s, payload(QStringLiteral("new"), {}, true));
    EXPECT_FALSE(s.stopping);

    State fresh;
    fresh.stopping = true;
    apply(fresh, payload(QStringLiteral("k"), {}, true)); // no key yet: not the same conversation
    EXPECT_FALSE(fresh.stopping);
}
