// A kept session across many starts of the real composition, each against the development service
// restarted on its kept state (as `./marl run` restarts it, ending it as soon as Marl has quit):
// a chat message, "Continue chat" on a session, a refresh under way at the quit, a keyring that
// refuses the refreshed session for a while; no next start finds itself signed out.
#include "DevComposition.h"
#include "ImportMarlPlugin.h"
#include "Chat/MarlChatStore.h"
#include "Secrets/SecretStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace marl {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;

class SessionAcrossRestartsTest : public test::DevComposition {
protected:
    // The first start: signed in with the e-mailed code, the first-run flow done.
    void signInFirst()
    {
        Start first(options, settingsFile());
        ASSERT_TRUE(first.open());
        ASSERT_NO_FATAL_FAILURE(signInByCode(first.model, QStringLiteral("restarts@example.com")));
        first.model.setOnboardingComplete(true);
        ASSERT_TRUE(first.ui->waitFor([&] { return first.ui->item(QStringLiteral("mainShell")) != nullptr; }));
    }
    // A later start opens signed in, on the shell.
    static void expectSignedIn(Start &app)
    {
        ASSERT_TRUE(app.model.accountState().isSignedIn());
        EXPECT_EQ(app.content(), QStringLiteral("shell"));
        ASSERT_TRUE(app.ui->waitFor([&] { return app.ui->item(QStringLiteral("mainShell")) != nullptr; }));
    }
    // A message written in Home's composer and sent, answered.
    static void sendChatMessage(Start &app, const QString &text)
    {
        MarlChatStore *chat = app.model.chat();
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(app.ui->waitFor([&] { return chat->canChoose(); }, 20s));
        const qsizetype before = chat->messages().size();
        chat->setDraft(text);
        ASSERT_TRUE(app.ui->waitFor([&] { return chat->canSend(); }));
        chat->send();
        ASSERT_TRUE(app.ui->waitFor([&] { return chat->messages().size() >= before + 2 && !chat->sending(); }, 20s))
            << chat->messages().size();
    }
    // A session opened for reading from Sessions, and "Continue chat" pressed on it.
    static void continueChat(Start &app)
    {
        app.model.setPage(AppPage::sessions);
        ASSERT_TRUE(app.ui->waitFor([&] { return !app.model.snapshot().sessions.isEmpty(); }, 20s));
        // The ready Claude Code session, as in the walk that signed a user out.
        std::optional<MacSession> session;
        for (const MacSession &s : app.model.snapshot().sessions) {
            if (s.provider() == AssistantProvider::claude && s.id() == QStringLiteral("session-claude"))
                session = s;
        }
        ASSERT_TRUE(session.has_value());
        // The row's click: the reader shows while the session is opened.
        app.model.open(*session, false, std::nullopt);
        const bool shown = app.ui->waitFor([&] {
            QQuickItem *button = app.ui->item(QStringLiteral("sessionReadView.continueChat"));
            return button && button->isVisible() && button->isEnabled();
        },
                                    30s);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(app.ui->click(QStringLiteral("sessionReadView.continueChat")));
        app.ui->settle();
    }
    int refreshes() const { return service->requestCount("POST", QStringLiteral("/auth/v1/token")); }
};

TEST_F(SessionAcrossRestartsTest, TenStartsWithChatAndContinueChatStaySignedIn)
{
    ASSERT_NO_FATAL_FAILURE(signInFirst());
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        restartService();
        Start app(options, settingsFile());
        ASSERT_TRUE(app.open());
        ASSERT_NO_FATAL_FAILURE(expectSignedIn(app));
        ASSERT_NO_FATAL_FAILURE(sendChatMessage(app, QStringLiteral("Round %1").arg(round)));
        // The reader waits for the session's conversation (which this service does not hold) for
        // a while before "Continue chat" can be pressed: in two of the rounds.
        if (round % 5 == 1) {
            ASSERT_NO_FATAL_FAILURE(continueChat(app));
        }
        // Every third round the access token runs out meanwhile, so the quit meets a refresh.
        if (round % 3 == 0) {
            dev->expireAccessTokens();
            (void)app.model.refresh();
        }
        EXPECT_EQ(app.ui->warnings(), QStringList());
    } // quits
    restartService();
    Start last(options, settingsFile());
    ASSERT_TRUE(last.open());
    expectSignedIn(last);
}

// The service takes the old refresh token at once and answers late; the user quits in between.
TEST_F(SessionAcrossRestartsTest, ARefreshUnderWayAtTheQuitIsKept)
{
    ASSERT_NO_FATAL_FAILURE(signInFirst());
    restartService();
    {
        Start app(options, settingsFile());
        ASSERT_TRUE(app.open());
        ASSERT_NO_FATAL_FAILURE(expectSignedIn(app));
        dev->delayRefreshReplies(3s);
        dev->expireAccessTokens();
        const int before = refreshes();
        (void)app.model.refresh();
        ASSERT_TRUE(app.ui->waitFor([&] { return refreshes() == before + 1; }));
        EXPECT_TRUE(app.services.auth().isRefreshing());
    } // quits while the answer is on its way
    restartService();
    Start next(options, settingsFile());
    ASSERT_TRUE(next.open());
    expectSignedIn(next);
}

// The keyring refuses the refreshed session, then takes writes again before the quit.
TEST_F(SessionAcrossRestartsTest, ASessionTheKeyringRefusedIsWrittenAgain)
{
    ASSERT_NO_FATAL_FAILURE(signInFirst());
    restartService();
    {
        Start app(options, settingsFile());
        ASSERT_TRUE(app.open());
        ASSERT_NO_FATAL_FAILURE(expectSignedIn(app));
        secrets.failWrites(secret_status::locked);
        dev->expireAccessTokens();
        const int before = refreshes();
        awaitTask(app.model.refresh());
        ASSERT_EQ(refreshes(), before + 1);
        ASSERT_FALSE(app.services.auth().isRefreshing());
        EXPECT_TRUE(app.model.accountState().isSignedIn());
        secrets.failWrites(std::nullopt);
    }
    restartService();
    Start next(options, settingsFile());
    ASSERT_TRUE(next.open());
    expectSignedIn(next);
}

} // namespace
} // namespace marl
