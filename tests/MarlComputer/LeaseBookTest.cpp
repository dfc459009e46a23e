#include "Adapters/ComputerPolicy.h"
#include "Broker/LeaseBook.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

QDateTime at(double seconds)
{
    return t0.addMSecs(qint64(seconds * 1000));
}

QString task(int n)
{
    return QStringLiteral("task-%1").arg(n);
}

struct Ids {
    int next = 0;
    std::function<QString()> maker()
    {
        return [this] { return QStringLiteral("lease-%1").arg(++next); };
    }
};

} // namespace

TEST(LeaseBook, OneLeaseAtATime)
{
    LeaseBook book;
    Ids ids;
    const auto first = book.start(task(1), {QStringLiteral("a")}, {}, at(0), ids.maker());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->leaseId, QStringLiteral("lease-1"));
    EXPECT_EQ(book.start(task(2), {}, {}, at(1), ids.maker()).error(), ComputerError::busy());
    EXPECT_EQ(book.owned(task(2), at(1), true).error(), ComputerError::leaseMismatch());

    book.setCurrentApp(QStringLiteral("a"));
    const auto renewed = book.start(task(1), {QStringLiteral("b")}, {QStringLiteral("https://x")}, at(2), ids.maker());
    ASSERT_TRUE(renewed.has_value());
    EXPECT_EQ(renewed->leaseId, QStringLiteral("lease-1"));
    EXPECT_EQ(renewed->currentApp, QStringLiteral("a"));
    EXPECT_EQ(renewed->apps, std::vector<QString>{QStringLiteral("b")});
    EXPECT_EQ(renewed->lastActivity, at(2));

    book.pause(at(3));
    EXPECT_EQ(book.start(task(1), {}, {}, at(3), ids.maker()).error(), ComputerError::leasePaused());
    EXPECT_EQ(book.owned(task(1), at(3), true).error(), ComputerError::leasePaused());
    EXPECT_TRUE(book.owned(task(1), at(3), false).has_value());
    EXPECT_EQ(book.summary(), (LeaseSummary{QStringLiteral("lease-1"), task(1), LeaseState::paused, QStringLiteral("a")}));

    LeaseBook empty;
    EXPECT_EQ(empty.owned(task(1), at(0), true).error(),
              ComputerError::noLease(QStringLiteral("Start a lease with cu_lease_start first.")));
    EXPECT_FALSE(empty.end(StopReason::userStop, at(0)).has_value());
    EXPECT_TRUE(empty.ended().empty());
}

TEST(LeaseBook, IdleAndPausedExpiry)
{
    Ids ids;
    {
        LeaseBook book;
        ASSERT_TRUE(book.start(task(1), {}, {}, at(0), ids.maker()));
        EXPECT_FALSE(book.expire(at(119.9)).has_value());
        const auto ended = book.expire(at(120));
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(book.endedReason(task(1), at(120)), StopReason::idle);
    }
    {
        LeaseBook book;
        ASSERT_TRUE(book.start(task(1), {}, {}, at(0), ids.maker()));
        book.pause(at(10));
        EXPECT_FALSE(book.expire(at(10 + 2099)).has_value());
        book.touch(at(10 + 2099)); // a paused lease is never touched
        EXPECT_EQ(book.current()->lastActivity, at(0));
        EXPECT_TRUE(book.expire(at(10 + 2100)).has_value());
        EXPECT_EQ(book.owned(task(1), at(2200), true).error(), ComputerError::stopped(StopReason::idle));
    }
    {
        // After a resume the idle time counts from the resume.
        LeaseBook book;
        ASSERT_TRUE(book.start(task(1), {}, {}, at(0), ids.maker()));
        book.pause(at(100));
        book.resume(at(1000));
        EXPECT_FALSE(book.expire(at(1119)).has_value());
        EXPECT_TRUE(book.expire(at(1120)).has_value());
    }
    {
        LeaseBook book;
        ASSERT_TRUE(book.start(task(1), {}, {}, at(0), ids.maker()));
        book.touch(task(2), at(100));
        EXPECT_EQ(book.current()->lastActivity, at(0));
        book.touch(task(1), at(100));
        EXPECT_EQ(book.current()->lastActivity, at(100));
    }
}

TEST(LeaseBook, RemembersEndedTasks)
{
    LeaseBook book;
    Ids ids;
    ASSERT_TRUE(book.start(task(1), {}, {}, at(0), ids.maker()));
    book.end(StopReason::userInput, at(1));
    EXPECT_EQ(book.start(task(1), {}, {}, at(600), ids.maker()).error(), ComputerError::stopped(StopReason::userInput));
    EXPECT_EQ(book.owned(task(1), at(600), true).error(), ComputerError::stopped(StopReason::userInput));
    EXPECT_EQ(book.owned(task(1), at(601), true).error().code(), BrokerErrorCode::noLease);
    // Another task's memory does not block a new lease.
    ASSERT_TRUE(book.start(task(2), {}, {}, at(2), ids.maker()));
    book.end(StopReason::leaseEnd, at(3));

    // The same task ending twice keeps the later reason.
    ASSERT_TRUE(book.start(task(3), {}, {}, at(4), ids.maker()));
    book.end(StopReason::userStop, at(4));
    book.end(StopReason::idle, at(5));
    EXPECT_EQ(book.endedReason(task(3), at(5)), StopReason::userStop);

    // Seventeen tasks within 600 s leave the sixteen latest.
    LeaseBook many;
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(many.start(task(i), {}, {}, at(i), ids.maker()));
        many.end(StopReason::userStop, at(i));
    }
    EXPECT_EQ(many.ended().size(), 16u);
    EXPECT_FALSE(many.endedReason(task(0), at(20)).has_value());
    EXPECT_TRUE(many.endedReason(task(1), at(20)).has_value());
}

TEST(LeaseBook, SummaryNamesTheApp)
{
    ComputerPolicy::setEnvironment({[](const auto &, const auto &) {
                                        return std::vector<ComputerPolicy::CatalogApp>{{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), {}, {}, false}};
                                    },
                                    {}});
    EXPECT_EQ((LeaseSummary{{}, {}, LeaseState::active, QStringLiteral("org.example.Editor")}.appName()), QStringLiteral("Editor"));
    EXPECT_EQ((LeaseSummary{{}, {}, LeaseState::active, QStringLiteral("org.example.Other")}.appName()), QStringLiteral("org.example.Other"));
    EXPECT_FALSE((LeaseSummary{}.appName().has_value()));
    ComputerPolicy::setEnvironment({});
}
