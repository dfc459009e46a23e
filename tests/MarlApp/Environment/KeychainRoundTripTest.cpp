#include "Environment/KeychainStore.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

// Against the real secret service: a private bus with an unlocked gnome-keyring.
TEST(KeychainRoundTrip, WritesReadsReplacesAndDeletes)
{
    KeychainStore store(QStringLiteral("com.marlworks.marl.mac.session"), QStringLiteral("development"));
    KeychainStore other(QStringLiteral("com.marlworks.marl.mac.session"), QStringLiteral("production"));
    EXPECT_EQ(store.read(), std::nullopt);
    ASSERT_TRUE(store.write(QByteArray("{\"a\":1}\0x", 9)).has_value());
    EXPECT_EQ(store.read(), QByteArray("{\"a\":1}\0x", 9));
    ASSERT_TRUE(store.write("second").has_value());
    EXPECT_EQ(store.read(), QByteArray("second"));
    EXPECT_EQ(other.read(), std::nullopt);
    ASSERT_TRUE(other.write("prod").has_value());
    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_EQ(other.read(), QByteArray("prod"));
    store.remove(); // a missing item is fine
    other.remove();
}

} // namespace
} // namespace marl
