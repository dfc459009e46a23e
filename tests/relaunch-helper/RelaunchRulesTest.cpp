#include "BackgroundRelaunch.h"
#include "CodeRequirement.h"
#include "StaticCode.h"
#include "TestBuilds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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

// The signature file names its signer: a file that names another key is refused by both checks,
// even when its signature verifies against the required key.
TEST(RelaunchRules, ASignatureFileNamingAnotherSignerIsRefused)
{
    using marl::relaunch::CodeRequirement;
    using marl::relaunch::StaticCode;
    QTemporaryDir root;
    const QString build = root.filePath(QStringLiteral("Marl"));
    ASSERT_TRUE(testbuilds::makeBuild(build, {QStringLiteral("813"), testbuilds::testPrivateKey()}));
    const CodeRequirement requirement{testbuilds::productionIdentifier, testbuilds::testPublicKey()};
    {
        const auto code = StaticCode::create(build);
        ASSERT_TRUE(code);
        EXPECT_TRUE(code->signingInformation());
        EXPECT_TRUE(code->checkValidity(requirement));
    }
    QFile file(build + QStringLiteral("/manifest.sig"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject signature = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QByteArray named = testbuilds::testPublicKey();
    named[20] = char(named[20] ^ 0x04); // one bit off, as the fuzzer found it
    signature.insert(QStringLiteral("publicKey"), QString::fromLatin1(named.toBase64()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(signature).toJson(QJsonDocument::Compact));
    file.close();
    const auto code = StaticCode::create(build);
    ASSERT_TRUE(code);
    EXPECT_FALSE(code->signingInformation());
    EXPECT_FALSE(code->checkValidity(requirement));
}
