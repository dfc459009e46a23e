#include "Connector/GrokSetup.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

const QString webhookUrl = QStringLiteral("https://") + GrokSetup::webhookHost + QStringLiteral("/automations/webhook/ab_C-12");
const QString webhookKey = QStringLiteral("k3y.Value+with/chars=");

} // namespace

TEST(GrokSetup, InstructionsAndLink)
{
    EXPECT_EQ(GrokSetup::instructions.size(), 987);
    EXPECT_TRUE(GrokSetup::instructions.endsWith(QLatin1String("Webhook key: <webhook key>")));
    const auto link = GrokSetup::cursorLink(GrokSetup::instructions);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->scheme(), "cursor");
    EXPECT_EQ(link->path(), "/prompt");
    EXPECT_TRUE(link->toEncoded().contains("?text=Set%20up%20a%20Marl"));
    const QString prefix = QStringLiteral("cursor://") + GrokSetup::deepLinkHost + QStringLiteral("/prompt?text=");
    EXPECT_TRUE(GrokSetup::cursorLink(QString(7999 - prefix.size(), QLatin1Char('a'))));
    EXPECT_FALSE(GrokSetup::cursorLink(QString(8000 - prefix.size(), QLatin1Char('a'))));
}

TEST(GrokSetup, ReadsTheReplyBlock)
{
    const QString block = QStringLiteral("Done!\n\nMARL SETUP\nName: Marl\nWebhook URL: %1\nWebhook key: %2\n").arg(webhookUrl, webhookKey);
    EXPECT_EQ(GrokSetup::read(block), (GrokSetup::Values{QStringLiteral("Marl"), webhookUrl, webhookKey}));

    const QString decorated =
        QStringLiteral("- **Name**: Marl tasks\n- **Webhook URL**: `%1`\n> - __Webhook key__ = `%2`\n").arg(webhookUrl, webhookKey);
    EXPECT_EQ(GrokSetup::read(decorated), (GrokSetup::Values{QStringLiteral("Marl tasks"), webhookUrl, webhookKey}));

    const QString nameless = QStringLiteral("Webhook URL: %1\nKey: %2").arg(webhookUrl, webhookKey);
    EXPECT_EQ(GrokSetup::parse(nameless)->name, "Revudad");
    const QString longName = QStringLiteral("Name: %1\nWebhook URL: %2\nWebhook key: %3").arg(QString(200, QLatin1Char('n')), webhookUrl, webhookKey);
    EXPECT_EQ(GrokSetup::parse(longName)->name->size(), 120);
}

TEST(GrokSetup, BadKeysAndLoneValues)
{
    EXPECT_FALSE(GrokSetup::parse(QStringLiteral("Webhook URL: %1\nWebhook key: two words").arg(webhookUrl)));
    EXPECT_FALSE(GrokSetup::parse(QStringLiteral("Webhook URL: %1\nWebhook key: %2").arg(webhookUrl, QString(4097, QLatin1Char('k')))));
    EXPECT_EQ(GrokSetup::parse(QStringLiteral("Webhook URL: %1\nWebhook key: %2").arg(webhookUrl, QString(4096, QLatin1Char('k'))))->key->size(), 4096);

    const QString token = QStringLiteral("abcdefghij0123456789ABCDEFGHIJ0123456789");
    EXPECT_EQ(GrokSetup::read(QStringLiteral("Bearer ") + token), (GrokSetup::Values{std::nullopt, std::nullopt, token}));
    EXPECT_EQ(GrokSetup::read(QStringLiteral("  \"Authorization: Bearer %1\"\n").arg(token)),
              (GrokSetup::Values{std::nullopt, std::nullopt, token}));
    EXPECT_EQ(GrokSetup::read(webhookUrl), (GrokSetup::Values{std::nullopt, webhookUrl, std::nullopt}));
    EXPECT_FALSE(GrokSetup::read(webhookUrl + QStringLiteral(" is the address.")));
    EXPECT_FALSE(GrokSetup::read(QStringLiteral("abcdefg")));
    EXPECT_FALSE(GrokSetup::read(QStringLiteral("HTTPS://elsewhere.example/x")));
    EXPECT_EQ(GrokSetup::cleanKey(QStringLiteral("`<'abc'>`")), "abc");

    // parse reads only the first 20,000 characters; read's fallback reads it all.
    const QString late = QString(20000, QLatin1Char(' ')) + QStringLiteral("\nWebhook URL: %1\nWebhook key: %2").arg(webhookUrl, webhookKey);
    EXPECT_FALSE(GrokSetup::parse(late));
}
