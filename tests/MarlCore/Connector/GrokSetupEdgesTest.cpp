// Pastes as they arrive from other programs: other line endings, no-break spaces, decorations,
// and the fallbacks when the structured reading gives up.
#include "Connector/GrokSetup.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QString url = QStringLiteral("https://") + GrokSetup::webhookHost + QStringLiteral("/automations/webhook/Zx_9-a");
const QString key = QStringLiteral("sk_live.0123456789abcdef");

} // namespace

TEST(GrokSetupPastes, LineEndingsAndSpacesFromOtherPrograms)
{
    const GrokSetup::Values all{QStringLiteral("Marl"), url, key};
    const QString lines[] = {QStringLiteral("Name: Marl"), QStringLiteral("Webhook URL: ") + url,
                             QStringLiteral("Webhook key: ") + key};
    for (const QString &separator : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                                     QStringLiteral("\u2028"), QStringLiteral("\n\n")}) {
        QString block = QStringLiteral("MARL SETUP");
        for (const QString &line : lines)
            block += separator + line;
        EXPECT_EQ(GrokSetup::read(block + separator), all) << QString(separator).toUtf8().toHex().constData();
    }

    // Rich-text copies put no-break spaces after the colons and around the values.
    const QString nbsp = QStringLiteral("\u00a0");
    const QString rich = QStringLiteral("Name:%1Marl\nWebhook URL:%1%2\nWebhook key:%1%3%1\n").arg(nbsp, url, key);
    EXPECT_EQ(GrokSetup::read(rich), all);
    EXPECT_EQ(GrokSetup::read(QStringLiteral("Bearer") + nbsp + key), (GrokSetup::Values{std::nullopt, std::nullopt, key}));
}

TEST(GrokSetupPastes, LabelsAndDecorations)
{
    const QString text = QStringLiteral("* __NAME__ = **Marl bot**\n  > webhookurl: <%1>\n`Key`: \"%2\"\n").arg(url, key);
    EXPECT_EQ(GrokSetup::parse(text), (GrokSetup::Values{QStringLiteral("Marl bot"), url, key}));

    // The URL is matched case-sensitively, and only in its own line when that line has a value.
    EXPECT_FALSE(GrokSetup::parse(QStringLiteral("Webhook URL: %1\nWebhook key: %2").arg(url.toUpper(), key)));
    EXPECT_FALSE(GrokSetup::parse(QStringLiteral("Webhook URL: see below\n%1\nWebhook key: %2").arg(url, key)));
    // With no URL line the whole text is searched.
    EXPECT_EQ(GrokSetup::parse(QStringLiteral("Here it is: %1 (saved)\nWebhook key: %2").arg(url, key))->url, url);
    // Only the matched part of a URL line is kept.
    EXPECT_EQ(GrokSetup::parse(QStringLiteral("Webhook URL: %1?x=1 (copy it)\nWebhook key: %2").arg(url, key))->url, url);
}

TEST(GrokSetupPastes, FallbacksReadTheWholePaste)
{
    // A bad key line makes the structured reading give up; the whole paste is then no single value.
    EXPECT_FALSE(GrokSetup::read(QStringLiteral("Webhook URL: %1\nWebhook key: two words").arg(url)));
    // The fallback is not limited to the first 20,000 characters.
    EXPECT_EQ(GrokSetup::read(QString(20001, QLatin1Char(' ')) + key), (GrokSetup::Values{std::nullopt, std::nullopt, key}));
    EXPECT_EQ(GrokSetup::read(QStringLiteral("\n\t'%1'\n").arg(url)), (GrokSetup::Values{std::nullopt, url, std::nullopt}));
    // Exactly eight characters is a key; a lone value with a blank or of 4,097 characters is not.
    EXPECT_EQ(GrokSetup::read(QStringLiteral("abcd1234"))->key, "abcd1234");
    EXPECT_FALSE(GrokSetup::read(QStringLiteral("abcd 1234")));
    EXPECT_FALSE(GrokSetup::read(QString(4097, QLatin1Char('k'))));
    EXPECT_EQ(GrokSetup::read(QString(4096, QLatin1Char('k')))->key->size(), 4096);
    EXPECT_FALSE(GrokSetup::read(QStringLiteral("http-token-1234")));
    EXPECT_FALSE(GrokSetup::read(QString()));

    // Only leading and trailing quote runs go.
    EXPECT_EQ(GrokSetup::cleanKey(QStringLiteral("  \"ab\"cd\"  ")), "ab\"cd");
    EXPECT_EQ(GrokSetup::cleanKey(QStringLiteral("AUTHORIZATION:   BEARER   tok")), "tok");
}

TEST(GrokSetupPastes, TheDeepLinkEncodesEveryByteButTheUnreservedOnes)
{
    const auto link = GrokSetup::cursorLink(QStringLiteral("a-b._~ é/&="));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->toEncoded().endsWith("/prompt?text=a-b._~%20%C3%A9%2F%26%3D")) << link->toEncoded().constData();
    EXPECT_EQ(link->query(QUrl::FullyDecoded), QStringLiteral("text=a-b._~ é/&="));
}
