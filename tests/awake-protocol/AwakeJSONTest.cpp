#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeJSON.h"
#include "AwakeShared/AwakeReply.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QUuid holdId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

AwakeHold fullHold()
{
    AwakeHold hold(holdId, 1767225600, 1767229200.5, 1767225900, 20, QStringLiteral("Build"), false,
                   QStringLiteral("boot-1"));
    hold.restoreReason = AwakeEndReason::batteryFloor;
    return hold;
}

} // namespace

TEST(AwakeJSON, WritesCompactSortedKeys)
{
    AwakeHoldRequest request{holdId, 1767229200.0, 300, 20, QStringLiteral("Build"), true};
    EXPECT_EQ(AwakeJSON::encode(request),
              QByteArray(R"({"batteryFloor":20,"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,)"
                         R"("reason":"Build","renew":true,"until":1767229200})"));

    EXPECT_EQ(AwakeJSON::encode(fullHold()),
              QByteArray(R"({"batteryFloor":20,"bootSession":"boot-1","holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                         R"("leaseExpiresAt":1767225900,"reason":"Build","restoreReason":"batteryFloor",)"
                         R"("sleepWasDisabledBefore":false,"startedAt":1767225600,"until":1767229200.5})"));

    AwakeHelperStatus bare{1, QStringLiteral("1.1.2"), false, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(AwakeJSON::encode(bare), QByteArray(R"({"active":false,"helperVersion":"1.1.2","protocolVersion":1})"));

    AwakeHelperStatus full = bare;
    full.lastEnd = AwakeEnd{AwakeEndReason::leaseExpired, 1.5};
    full.sleepDisabled = true;
    EXPECT_EQ(AwakeJSON::encode(full), QByteArray(R"({"active":false,"helperVersion":"1.1.2","lastEnd":{"at":1.5,)"
                                                  R"("reason":"leaseExpired"},"protocolVersion":1,"sleepDisabled":true})"));
}

TEST(AwakeJSON, RoundTripsEveryRecord)
{
    const AwakeHold hold = fullHold();
    EXPECT_EQ(AwakeJSON::decodeHold(AwakeJSON::encode(hold)).value(), hold);

    AwakeHold bare = hold;
    bare.until.reset();
    bare.restoreReason.reset();
    EXPECT_EQ(AwakeJSON::decodeHold(AwakeJSON::encode(bare)).value(), bare);

    AwakeHelperStatus status{1, QStringLiteral("1.1.2"), true, holdId, 10.25, 20.0, 30.0, false,
                             AwakeEnd{AwakeEndReason::replaced, 0}};
    EXPECT_EQ(AwakeJSON::decodeHelperStatus(AwakeJSON::encode(status)).value(), status);

    for (AwakeEndReason reason : allAwakeEndReasons()) {
        const AwakeEnd end{reason, 1.5};
        EXPECT_EQ(AwakeJSON::decodeEnd(AwakeJSON::encode(end)).value(), end);
    }
}

TEST(AwakeJSON, RequestWithoutOptionalFieldsStaysWithout)
{
    const auto request = AwakeJSON::decodeHoldRequest(
        R"({"holdId":"6f9619ff-8b86-d011-b42d-00c04fc964ff","leaseSeconds":300,"batteryFloor":20,"reason":"x","extra":[1]})");
    ASSERT_TRUE(request.has_value()) << request.error().toStdString();
    EXPECT_EQ(request->holdId, holdId); // either case reads
    EXPECT_FALSE(request->until.has_value());
    EXPECT_FALSE(request->renew.has_value());
    const QByteArray again = AwakeJSON::encode(*request);
    EXPECT_FALSE(again.contains("until"));
    EXPECT_FALSE(again.contains("renew"));

    const auto withNulls = AwakeJSON::decodeHoldRequest(
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,"batteryFloor":20,"reason":"x","until":null,"renew":null})");
    ASSERT_TRUE(withNulls.has_value());
    EXPECT_FALSE(withNulls->until.has_value());
}

TEST(AwakeJSON, RejectsMalformedPayloads)
{
    const char *const requests[] = {
        "",                                                                                   // not JSON
        "[]",                                                                                 // not an object
        R"({"leaseSeconds":300,"batteryFloor":20,"reason":"x"})",                             // no id
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964F","leaseSeconds":300,"batteryFloor":20,"reason":"x"})",
        R"({"holdId":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","leaseSeconds":300,"batteryFloor":20,"reason":"x"})",
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":"300","batteryFloor":20,"reason":"x"})",
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300.5,"batteryFloor":20,"reason":"x"})",
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,"batteryFloor":true,"reason":"x"})",
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,"batteryFloor":20,"reason":7})",
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,"batteryFloor":20,"reason":"x","renew":1})",
        R"({"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,"batteryFloor":20,"reason":"x","until":"soon"})",
        R"({"HoldId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","leaseSeconds":300,"batteryFloor":20,"reason":"x"})",
    };
    for (const char *text : requests)
        EXPECT_FALSE(AwakeJSON::decodeHoldRequest(QByteArray(text)).has_value()) << text;

    EXPECT_FALSE(AwakeJSON::decodeEnd(R"({"reason":"asleep","at":0})").has_value());
    EXPECT_FALSE(AwakeJSON::decodeEnd(R"({"reason":"Released","at":0})").has_value());
    EXPECT_FALSE(AwakeJSON::decodeHelperStatus(
                     R"({"active":false,"helperVersion":"1.1.2","protocolVersion":1,"lastEnd":{"reason":"asleep","at":0}})")
                     .has_value());
    QByteArray hold = AwakeJSON::encode(fullHold());
    hold.replace("\"restoreReason\":\"batteryFloor\"", "\"restoreReason\":\"sleepy\"");
    EXPECT_FALSE(AwakeJSON::decodeHold(hold).has_value());
}

TEST(AwakeJSON, StatusReadsAsInfoAndDatesAreSecondsSince1970)
{
    const QByteArray status =
        R"({"active":true,"helperVersion":"1.1.2","protocolVersion":1,"holdId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","startedAt":0})";
    const auto info = AwakeJSON::decodeHelperInfo(status);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, (AwakeHelperInfo{1, QStringLiteral("1.1.2")}));
    const auto decoded = AwakeJSON::decodeHelperStatus(status);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->startedAt, 0.0);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(*decoded->startedAt * 1000), Qt::UTC),
              QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(AwakeJSON::decodeEnd(R"({"reason":"failed","at":1.5})")->at, 1.5);
}

TEST(AwakeReply, TravelsAsAMapWithOptionalMembers)
{
    const AwakeReply both{QByteArray("{}"), QStringLiteral("Unknown hold.")};
    EXPECT_EQ(AwakeReply::fromMap(both.toMap()), both);
    const AwakeReply none{};
    EXPECT_TRUE(none.toMap().isEmpty());
    EXPECT_EQ(AwakeReply::fromMap({}), none);
    EXPECT_FALSE(AwakeReply::fromMap({{QStringLiteral("data"), QStringLiteral("text")}}).has_value());
    EXPECT_FALSE(AwakeReply::fromMap({{QStringLiteral("message"), 5}}).has_value());
}

TEST(AwakeHelperIdentity, NamesBothFlavours)
{
    ASSERT_EQ(AwakeHelperIdentity::all().size(), 2);
    EXPECT_EQ(AwakeHelperIdentity::all()[0], AwakeHelperIdentity::release());
    EXPECT_EQ(AwakeHelperIdentity::helper(QStringLiteral("com.marlworks.marl.mac.dev.awake")),
              AwakeHelperIdentity::development());
    EXPECT_FALSE(AwakeHelperIdentity::helper(QStringLiteral("com.marlworks.marl.mac")).has_value());
    EXPECT_FALSE(AwakeHelperIdentity::helper(std::nullopt).has_value());
    EXPECT_EQ(AwakeHelperIdentity::app(QStringLiteral("com.marlworks.marl.mac")), AwakeHelperIdentity::release());
    EXPECT_EQ(AwakeHelperIdentity::release().plistName(), QStringLiteral("com.marlworks.marl.mac.awake.plist"));
    EXPECT_EQ(AwakeHelperIdentity::development().machServiceName(), AwakeHelperIdentity::development().label);
    EXPECT_EQ(AwakeHelperIdentity::release().journalFolder, QStringLiteral("Marl"));
    EXPECT_EQ(AwakeHelperIdentity::development().journalFolder, QStringLiteral("Marl Dev"));
}

TEST(AwakeHelperIdentity, ComparesVersionsByDigitRuns)
{
    EXPECT_LT(compareAwakeVersions(QStringLiteral("1.1.9"), QStringLiteral("1.1.10")), 0);
    EXPECT_GT(compareAwakeVersions(QStringLiteral("1.2"), QStringLiteral("1.1.10")), 0);
    EXPECT_EQ(compareAwakeVersions(QStringLiteral("1.1.2"), QStringLiteral("1.1.2")), 0);
    EXPECT_EQ(compareAwakeVersions(QStringLiteral("1.01"), QStringLiteral("1.1")), 0);
    EXPECT_LT(compareAwakeVersions(QStringLiteral("1.1"), QStringLiteral("1.1.1")), 0);
}
