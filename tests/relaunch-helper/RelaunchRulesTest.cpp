#include "BackgroundRelaunch.h"

#include <gtest/gtest.h>

using marl::relaunch::BackgroundRelaunch;

TEST(RelaunchRules, ProcessIdentifierIsASigned32BitDecimal)
{
    const struct {
        const char *text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"812", 812},
        {"+812", 812},
        {"0812", 812},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa5", std::nullopt}, // an Arabic-Indic digit is not a digit here
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackgroundRelaunch::processIdentifier(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(RelaunchRules, NumericComparisonComparesDigitRunsByValue)
{
    const struct {
        const char *left;
        const char *right;
        int order;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"100", "99", 1},
        {"99", "100", -1},
        {"118", "118", 0},
        {"0120", "120", 0},
        {"2.00", "2.0", 0},
        {"813", "812", 1},
        {"1a", "1b", -1},
        {"1B", "1a", -1}, // case-sensitive: capitals sort first
        {"12", "12a", -1},
        {"123456789012345678901234567890", "123456789012345678901234567889", 1},
    };
    for (const auto &c : cases) {
        const int order = BackgroundRelaunch::compareNumerically(QString::fromUtf8(c.left), QString::fromUtf8(c.right));
        EXPECT_EQ(order, c.order) << c.left << " vs " << c.right;
        EXPECT_EQ(BackgroundRelaunch::compareNumerically(QString::fromUtf8(c.right), QString::fromUtf8(c.left)),
                  -c.order);
    }
}

TEST(RelaunchRules, EnclosingAppIsTheFolderAboveLibexecMarl)
{
    EXPECT_EQ(BackgroundRelaunch::enclosingApp(QStringLiteral("/opt/Marl/libexec/marl/MarlUpdateRelaunch")),
              QStringLiteral("/opt/Marl"));
    EXPECT_EQ(BackgroundRelaunch::enclosingApp(QStringLiteral("/opt/Marl/bin/MarlUpdateRelaunch")), std::nullopt);
    EXPECT_EQ(BackgroundRelaunch::enclosingApp(QStringLiteral("/opt/Marl/libexec/Marl/MarlUpdateRelaunch")),
              std::nullopt);
    EXPECT_EQ(BackgroundRelaunch::enclosingApp(QStringLiteral("/opt/Marl/lib/marl/MarlUpdateRelaunch")), std::nullopt);
    EXPECT_EQ(BackgroundRelaunch::enclosingApp(QStringLiteral("/marl/MarlUpdateRelaunch")), std::nullopt);
}
