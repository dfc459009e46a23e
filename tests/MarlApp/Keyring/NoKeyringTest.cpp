// Signing in saves the session in the desktop's keyring. These run the real secret store
// (libsecret) against a private session bus that the test starts: one where no keyring answers,
// one whose gnome-keyring has no collection to keep the session in, and one with an unlocked
// keyring. Each case runs in its own process (ctest runs each test alone), because libsecret
// keeps its connection to the first bus it met.
#include "KeyringProcesses.h"

#include "Environment/AuthService.h"
#include "Environment/KeychainStore.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/LibsecretStore.h"
#include "Secrets/SecretStore.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QNetworkAccessManager>

namespace marl {
namespace {

const QString noKeyring = QStringLiteral(
    "Marl could not save your sign-in to the keyring (-25291). No keyring service answered. Start your desktop's keyring "
    "(for example GNOME Keyring or KWallet's Secret Service), then try again.");

class SignInKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.started());
        bus.useInThisProcess();
        ASSERT_TRUE(service.listen());
        env.kind = AppEnvironment::Kind::development;
        env.apiBaseURL = service.baseUrl();
        env.supabaseURL = service.baseUrl();
        env.supabaseKey = QStringLiteral("anon-key");
        service.route("POST", QStringLiteral("/auth/v1/verify"),
                      FakeResponse::json(QJsonObject{
                          {QStringLiteral("access_token"), QStringLiteral("a1")},
                          {QStringLiteral("refresh_token"), QStringLiteral("r1")},
                          {QStringLiteral("expires_in"), 3600},
                          {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u1")},
                                                               {QStringLiteral("email"), QStringLiteral("ann@example.com")}}}}));
        auth = std::make_unique<AuthService>(env, &keychain, &nam, clock);
    }

    Result<AuthUser> signIn()
    {
        return QCoro::waitFor(auth->verifyEmailCode(QStringLiteral("ann@example.com"), QStringLiteral("123456")));
    }

    test::PrivateBus bus;
    VirtualClock clock;
    FakeService service{clock};
    QNetworkAccessManager nam;
    AppEnvironment env;
    KeychainStore keychain{AuthService::sessionService, QStringLiteral("development"), SecretStore::system()};
    std::unique_ptr<AuthService> auth;
};

TEST_F(SignInKeyring, NoKeyringServiceOnTheBus)
{
    const auto user = signIn();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), noKeyring);
    EXPECT_FALSE(auth->currentUser()) << "a sign-in that cannot be kept does not count";
}

TEST_F(SignInKeyring, AKeyringWithoutACollection)
{
    test::GnomeKeyring keyring(bus, qEnvironmentVariable("HOME"), {});
    ASSERT_TRUE(keyring.started());
    const auto user = signIn();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), noKeyring);
}

TEST_F(SignInKeyring, AnUnlockedKeyringKeepsTheSignIn)
{
    test::GnomeKeyring keyring(bus, qEnvironmentVariable("HOME"), "keyring-password");
    ASSERT_TRUE(keyring.started());
    const auto user = signIn();
    ASSERT_TRUE(user) << user.error().message().toStdString();
    LibsecretStore store;
    const auto saved = store.read(AuthService::sessionService, QStringLiteral("development"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains("\"r1\""));
}

TEST(KeyringSentences, SayWhatToDo)
{
    EXPECT_EQ(KeychainStore::failureMessage(secret_status::unavailable), noKeyring);
    EXPECT_EQ(KeychainStore::failureMessage(secret_status::locked),
              QStringLiteral("Marl could not save your sign-in to the keyring (-25308). Unlock your keyring when your desktop "
                             "asks, then try again."));
    EXPECT_EQ(KeychainStore::failureMessage(secret_status::failed),
              QStringLiteral("Marl could not save your sign-in to the keyring (-2070)."));
}

} // namespace
} // namespace marl
