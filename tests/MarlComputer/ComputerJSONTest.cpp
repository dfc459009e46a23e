#include "Broker/ComputerCoding.h"
#include "Broker/ComputerJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marl;

TEST(ComputerJSON, DecodesEachAlternativeAndWritesSortedCompactLines)
{
    const QByteArray text = R"({"a":1,"b":2.5,"c":"x/y","d":[true,null],"e":{}})";
    const auto value = ComputerJSON::decode(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)[QStringLiteral("a")]->kind(), ComputerJSON::Kind::Int);
    EXPECT_EQ(*(*value)[QStringLiteral("b")], ComputerJSON::number(2.5));
    EXPECT_EQ(*(*value)[QStringLiteral("c")], ComputerJSON("x/y"));
    EXPECT_EQ(*(*value)[QStringLiteral("d")], ComputerJSON::array({true, nullptr}));
    EXPECT_EQ(*(*value)[QStringLiteral("e")], ComputerJSON(ComputerJSON::Object{}));
    EXPECT_EQ(ComputerCoding::line(*value), text + '\n');

    const auto hello = ComputerJSON::object({{QStringLiteral("version"), 1},
                                             {QStringLiteral("type"), "hello_ok"},
                                             {QStringLiteral("appVersion"), ComputerJSON::object({{QStringLiteral("z"), 1}, {QStringLiteral("b"), "a/b"}})}});
    EXPECT_EQ(ComputerCoding::line(hello), QByteArray(R"({"appVersion":{"b":"a/b","z":1},"type":"hello_ok","version":1})"
                                                      "\n"));
}

TEST(ComputerJSON, NumbersDecodeByValue)
{
    const struct {
        const char *text;
        ComputerJSON expected;
    } cases[] = {
        {"2.0", 2}, {"3e0", 3}, {"1e3", 1000}, {"-7", -7}, {"2.5", ComputerJSON::number(2.5)},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", ComputerJSON::number(9223372036854775808.0)},
        {"true", true}, {"null", nullptr}, {"\"s\"", "s"},
    };
    for (const auto &c : cases) {
        const auto v = ComputerJSON::decode(QByteArray(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
    for (const char *bad : {"", "1,2", "[1", "{\"a\":}", "nul", "1 2"}) {
        const auto v = ComputerJSON::decode(QByteArray(bad));
        ASSERT_FALSE(v.has_value()) << bad;
        EXPECT_EQ(v.error(), QStringLiteral("Unsupported JSON value"));
    }
}

TEST(ComputerJSON, Readers)
{
    EXPECT_EQ(ComputerJSON::number(3.0).intValue(), 3);
    EXPECT_FALSE(ComputerJSON::number(3.5).intValue().has_value());
    EXPECT_FALSE(ComputerJSON::number(9007199254740992.0).intValue().has_value());
    EXPECT_EQ(ComputerJSON::number(9007199254740991.0).intValue(), 9007199254740991);
    EXPECT_FALSE(ComputerJSON::number(std::nan("")).intValue().has_value());
    EXPECT_EQ(ComputerJSON(7).doubleValue(), 7.0);
    EXPECT_FALSE(ComputerJSON(1).boolValue().has_value());
    EXPECT_FALSE(ComputerJSON(5).stringValue().has_value());
    EXPECT_NE(ComputerJSON(1), ComputerJSON::number(1.0));
    EXPECT_NE(ComputerJSON::number(std::nan("")), ComputerJSON::number(std::nan("")));

    const QString k = QStringLiteral("k");
    EXPECT_EQ(ComputerJSON::array({1})[k], nullptr);
    EXPECT_EQ(ComputerJSON("s")[k], nullptr);
    EXPECT_EQ(ComputerJSON(nullptr)[k], nullptr);
    EXPECT_EQ(ComputerJSON(ComputerJSON::Object{})[k], nullptr);
    const auto withNull = ComputerJSON::object({{k, nullptr}});
    ASSERT_NE(withNull[k], nullptr);
    EXPECT_TRUE(withNull[k]->isNull());

    EXPECT_EQ(ComputerJSON::object({{k, 1}, {k, 2}}), ComputerJSON::object({{k, 2}}));
}

TEST(ComputerJSON, NonFiniteDoublesAndEscapes)
{
    for (const double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ComputerCoding::line(ComputerJSON::number(d)), QByteArray("0\n"));
    EXPECT_EQ(ComputerCoding::line(ComputerJSON::array({ComputerJSON::number(std::nan("")), 1})), QByteArray("[0,1]\n"));

    const ComputerJSON s(QString::fromUtf8("a\"b\\c\nd\te\x01/\u00e9"));
    const QByteArray line = ComputerCoding::line(s);
    EXPECT_EQ(line, QByteArray("\"a\\\"b\\\\c\\nd\\te\\u0001/\xc3\xa9\"\n"));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_EQ(ComputerJSON::decode(line.chopped(1)), s);

    // Doubles read back as the same value.
    for (const double d : {0.1, -2.5e-300, 1.7976931348623157e308, 123456.789}) {
        const auto back = ComputerJSON::decode(ComputerJSON::number(d).encode());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->doubleValue(), d);
    }
}

TEST(ComputerJSON, MillisecondsAndFrames)
{
    EXPECT_EQ(ComputerJSON::millisecondsFromSeconds(1700000000.0625), ComputerJSON(qint64(1700000000063)));
    EXPECT_EQ(ComputerJSON::millisecondsFromSeconds(1700000000.0), ComputerJSON(qint64(1700000000000)));
    EXPECT_EQ(ComputerJSON::milliseconds(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)),
              ComputerJSON(qint64(1700000000123)));
    EXPECT_EQ(ComputerCoding::line(ComputerJSON::frame(QRectF(10.5, -2.5, 100.4, 50.5))),
              QByteArray(R"({"h":51,"w":100,"x":11,"y":-3})" "\n"));
    EXPECT_EQ(ComputerJSON::frame(QRectF(10, 10, -4, -6)), ComputerJSON::frame(QRectF(6, 4, 4, 6)));
}
