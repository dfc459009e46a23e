#include "AwakeShared/AwakePolicy.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

constexpr AwakeDate now = 1767225600;

AwakeHoldRequest request(qint64 lease = 300, qint64 floor = 20, std::optional<AwakeDate> until = std::nullopt)
{
    return AwakeHoldRequest{QUuid::createUuid(), until, lease, floor, QStringLiteral("Build"), std::nullopt};
}

std::optional<QString> refusal(const AwakeHoldRequest &r)
{
    const auto result = AwakePolicy::validate(r, now);
    if (result)
        return std::nullopt;
    return result.error().message;
}

AwakeHold hold(AwakeDate leaseExpiresAt = now + 300, std::optional<AwakeDate> until = std::nullopt, qint64 floor = 20)
{
    return AwakeHold(QUuid::createUuid(), now - 60, until, leaseExpiresAt, floor, QStringLiteral("Build"), false,
                     QStringLiteral("boot-1"));
}

const PowerReading mains(PowerReading::None{}, true, false);

} // namespace

TEST(AwakePolicy, ValidatesBoundsInOrder)
{
    const QString window = QStringLiteral("The renewal window must be between 60 and 900 seconds.");
    const QString battery = QStringLiteral("The battery limit must be between 5% and 80%.");
    EXPECT_EQ(refusal(request(60)), std::nullopt);
    EXPECT_EQ(refusal(request(900)), std::nullopt);
    for (qint64 lease : {59, 901, -5})
        EXPECT_EQ(refusal(request(lease)), window) << lease;
    EXPECT_EQ(refusal(request(300, 5)), std::nullopt);
    EXPECT_EQ(refusal(request(300, 80)), std::nullopt);
    EXPECT_EQ(refusal(request(300, 4)), battery);
    EXPECT_EQ(refusal(request(300, 81)), battery);
    EXPECT_EQ(refusal(request(10, 90)), window);

    EXPECT_EQ(refusal(request(300, 20, now)), QStringLiteral("The end time has already passed."));
    EXPECT_EQ(refusal(request(300, 20, now - 1)), QStringLiteral("The end time has already passed."));
    EXPECT_EQ(refusal(request(300, 20, now + 604800)), std::nullopt);
    EXPECT_EQ(refusal(request(300, 20, now + 604800.5)), QStringLiteral("Choose an end time within seven days."));
}

TEST(AwakePolicy, CleansTheReason)
{
    struct Case {
        QString in;
        QString out;
    };
    const QString letters81 = QString(81, QLatin1Char('a'));
    QString ninety = QString(79, QLatin1Char('b')) + QLatin1Char(' ') + QString(10, QLatin1Char('c'));
    const Case cases[] = {
        {QStringLiteral(" \t\n\r  "), QStringLiteral("Marl")},
        {QString(), QStringLiteral("Marl")},
        {QStringLiteral("night\nbuild"), QStringLiteral("nightbuild")},
        {QStringLiteral("  keep awake\u00a0"), QStringLiteral("keep awake")},
        {QStringLiteral("a\u200db\u200ec"), QStringLiteral("abc")}, // format characters go
        {letters81, QString(80, QLatin1Char('a'))},
        {ninety, QString(79, QLatin1Char('b')) + QLatin1Char(' ')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AwakePolicy::cleanReason(c.in), c.out) << c.in.toStdString();

    // Characters count as the user perceives them: 85 flags keep 80 flags.
    QString flags;
    for (int i = 0; i < 85; ++i)
        flags += QStringLiteral("\U0001F1EB\U0001F1F7");
    EXPECT_EQ(AwakePolicy::cleanReason(flags).size(), 80 * 4);

    auto r = request();
    r.reason = QStringLiteral("\tgo\n");
    EXPECT_EQ(AwakePolicy::validate(r, now)->reason, QStringLiteral("go"));
}

TEST(AwakePolicy, EvaluatesInOrder)
{
    using R = AwakeEndReason;
    const auto end = [](R r) { return AwakeDecision::end(r); };
    const PowerReading low(PowerReading::Percent{1}, false, false);
    const PowerReading lowOnMains(PowerReading::Percent{1}, true, false);
    const PowerReading hotOnMains(PowerReading::Percent{1}, true, true);
    const PowerReading unreadable(PowerReading::Unreadable{}, false, false);

    EXPECT_EQ(AwakePolicy::evaluate(hold(), now, lowOnMains, 0), AwakeDecision::keep());
    EXPECT_EQ(AwakePolicy::evaluate(hold(), now, hotOnMains, 0), end(R::criticalHeat));
    EXPECT_EQ(AwakePolicy::evaluate(hold(now, now - 1), now, mains, 0), end(R::leaseExpired));
    EXPECT_EQ(AwakePolicy::evaluate(hold(now + 300, now), now, hotOnMains, 0), end(R::deadlineReached));
    EXPECT_EQ(AwakePolicy::evaluate(hold(), now, low, 0), end(R::batteryFloor));
    EXPECT_EQ(AwakePolicy::evaluate(hold(now + 300, {}, 20), now, PowerReading(PowerReading::Percent{20}, false, false), 0),
              AwakeDecision::keep());
    EXPECT_EQ(AwakePolicy::evaluate(hold(), now, PowerReading(PowerReading::None{}, false, false), 0), AwakeDecision::keep());
    EXPECT_EQ(AwakePolicy::evaluate(hold(), now, unreadable, 1), AwakeDecision::keep());
    EXPECT_EQ(AwakePolicy::evaluate(hold(), now, unreadable, 2), end(R::batteryUnreadable));
}

TEST(AwakePolicy, BoundsAHoldFromTheFuture)
{
    const auto far = hold(now + 901, now + 604800 + 10);
    const auto limited = AwakePolicy::bounded(far, now);
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->leaseExpiresAt, now + 900);
    EXPECT_EQ(limited->until, now + 604800);
    EXPECT_EQ(limited->holdId, far.holdId);

    EXPECT_FALSE(AwakePolicy::bounded(hold(now + 900, now + 604800), now).has_value());
    EXPECT_FALSE(AwakePolicy::bounded(hold(now - 10, now - 5), now).has_value()); // the past is left alone
}

TEST(AwakePolicy, RecoversAJournaledHold)
{
    using R = AwakeEndReason;
    auto ended = hold();
    ended.restoreReason = R::batteryFloor;
    EXPECT_EQ(AwakePolicy::recover(ended, now, QStringLiteral("boot-2")), AwakeDecision::end(R::batteryFloor));
    EXPECT_EQ(AwakePolicy::recover(hold(), now, QStringLiteral("boot-2")), AwakeDecision::end(R::restartRecovery));
    EXPECT_EQ(AwakePolicy::recover(hold(now), now, QStringLiteral("boot-1")), AwakeDecision::end(R::leaseExpired));
    EXPECT_EQ(AwakePolicy::recover(hold(now + 300, now), now, QStringLiteral("boot-1")),
              AwakeDecision::end(R::deadlineReached));
    EXPECT_EQ(AwakePolicy::recover(hold(), now, QStringLiteral("boot-1")), AwakeDecision::keep());

    auto unknown = hold();
    unknown.bootSession = QStringLiteral("unknown");
    EXPECT_EQ(AwakePolicy::recover(unknown, now, QStringLiteral("unknown")), AwakeDecision::keep());
}
