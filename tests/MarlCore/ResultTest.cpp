#include "Runtime/Result.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(Result, ErrorKindsCarryTheirSentence)
{
    Result<int> ok = 3;
    EXPECT_EQ(*ok, 3);

    Result<int> user = failUser(QStringLiteral("Try again in a moment."));
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), QStringLiteral("Try again in a moment."));
    EXPECT_FALSE(user.error().isCancelled());

    Result<int> backend = fail(BackendError{401, QStringLiteral("expired"), QStringLiteral("Sign in again.")});
    ASSERT_TRUE(backend.error().backend());
    EXPECT_EQ(backend.error().backend()->status, 401);

    Result<> cancelled = failCancelled();
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_TRUE(cancelled.error().message().isEmpty());
}
