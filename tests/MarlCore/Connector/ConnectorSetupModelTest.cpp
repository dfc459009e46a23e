#include "Models/ApprovalNumber.h"
#include "Connector/ConnectorSetupOutput.h"
#include "Connector/LineBuffer.h"
#include "Connector/SemanticVersion.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace marl;
using namespace marl::ConnectorSetupEvents;

TEST(ConnectorSetupStage, RawValuesTitlesAndChecklist)
{
    EXPECT_EQ(ConnectorSetupStages::allCases.size(), 11u);
    for (ConnectorSetupStage stage : ConnectorSetupStages::allCases) {
        EXPECT_EQ(connectorSetupStageFromRaw(rawValue(stage)), stage);
        EXPECT_FALSE(title(stage).isEmpty());
    }
    EXPECT_EQ(rawValue(ConnectorSetupStage::verifyPackage), "verify_package");
    EXPECT_EQ(title(ConnectorSetupStage::pair), "Linking this computer to your account");
    EXPECT_FALSE(connectorSetupStageFromRaw(QStringLiteral("Pair")));
    EXPECT_FALSE(connectorSetupStageFromRaw(QString()));

    EXPECT_EQ(ConnectorSetupStages::checklist.size(), 4u);
    EXPECT_EQ(checklistStage(ConnectorSetupStage::pairingCode), ConnectorSetupStage::pair);
    EXPECT_EQ(checklistStage(ConnectorSetupStage::claudeShortcut), ConnectorSetupStage::start);
    EXPECT_EQ(checklistStage(ConnectorSetupStage::install), ConnectorSetupStage::install);
    EXPECT_EQ(checklistStage(ConnectorSetupStage::inspect), ConnectorSetupStage::download);
}

TEST(ConnectorSetupOutput, ProgressLines)
{
    using S = ConnectorSetupStage;
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"phase":"download","type":"result","ok":true})"),
              ConnectorSetupEvent(Progress{S::download}));
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"phase":"install","type":"progress","stage":"pair"})"),
              ConnectorSetupEvent(Progress{S::pair}));
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"phase":7,"type":"progress","stage":"register_service"})"),
              ConnectorSetupEvent(Progress{S::registerService}));
    for (const char *line : {R"({"type":"progress","stage":"PAIR"})", R"({"type":"progress"})",
                             R"({"type":"progress","stage":3})", R"({"type":"Progress","stage":"pair"})",
                             R"({"stage":"pair"})", "[]", R"("text")", "{}", "not json", ""})
        EXPECT_EQ(ConnectorSetupOutput::parse(QString::fromUtf8(line)), ConnectorSetupEvent(Ignored{})) << line;
}

TEST(ConnectorSetupOutput, ApprovalLines)
{
    const auto approval = [](const char *code) {
        return ConnectorSetupOutput::parse(QStringLiteral(R"({"type":"approval_required","approvalCode":%1})").arg(QLatin1String(code)));
    };
    EXPECT_EQ(approval("7"), ConnectorSetupEvent(ApprovalRequired{QStringLiteral("007"), std::nullopt}));
    EXPECT_EQ(approval("\"042\""), ConnectorSetupEvent(ApprovalRequired{QStringLiteral("042"), std::nullopt}));
    for (const char *bad : {"1000", "-1", "7.5", "true", "\"42\"", "\"4 2\"", "null", "\"\\uff10\\uff11\\uff12\""})
        EXPECT_EQ(approval(bad), ConnectorSetupEvent(ApprovalRequired{})) << bad;
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"type":"approval_required","ownerEmail":"o@x.test"})"),
              ConnectorSetupEvent(ApprovalRequired{std::nullopt, QStringLiteral("o@x.test")}));
}

TEST(ConnectorSetupOutput, ResultLines)
{
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"type":"result"})"), ConnectorSetupEvent(Ignored{}));
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"type":"result","ok":true,"error":{"code":"X"}})"),
              ConnectorSetupEvent(Ignored{}));
    EXPECT_EQ(ConnectorSetupOutput::parse(R"({"type":"result","ok":true,"paired":"yes"})"),
              ConnectorSetupEvent(Ignored{}));

    const auto event = ConnectorSetupOutput::parse(
        R"({"type":"result","ok":false,"providers":{"claude":{"ready":true}},"error":{"code":"E","message":"M","stage":"anything"},"approval":{"ownerEmail":"o"},"extra":1})");
    const auto *finished = std::get_if<Finished>(&event);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->result.ok);
    ASSERT_TRUE(finished->result.providers);
    ASSERT_EQ(finished->result.providers->size(), 1u);
    EXPECT_EQ(finished->result.providers->at(QStringLiteral("claude")), ProviderReadiness{.ready = true});
    EXPECT_EQ(finished->result.error, (ConnectorSetupFailure{"E", "M", std::nullopt, QStringLiteral("anything")}));
    EXPECT_EQ(finished->result.approval, (ConnectorSetupApproval{std::nullopt, QStringLiteral("o")}));
}

TEST(ConnectorSetupOutput, LineSizeLimit)
{
    const auto lineOf = [](qsizetype bytes) {
        const QByteArray head = R"({"type":"progress","stage":"pair","pad":")";
        return QString::fromUtf8(head + QByteArray(bytes - head.size() - 2, 'x') + "\"}");
    };
    EXPECT_EQ(ConnectorSetupOutput::parse(lineOf(524'288)), ConnectorSetupEvent(Progress{ConnectorSetupStage::pair}));
    EXPECT_EQ(ConnectorSetupOutput::parse(lineOf(524'289)), ConnectorSetupEvent(Ignored{}));
}

TEST(ConnectorSetupOutput, MatchingNumberInPairOutput)
{
    EXPECT_EQ(ConnectorSetupOutput::approvalNumber(
                  QStringLiteral("Linking...\n  Matching number:   123  \nMatching number: 456\n")),
              "123");
    EXPECT_EQ(ConnectorSetupOutput::approvalNumber(QStringLiteral("Matching number: 12\nMatching number: 345\n")),
              std::nullopt);
    EXPECT_EQ(ConnectorSetupOutput::approvalNumber(QStringLiteral("matching number: 123\n")), std::nullopt);
    EXPECT_EQ(ConnectorSetupOutput::approvalNumber(QStringLiteral("a\r\n\tMatching number:\t042\r\n")), "042");
    EXPECT_EQ(ConnectorSetupOutput::approvalNumber(QStringLiteral("x\u2028Matching number: 999")), "999");
    EXPECT_EQ(ConnectorSetupOutput::approvalNumber(QString()), std::nullopt);
}

TEST(ApprovalNumber, LooselyTypedValues)
{
    EXPECT_EQ(ApprovalNumber::valid(QJsonValue(0)), "000");
    EXPECT_EQ(ApprovalNumber::valid(QJsonValue(999)), "999");
    EXPECT_EQ(ApprovalNumber::valid(QJsonValue(42.0)), "042");
    EXPECT_EQ(ApprovalNumber::valid(QJsonValue(QStringLiteral("007"))), "007");
    EXPECT_FALSE(ApprovalNumber::valid(QJsonValue(1000)));
    EXPECT_FALSE(ApprovalNumber::valid(QJsonValue(true)));
    EXPECT_FALSE(ApprovalNumber::valid(QJsonValue(QJsonValue::Undefined)));
    EXPECT_FALSE(ApprovalNumber::valid(QJsonValue(QJsonArray{1})));
    EXPECT_FALSE(ApprovalNumber::valid(QJsonValue(QStringLiteral("1234"))));
    EXPECT_FALSE(ApprovalNumber::valid(QJsonValue(QStringLiteral("12\u0301"))));
}

TEST(LineBuffer, SplitsCapsAndCarriesOver)
{
    const auto feed = [](LineBuffer &b, const char *bytes) { return b.append(QByteArrayView(bytes)); };
    {
        LineBuffer b(4);
        EXPECT_EQ(feed(b, "ab\r\ncd"), QStringList{"ab"});
        EXPECT_EQ(b.finish(), "cd");
        EXPECT_EQ(b.finish(), std::nullopt);
    }
    {
        LineBuffer b(4);
        EXPECT_EQ(feed(b, "abcd\n"), QStringList{"abcd"});
        EXPECT_EQ(feed(b, "abcde\nxy\n"), QStringList{"xy"});
        EXPECT_EQ(feed(b, "\n\n"), (QStringList{"", ""}));
        EXPECT_EQ(feed(b, "ab"), QStringList{});
        EXPECT_EQ(feed(b, "c\n"), QStringList{"abc"});
        EXPECT_EQ(feed(b, "ab\r"), QStringList{});
        EXPECT_EQ(b.finish(), "ab\r");
    }
    {
        // The carriage return counts towards the limit; a dropped line spans chunks.
        LineBuffer b(4);
        EXPECT_EQ(feed(b, "abcd\r\n"), QStringList{});
        EXPECT_EQ(feed(b, "abc"), QStringList{});
        EXPECT_EQ(feed(b, "de"), QStringList{});
        EXPECT_EQ(feed(b, "fgh\nok\n"), QStringList{"ok"});
        EXPECT_EQ(feed(b, "toolong"), QStringList{});
        EXPECT_EQ(b.finish(), std::nullopt);
        EXPECT_EQ(feed(b, "a\n"), QStringList{"a"});
    }
    {
        LineBuffer b(16);
        EXPECT_EQ(b.append(QByteArrayView("ok\n\xc3\x28\nfine\n")), (QStringList{"ok", "fine"}));
        EXPECT_EQ(b.append(QByteArrayView("caf\xc3")), QStringList{});
        EXPECT_EQ(b.append(QByteArrayView("\xa9\n")), QStringList{QStringLiteral("caf\u00e9")});
    }
}

TEST(SemanticVersion, ParsingAndOrder)
{
    EXPECT_EQ(SemanticVersion::parse(QStringLiteral("  1.2.3\t")), (SemanticVersion{1, 2, 3}));
    EXPECT_EQ(SemanticVersion::parse(QStringLiteral("1.2.3-beta.1")), (SemanticVersion{1, 2, 3}));
    EXPECT_EQ(SemanticVersion::parse(QStringLiteral("-1.2.3")), (SemanticVersion{1, 2, 3}));
    EXPECT_EQ(SemanticVersion::parse(QStringLiteral("+1.02.3")), (SemanticVersion{1, 2, 3}));
    EXPECT_EQ(SemanticVersion::parse(QStringLiteral("01.002.3"))->description(), "1.2.3");
    for (const char *bad : {"1.2", "1.2.3.4", "1..3", "1.x.3", "", "1.2.3 4", "+.1.2", "1.2.99999999999999999999"})
        EXPECT_FALSE(SemanticVersion::parse(QString::fromUtf8(bad))) << bad;
    EXPECT_GT(*SemanticVersion::parse(QStringLiteral("1.10.0")), *SemanticVersion::parse(QStringLiteral("1.9.9")));
    EXPECT_LT((SemanticVersion{1, 2, 3}), (SemanticVersion{1, 2, 4}));
    EXPECT_LE((SemanticVersion{1, 2, 3}), (SemanticVersion{1, 2, 3}));
}
