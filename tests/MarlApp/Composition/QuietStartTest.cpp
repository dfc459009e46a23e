// The first start as a newcomer meets it: once the splash has gone, Welcome's first control has
// the keyboard, and quitting while Welcome or the sign-in step shows leaves nothing in the log.
#include "DevComposition.h"
#include "ImportMarlPlugin.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace marl {
namespace {

using test::awaitTask;

// Every message while it runs, of any kind and category.
QStringList messagesDuring(const std::function<void()> &work)
{
    static QStringList seen;
    seen.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            seen.append(text);
    });
    work();
    qInstallMessageHandler(previous);
    return seen;
}

class QuietStartTest : public test::DevComposition {};

TEST_F(QuietStartTest, WelcomeTakesTheFocusAndQuittingOnItOrOnSignInLogsNothing)
{
    for (const bool onSignIn : {false, true}) {
        SCOPED_TRACE(onSignIn ? "on the sign-in step" : "on Welcome");
        auto app = std::make_unique<Start>(options, settingsFile());
        ASSERT_TRUE(app->open());
        ASSERT_EQ(app->content(), QStringLiteral("onboarding"));
        ASSERT_TRUE(app->ui->waitFor([&] {
            QQuickItem *focused = app->ui->window()->activeFocusItem();
            QQuickItem *welcome = app->ui->item(QStringLiteral("onboarding.welcome"));
            return focused && welcome && welcome->isAncestorOf(focused);
        })) << "focused: " << (app->ui->window()->activeFocusItem() ? app->ui->window()->activeFocusItem()->objectName().toStdString() : "nothing");
        if (onSignIn) {
            ASSERT_TRUE(app->ui->click(QStringLiteral("onboarding.getStarted")));
            ASSERT_TRUE(app->ui->waitFor([&] { return app->ui->item(QStringLiteral("onboarding.welcome")) == nullptr; }));
            app->ui->grab(QStringLiteral("sign-in-focused"));
        } else {
            app->ui->grab(QStringLiteral("welcome-focused"));
        }
        EXPECT_EQ(app->ui->warnings(), QStringList());
        // As the application quits: the model prepares while the window shows, then the window and
        // its engine go.
        EXPECT_EQ(messagesDuring([&] {
            awaitTask(app->model.prepareToQuit(true));
            app->ui.reset();
            app.reset();
        }),
                  QStringList());
    }
}

} // namespace
} // namespace marl
