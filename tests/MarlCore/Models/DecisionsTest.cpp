#include "Models/DecisionAnswer.h"
#include "Models/DecisionDecoder.h"
#include "Models/PendingDecision.h"

#include "ModelsTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marl;

namespace {

const char *questionDecision = R"({"id":"q1","kind":"question","title":"Pick","message":"Why",
    "questions":[{"id":"a","header":"H","question":"Which?","isOther":false,
                  "options":[{"label":"Yes","description":"y"},{"label":"No","description":"n"}]}]})";

QJsonObject commandDecisionJson(const QString &id)
{
    return QJsonObject{{"id", id},
                       {"kind", "command"},
                       {"title", "Run?"},
                       {"command", "ls"},
                       {"choices", QJsonArray{QJsonObject{{"id", "allow"}, {"label", "Allow"}}}}};
}

TerminalDecision decodeText(const char *json)
{
    auto d = DecisionDecoder::decode(parseJson(json));
    EXPECT_TRUE(d) << json;
    return d.value_or(TerminalDecision{});
}

} // namespace

TEST(DecisionDecoder, ReadsAQuestionDecision)
{
    const auto d = decodeText(questionDecision);
    EXPECT_EQ(d.id, QStringLiteral("q1"));
    EXPECT_EQ(d.kind, TerminalDecision::Kind::question);
    EXPECT_EQ(d.message, QStringLiteral("Why"));
    EXPECT_FALSE(d.command);
    EXPECT_FALSE(d.choices);
    ASSERT_TRUE(d.questions);
    ASSERT_EQ(d.questions->size(), 1);
    const auto &q = d.questions->front();
    EXPECT_EQ(q.question, QStringLiteral("Which?"));
    ASSERT_TRUE(q.options);
    EXPECT_EQ(q.options->at(1), (TerminalQuestion::Option{QStringLiteral("No"), QStringLiteral("n")}));
}

TEST(DecisionDecoder, RejectsMalformedDecisions)
{
    const char *rejected[] = {
        R"({"id":"q","kind":"Question","title":"t","questions":[{"id":"a","header":"h","question":"q"}]})",
        R"({"id":"q","kind":"question","title":5,"questions":[{"id":"a","header":"h","question":"q"}]})",
        R"({"id":"q","kind":"question","title":"t","questions":[]})",
        R"({"id":"q","kind":"question","title":"t"})",
        R"({"id":"q","kind":"question","title":"t","questions":"x"})",
        R"({"id":"q","kind":"question","title":"t","questions":[{"id":"a","header":"h","question":"q"}, 3]})",
        R"({"id":"q","kind":"question","title":"t","questions":[{"id":"a","header":"h","question":"q","options":[{"label":"x"}]}]})",
        R"({"id":"c","kind":"command","title":"t"})",
        R"({"id":"c","kind":"command","title":"t","choices":[{"id":"a"}]})",
        R"({"id":"c","kind":"file","title":"t","choices":{}})",
        R"({"kind":"command","title":"t","choices":[]})",
        R"(["not","an","object"])",
        R"("text")",
        R"(null)",
    };
    for (const char *json : rejected)
        EXPECT_FALSE(DecisionDecoder::decode(parseJson(json))) << json;
    EXPECT_FALSE(DecisionDecoder::decode(QJsonValue(QJsonValue::Undefined)));
}

TEST(DecisionDecoder, LenientMembers)
{
    // "options" that is not an array: no option list; "isOther" as a string: false; 1 reads as true.
    const auto d = decodeText(
        R"({"id":"q","kind":"question","title":"t","cwd":7,"questions":[{"id":"a","header":"h","question":"q",
            "options":"x","isOther":"yes","isSecret":1,"extra":true}]})");
    ASSERT_TRUE(d.questions);
    const auto &q = d.questions->front();
    EXPECT_FALSE(q.options);
    EXPECT_FALSE(q.isOther);
    EXPECT_TRUE(q.isSecret);
    EXPECT_FALSE(d.cwd);

    const auto empty = decodeText(R"({"id":"c","kind":"command","title":"t","choices":[]})");
    ASSERT_TRUE(empty.choices);
    EXPECT_TRUE(empty.choices->isEmpty());
    EXPECT_FALSE((DecisionAnswer{std::nullopt, QStringLiteral("allow")}.isValid(empty)));

    const auto emptyOptions = decodeText(
        R"({"id":"q","kind":"question","title":"t","questions":[{"id":"a","header":"h","question":"q","options":[]}]})");
    ASSERT_TRUE(emptyOptions.questions->front().options);
    EXPECT_TRUE(emptyOptions.questions->front().options->isEmpty());
}

TEST(DecisionDecoder, ListsCountPositionsNotValidElements)
{
    QJsonArray valid;
    for (int i = 0; i < 25; ++i)
        valid.append(commandDecisionJson(QString::number(i)));
    const auto first20 = DecisionDecoder::decodeList(valid);
    ASSERT_EQ(first20.size(), 20);
    EXPECT_EQ(first20.front().id, QStringLiteral("0"));
    EXPECT_EQ(first20.back().id, QStringLiteral("19"));

    QJsonArray withBadFirst{QJsonObject{{"id", "bad"}}};
    for (int i = 0; i < 20; ++i)
        withBadFirst.append(commandDecisionJson(QString::number(i)));
    EXPECT_EQ(DecisionDecoder::decodeList(withBadFirst).size(), 19);
    EXPECT_TRUE(DecisionDecoder::decodeList(QJsonObject{}).isEmpty());
    EXPECT_TRUE(DecisionDecoder::decodeList(QJsonValue(QJsonValue::Undefined)).isEmpty());
}

TEST(DecisionAnswer, QuestionAnswers)
{
    const auto d = decodeText(questionDecision);
    auto answer = [](std::initializer_list<std::pair<QString, QStringList>> entries) {
        QMap<QString, QStringList> map;
        for (const auto &[k, v] : entries)
            map.insert(k, v);
        return DecisionAnswer{map, std::nullopt};
    };
    EXPECT_TRUE(answer({{"a", {"Yes"}}}).isValid(d));
    EXPECT_FALSE(answer({{"a", {"  Yes"}}}).isValid(d));
    EXPECT_FALSE(answer({{"a", {"yes"}}}).isValid(d));
    EXPECT_FALSE(answer({{"a", {"Yes", "No"}}}).isValid(d));
    EXPECT_FALSE(answer({{"a", {}}}).isValid(d));
    EXPECT_FALSE(answer({{"a", {"Yes"}}, {"b", {"No"}}}).isValid(d));
    EXPECT_FALSE(answer({{"b", {"Yes"}}}).isValid(d));
    EXPECT_FALSE(DecisionAnswer{}.isValid(d));
    auto withChoice = answer({{"a", {"Yes"}}});
    withChoice.choice = QStringLiteral("Yes");
    EXPECT_FALSE(withChoice.isValid(d));

    auto other = d;
    (*other.questions)[0].isOther = true;
    EXPECT_TRUE(answer({{"a", {"  Yes"}}}).isValid(other));
    EXPECT_TRUE(answer({{"a", {"something else"}}}).isValid(other));
    EXPECT_FALSE(answer({{"a", {"   "}}}).isValid(other));
    EXPECT_FALSE(answer({{"a", {"\n\t"}}}).isValid(other));

    // 8000 user-perceived characters pass, 8001 fail, whatever their code units.
    auto freeText = d;
    (*freeText.questions)[0].options.reset();
    const QString accented = QStringLiteral("e\u0301");
    QString long8000;
    for (int i = 0; i < 8000; ++i)
        long8000 += accented;
    EXPECT_TRUE(answer({{"a", {long8000}}}).isValid(freeText));
    EXPECT_FALSE(answer({{"a", {long8000 + u'x'}}}).isValid(freeText));
    EXPECT_TRUE(answer({{"a", {QString(8000, u'a')}}}).isValid(freeText));
    EXPECT_FALSE(answer({{"a", {QString(8001, u'a')}}}).isValid(freeText));
}

TEST(DecisionAnswer, ChoiceAnswers)
{
    auto file = commandDecisionJson(QStringLiteral("f"));
    file["kind"] = QStringLiteral("file");
    const auto d = DecisionDecoder::decode(file).value();
    EXPECT_TRUE((DecisionAnswer{std::nullopt, QStringLiteral("allow")}).isValid(d));
    EXPECT_FALSE((DecisionAnswer{std::nullopt, QStringLiteral("Allow")}).isValid(d));
    EXPECT_FALSE((DecisionAnswer{QMap<QString, QStringList>{}, QStringLiteral("allow")}).isValid(d));
    EXPECT_FALSE((DecisionAnswer{}).isValid(d));
}

TEST(PendingDecision, IdentifierSpansMacsAssistantsAndSessions)
{
    const auto decision = DecisionDecoder::decode(commandDecisionJson(QStringLiteral("q3"))).value();
    const PendingDecision a{QStringLiteral("d1"), AssistantProvider::claude, QStringLiteral("s7"), decision};
    const PendingDecision b{QStringLiteral("d1"), AssistantProvider::claude, QStringLiteral("s8"), decision};
    EXPECT_EQ(a.id(), QStringLiteral("d1/claude/s7/q3"));
    EXPECT_NE(a.id(), b.id());
}

// A decision's title is laid out on the home card and the tray panel: a megabyte of it is cut to
// what they show.
TEST(DecisionDecoder, BoundsAHugeTitle)
{
    QJsonObject json = commandDecisionJson(QStringLiteral("d1"));
    json.insert(QStringLiteral("title"), QString(1 << 20, u'x'));
    const auto decoded = DecisionDecoder::decode(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->title, QString(2000, u'x') + u'\u2026');
}
