#include "Models/BackendErrorBody.h"
#include "Models/MacSnapshotDecoder.h"

#include "ModelsTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marl;

namespace {

QByteArray bodyOf(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

MacSnapshot decodeOk(const QByteArray &body)
{
    auto result = MacSnapshotDecoder::decode(body);
    EXPECT_TRUE(result) << body.left(200).toStdString();
    return result.value_or(MacSnapshot{});
}

QJsonObject deviceJson(const QString &id)
{
    return QJsonObject{{"id", id}, {"name", "Mac " + id}, {"connected", true}};
}

QJsonObject sessionJson(const QString &id, const QString &device = QStringLiteral("d1"),
                        const QString &provider = QStringLiteral("codex"))
{
    return QJsonObject{{"id", id},      {"deviceId", device}, {"provider", provider}, {"title", "T " + id},
                       {"cwd", "/w"},   {"state", "ready"},   {"connected", true}};
}

QJsonObject snapshotJson(const QJsonArray &devices, const QJsonArray &sessions)
{
    return QJsonObject{{"devices", devices}, {"sessions", sessions}};
}

MacDevice oneDevice(const QJsonObject &deviceMembers)
{
    QJsonObject d = deviceJson(QStringLiteral("d1"));
    for (auto it = deviceMembers.begin(); it != deviceMembers.end(); ++it)
        d[it.key()] = it.value();
    const auto s = decodeOk(bodyOf(snapshotJson({d}, {})));
    EXPECT_EQ(s.devices.size(), 1);
    return s.devices.value(0, MacDevice{});
}

QJsonObject readObject(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const auto &e : v.toArray())
        out.append(e.toString());
    return out;
}

} // namespace

TEST(MacSnapshotDecoder, EnvelopeAndBareFormsGiveTheSameSnapshot)
{
    const QByteArray bodies[] = {
        R"({"data":{"devices":[],"sessions":[]}})",
        R"({"devices":[],"sessions":[]})",
        R"({"devices":[],"sessions":[],"data":"x"})",
        R"({"devices":[],"sessions":[],"data":[1]})",
    };
    for (const auto &body : bodies)
        EXPECT_EQ(decodeOk(body), MacSnapshot::empty()) << body.toStdString();
}

TEST(MacSnapshotDecoder, TopLevelProblemsFail)
{
    const QByteArray bodies[] = {
        R"({"devices":[]})",
        R"([{"devices":[],"sessions":[]}])",
        "",
        "not json",
        R"({"devices":[],"sessions":{}})",
        R"({"devices":null,"sessions":[]})",
        R"({"data":{"devices":[]},"devices":[],"sessions":[]})",
        R"({"devices":[],"sessions":[])",
    };
    for (const auto &body : bodies) {
        const auto result = MacSnapshotDecoder::decode(body);
        ASSERT_FALSE(result) << body.toStdString();
        ASSERT_TRUE(result.error().userFacing());
        EXPECT_EQ(result.error().message(), QStringLiteral("Marl sent a session list this app could not read."));
    }
}

TEST(MacSnapshotDecoder, ListLimitsCountPositions)
{
    QJsonArray devices;
    for (int i = 0; i < 150; ++i)
        devices.append(deviceJson(QString::number(i)));
    auto s = decodeOk(bodyOf(snapshotJson(devices, {})));
    ASSERT_EQ(s.devices.size(), 100);
    EXPECT_EQ(s.devices.back().id, QStringLiteral("99"));

    QJsonArray firstBroken;
    QJsonObject noName = deviceJson(QStringLiteral("x"));
    noName.remove("name");
    firstBroken.append(noName);
    for (int i = 0; i < 100; ++i)
        firstBroken.append(deviceJson(QString::number(i)));
    EXPECT_EQ(decodeOk(bodyOf(snapshotJson(firstBroken, {}))).devices.size(), 99);

    QJsonArray sessions;
    for (int i = 0; i < 510; ++i)
        sessions.append(sessionJson(QString::number(i)));
    s = decodeOk(bodyOf(snapshotJson({}, sessions)));
    EXPECT_EQ(s.sessions.size(), 500);

    QJsonObject decision{{"id", "c"}, {"kind", "command"}, {"title", "Run?"}, {"choices", QJsonArray{}}};
    QJsonArray decisions;
    for (int i = 0; i < 70; ++i)
        decisions.append(QJsonObject{
            {"deviceId", "d1"}, {"provider", "claude"}, {"sessionId", QString::number(i)}, {"decision", decision}});
    QJsonObject top = snapshotJson({}, {});
    top["decisions"] = decisions;
    EXPECT_EQ(decodeOk(bodyOf(top)).decisions.size(), 64);
}

TEST(MacSnapshotDecoder, DeviceMembers)
{
    const struct {
        QJsonValue value;
        bool enabled;
    } enabledCases[] = {{"false", true}, {false, false}, {0, false}, {1, true}, {2, true}, {QJsonValue(), true}};
    for (const auto &c : enabledCases)
        EXPECT_EQ(oneDevice({{"connectionEnabled", c.value}}).connectionEnabled, c.enabled);

    const struct {
        QJsonValue value;
        std::optional<QString> code;
    } codes[] = {
        {7, QStringLiteral("007")},     {0, QStringLiteral("000")}, {999, QStringLiteral("999")},
        {7.0, QStringLiteral("007")},   {"042", QStringLiteral("042")}, {"42", std::nullopt},
        {"1000", std::nullopt},         {1000, std::nullopt},      {-1, std::nullopt},
        {7.5, std::nullopt},            {true, std::nullopt},      {"٠٤٢", std::nullopt},
        {" 42", std::nullopt},          {QJsonValue(), std::nullopt},
    };
    for (const auto &c : codes)
        EXPECT_EQ(oneDevice({{"approvalCode", c.value}}).approvalCode, c.code) << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();

    EXPECT_EQ(oneDevice({{"features", QJsonArray{"a", "b", "a"}}}).features, (QSet<QString>{"a", "b"}));
    EXPECT_TRUE(oneDevice({{"features", QJsonArray{"a", 1}}}).features.isEmpty());
    EXPECT_TRUE(oneDevice({{"features", "a"}}).features.isEmpty());
    QJsonArray forty;
    for (int i = 0; i < 40; ++i)
        forty.append(QString::number(i));
    const auto features = oneDevice({{"features", forty}}).features;
    EXPECT_EQ(features.size(), 32);
    EXPECT_TRUE(features.contains("31"));
    EXPECT_FALSE(features.contains("32"));

    const auto d = oneDevice({{"connected", 1}, {"pendingApproval", true}, {"tokenExpired", "yes"}});
    EXPECT_TRUE(d.connected);
    EXPECT_TRUE(d.pendingApproval);
    EXPECT_FALSE(d.tokenExpired);
    EXPECT_FALSE(d.transportConnected);
}

TEST(MacSnapshotDecoder, SessionMembersAndDedupe)
{
    auto paused = sessionJson("p");
    paused["state"] = "paused";
    auto cursor = sessionJson("c");
    cursor["provider"] = "cursor";
    auto noCwd = sessionJson("n");
    noCwd.remove("cwd");
    auto numericModel = sessionJson("m");
    numericModel["model"] = 5;
    auto claudeSetup = sessionJson("v", "d1", "claude");
    claudeSetup["state"] = "setup";
    auto first = sessionJson("dup");
    auto second = sessionJson("dup");
    second["title"] = "newer";
    const auto otherMac = sessionJson("dup", "d2");

    const auto s = decodeOk(bodyOf(
        snapshotJson({}, {paused, cursor, noCwd, numericModel, claudeSetup, first, second, otherMac})));
    ASSERT_EQ(s.sessions.size(), 4);
    EXPECT_EQ(s.sessions[0].id(), QStringLiteral("m"));
    EXPECT_FALSE(s.sessions[0].model());
    EXPECT_EQ(s.sessions[1].state(), MacSessionState::viewOnly);
    EXPECT_EQ(s.sessions[2].title(), QStringLiteral("T dup"));
    EXPECT_EQ(s.sessions[3].deviceId(), QStringLiteral("d2"));
}

TEST(MacSnapshotDecoder, SelectionAndDecisions)
{
    QJsonObject top = snapshotJson({}, {});
    top["selected"] = QJsonObject{{"claude", QJsonObject{{"deviceId", "d1"}, {"sessionId", "s1"}}},
                                  {"cursor", QJsonObject{{"deviceId", "d1"}, {"sessionId", "s2"}}},
                                  {"codex", QJsonObject{{"deviceId", "d1"}}},
                                  {"grok", "d1/s3"}};
    top["decisions"] = QJsonArray{
        QJsonObject{{"deviceId", "d1"}, {"provider", "claude"}, {"sessionId", "s1"},
                    {"decision", QJsonObject{{"id", "q"}, {"kind", "question"}, {"title", "t"}}}},
        QJsonObject{{"deviceId", "d1"}, {"provider", "codex"}, {"sessionId", "s1"}},
        QJsonObject{{"deviceId", "d1"}, {"provider", "codex"}, {"sessionId", "s1"},
                    {"decision", QJsonObject{{"id", "c"}, {"kind", "file"}, {"title", "t"}, {"choices", QJsonArray{}}}}},
    };
    const auto s = decodeOk(bodyOf(top));
    ASSERT_EQ(s.selected.size(), 1u);
    EXPECT_EQ(s.selected.at(AssistantProvider::claude), (MacSelection{"d1", "s1"}));
    ASSERT_EQ(s.decisions.size(), 1);
    EXPECT_EQ(s.decisions[0].id(), QStringLiteral("d1/codex/s1/c"));
}

TEST(MacSnapshot, Questions)
{
    MacSnapshot s;
    MacDevice on{QStringLiteral("on")};
    on.connected = true;
    MacDevice off{QStringLiteral("off")};
    s.devices = {on, off};
    auto make = [](const QString &device, AssistantProvider p, MacSessionState state, bool connected, bool history = false) {
        return MacSession(QStringLiteral("s"), device, p, QString(), QStringLiteral("/"), state, connected, std::nullopt,
                          std::nullopt, false, false, history);
    };
    EXPECT_TRUE(s.isLive(make("unlisted", AssistantProvider::codex, MacSessionState::viewOnly, true)));
    EXPECT_FALSE(s.isLive(make("off", AssistantProvider::codex, MacSessionState::ready, true)));
    EXPECT_TRUE(s.isLive(make("on", AssistantProvider::codex, MacSessionState::busy, true)));
    EXPECT_FALSE(s.isLive(make("on", AssistantProvider::codex, MacSessionState::setup, true)));
    EXPECT_FALSE(s.isLive(make("on", AssistantProvider::codex, MacSessionState::offline, true)));
    EXPECT_FALSE(s.isLive(make("on", AssistantProvider::codex, MacSessionState::ready, false)));

    EXPECT_TRUE(s.isPrevious(make("on", AssistantProvider::claude, MacSessionState::offline, false)));
    EXPECT_TRUE(s.isPrevious(make("unlisted", AssistantProvider::claude, MacSessionState::offline, false)));
    EXPECT_FALSE(s.isPrevious(make("on", AssistantProvider::codex, MacSessionState::offline, false)));
    EXPECT_FALSE(s.isPrevious(make("off", AssistantProvider::claude, MacSessionState::offline, false)));
    EXPECT_FALSE(s.isPrevious(make("on", AssistantProvider::claude, MacSessionState::offline, false, true)));

    s.sessions = {make("on", AssistantProvider::codex, MacSessionState::ready, true)};
    s.selected[AssistantProvider::codex] = MacSelection{QStringLiteral("on"), QStringLiteral("s")};
    EXPECT_TRUE(s.isSelected(s.sessions[0]));
    EXPECT_FALSE(s.isSelected(make("off", AssistantProvider::codex, MacSessionState::ready, true)));
    EXPECT_FALSE(s.isSelected(make("on", AssistantProvider::claude, MacSessionState::ready, true)));
    EXPECT_EQ(s.device(QStringLiteral("off"))->id, QStringLiteral("off"));
    EXPECT_FALSE(s.device(std::nullopt));
    EXPECT_FALSE(s.device(QStringLiteral("none")));
    EXPECT_EQ(s.sessionsOn(QStringLiteral("on")).size(), 1);
    EXPECT_TRUE(s.sessionsOn(std::nullopt).isEmpty());
}

TEST(MacSnapshotDecoder, RealisticFixtures)
{
    for (const char *name : {"account-large", "account-bare"}) {
        const QString base = QStringLiteral(MARL_CORE_FIXTURES "/snapshots/") + QString::fromLatin1(name);
        QFile f(base + ".json");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const auto s = decodeOk(f.readAll());
        const QJsonObject expected = readObject(base + ".expected.json");

        QStringList devices, sessions, decisions;
        for (const auto &d : s.devices)
            devices.append(d.id);
        for (const auto &x : s.sessions)
            sessions.append(x.conversationKey());
        for (const auto &d : s.decisions)
            decisions.append(d.id());
        EXPECT_EQ(devices, strings(expected["devices"])) << name;
        EXPECT_EQ(sessions, strings(expected["sessions"])) << name;
        EXPECT_EQ(decisions, strings(expected["decisions"])) << name;
        const QJsonObject selected = expected["selected"].toObject();
        EXPECT_EQ(s.selected.size(), size_t(selected.size())) << name;
        for (const auto &[provider, selection] : s.selected) {
            const QStringList pair = strings(selected[rawValue(provider)]);
            EXPECT_EQ(QStringList({selection.deviceId, selection.sessionId}), pair) << name;
        }
    }
}

TEST(BackendErrorBody, Decoding)
{
    EXPECT_EQ(BackendErrorBody::decode(R"({"error":{"code":"x"}})"), (BackendErrorBody{QStringLiteral("x"), std::nullopt}));
    EXPECT_EQ(BackendErrorBody::decode(R"({"error":{"code":"x","message":"Try later."}})"),
              (BackendErrorBody{QStringLiteral("x"), QStringLiteral("Try later.")}));
    EXPECT_EQ(BackendErrorBody::decode(R"({"error":{"code":4,"message":null}})"), (BackendErrorBody{}));
    EXPECT_FALSE(BackendErrorBody::decode(R"({"error":"x"})"));
    EXPECT_FALSE(BackendErrorBody::decode(R"({"code":"x","message":"m"})"));
    EXPECT_FALSE(BackendErrorBody::decode("not json"));
    EXPECT_FALSE(BackendErrorBody::decode(R"([{"error":{}}])"));
}
