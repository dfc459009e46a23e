/*
 * Hands made-up bundle settings to AppEnvironment::current and checks the kind, addresses and key
 * that come out. The tests build their input through bundle(), which holds a base set of
 * production and development values that a test adds to or overrides. Much of what is pinned down
 * here is fallback: a setting that breaks a rule gives the built-in development value, or no
 * override, and not an error. The last test also sends a process variable through
 * BundleInfo::withDevelopmentOverrides, which has to happen before current() reads the bundle.
 */
#include "Bundle/BundleInfo.h"
#include "Environment/AppEnvironment.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

namespace marl {
namespace {

// Values in extra win, because insert() replaces the value of a key that is already there. The
// base set leaves out MarlEnvironment and MarlSupabaseKey, so a test that wants either must pass
// it.
BundleInfo bundle(QJsonObject extra)
{
    QJsonObject d{{QStringLiteral("MarlProductionAPIURL"), QStringLiteral("https://api.prod.example")},
                  {QStringLiteral("MarlProductionSupabaseURL"), QStringLiteral("https://auth.prod.example")},
                  {QStringLiteral("MarlDevelopmentAPIURL"), QStringLiteral("https://api.dev.example")},
                  {QStringLiteral("MarlDevelopmentSupabaseURL"), QStringLiteral("https://auth.dev.example")},
                  {QStringLiteral("MarlDevelopmentSupabaseKey"), QStringLiteral("dev-key")},
                  {QStringLiteral("MarlWebsiteURL"), QStringLiteral("https://www.example")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return BundleInfo(d);
}

TEST(AppEnvironment, OnlyTheExactProductionTextSelectsProduction)
{
    // The match is exact: a null, an empty string, a capital letter, a leading space and a number
    // all end up as development, with the development address and key.
    for (const QJsonValue &kind : {QJsonValue(), QJsonValue(QString()), QJsonValue(QStringLiteral("Production")),
                                  QJsonValue(QStringLiteral(" production")), QJsonValue(3)}) {
        QJsonObject extra;
        if (!kind.isUndefined())
            extra.insert(QStringLiteral("MarlEnvironment"), kind);
        const auto env = AppEnvironment::current(bundle(extra));
        EXPECT_EQ(env.kind, AppEnvironment::Kind::development);
        EXPECT_EQ(env.apiBaseURL, QUrl(QStringLiteral("https://api.dev.example")));
        EXPECT_EQ(env.supabaseKey, QStringLiteral("dev-key"));
    }
    const auto prod = AppEnvironment::current(bundle({{QStringLiteral("MarlEnvironment"), QStringLiteral("production")},
                                                      {QStringLiteral("MarlSupabaseKey"), QStringLiteral(" \t key\u00A0")},
                                                      {QStringLiteral("MarlAPIURL"), QStringLiteral("https://other.example")},
                                                      {QStringLiteral("MarlConnectorBackend"), QStringLiteral("http://127.0.0.1:1")}}));
    EXPECT_EQ(prod.kind, AppEnvironment::Kind::production);
    EXPECT_EQ(prod.apiBaseURL, QUrl(QStringLiteral("https://api.prod.example")));
    EXPECT_EQ(prod.supabaseURL, QUrl(QStringLiteral("https://auth.prod.example")));
    EXPECT_EQ(prod.supabaseKey, QStringLiteral("key"));
    EXPECT_FALSE(prod.connectorBackendOverride);
    EXPECT_EQ(prod.websiteURL, QUrl(QStringLiteral("https://www.example")));
    EXPECT_EQ(prod.oauthRedirect, QStringLiteral("marl://auth-callback"));
    EXPECT_EQ(rawValue(prod.kind), QStringLiteral("production"));
    // A production bundle without MarlSupabaseKey gets an empty key. It must not borrow "dev-key"
    // from the development settings.
    EXPECT_EQ(AppEnvironment::current(bundle({{QStringLiteral("MarlEnvironment"), QStringLiteral("production")}})).supabaseKey, QString());
}

TEST(AppEnvironment, DevelopmentServiceAddressRules)
{
    struct Case {
        const char *setting;
        const char *expected; // nullptr: the built-in development address
    };
    const Case cases[] = {
        {"https://staging.example/", "https://staging.example"},
        {"  https://staging.example:8443 ", "https://staging.example:8443"},
        {"https://staging.example/api", nullptr},
        {"https://user@staging.example", nullptr},
        {"https://staging.example?x=1", nullptr},
        {"https://staging.example#f", nullptr},
        {"ftp://staging.example", nullptr},
        {"http://localhost:8787", "http://localhost:8787"},
        {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
        {"http://[::1]:8787", "http://[::1]:8787"},
        {"http://192.168.1.5:8787", nullptr},
        {"http://staging.example", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const auto env = AppEnvironment::current(bundle({{QStringLiteral("MarlAPIURL"), QString::fromUtf8(c.setting)}}));
        EXPECT_EQ(env.apiBaseURL.toString(), c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("https://api.dev.example")) << c.setting;
    }
}

TEST(AppEnvironment, ConnectorBackendAndSocket)
{
    struct Case {
        const char *setting;
        const char *expected; // nullptr: no override
    };
    const Case cases[] = {
        {"https://api.prod.example/", "https://api.prod.example"},
        {"https://api.dev.example", "https://api.dev.example"},
        {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
        {"https://elsewhere.example", nullptr},
    };
    for (const Case &c : cases) {
        const auto env = AppEnvironment::current(bundle({{QStringLiteral("MarlConnectorBackend"), QString::fromUtf8(c.setting)}}));
        EXPECT_EQ(env.connectorBackendOverride, c.expected ? std::optional<QString>(QString::fromUtf8(c.expected)) : std::nullopt) << c.setting;
    }
    // With no override, connectorBackend() gives the development API address.
    AppEnvironment env = AppEnvironment::current(bundle({}));
    EXPECT_EQ(env.connectorBackend(), QStringLiteral("https://api.dev.example"));
    EXPECT_EQ(env.socketURL(), QUrl(QStringLiteral("wss://api.dev.example/v1/codex-demo/socket")));
    // socketURL() is worked out from apiBaseURL at the time of the call, so changing the field
    // changes the result: https turns into wss, http into ws, and the port is kept.
    env.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:8787"));
    EXPECT_EQ(env.socketURL(), QUrl(QStringLiteral("ws://127.0.0.1:8787/v1/codex-demo/socket")));
}

TEST(AppEnvironment, TheDevelopmentServiceVariablePointsBothOriginsAtIt)
{
    const BundleInfo dev = bundle({{QStringLiteral("MarlEnvironment"), QStringLiteral("development")}});
    QProcessEnvironment process;
    process.insert(QStringLiteral("MARL_DEV_SERVICE_URL"), QStringLiteral("http://127.0.0.1:8787"));
    // One variable replaces both the API and the auth address, so a single local server can play
    // both parts.
    const auto env = AppEnvironment::current(BundleInfo::withDevelopmentOverrides(dev, process));
    EXPECT_EQ(env.apiBaseURL, QUrl(QStringLiteral("http://127.0.0.1:8787")));
    EXPECT_EQ(env.supabaseURL, QUrl(QStringLiteral("http://127.0.0.1:8787")));
    // The hosted-auth override follows the same rule: no plain http off this machine.
    const auto remote = AppEnvironment::current(bundle({{QStringLiteral("MarlSupabaseURL"), QStringLiteral("http://10.0.0.2")}}));
    EXPECT_EQ(remote.supabaseURL, QUrl(QStringLiteral("https://auth.dev.example")));
}

} // namespace
} // namespace marl
