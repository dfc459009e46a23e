#include "Bundle/BundleInfo.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace marl;

TEST(BundleInfo, MainCarriesTheConfiguredSettings)
{
    const BundleInfo &info = BundleInfo::main();
    EXPECT_EQ(info.identifier(), QStringLiteral(MARL_TEST_BUNDLE_IDENTIFIER));
    EXPECT_EQ(info.string(BundleInfo::environmentKey), QStringLiteral(MARL_TEST_BUNDLE_ENVIRONMENT));
    EXPECT_FALSE(info.name().isEmpty());
    EXPECT_FALSE(info.build().isEmpty());
    EXPECT_NE(info.shortVersion(), QStringLiteral("0.0.0"));
    // Settings left empty at configure time are absent, not empty text.
    for (const QString &key : info.dictionary().keys())
        EXPECT_FALSE(info.string(key).value_or(QStringLiteral("x")).isEmpty()) << key.toStdString();
}

// A test tree carries the development flavour beside the production one: the same settings under
// its own identity and environment.
TEST(BundleInfo, TheDevelopmentFlavourDiffersOnlyInItsIdentity)
{
    const std::optional<BundleInfo> production = BundleInfo::compiledIn(false);
    const std::optional<BundleInfo> development = BundleInfo::compiledIn(true);
    ASSERT_TRUE(production && development);
    EXPECT_EQ(development->identifier(), QStringLiteral("com.marlworks.marl.mac.dev"));
    EXPECT_EQ(development->name(), QStringLiteral("Marl Dev"));
    EXPECT_TRUE(development->isDevelopment());
    EXPECT_FALSE(production->isDevelopment());
    QJsonObject rest = development->dictionary();
    for (const char *key : {"CFBundleIdentifier", "CFBundleName", "MarlEnvironment"})
        rest.insert(QLatin1String(key), production->dictionary().value(QLatin1String(key)));
    EXPECT_EQ(rest, production->dictionary());
}

TEST(BundleInfo, TellsAbsentFromNotText)
{
    const auto info = BundleInfo::fromJson(R"({"MarlEnvironment": 7, "MarlAPIURL": "https://a.example", "e": ""})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(BundleInfo::environmentKey), QJsonValue(7));
    EXPECT_EQ(info->string(BundleInfo::environmentKey), std::nullopt);
    EXPECT_EQ(info->value(BundleInfo::supabaseKeyKey), std::nullopt);
    EXPECT_EQ(info->string(BundleInfo::apiURLKey), QStringLiteral("https://a.example"));
    EXPECT_EQ(info->string(QStringLiteral("e")), QString());
    EXPECT_FALSE(info->isDevelopment());
}

TEST(BundleInfo, FallbacksOfTheTypedAccessors)
{
    const BundleInfo empty;
    EXPECT_EQ(empty.identifier(), QString());
    EXPECT_EQ(empty.shortVersion(), QStringLiteral("0.0.0"));
    EXPECT_EQ(empty.updateFeedURL(), std::nullopt);

    const BundleInfo named(QJsonObject{{BundleInfo::identifierKey, QStringLiteral("com.example.x")},
                                       {BundleInfo::shortVersionKey, 3}});
    EXPECT_EQ(named.name(), QStringLiteral("com.example.x"));
    EXPECT_EQ(named.shortVersion(), QStringLiteral("0.0.0")); // not text
}

TEST(BundleInfo, DevelopmentOnlyForTheExactText)
{
    for (const char *env : {"Development", " development", "development ", "production", ""})
        EXPECT_FALSE(BundleInfo(QJsonObject{{BundleInfo::environmentKey, QString::fromLatin1(env)}}).isDevelopment()) << env;
    EXPECT_TRUE(BundleInfo(QJsonObject{{BundleInfo::environmentKey, QStringLiteral("development")}}).isDevelopment());
}

TEST(BundleInfo, RefusesWhatIsNotAnObject)
{
    for (const char *json : {"", "[]", "\"x\"", "{", "{\"a\":1} x"})
        EXPECT_FALSE(BundleInfo::fromJson(json)) << json;
}

TEST(BundleInfo, OnlyADevelopmentBuildTakesTheLocalServiceAddress)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("MARL_DEV_SERVICE_URL"), QStringLiteral("http://127.0.0.1:8787"));
    const BundleInfo dev(QJsonObject{{BundleInfo::environmentKey, QStringLiteral("development")},
                                     {BundleInfo::apiURLKey, QStringLiteral("https://dev.example")}});
    EXPECT_EQ(BundleInfo::withDevelopmentOverrides(dev, env).string(BundleInfo::apiURLKey), QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(BundleInfo::withDevelopmentOverrides(dev, {}).string(BundleInfo::apiURLKey), QStringLiteral("https://dev.example"));
    const BundleInfo prod(QJsonObject{{BundleInfo::environmentKey, QStringLiteral("production")}});
    EXPECT_EQ(BundleInfo::withDevelopmentOverrides(prod, env), prod);
}
