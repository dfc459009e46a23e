#include "Models/AssistantServerEvent.h"
#include "Runtime/Json.h"

#include "ModelsTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marl;
using E = AssistantServerEvent;

namespace {

const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

E decode(const QByteArray &json)
{
    return E::decode(QString::fromUtf8(json), now);
}

E decode(const QJsonObject &o)
{
    return E::decode(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), now);
}

template<typename T>
T as(const E &event)
{
    const T *p = std::get_if<T>(&event.payload);
    EXPECT_TRUE(p) << "event of another kind (index " << event.payload.index() << ")";
    return p ? *p : T{};
}

QJsonObject messageJson(const QString &id, const QString &role = QStringLiteral("assistant"))
{
    return QJsonObject{{"id", id}, {"role", role}, {"text", "hi"}, {"requestId", "r"}};
}

QJsonObject stateJson(const QJsonArray &messages)
{
    return QJsonObject{{"type", "state"}, {"sessionId", "k"}, {"messages", messages}};
}

} // namespace

TEST(AssistantServerEvent, FrameSizeGate)
{
    // {"type":"delta","requestId":"r","text":"xxx…"} padded to an exact byte count.
    const QByteArray head = R"({"type":"delta","requestId":"r","text":")";
    const QByteArray tail = R"("})";
    const auto frameOf = [&](qsizetype bytes, QByteArray filler) {
        QByteArray f = head;
        while (f.size() + tail.size() + filler.size() <= bytes)
            f += filler;
        while (f.size() + tail.size() < bytes)
            f += 'x';
        return f + tail;
    };
    const QByteArray exact = frameOf(E::maximumFrameBytes, "x");
    ASSERT_EQ(exact.size(), E::maximumFrameBytes);
    EXPECT_FALSE(decode(exact).isIgnored());
    EXPECT_TRUE(decode(frameOf(E::maximumFrameBytes + 1, "x")).isIgnored());
    // Multi-byte characters count in UTF-8 bytes, not in code units.
    const QByteArray wide = frameOf(E::maximumFrameBytes + 1, "\xc3\xa9");
    ASSERT_LT(QString::fromUtf8(wide).size(), E::maximumFrameBytes);
    EXPECT_TRUE(decode(wide).isIgnored());
    // A delta keeps its text whole; the conversation state cuts it.
    EXPECT_EQ(as<E::Delta>(decode(frameOf(100'100, "x"))).text.size(), 100'100 - head.size() - tail.size());
}

TEST(AssistantServerEvent, UnusableFramesAreIgnored)
{
    const QByteArray frames[] = {
        "[1,2]", "\"state\"", "42", "", "{", "not json", R"({"type":5})", R"({"type":"State","sessionId":"k","messages":[]})",
        R"({"type":"state","sessionId":"k"})", R"({"type":"state","sessionId":"k","messages":null})",
        R"({"type":"state","messages":[]})", R"({"type":"accepted","text":"x"})", R"({"type":"delta","requestId":5,"text":"x"})",
        R"({"type":"tool","requestId":"r"})", R"({"type":"done","requestId":"r"})",
        R"({"type":"provider_error","provider":"gemini"})", R"({"type":"provider_error"})",
        R"({"type":"decision_error","message":"m"})", R"({"type":"decision_submitted","decisionId":1})",
        R"({"type":"unknown"})",
    };
    for (const auto &f : frames)
        EXPECT_TRUE(decode(f).isIgnored()) << f.toStdString();
}

TEST(AssistantServerEvent, StateFrames)
{
    const auto empty = as<E::StatePayload>(decode(stateJson({})));
    EXPECT_TRUE(empty.messages.isEmpty());
    EXPECT_EQ(empty.selectedProvider, AssistantProvider::codex);
    EXPECT_FALSE(empty.terminal);
    EXPECT_FALSE(empty.busy);

    QJsonArray many;
    for (int i = 0; i < 250; ++i) {
        auto m = messageJson(QString::number(i));
        if (i == 60 || i == 100 || i == 249)
            m.remove("id");
        many.append(m);
    }
    const auto last = as<E::StatePayload>(decode(stateJson(many)));
    ASSERT_EQ(last.messages.size(), 197);
    EXPECT_EQ(last.messages.front().id, QStringLiteral("50"));
    EXPECT_EQ(last.messages.back().id, QStringLiteral("248"));

    auto full = stateJson({});
    full["selectedProvider"] = "gemini";
    full["terminal"] = "x";
    EXPECT_EQ(as<E::StatePayload>(decode(full)).selectedProvider, AssistantProvider::codex);
    EXPECT_FALSE(as<E::StatePayload>(decode(full)).terminal);
    full["selectedProvider"] = "claude";
    full["terminal"] = QJsonObject{};
    full["busy"] = 1; // not a Boolean
    full["activeRequestId"] = "r1";
    auto p = as<E::StatePayload>(decode(full));
    EXPECT_EQ(p.selectedProvider, AssistantProvider::claude);
    EXPECT_EQ(p.terminal, AssistantTerminal{});
    EXPECT_FALSE(p.busy);
    EXPECT_EQ(p.activeRequestId, QStringLiteral("r1"));

    full["terminal"] = QJsonObject{{"bound", true}, {"ready", "yes"}, {"deviceId", "d"}, {"state", "busy"}, {"cwd", 3}};
    p = as<E::StatePayload>(decode(full));
    EXPECT_EQ(p.terminal, (AssistantTerminal{true, false, QStringLiteral("d"), std::nullopt, std::nullopt,
                                             std::nullopt, QStringLiteral("busy")}));

    QJsonArray decisions;
    for (int i = 0; i < 25; ++i)
        decisions.append(QJsonObject{{"id", QString::number(i)}, {"kind", "file"}, {"title", "t"}, {"choices", QJsonArray{}}});
    full["decisions"] = decisions;
    EXPECT_EQ(as<E::StatePayload>(decode(full)).decisions.size(), 20);
}

TEST(AssistantServerEvent, RequestFrames)
{
    const auto accepted = as<E::Accepted>(decode(R"({"type":"accepted","requestId":"r","text":"hi","at":1700000000000})"));
    EXPECT_EQ(accepted.at, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    for (const char *at : {"0", "-5", "\"1700000000000\"", "true", "null", "1e300"}) {
        const QByteArray f = QByteArray(R"({"type":"done","requestId":"r","text":"t","at":)") + at + "}";
        EXPECT_EQ(as<E::Done>(decode(f)).at, now) << at;
    }
    EXPECT_EQ(as<E::Done>(decode(R"({"type":"done","requestId":"r","text":"t"})")).at, now);

    EXPECT_FALSE(as<E::Tool>(decode(R"({"type":"tool","requestId":"r","name":"grep","status":"started"})")).started);
    EXPECT_FALSE(as<E::Tool>(decode(R"({"type":"tool","requestId":"r","name":"grep","status":"START"})")).started);
    EXPECT_EQ(as<E::Tool>(decode(R"({"type":"tool","requestId":"r","name":"grep","status":"start"})")),
              (E::Tool{"r", "grep", true}));
}

TEST(AssistantServerEvent, ErrorFramesAndDefaults)
{
    EXPECT_EQ(as<E::Error>(decode(R"({"type":"error","code":"mac_update_required"})")),
              (E::Error{std::nullopt, "mac_update_required", "Update Marl on your computer to continue."}));
    EXPECT_EQ(as<E::Error>(decode(R"({"type":"error","requestId":"r"})")),
              (E::Error{QStringLiteral("r"), "error", "Something went wrong."}));
    EXPECT_EQ(as<E::Error>(decode(R"({"type":"error","code":"x","message":""})")).message, QString());
    QJsonObject longError{{"type", "error"}, {"message", QString(600, u'm')}};
    EXPECT_EQ(as<E::Error>(decode(longError)).message, QString(500, u'm'));
    // The cut counts user-perceived characters.
    QString accents;
    for (int i = 0; i < 600; ++i)
        accents += QStringLiteral("e\u0301");
    longError["message"] = accents;
    EXPECT_EQ(as<E::Error>(decode(longError)).message, accents.left(1000));

    EXPECT_EQ(as<E::DecisionError>(decode(R"({"type":"decision_error","decisionId":"d"})")),
              (E::DecisionError{"d", "Could not send this response."}));
    EXPECT_EQ(as<E::DecisionSubmitted>(decode(R"({"type":"decision_submitted","decisionId":"d"})")),
              (E::DecisionSubmitted{"d"}));
    EXPECT_EQ(as<E::CancelError>(decode(R"({"type":"cancel_error"})")), (E::CancelError{"Could not stop the task."}));
    EXPECT_EQ(as<E::CancelError>(decode(R"({"type":"cancel_error","message":7})")), (E::CancelError{"Could not stop the task."}));
    EXPECT_EQ(as<E::ProviderError>(decode(R"({"type":"provider_error","provider":"grok"})")),
              (E::ProviderError{AssistantProvider::grok, "Could not switch assistants."}));
}

TEST(AssistantServerEvent, Messages)
{
    EXPECT_FALSE(E::message(parseJson(R"({"id":"1","role":"system","text":"x"})"), now));
    EXPECT_FALSE(E::message(parseJson(R"({"id":1,"role":"user","text":"x"})"), now));
    EXPECT_FALSE(E::message(parseJson(R"({"id":"1","role":"user"})"), now));
    EXPECT_FALSE(E::message(parseJson(R"("x")"), now));
    const auto m = E::message(parseJson(R"({"id":"1","role":"user","text":"","requestId":5})"), now);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->requestId);
    EXPECT_EQ(m->text, QString());
    EXPECT_EQ(m->at, now);
    EXPECT_FALSE(m->delivery);

    QJsonObject big{{"id", "1"}, {"role", "assistant"}, {"text", QString(40'000, u'a')}, {"at", 1000}};
    const auto cut = E::message(big, now);
    EXPECT_EQ(cut->text.size(), 32'768);
    EXPECT_EQ(cut->at, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
}

TEST(JSONValue, NumberReaders)
{
    // The shared readers in Runtime/Json are the lenient number readers of the socket decoders.
    EXPECT_EQ(json::integer(parseJson("3.0")), 3);
    EXPECT_FALSE(json::integer(parseJson("3.5")));
    EXPECT_FALSE(json::integer(parseJson("true")));
    EXPECT_FALSE(json::integer(parseJson("9007199254740992")));
    EXPECT_FALSE(json::integer(parseJson("\"3\"")));
    EXPECT_EQ(json::integer(parseJson("9007199254740991")), 9007199254740991);
    EXPECT_FALSE(json::number(parseJson("true")));
    EXPECT_EQ(json::number(parseJson("0")), 0.0);
    EXPECT_FALSE(json::number(QJsonValue(QJsonValue::Undefined)));
}
