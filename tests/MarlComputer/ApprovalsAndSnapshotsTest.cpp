#include "Broker/ApprovalBook.h"
#include "Broker/ComputerCoding.h"
#include "Broker/SnapshotStore.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

QDateTime at(double seconds)
{
    return t0.addMSecs(qint64(seconds * 1000));
}

ApprovalTarget target(const QString &taskId, QRectF frame = QRectF(10, 10, 400, 300))
{
    return ApprovalTarget::make(taskId, QStringLiteral("org.example.Mail"), 42, QStringLiteral("Inbox"), frame,
                                QStringLiteral("AXButton"), QStringLiteral("Send"), QStringLiteral("press"), std::nullopt);
}

struct Ids {
    int next = 0;
    std::function<QString()> maker()
    {
        return [this] { return QStringLiteral("id-%1").arg(++next); };
    }
};

} // namespace

TEST(ApprovalBook, SingleUseWithinFiveMinutes)
{
    ApprovalBook book;
    Ids ids;
    const auto record = book.issue(target(QStringLiteral("t1")), ApprovalPayload::Point{1, 2}, QStringLiteral("Click"),
                                   QStringLiteral("Mail"), at(0), ids.maker());
    EXPECT_EQ(record.expiresAt, at(300));
    const QString missing = QStringLiteral("This approval does not exist or was already used. Observe again.");

    // Another task cannot tell it from a missing one, and does not use it up.
    EXPECT_EQ(book.take(record.id, QStringLiteral("t2"), at(1)).error(), ComputerError::stale(missing));
    const auto taken = book.take(record.id, QStringLiteral("t1"), at(1));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->payload, ApprovalPayload::Value(ApprovalPayload::Point{1, 2}));
    EXPECT_EQ(book.take(record.id, QStringLiteral("t1"), at(2)).error(), ComputerError::stale(missing));

    const auto late = book.issue(target(QStringLiteral("t1")), ApprovalPayload::TypedText{QStringLiteral("x")}, {}, {}, at(0), ids.maker());
    EXPECT_EQ(book.take(late.id, QStringLiteral("t1"), at(300)).error(),
              ComputerError::stale(QStringLiteral("This approval expired after 5 minutes. Observe again.")));
    EXPECT_EQ(book.take(late.id, QStringLiteral("t1"), at(300)).error(), ComputerError::stale(missing));
}

TEST(ApprovalBook, PruningAndCapacity)
{
    ApprovalBook book;
    Ids ids;
    for (int i = 0; i < 16; ++i)
        book.issue(target(QStringLiteral("t")), ApprovalPayload::Point{}, {}, {}, at(i), ids.maker());
    book.issue(target(QStringLiteral("t")), ApprovalPayload::Point{}, {}, {}, at(20), ids.maker());
    EXPECT_EQ(book.count(), 16u);
    EXPECT_FALSE(book.records().contains(QStringLiteral("id-1")));
    EXPECT_TRUE(book.records().contains(QStringLiteral("id-2")));
    // At 302 s the first two remaining (issued at 1 s and 2 s) have expired: pruned, nothing else.
    book.issue(target(QStringLiteral("t")), ApprovalPayload::Point{}, {}, {}, at(302), ids.maker());
    EXPECT_EQ(book.count(), 15u);

    book.issue(target(QStringLiteral("other")), ApprovalPayload::Point{}, {}, {}, at(302), ids.maker());
    book.removeAll(QStringLiteral("t"));
    EXPECT_EQ(book.count(), 1u);
}

TEST(ApprovalTarget, MatchesTolerantlyAndHashesText)
{
    const auto base = target(QStringLiteral("t"));
    EXPECT_TRUE(base.matches(target(QStringLiteral("t"), QRectF(12, 8, 402, 298))));
    EXPECT_FALSE(base.matches(target(QStringLiteral("t"), QRectF(12.5, 10, 400, 300))));
    EXPECT_NE(base, target(QStringLiteral("t"), QRectF(11, 10, 400, 300)));
    EXPECT_NE(base, target(QStringLiteral("t"), QRectF(10, 10, 400, 300.0000000001)));
    EXPECT_EQ(base, target(QStringLiteral("t")));
    ApprovalTarget changed = base;
    changed.label = QStringLiteral("Delete");
    EXPECT_FALSE(base.matches(changed));
    changed = base;
    changed.pid = 43;
    EXPECT_FALSE(base.matches(changed));
    EXPECT_FALSE(base.matches(ApprovalTarget::make(QStringLiteral("t"), base.bundleId, 42, base.windowTitle, base.windowFrame,
                                                   base.role, base.label, base.action, QStringLiteral("text"))));

    EXPECT_EQ(base.textHash, ApprovalTarget::hash(QString()));
    EXPECT_EQ(ApprovalTarget::hash(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(ApprovalRecord, JsonAndClip)
{
    const QString exact = QString(1024, u'a');
    EXPECT_EQ(ApprovalRecord::clip(exact, 1024), exact);
    const QString over = QString(1022, u'a') + QString::fromUtf8("\u00e9\u20ac"); // 1022 + 2 + 3 bytes
    EXPECT_EQ(ApprovalRecord::clip(over, 1024), QString(1022, u'a') + QChar(0xe9));
    // A flag is two code points of four bytes each: kept whole or not at all.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    EXPECT_EQ(ApprovalRecord::clip(QString(1020, u'a') + flag, 1024), QString(1020, u'a'));
    // The same flag after a joined emoji sequence (18 bytes) still counts as one character.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(ApprovalRecord::clip(QString(1002, u'a') + family + flag, 1024), QString(1002, u'a') + family);

    ApprovalBook book;
    Ids ids;
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    const auto record = book.issue(target(QStringLiteral("t")), ApprovalPayload::Point{}, QStringLiteral("Send it/now"),
                                   QStringLiteral("Mail"), created, ids.maker());
    EXPECT_EQ(ComputerCoding::line(record.json()),
              QByteArray(R"({"action":"press","app":"Mail","approvalId":"id-1","bundleId":"org.example.Mail","expiresAt":1700000300000,"label":"Send","summary":"Send it/now"})"
                         "\n"));
}

namespace {

AXSnapshot snapshot(const QString &id, const QDateTime &createdAt)
{
    AXSnapshot s;
    s.id = id;
    s.createdAt = createdAt;
    return s;
}

} // namespace

TEST(SnapshotStore, SingleUseShortLife)
{
    SnapshotStore store;
    store.insert(snapshot(QStringLiteral("a"), at(0)), at(0));
    EXPECT_TRUE(store.peek(QStringLiteral("a"), at(1)).has_value());
    EXPECT_TRUE(store.take(QStringLiteral("a"), at(1)).has_value());
    EXPECT_EQ(store.take(QStringLiteral("a"), at(1)).error(), SnapshotStore::missing());

    store.insert(snapshot(QStringLiteral("b"), at(0)), at(0));
    EXPECT_EQ(store.peek(QStringLiteral("b"), at(15)).error(), SnapshotStore::expired());
    EXPECT_EQ(store.take(QStringLiteral("b"), at(15)).error(), SnapshotStore::expired());
    EXPECT_EQ(store.take(QStringLiteral("b"), at(15)).error(), SnapshotStore::missing());

    // A snapshot from the future is fresh.
    store.insert(snapshot(QStringLiteral("c"), at(100)), at(50));
    EXPECT_TRUE(store.take(QStringLiteral("c"), at(60)).has_value());

    // The pools do not share ids.
    store.insert(snapshot(QStringLiteral("d"), at(0)), at(0));
    const auto visual = store.takeVisual(QStringLiteral("d"), at(0));
    EXPECT_EQ(visual.error(), ComputerError::stale(QStringLiteral(
                                  "This screenshot was already used or is too old. Observe again with a screenshot.")));
    EXPECT_TRUE(store.take(QStringLiteral("d"), at(0)).has_value());

    store.insertVisual(VisualSnapshot{QStringLiteral("v"), at(0), {}, {}, {}}, at(0));
    EXPECT_EQ(store.takeVisual(QStringLiteral("v"), at(15)).error(),
              ComputerError::stale(QStringLiteral("This screenshot is older than 15 s. Observe again with a screenshot.")));
}

TEST(SnapshotStore, CapacityAndInvalidation)
{
    SnapshotStore store;
    for (int i = 0; i < 9; ++i)
        store.insert(snapshot(QStringLiteral("s%1").arg(i), at(i)), at(i));
    EXPECT_EQ(store.count(), 8u);
    EXPECT_EQ(store.take(QStringLiteral("s0"), at(9)).error(), SnapshotStore::missing());
    EXPECT_TRUE(store.take(QStringLiteral("s1"), at(9)).has_value());

    // After 15 s of quiet, an insert first drops every expired one.
    store.insert(snapshot(QStringLiteral("late"), at(30)), at(30));
    EXPECT_EQ(store.count(), 1u);

    store.insertVisual(VisualSnapshot{QStringLiteral("v"), at(30), {}, {}, {}}, at(30));
    store.invalidateAll();
    EXPECT_EQ(store.count(), 0u);
    EXPECT_EQ(store.visualCount(), 0u);
}
