#include "Updates/UpdateFeed.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QByteArray signature = QByteArray(64, 's').toBase64();

QByteArray item(const QByteArray &build, const QByteArray &extra = {})
{
    return R"({"build":")" + build + R"(","version":"v)" + build
        + R"(","url":"https://updates.example/Marl-)" + build + R"(.tar.gz","length":100,"signature":")" + signature
        + '"' + extra + "}";
}

QByteArray feed(const QList<QByteArray> &items)
{
    QByteArray out = R"({"items":[)";
    for (qsizetype i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]}";
}

TEST(UpdateFeed, ReadsItemsAndSkipsMalformedOnes)
{
    const QList<QByteArray> items{
        item("813"),
        R"({"build":"900","informationOnly":true})",
        R"({"build":"","url":"https://a.example/x","length":1,"signature":")" + signature + R"("})",
        R"({"build":"814","url":"http://updates.example/x","length":1,"signature":")" + signature + R"("})",
        R"({"build":"815","url":"https://a.example/x","length":0,"signature":")" + signature + R"("})",
        R"({"build":"816","url":"https://a.example/x","length":1,"signature":"c2hvcnQ="})",
        R"({"build":"817","url":"https://a.example/x","length":"1","signature":")" + signature + R"("})",
        R"("813")",
    };
    const auto decoded = UpdateFeed::decode(feed(items));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->items.size(), 2u);
    EXPECT_EQ(decoded->items[0].versionString, QStringLiteral("813"));
    EXPECT_EQ(decoded->items[0].displayVersionString, QStringLiteral("v813"));
    EXPECT_EQ(decoded->items[0].length, 100u);
    EXPECT_EQ(decoded->items[0].signature, QByteArray(64, 's'));
    EXPECT_TRUE(decoded->items[1].informationOnly);

    for (const QByteArray &bad : {QByteArray(), QByteArray("[]"), QByteArray(R"({"items":{}})")})
        EXPECT_FALSE(UpdateFeed::decode(bad).has_value()) << bad.constData();
}

TEST(UpdateFeed, OffersTheNewestBuildAfterTheInstalledOne)
{
    const auto decoded = *UpdateFeed::decode(feed({item("812"), item("1000"), item("0999"), item("12a")}));
    EXPECT_EQ(decoded.newestAfter(QStringLiteral("812"))->versionString, QStringLiteral("1000"));
    EXPECT_FALSE(decoded.newestAfter(QStringLiteral("1000")).has_value());
    EXPECT_EQ(decoded.reasonNothingNewer(QStringLiteral("1000")), NoUpdateReason::onLatestVersion);
    EXPECT_EQ(decoded.reasonNothingNewer(QStringLiteral("2000")), NoUpdateReason::onNewerThanLatestVersion);
    EXPECT_EQ(UpdateFeed().reasonNothingNewer(QStringLiteral("1")), NoUpdateReason::onLatestVersion);
}

} // namespace
