/*
 * Checks how a user record is shown, coded as JSON and filled from provider data, and how a photo
 * address is chosen. Provider JSON goes through TokenResponse::User::decode and comes out of
 * authUser() as an AuthUser, while sessions go through encode and decode. The AccountProfile cases
 * pass in the time, so expiry doesn't depend on the day the tests run. The tests share no state
 * and may run in any order.
 */
#include "Environment/AccountProfile.h"
#include "Environment/AuthTokens.h"
#include "Environment/AuthUser.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace marl {
namespace {

// Takes the name first, but the aggregate below wants the email first. Both are optional strings,
// so a swap would still compile.
AuthUser user(std::optional<QString> name, std::optional<QString> email)
{
    return AuthUser{QStringLiteral("u"), std::move(email), std::move(name), std::nullopt};
}

TEST(AuthUser, DisplayNameAndInitials)
{
    // A name of blanks counts as missing, and the email's part before "@" steps in.
    EXPECT_EQ(user(QStringLiteral("  "), QStringLiteral("jane.doe@example.com")).displayName(), QStringLiteral("jane.doe"));
    EXPECT_EQ(user(QStringLiteral(" Ann "), std::nullopt).displayName(), QStringLiteral(" Ann "));
    // With nothing before the "@", the first non-empty piece is "example.com".
    EXPECT_EQ(user(std::nullopt, QStringLiteral("@example.com")).displayName(), QStringLiteral("example.com"));
    EXPECT_EQ(user(std::nullopt, std::nullopt).displayName(), QStringLiteral("Marl user"));
    // Initials come from the display name: "jane.doe" splits at the dot into J and D.
    EXPECT_EQ(user(std::nullopt, QStringLiteral("jane.doe@example.com")).initials(), QStringLiteral("JD"));
    // The hyphen splits too, and only the first two of the three words count, hence MJ and not MW.
    EXPECT_EQ(user(QStringLiteral("mary-jane watson"), std::nullopt).initials(), QStringLiteral("MJ"));
    EXPECT_EQ(user(std::nullopt, std::nullopt).initials(), QStringLiteral("MU"));
    EXPECT_EQ(user(QStringLiteral("..."), std::nullopt).initials(), QStringLiteral("M"));

    const QStringList internal{QStringLiteral("qa@marlworks.com")};
    EXPECT_FALSE(user(std::nullopt, std::nullopt).excludedFromAnalytics(internal));
    // Case and the trailing newline are ignored when matching the list.
    EXPECT_TRUE(user(std::nullopt, QStringLiteral("QA@MarlWorks.com\n")).excludedFromAnalytics(internal));
}

TEST(AuthUser, CodingOfUsersSessionsAndReplies)
{
    // Missing fields are left out of the JSON, not written as null; reading accepts null as
    // missing.
    EXPECT_EQ(user(std::nullopt, std::nullopt).toJson(), (QJsonObject{{QStringLiteral("id"), QStringLiteral("u")}}));
    const auto nullEmail = AuthUser::fromJson(QJsonDocument::fromJson(R"({"id":"u","email":null})").object());
    ASSERT_TRUE(nullEmail.has_value());
    EXPECT_FALSE(nullEmail->email);

    // The 500 ms would be lost if the expiry were stored in whole seconds, and the round trip
    // would fail.
    StoredSession session{QStringLiteral("a"), QStringLiteral("r"), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 500), Qt::UTC),
                          AuthUser{QStringLiteral("u"), QStringLiteral("e@x.y"), std::nullopt, QUrl(QStringLiteral("https://x.y/p.png"))}};
    EXPECT_EQ(StoredSession::decode(session.encode()), session);
    EXPECT_FALSE(StoredSession::decode(R"({"accessToken":"a","expiresAt":1,"user":{"id":"u"}})"));
    // Numbers sent as text are refused, not converted.
    EXPECT_FALSE(StoredSession::decode(R"({"accessToken":"a","refreshToken":"r","expiresAt":"1","user":{"id":"u"}})"));

    // Unknown keys such as "other" are ignored, and expires_at may be absent.
    const auto reply = TokenResponse::decode(R"({"access_token":"a","refresh_token":"r","expires_in":60,"other":1})");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->expires_in, 60);
    EXPECT_FALSE(reply->expires_at);
    EXPECT_FALSE(TokenResponse::decode(R"({"access_token":"a"})"));
    EXPECT_FALSE(TokenResponse::decode(R"({"access_token":"a","refresh_token":"r","expires_in":"60"})"));
}

TEST(AuthUser, NameAndPhotoFromTheProviderData)
{
    const auto authUser = [](const char *json) {
        return TokenResponse::User::decode(QByteArray(json)).value().authUser();
    };
    // An empty full_name still wins over "name". An unset optional would not equal QString(), so
    // this also proves a value is held.
    const AuthUser emptyName = authUser(R"({"id":"u","user_metadata":{"full_name":"","name":"Ann"}})");
    EXPECT_EQ(emptyName.name, QString());
    EXPECT_EQ(authUser(R"({"id":"u","user_metadata":{"avatar_url":"http://x.y/a","picture":"https://x.y/b"}})").avatarURL,
              QUrl(QStringLiteral("https://x.y/b")));
    EXPECT_EQ(authUser(R"({"id":"u","user_metadata":{"avatar_url":" \n https://x.y/a \n"}})").avatarURL, QUrl(QStringLiteral("https://x.y/a")));
    EXPECT_FALSE(authUser(R"({"id":"u","user_metadata":{"avatar_url":"https://me@x.y/a"}})").avatarURL);
    // Identities are searched in order, and the first one's http address is passed over for the
    // next one's https picture.
    EXPECT_EQ(authUser(R"({"id":"u","identities":[{"identity_data":{"avatar_url":"http://x.y/a"}},{"identity_data":{"picture":"https://x.y/c"}}]})").avatarURL,
              QUrl(QStringLiteral("https://x.y/c")));
    EXPECT_FALSE(authUser(R"({"id":"u"})").name);
}

TEST(AccountProfile, SecureAddressesAreHttpsAsWritten)
{
    struct Case {
        const char *text;
        bool accepted;
    };
    // The scheme must be lower case as written, a host is required, and even an empty user part
    // before "@" is refused. Surrounding white space is allowed.
    const Case cases[] = {
        {"https://c.example/a.png", true},
        {" \n https://c.example/a.png\t", true},
        {"HTTPS://c.example/a.png", false},
        {"Https://c.example/a.png", false},
        {"http://c.example/a.png", false},
        {"https:///a.png", false},
        {"https://@c.example/a.png", false},
        {"https://u:p@c.example/a.png", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountProfile::secureURL(QString::fromUtf8(c.text)).has_value(), c.accepted) << c.text;
    EXPECT_FALSE(AccountProfile::secureURL(std::nullopt));
    const auto authUser = [](const char *json) { return TokenResponse::User::decode(QByteArray(json)).value().authUser(); };
    EXPECT_EQ(authUser(R"({"id":"u","user_metadata":{"avatar_url":"HTTPS://x.y/a","picture":"https://x.y/b"}})").avatarURL,
              QUrl(QStringLiteral("https://x.y/b")));
}

TEST(AccountProfile, PhotoChoiceAndDecoding)
{
    const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Expiry times are milliseconds since the epoch, held as a double.
    const double nowMs = double(now.toMSecsSinceEpoch());
    const std::optional<QUrl> provider = QUrl(QStringLiteral("https://p.example/me.png"));
    const auto profile = [](std::optional<QString> source, std::optional<QString> url, std::optional<double> expires) {
        return AccountProfile{std::nullopt, std::move(source), std::move(url), expires};
    };
    EXPECT_EQ(profile(std::nullopt, std::nullopt, std::nullopt).photoURL(provider, now), provider);
    EXPECT_EQ(profile(QStringLiteral("none"), std::nullopt, std::nullopt).photoURL(provider, now), std::nullopt);
    EXPECT_EQ(profile(QStringLiteral("gravatar"), std::nullopt, std::nullopt).photoURL(provider, now), provider);
    EXPECT_EQ(profile(QStringLiteral("custom"), QStringLiteral("https://c.example/a.png"), nowMs + 1000).photoURL(provider, now),
              QUrl(QStringLiteral("https://c.example/a.png")));
    // An expired custom photo gives no photo at all, without falling back to the provider's.
    EXPECT_EQ(profile(QStringLiteral("custom"), QStringLiteral("https://c.example/a.png"), nowMs - 1000).photoURL(provider, now), std::nullopt);
    EXPECT_EQ(profile(QStringLiteral("custom"), QStringLiteral("http://c.example/a.png"), nowMs + 1000).photoURL(provider, now), std::nullopt);
    EXPECT_EQ(profile(QStringLiteral("custom"), QStringLiteral("https://u:p@c.example/a.png"), nowMs + 1000).photoURL(provider, now), std::nullopt);
    // The source is matched by case, so "Custom" is an unknown source and gets the provider's
    // photo.
    EXPECT_EQ(profile(QStringLiteral("Custom"), std::nullopt, std::nullopt).photoURL(provider, now), provider);

    EXPECT_TRUE(AccountProfile::fromJson(QJsonDocument::fromJson(R"({"name":null})").object()));
    // One field of the wrong type refuses the whole profile, whereas a null name is fine.
    EXPECT_FALSE(AccountProfile::fromJson(QJsonDocument::fromJson(R"({"avatarUrlExpiresAt":"soon"})").object()));
}

} // namespace
} // namespace marl
