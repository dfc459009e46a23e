// Runs against a real gnome-keyring on a private session bus (see tests/support/wrap/with-keyring.sh).
#include "Secrets/LibsecretStore.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(Keyring, StoresReplacesAndRemovesBinarySecrets)
{
    LibsecretStore store;
    const QString service = QStringLiteral("com.marlworks.marl.mac.test");
    const QString account = QStringLiteral("production");
    const QByteArray blob("\x00\x01{\"token\":\"t\"}\xff", 16);

    EXPECT_EQ(store.read(service, account), std::unexpected(secret_status::notFound));
    ASSERT_EQ(store.write(service, account, blob), secret_status::success);
    EXPECT_EQ(store.read(service, account), blob);

    ASSERT_EQ(store.write(service, account, QByteArray("second")), secret_status::success);
    EXPECT_EQ(store.read(service, account), QByteArray("second"));

    // Another account of the same service is another item.
    ASSERT_EQ(store.write(service, QStringLiteral("development"), QByteArray("dev")), secret_status::success);
    EXPECT_EQ(store.read(service, account), QByteArray("second"));

    EXPECT_EQ(store.remove(service, account), secret_status::success);
    EXPECT_EQ(store.read(service, account), std::unexpected(secret_status::notFound));
    EXPECT_EQ(store.remove(service, account), secret_status::notFound);
    EXPECT_EQ(store.read(service, QStringLiteral("development")), QByteArray("dev"));
}

TEST(Keyring, EmptySecretRoundTrips)
{
    LibsecretStore store;
    ASSERT_EQ(store.write(QStringLiteral("com.marlworks.marl.mac.test"), QStringLiteral("empty"), QByteArray()), secret_status::success);
    EXPECT_EQ(store.read(QStringLiteral("com.marlworks.marl.mac.test"), QStringLiteral("empty")), QByteArray());
}
