#include "Secrets/FakeSecretStore.h"
#include "Secrets/LibsecretStore.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(FakeSecretStore, ReadWriteReplaceRemove)
{
    FakeSecretStore store;
    EXPECT_EQ(store.read(QStringLiteral("s"), QStringLiteral("a")), std::unexpected(secret_status::notFound));
    EXPECT_EQ(store.write(QStringLiteral("s"), QStringLiteral("a"), QByteArray("one")), secret_status::success);
    EXPECT_EQ(store.write(QStringLiteral("s"), QStringLiteral("a"), QByteArray("two")), secret_status::success);
    EXPECT_EQ(store.write(QStringLiteral("s"), QStringLiteral("b"), QByteArray("other")), secret_status::success);
    EXPECT_EQ(store.itemCount(), 2);
    EXPECT_EQ(store.read(QStringLiteral("s"), QStringLiteral("a")), QByteArray("two"));
    EXPECT_EQ(store.remove(QStringLiteral("s"), QStringLiteral("a")), secret_status::success);
    EXPECT_EQ(store.remove(QStringLiteral("s"), QStringLiteral("a")), secret_status::notFound);
    EXPECT_EQ(store.read(QStringLiteral("s"), QStringLiteral("b")), QByteArray("other"));
}

TEST(FakeSecretStore, ProgrammedFailures)
{
    FakeSecretStore store;
    store.write(QStringLiteral("s"), QStringLiteral("a"), QByteArray("x"));
    store.failWrites(secret_status::locked);
    store.failReads(secret_status::unavailable);
    EXPECT_EQ(store.write(QStringLiteral("s"), QStringLiteral("a"), QByteArray("y")), secret_status::locked);
    EXPECT_EQ(store.read(QStringLiteral("s"), QStringLiteral("a")), std::unexpected(secret_status::unavailable));
    store.failReads(std::nullopt);
    EXPECT_EQ(store.read(QStringLiteral("s"), QStringLiteral("a")), QByteArray("x"));
}

TEST(LibsecretStore, WithoutASessionBusEveryCallFailsQuietly)
{
    // This test process has no secret service (its own test runs it under a private bus).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/marl-no-bus");
    LibsecretStore store;
    const auto read = store.read(QStringLiteral("com.example.test"), QStringLiteral("a"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), secret_status::unavailable);
    EXPECT_EQ(store.write(QStringLiteral("com.example.test"), QStringLiteral("a"), QByteArray("x")), secret_status::unavailable);
    EXPECT_EQ(store.write(QString(), QStringLiteral("a"), QByteArray("x")), secret_status::invalidArgument);
}
