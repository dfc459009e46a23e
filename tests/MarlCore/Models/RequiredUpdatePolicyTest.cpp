#include "Models/RequiredUpdatePolicy.h"

#include "ModelsTestSupport.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(RequiredUpdatePolicy, BuildComparison)
{
    const struct {
        const char *candidate;
        const char *reference;
        bool newer;
    } cases[] = {
        {"2", "10", false},   {"10", "2", true},   {"007", "7", false}, {"7", "007", false},
        {"8", "007", true},   {"0", "", false},    {"", "0", false},    {"12a", "1", false},
        {"2", "12a", false},  {"1.0", "0", false}, {" 2", "1", false},  {"2", " 1", false},
        {"+2", "1", false},   {"-1", "0", false},  {"000", "0", false}, {"1", "000", true},
        {"\xd9\xa3", "1", false}, // a non-ASCII digit
        {"10", "9", true},    {"10", "10", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RequiredUpdatePolicy::newer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.reference)), c.newer)
            << c.candidate << " vs " << c.reference;

    // Far beyond any integer type: compared as digit strings.
    const QString big = QString(400, u'9');
    EXPECT_TRUE(RequiredUpdatePolicy::newer(QStringLiteral("1") + QString(400, u'0'), big));
    EXPECT_FALSE(RequiredUpdatePolicy::newer(big, QStringLiteral("1") + QString(400, u'0')));
    EXPECT_TRUE(RequiredUpdatePolicy::newer(big + u'0', QStringLiteral("0000") + big));
    EXPECT_TRUE(RequiredUpdatePolicy::newer(QString(300, u'9') + u'8' + u'9', QString(300, u'9') + u'8' + u'8'));
}

TEST(RequiredUpdatePolicy, Lifecycle)
{
    for (const auto &remembered : {std::optional<QString>(QStringLiteral("99")), std::optional<QString>(QStringLiteral("100")),
                                   std::optional<QString>(), std::optional<QString>(QStringLiteral("1.2"))})
        EXPECT_FALSE(RequiredUpdatePolicy(QStringLiteral("100"), remembered).requiredBuild());
    EXPECT_EQ(RequiredUpdatePolicy(QStringLiteral("100"), QStringLiteral("101")).requiredBuild(), QStringLiteral("101"));

    RequiredUpdatePolicy policy(QStringLiteral("100"));
    EXPECT_TRUE(policy.blocksWork());
    policy.verifiedCurrent();
    EXPECT_FALSE(policy.blocksWork());
    policy.found(QStringLiteral("100"));
    policy.found(QStringLiteral("abc"));
    EXPECT_FALSE(policy.requiredBuild());
    policy.found(QStringLiteral("105"));
    policy.found(QStringLiteral("103"));
    EXPECT_EQ(policy.requiredBuild(), QStringLiteral("105"));
    EXPECT_TRUE(policy.blocksWork());
    policy.verifiedCurrent();
    EXPECT_EQ(policy.requiredBuild(), QStringLiteral("105"));
    EXPECT_TRUE(policy.blocksWork());
}
