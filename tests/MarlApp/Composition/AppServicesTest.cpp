#include "Analytics/MacAnalytics.h"
#include "Analytics/MacAnalyticsRequestFilter.h"
#include "Analytics/PostHogMacClient.h"
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Adapters/PostedInputClock.h"
#include "Components/ViewClock.h"
#include "Chat/MarlChatStore.h"
#include "Composition/AppServices.h"
#include "ComputerHost/ComputerService.h"
#include "Defaults/FileUserDefaults.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Environment/AuthService.h"
#include "Environment/WebSignIn.h"
#include "DevChat.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "FakeService.h"
#include "ImportMarlPlugin.h"
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingCapturing.h"
#include "Meetings/MeetingRecorder.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Notifications/FakeNotificationCenter.h"
#include "Paths/AppPaths.h"
#include "Secrets/FakeSecretStore.h"
#include "Shell/AppDelegate.h"
#include "Shell/Application.h"
#include "Terminal/TerminalOpener.h"
#include "Updates/FakeUpdateDriver.h"
#include "Updates/MandatoryUpdater.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace marl {
namespace {

class RecordingTerminal final : public TerminalOpener {
public:
    Result<> open(const QString &scriptFile) override
    {
        opened.append(scriptFile);
        return {};
    }
    QStringList opened;
};

template<typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// A capture that starts at once and records nothing: the recorder's phases without a sound server.
class QuietCapture final : public MeetingCapturing {
public:
    QCoro::Task<MeetingCaptureStart> start(QString, std::optional<QByteArray>, bool) override { co_return MeetingCaptureStart{true, true}; }
    QCoro::Task<QSet<MeetingTrack>> stop() override { co_return QSet<MeetingTrack>(); }
    void setPaused(bool) override {}
    void setMicMuted(bool) override {}
    std::pair<float, float> refreshLevels() override { return {0, 0}; }

    static void use(MeetingRecorder &recorder)
    {
        recorder.requestSystemAudio = []() -> QCoro::Task<bool> { co_return true; };
        recorder.makeCapture = [] { return std::make_shared<QuietCapture>(); };
    }
};

// A file as an earlier run left it, a minute before this start.
void writeBeforeTheStart(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.flush();
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
}

// The application's real services, wired as the application wires them, against the local
// development service on 127.0.0.1.
class AppServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.listen());
        options = test::devServiceOptions(service.baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
        options.defaults = &defaults;
    }

    // Signs in with the code the development service "e-mails".
    void signInByCode(AppModel &model, const QString &email)
    {
        run(model.sendEmailCode(email));
        ASSERT_TRUE(model.emailCodeSent()) << model.signInError().value_or(QString()).toStdString();
        const auto code = dev.lastCode(email);
        ASSERT_TRUE(code.has_value());
        run(model.verifyEmailCode(email, *code));
        ASSERT_TRUE(model.accountState().isSignedIn()) << model.signInError().value_or(QString()).toStdString();
    }

    // What the browser does with the authorize address the web sign-in opened: follows it to the
    // marl:// redirect, which reaches the application.
    void answerInBrowser(AppServices &services)
    {
        ASSERT_FALSE(browser.opened.isEmpty());
        QNetworkRequest request(browser.opened.last());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(5000));
        ASSERT_TRUE(services.webSignIn().deliverCallback(QUrl(QString::fromUtf8(reply->rawHeader("Location")))));
    }

    // One start of the application on the fixture's settings file, keyring and service, with its
    // main window built before the kept session is restored, as the application builds it.
    struct Start : test::AppStart {
        using AppStart::AppStart;
        int onboardingStep() const
        {
            QObject *view = ui->object(QStringLiteral("onboarding"));
            QObject *flow = view ? view->property("flow").value<QObject *>() : nullptr;
            return flow ? flow->property("currentStep").toInt() : -1;
        }
        // Clicks the control and waits until the step it leads to shows.
        bool leaveStep(const QString &control, const std::function<bool()> &arrived)
        {
            return ui->waitFor([&] { return ui->item(control) && ui->item(control)->isVisible(); }) && ui->click(control)
                && ui->waitFor(arrived);
        }
    };

    // The rest of the first-run flow from the connect step, each step left the way a user who
    // sets nothing up leaves it: the shell on the home page takes its place.
    void finishOnboardingFromConnect(Start &app)
    {
        ASSERT_EQ(app.content(), QStringLiteral("onboarding"));
        ASSERT_EQ(app.onboardingStep(), 2);
        const std::pair<const char *, int> steps[] = {
            {"connect.skip", 3}, {"assistants.continue", 4}, {"computer.notNow", 5}, {"dictation.skip", 6}};
        for (const auto &[control, next] : steps)
            ASSERT_TRUE(app.leaveStep(QString::fromLatin1(control), [&, next = next] { return app.onboardingStep() == next; }))
                << control << " leads to step " << app.onboardingStep();
        ASSERT_TRUE(app.leaveStep(QStringLiteral("awake.notNow"), [&] { return app.content() == QStringLiteral("shell"); }));
        EXPECT_TRUE(app.model.onboardingComplete());
        EXPECT_EQ(app.model.page(), AppPage::home);
        EXPECT_TRUE(app.ui->waitFor([&] { return app.ui->item(QStringLiteral("mainShell")) != nullptr; }));
    }

    QString settingsFile() const { return home.filePath(QStringLiteral("settings.json")); }

    bool sessionStored() { return secrets.read(AuthService::sessionService, QStringLiteral("development")).has_value(); }

    int logouts() const { return service.requestCount("POST", QStringLiteral("/auth/v1/logout")); }

    FakeService service;
    DevService dev{service, [](const QString &) {}};
    QNetworkAccessManager network;
    MemoryUserDefaults defaults;
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    RecordingTerminal terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
    QTemporaryDir home;
};

TEST_F(AppServicesTest, ASecondStartOpensTheShellWhereTheFirstLeftIt)
{
    const QString email = QStringLiteral("returning@example.com");
    {
        Start first(options, settingsFile());
        ASSERT_TRUE(first.open());
        EXPECT_EQ(first.content(), QStringLiteral("onboarding"));
        ASSERT_NO_FATAL_FAILURE(signInByCode(first.model, email));
        ASSERT_TRUE(first.ui->waitFor([&] { return first.onboardingStep() == 2; }));
        ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(first));
        EXPECT_EQ(first.ui->warnings(), QStringList());
    }
    settle();

    // The kept session is restored under the window: the shell shows at once, and the keys and
    // the menus that lead to its pages work.
    Start second(options, settingsFile());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(second.model.accountState().isSignedIn());
    EXPECT_EQ(second.model.user()->email, email);
    EXPECT_FALSE(second.model.needsOnboarding());
    EXPECT_EQ(second.content(), QStringLiteral("shell"));
    EXPECT_EQ(second.ui->item(QStringLiteral("onboarding")), nullptr);
    ASSERT_TRUE(second.ui->waitFor([&] { return second.ui->item(QStringLiteral("mainShell")) != nullptr; }));
    EXPECT_EQ(second.model.page(), AppPage::home);
    second.ui->keyClick(Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(second.ui->waitFor([&] { return second.model.page() != AppPage::home; }));
    second.ui->grab(QStringLiteral("second-start-shell"));
    EXPECT_EQ(second.ui->warnings(), QStringList());
}

namespace {

// Every object a reader reaches from the window, down its accessible tree.
void collectAccessible(QAccessibleInterface *node, QSet<QObject *> &reached, int depth = 0)
{
    if (!node || depth > 60)
        return;
    if (QObject *object = node->object())
        reached.insert(object);
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessible(node->child(i), reached, depth + 1);
}

} // namespace

// A page left for another stays made but hidden: a reader finds nothing of it, Tab never reaches
// it and its shortcuts do not work; the pages not yet visited are made while the window idles,
// and coming back shows the page as it was left (the same view, its chat list still folded away).
TEST_F(AppServicesTest, ALeftPageStaysMadeOutOfAReadersAndTabsReachAndShowsAsItWasLeft)
{
    Start app(options, settingsFile());
    ASSERT_TRUE(app.open());
    ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, QStringLiteral("kept@example.com")));
    ASSERT_TRUE(app.ui->waitFor([&] { return app.onboardingStep() == 2; }));
    ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(app));
    QQuickItem *chats = app.ui->item(QStringLiteral("chatPage"));
    ASSERT_NE(chats, nullptr);
    QObject *chatModel = chats->property("vm").value<QObject *>();
    ASSERT_NE(chatModel, nullptr);
    chatModel->setProperty("showingHistory", false);

    app.ui->keyClick(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::timeline; }));
    QQuickItem *timeline = nullptr;
    ASSERT_TRUE(app.ui->waitFor([&] { return (timeline = app.ui->item(QStringLiteral("timeline.feed"))) && timeline->isVisible(); }));
    ASSERT_EQ(app.ui->item(QStringLiteral("chatPage")), chats);
    EXPECT_FALSE(chats->isVisible());

    QQuickItem *timelinePage = app.ui->item(QStringLiteral("mainShell.page"));
    ASSERT_TRUE(timelinePage && timelinePage->isAncestorOf(timeline));
    const auto inside = [](QQuickItem *page) {
        return [page](QObject *object) {
            auto *item = qobject_cast<QQuickItem *>(object);
            return item && item != page && page->isAncestorOf(item);
        };
    };
    const auto insideChats = inside(chats);
    QSet<QObject *> reached;
    collectAccessible(QAccessible::queryAccessibleInterface(app.ui->window()), reached);
    EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), inside(timelinePage))) << "a reader finds nothing of the shown page";
    EXPECT_FALSE(std::any_of(reached.begin(), reached.end(), insideChats)) << "a reader reaches the hidden Chats page";
    // The focus left with it.
    ASSERT_TRUE(app.ui->waitFor([&] { return app.ui->window()->activeFocusItem() && !insideChats(app.ui->window()->activeFocusItem()); }));
    // Nor do its shortcuts work.
    app.ui->keyClick(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(chatModel->property("showingHistory").toBool()) << "the hidden Chats page took its shortcut";
    for (int press = 0; press < 40; ++press) {
        app.ui->keyClick(Qt::Key_Tab);
        QQuickItem *focus = app.ui->window()->activeFocusItem();
        ASSERT_FALSE(insideChats(focus)) << "Tab reached the hidden Chats page after " << press + 1 << " presses";
    }

    // The pages not yet visited are made in the background once the window has idled.
    EXPECT_TRUE(app.ui->waitFor([&] {
        for (const char *page : {"sessions", "projects", "awake", "meetings", "profile"})
            if (!app.ui->item(QStringLiteral("mainShell.page.%1").arg(QString::fromLatin1(page)))
                || !app.ui->item(QStringLiteral("mainShell.page.%1").arg(QString::fromLatin1(page)))->property("item").value<QObject *>())
                return false;
        return true;
    }, std::chrono::seconds(30)));

    app.ui->keyClick(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::home && chats->isVisible(); }));
    EXPECT_EQ(app.ui->item(QStringLiteral("chatPage")), chats);
    EXPECT_FALSE(chatModel->property("showingHistory").toBool());
    EXPECT_FALSE(timeline->isVisible());
    reached.clear();
    collectAccessible(QAccessible::queryAccessibleInterface(app.ui->window()), reached);
    EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), insideChats));
    EXPECT_FALSE(std::any_of(reached.begin(), reached.end(), inside(timelinePage))) << "a reader reaches the hidden Timeline page";
    app.ui->keyClick(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(chatModel->property("showingHistory").toBool());
    EXPECT_EQ(app.ui->warnings(), QStringList());
}

// The kept Chats page holds a chat's rows while another page shows, its field has the keys again
// when it shows, and closing the chat (a new one) frees the rows, as on a page made anew.
TEST_F(AppServicesTest, AChatClosedOnTheKeptChatsPageFreesItsRows)
{
    dev.chat().setPace(0);
    dev.chat().addLongChats({40});
    Start app(options, settingsFile());
    ASSERT_TRUE(app.open());
    ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, QStringLiteral("freed@example.com")));
    ASSERT_TRUE(app.ui->waitFor([&] { return app.onboardingStep() == 2; }));
    ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(app));
    QQuickItem *chats = app.ui->item(QStringLiteral("chatPage"));
    ASSERT_NE(chats, nullptr);
    QObject *chatModel = chats->property("vm").value<QObject *>();
    MarlChatStore &store = *app.model.chat();
    ASSERT_TRUE(app.ui->waitFor([&] { return !store.allThreads().isEmpty(); }, std::chrono::seconds(20)));
    QString id;
    for (const MarlChatThread &thread : store.allThreads())
        if (thread.title == DevChat::longChatTitle(40))
            id = thread.id;
    ASSERT_FALSE(id.isEmpty());
    QMetaObject::invokeMethod(chatModel, "selectThread", Q_ARG(QString, id));
    // The message rows made in the page's item tree.
    const std::function<int(QQuickItem *)> rowsUnder = [&](QQuickItem *item) {
        int made = item->objectName() == QStringLiteral("chat.message") ? 1 : 0;
        for (QQuickItem *child : item->childItems())
            made += rowsUnder(child);
        return made;
    };
    const auto rows = [&] { return rowsUnder(chats); };
    ASSERT_TRUE(app.ui->waitFor([&] { return !store.messages().isEmpty() && rows() > 0; }, std::chrono::seconds(20)))
        << store.messages().size() << " messages, " << rows() << " rows";

    app.ui->keyClick(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::timeline && !chats->isVisible(); }));
    EXPECT_GT(rows(), 0);
    app.ui->keyClick(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::home && chats->isVisible(); }));
    // Its field has the keys again, as when the page was first made.
    EXPECT_TRUE(app.ui->waitFor([&] {
        QQuickItem *focus = app.ui->window()->activeFocusItem();
        return focus && focus->objectName() == QStringLiteral("chat.composerText") && chats->isAncestorOf(focus);
    })) << "the focus is on " << (app.ui->window()->activeFocusItem() ? app.ui->window()->activeFocusItem()->objectName().toStdString() : "nothing");
    app.ui->keyClick(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(app.ui->waitFor([&] { return store.messages().isEmpty() && rows() == 0; })) << rows() << " rows are left";
    EXPECT_EQ(app.ui->warnings(), QStringList());
}

// Opening another chat from a long one goes straight from one chat to the other: the page never
// reads as an empty chat on the way (it built the welcome screen and its composer, moved the
// transcript's rows and took it all down again within the switch), works its state out once for
// the new chat, and a new chat still reads empty.
TEST_F(AppServicesTest, OpeningAnotherChatNeverShowsTheWelcomeScreenOnTheWay)
{
    dev.chat().setPace(0);
    dev.chat().addLongChats({40});
    Start app(options, settingsFile());
    ASSERT_TRUE(app.open());
    ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, QStringLiteral("switch@example.com")));
    ASSERT_TRUE(app.ui->waitFor([&] { return app.onboardingStep() == 2; }));
    ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(app));
    QQuickItem *chats = app.ui->item(QStringLiteral("chatPage"));
    ASSERT_NE(chats, nullptr);
    QObject *chatModel = chats->property("vm").value<QObject *>();
    ASSERT_NE(chatModel, nullptr);
    MarlChatStore &store = *app.model.chat();
    ASSERT_TRUE(app.ui->waitFor([&] { return !store.allThreads().isEmpty(); }, std::chrono::seconds(20)));
    QString longChat, welcome;
    for (const MarlChatThread &thread : store.allThreads()) {
        if (thread.title == DevChat::longChatTitle(40))
            longChat = thread.id;
        if (thread.title == QStringLiteral("Welcome to Marl"))
            welcome = thread.id;
    }
    ASSERT_FALSE(longChat.isEmpty());
    ASSERT_FALSE(welcome.isEmpty());
    const auto empty = [&] { return chatModel->property("empty").toBool(); };
    for (const QString &id : {longChat, welcome}) {
        // What the page reads at each change of the store's messages or of their loading.
        QList<bool> read;
        QObject watcher;
        for (auto signal : {&MarlChatStore::messagesChanged, &MarlChatStore::historyReadyChanged, &MarlChatStore::loadingMessagesChanged})
            QObject::connect(&store, signal, &watcher, [&] { read << empty(); });
        QSignalSpy worked(chatModel, SIGNAL(changed()));
        QMetaObject::invokeMethod(chatModel, "selectThread", Q_ARG(QString, id));
        // What the page works out from the whole chat (its workspace, terminal and composer rules
        // read every message) is worked out once the chat is open, and once more as its history
        // starts loading, not at each of the store's fields on the way.
        EXPECT_LE(worked.count(), 2);
        ASSERT_TRUE(app.ui->waitFor([&] { return store.selectedID() == id && !store.loadingMessages() && !store.messages().isEmpty(); },
                                    std::chrono::seconds(20)));
        ASSERT_FALSE(read.isEmpty());
        EXPECT_FALSE(read.contains(true)) << "the page read as an empty chat on its way to " << (id == welcome ? "the welcome chat" : "the long chat");
        EXPECT_FALSE(empty());
    }
    app.ui->keyClick(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(app.ui->waitFor([&] { return store.messages().isEmpty() && empty(); }));
    EXPECT_EQ(app.ui->warnings(), QStringList());
}

// A popup shows in the window's overlay whatever page declared it: one open on a page that hides,
// by a key or because the app went to another page itself, closes with its page, so nothing of it
// stays on screen or in a reader's reach; one its page's state opens while the page is hidden
// closes again, and it still opens once its page shows.
TEST_F(AppServicesTest, APopupOpenOnAPageThatHidesClosesWithIt)
{
    Start app(options, settingsFile());
    ASSERT_TRUE(app.open());
    ASSERT_NO_FATAL_FAILURE(signInByCode(app.model, QStringLiteral("popups@example.com")));
    ASSERT_TRUE(app.ui->waitFor([&] { return app.onboardingStep() == 2; }));
    ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(app));
    QQuickItem *chats = app.ui->item(QStringLiteral("chatPage"));
    ASSERT_NE(chats, nullptr);
    QObject *chatModel = chats->property("vm").value<QObject *>();
    ASSERT_NE(chatModel, nullptr);
    const auto shows = [&](const char *name) {
        QObject *popup = app.ui->object(QString::fromLatin1(name));
        return popup && popup->property("visible").toBool();
    };
    // Nothing in the overlay shows, and a reader reaches nothing there.
    const auto overlayEmpty = [&](std::string *left) {
        QQuickItem *overlay = nullptr;
        for (QQuickItem *child : app.ui->window()->contentItem()->childItems())
            if (child->inherits("QQuickOverlay"))
                overlay = child;
        if (!overlay)
            return true;
        for (QQuickItem *child : overlay->childItems())
            if (child->isVisible()) {
                *left = "a popup shows: " + child->objectName().toStdString();
                return false;
            }
        QSet<QObject *> reached;
        collectAccessible(QAccessible::queryAccessibleInterface(app.ui->window()), reached);
        for (QObject *object : std::as_const(reached))
            if (auto *item = qobject_cast<QQuickItem *>(object); item && overlay->isAncestorOf(item)) {
                *left = "a reader reaches " + item->objectName().toStdString();
                return false;
            }
        return true;
    };
    std::string left;

    // The app goes to another page itself (a notification, a link) under the Chats page's popover.
    chatModel->setProperty("showingInfo", true);
    ASSERT_TRUE(app.ui->waitFor([&] { return shows("chat.aboutPopover"); }));
    app.model.setPage(AppPage::timeline);
    ASSERT_TRUE(app.ui->waitFor([&] { return !chats->isVisible(); }));
    EXPECT_TRUE(app.ui->waitFor([&] { return !shows("chat.aboutPopover"); })) << "the Chats page's popover stayed open";
    EXPECT_FALSE(chatModel->property("showingInfo").toBool());
    EXPECT_TRUE(app.ui->waitFor([&] { return overlayEmpty(&left); })) << left;

    // A modal dialog of the Profile page, in the overlay itself, and a page shortcut pressed while
    // it shows.
    app.model.setPage(AppPage::profile);
    QObject *archive = nullptr;
    ASSERT_TRUE(app.ui->waitFor([&] { return (archive = app.ui->object(QStringLiteral("profile.archiveDialog"))) != nullptr; }));
    QMetaObject::invokeMethod(archive, "open");
    ASSERT_TRUE(app.ui->waitFor([&] { return shows("profile.archiveDialog"); }));
    app.ui->keyClick(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::home && chats->isVisible(); }));
    EXPECT_TRUE(app.ui->waitFor([&] { return !shows("profile.archiveDialog"); })) << "the Profile page's dialog stayed open";
    EXPECT_TRUE(app.ui->waitFor([&] { return overlayEmpty(&left); })) << left;

    // A popup opened while its page is hidden closes again; the popover still opens on its page.
    chatModel->setProperty("showingInfo", false);
    app.ui->keyClick(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::timeline && !chats->isVisible(); }));
    chatModel->setProperty("showingInfo", true);
    EXPECT_TRUE(app.ui->waitFor([&] { return !chatModel->property("showingInfo").toBool() && !shows("chat.aboutPopover"); }));
    app.ui->keyClick(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(app.ui->waitFor([&] { return app.model.page() == AppPage::home && chats->isVisible(); }));
    chatModel->setProperty("showingInfo", true);
    EXPECT_TRUE(app.ui->waitFor([&] { return shows("chat.aboutPopover"); }));
    EXPECT_EQ(app.ui->warnings(), QStringList());
}

// The kept session is restored while the splash plays, so the shell is built behind it a slice at
// a time, the window going on between the slices; once the splash ends the shell is whole, its
// composer has the keyboard and nothing warned.
TEST_F(AppServicesTest, TheShellBuiltBehindTheSplashShowsWholeAndFocused)
{
    {
        Start first(options, settingsFile());
        ASSERT_TRUE(first.open());
        ASSERT_NO_FATAL_FAILURE(signInByCode(first.model, QStringLiteral("behind@example.com")));
        ASSERT_TRUE(first.ui->waitFor([&] { return first.onboardingStep() == 2; }));
        ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(first));
    }
    settle();

    // The views' time stands still until the shell has been built, so the splash is still
    // showing then however long the restore takes on a slow machine; then it runs out.
    VirtualClock viewTime;
    ViewClock::use(&viewTime);
    const auto systemViewTime = qScopeGuard([] { ViewClock::use(nullptr); });
    Start second(options, settingsFile());
    second.ui = std::make_unique<test::QmlHarness>();
    ASSERT_TRUE(second.ui->load(QStringLiteral("Shell/Main.qml")));
    QObject *loader = second.ui->object(QStringLiteral("rootView.shell"));
    ASSERT_NE(loader, nullptr);
    run(second.model.start());
    ASSERT_TRUE(second.ui->waitFor([&] { return loader->property("item").value<QObject *>() != nullptr; }));
    // Built while the splash showed, a slice at a time (whether a look between two slices sees
    // it half made depends on the machine's speed, so that is not asked).
    EXPECT_FALSE(second.model.launchSplashFinished());
    EXPECT_TRUE(loader->property("asynchronous").toBool());
    // The restore's reads of the keyring and the service take seconds under the sanitizers on a
    // loaded machine.
    ASSERT_TRUE(second.ui->waitFor(
        [&] {
            viewTime.advance(std::chrono::milliseconds(50));
            return second.model.launchSplashFinished() && !second.model.accountState().isLoading();
        },
        std::chrono::seconds(30)));

    ASSERT_EQ(second.content(), QStringLiteral("shell"));
    QQuickItem *shell = second.ui->item(QStringLiteral("mainShell"));
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(second.ui->item(QStringLiteral("rootView.content"))->isEnabled());
    EXPECT_TRUE(second.ui->waitFor(
        [&] {
            viewTime.advance(std::chrono::milliseconds(50));
            QQuickItem *focused = second.ui->window()->activeFocusItem();
            return focused && focused->objectName() == QStringLiteral("chat.composerText") && shell->isAncestorOf(focused);
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(second.ui->warnings(), QStringList());
}

// A start with meetings kept: every page made ahead in the background, each visited, a recording
// started and stopped from the meetings page and an audio file imported, and the engine never
// complains that a view's component cannot be made (the meetings list's header could not be, in
// its bound file, and each layout of a list with rows said so again).
TEST_F(AppServicesTest, ThePagesMadeAheadARecordingAndAnImportMakeEveryComponent)
{
    const QString audio = home.filePath(QStringLiteral("Interview.wav"));
    {
        QFile file(audio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MeetingArchive::wavHeader(quint32(16000 * 4)));
        file.write(QByteArray(16000 * 4 * 2, '\0'));
    }
    const auto meetingsPage = [](Start &app) {
        return app.ui->property(QStringLiteral("meetingsPage"), "pageModel").value<QObject *>();
    };
    // The meetings kept, each shown as a row of the list.
    const auto rows = [](Start &app) {
        const QList<Meeting> &meetings = app.services.meetings().meetings();
        const bool shown = std::all_of(meetings.cbegin(), meetings.cend(), [&](const Meeting &meeting) {
            return app.ui->item(QStringLiteral("meetings.row.") + meeting.id) != nullptr;
        });
        return shown ? meetings.size() : -1;
    };
    {
        Start first(options, settingsFile());
        ASSERT_TRUE(first.open());
        ASSERT_NO_FATAL_FAILURE(signInByCode(first.model, QStringLiteral("ahead@example.com")));
        ASSERT_TRUE(first.ui->waitFor([&] { return first.onboardingStep() == 2; }));
        ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(first));
        // The first meeting, imported from the empty page: the list shows its first row.
        first.model.setPage(AppPage::meetings);
        ASSERT_TRUE(first.ui->waitFor([&] { return meetingsPage(first) != nullptr; }, std::chrono::seconds(20)));
        ASSERT_TRUE(QMetaObject::invokeMethod(meetingsPage(first), "importFile", Q_ARG(QUrl, QUrl::fromLocalFile(audio))));
        ASSERT_TRUE(first.ui->waitFor([&] { return rows(first) == 1 && first.ui->item(QStringLiteral("meetings.list")); },
                                      std::chrono::seconds(20)));
        first.ui->settle();
        EXPECT_EQ(first.ui->warnings(), QStringList());
    }
    settle();

    Start second(options, settingsFile());
    QuietCapture::use(second.services.meetings());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(second.ui->waitFor([&] { return second.ui->item(QStringLiteral("mainShell")) != nullptr; }));
    const QStringList pages{QStringLiteral("timeline"), QStringLiteral("meetings"), QStringLiteral("sessions"),
                            QStringLiteral("projects"), QStringLiteral("awake"), QStringLiteral("profile")};
    EXPECT_TRUE(second.ui->waitFor(
        [&] {
            return std::all_of(pages.cbegin(), pages.cend(), [&](const QString &page) {
                QObject *loader = second.ui->object(QStringLiteral("mainShell.page.") + page);
                return loader && loader->property("status").toInt() == 1; // Loader.Ready
            });
        },
        std::chrono::seconds(60)))
        << "every page is made ahead";
    for (const AppPage page : kAllPages) {
        second.model.setPage(page);
        second.ui->settle();
    }

    // A recording started and stopped on the page, as a user does with its buttons.
    second.model.setPage(AppPage::meetings);
    ASSERT_TRUE(second.ui->waitFor([&] {
        QQuickItem *record = second.ui->item(QStringLiteral("meetings.record"));
        return record && record->isVisible() && record->isEnabled();
    }, std::chrono::seconds(20)));
    second.ui->drawFrame();
    ASSERT_TRUE(second.ui->click(QStringLiteral("meetings.record")));
    ASSERT_TRUE(second.ui->waitFor([&] {
        QQuickItem *stop = second.ui->item(QStringLiteral("meetings.stopRecording"));
        return second.services.meetings().phase() == MeetingRecorder::Phase::recording && stop && stop->isVisible();
    }, std::chrono::seconds(20)));
    second.ui->drawFrame();
    ASSERT_TRUE(second.ui->click(QStringLiteral("meetings.stopRecording")));
    ASSERT_TRUE(second.ui->waitFor([&] { return second.services.meetings().phase() == MeetingRecorder::Phase::idle; },
                                   std::chrono::seconds(20)));
    ASSERT_TRUE(second.ui->waitFor([&] { return rows(second) == 2; }, std::chrono::seconds(20)));

    // One more meeting imported into the list that has rows.
    ASSERT_TRUE(QMetaObject::invokeMethod(meetingsPage(second), "importFile", Q_ARG(QUrl, QUrl::fromLocalFile(audio))));
    ASSERT_TRUE(second.ui->waitFor([&] { return rows(second) == 3; }, std::chrono::seconds(20)));
    second.ui->settle();
    EXPECT_EQ(second.ui->warnings(), QStringList());
}

TEST_F(AppServicesTest, ASecondStartResumesAnUnfinishedOnboardingWhichCanBeFinished)
{
    {
        Start first(options, settingsFile());
        ASSERT_TRUE(first.open());
        ASSERT_NO_FATAL_FAILURE(signInByCode(first.model, QStringLiteral("halfway@example.com")));
        ASSERT_TRUE(first.ui->waitFor([&] { return first.onboardingStep() == 2; }));
    }
    settle();

    Start second(options, settingsFile());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(second.model.accountState().isSignedIn());
    EXPECT_TRUE(second.model.needsOnboarding());
    ASSERT_TRUE(second.ui->waitFor([&] { return second.onboardingStep() == 2; }));
    ASSERT_NO_FATAL_FAILURE(finishOnboardingFromConnect(second));
    EXPECT_EQ(second.ui->warnings(), QStringList());
}

TEST_F(AppServicesTest, SignsInWithTheEmailCodeAndLoadsTheSnapshot)
{
    AppServices services(options);
    EXPECT_FALSE(services.previewMode());
    auto model = std::make_unique<AppModel>(services.dependencies(), services.takeUpdater());

    run(model->start());
    EXPECT_TRUE(model->accountState().isSignedOut());

    const QString email = QStringLiteral("dev@example.com");
    run(model->sendEmailCode(email));
    ASSERT_TRUE(model->emailCodeSent()) << model->signInError().value_or(QString()).toStdString();
    const auto code = dev.lastCode(email);
    ASSERT_TRUE(code.has_value());
    run(model->verifyEmailCode(email, *code));
    ASSERT_TRUE(model->accountState().isSignedIn()) << model->signInError().value_or(QString()).toStdString();
    EXPECT_EQ(model->user()->email, email);

    run(model->refresh());
    ASSERT_TRUE(model->snapshotLoaded()) << model->snapshotError().value_or(QString()).toStdString();
    EXPECT_EQ(model->snapshot().devices.size(), 1);
    EXPECT_EQ(model->snapshot().sessions.size(), 3);
    EXPECT_EQ(model->pendingDecisions().size(), 1);
    // The session went to the keyring item of the environment, not anywhere else.
    EXPECT_TRUE(secrets.read(AuthService::sessionService, QStringLiteral("development")).has_value());

    // A second application on the same keyring finds the session again.
    run(model->prepareToQuit(true));
    model.reset();
    settle();
    AppServices again(options);
    AppModel restored(again.dependencies(), again.takeUpdater());
    run(restored.start());
    ASSERT_TRUE(restored.accountState().isSignedIn());
    EXPECT_EQ(restored.user()->email, email);
    run(restored.prepareToQuit(true));
    settle();
}

TEST_F(AppServicesTest, SignOutEndsTheSessionAtTheServiceAndForgetsIt)
{
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    run(model.start());
    const QString email = QStringLiteral("dev@example.com");
    ASSERT_NO_FATAL_FAILURE(signInByCode(model, email));
    ASSERT_TRUE(sessionStored());
    const QString token = services.auth().stored()->accessToken;
    model.setPage(AppPage::sessions);

    // Twice in a row, as a double click would: one session, one request to end it.
    model.signOut();
    model.signOut();
    EXPECT_EQ(model.page(), AppPage::home);
    EXPECT_TRUE(model.accountState().isSignedOut());
    EXPECT_FALSE(model.hasUser());
    EXPECT_FALSE(sessionStored());
    EXPECT_EQ(model.noticeText(), QStringLiteral("You were signed out of Marl."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logouts() == 1; }, 5000));
    settle();
    EXPECT_EQ(logouts(), 1);
    const auto logout = service.lastRequest("POST", QStringLiteral("/auth/v1/logout"));
    ASSERT_TRUE(logout.has_value());
    EXPECT_EQ(logout->queryValue(QStringLiteral("scope")), QStringLiteral("local"));
    EXPECT_EQ(logout->header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(logout->header("apikey"), "dev-anon-key");
    EXPECT_FALSE(services.auth().stored().has_value());

    // The next start finds nobody signed in.
    run(model.prepareToQuit(true));
    settle();
    AppServices again(options);
    AppModel restarted(again.dependencies(), again.takeUpdater());
    run(restarted.start());
    EXPECT_TRUE(restarted.accountState().isSignedOut());
    run(restarted.prepareToQuit(true));
    settle();
}

TEST_F(AppServicesTest, ASignInRightAfterASignOutStaysSignedIn)
{
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    run(model.start());
    auto first = model.signIn(OAuthProvider::google);
    ASSERT_NO_FATAL_FAILURE(answerInBrowser(services));
    run(std::move(first));
    ASSERT_TRUE(model.accountState().isSignedIn()) << model.signInError().value_or(QString()).toStdString();
    const QString account = model.user()->id;

    // The same account signs in again while the request that ends the first session is out.
    model.signOut();
    EXPECT_TRUE(model.accountState().isSignedOut());
    auto second = model.signIn(OAuthProvider::google);
    ASSERT_NO_FATAL_FAILURE(answerInBrowser(services));
    run(std::move(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logouts() == 1; }, 5000));
    settle();
    ASSERT_TRUE(model.accountState().isSignedIn()) << model.signInError().value_or(QString()).toStdString();
    EXPECT_EQ(model.user()->id, account);
    EXPECT_TRUE(sessionStored());
    // The new session still works at the service.
    run(model.refresh());
    EXPECT_TRUE(model.snapshotLoaded()) << model.snapshotError().value_or(QString()).toStdString();
    EXPECT_TRUE(model.accountState().isSignedIn());
    run(model.prepareToQuit(true));
    settle();
}

TEST_F(AppServicesTest, PreviewSignOutOnlySignsOut)
{
    AppServicesOptions preview = options;
    preview.previewMode = true;
    preview.defaults = nullptr;
    preview.secrets = nullptr;
    AppServices services(preview);
    AppModel model(services.dependencies(), services.takeUpdater());
    run(model.start());
    model.setPage(AppPage::profile);
    model.signOut();
    EXPECT_EQ(model.page(), AppPage::profile);
    EXPECT_EQ(model.account(), QStringLiteral("signedOut"));
    settle();
    EXPECT_EQ(service.requests().size(), 0);
    run(model.prepareToQuit(true));
    settle();
}

TEST_F(AppServicesTest, PreviewWritesNothingAndSignsNobodyIn)
{
    AppServicesOptions preview;
    preview.environment = options.environment;
    preview.previewMode = true;
    preview.browser = &browser;
    preview.terminal = &terminal;
    preview.notifications = &notifications;
    preview.loginItem = &loginItem;
    preview.updateDriver = FakeUpdateDriver::factory(&driver);
    const QString home = QDir::homePath();
    const QStringList before = filesUnder(home);

    AppServices services(preview);
    EXPECT_TRUE(services.previewMode());
    EXPECT_NE(&services.defaults(), &UserDefaults::standard());
    AppModel model(services.dependencies(), services.takeUpdater());
    run(model.start());
    model.setOnboardingComplete(true);
    model.setSavedFolders({QStringLiteral("/tmp/project")});
    run(model.sendEmailCode(QStringLiteral("dev@example.com")));
    EXPECT_EQ(model.signInError(), QStringLiteral("Sign-in is disabled in this interface preview."));
    run(model.refresh());
    EXPECT_FALSE(model.snapshotLoaded());
    run(model.prepareToQuit(true));
    settle();

    EXPECT_EQ(filesUnder(home), before);
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/auth/v1/otp")), 0);
    EXPECT_EQ(service.requests().size(), 0);
    EXPECT_EQ(services.computerService(), nullptr);
}

TEST_F(AppServicesTest, TheStartRemovesWritesAnEarlierRunLeftHalfDone)
{
    const AppPaths paths = AppPaths::current(BundleInfo::main());
    const QString meetings = paths.meetingsDirectory(true);
    const QStringList leftOver{paths.configDirectory() + QStringLiteral("/.defaults.json.Ab3dE9"),
                               meetings + QStringLiteral("/user-1/m1/.meeting.json.x9Y8z7")};
    const QStringList kept{paths.configDirectory() + QStringLiteral("/defaults.json"), meetings + QStringLiteral("/user-1/m1/meeting.json"),
                           // Another program's folder beside Marl's.
                           paths.configHome() + QStringLiteral("/other/.settings.json.Ab3dE9")};
    for (const QString &path : leftOver + kept)
        writeBeforeTheStart(path);
    AppServices services(options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(leftOver[0]) && !QFile::exists(leftOver[1]); }, 10000));
    for (const QString &path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

TEST_F(AppServicesTest, TheSoleInstanceRemovesWhatImportsOfAnEarlierRunLeft)
{
    const AppPaths paths = AppPaths::current(BundleInfo::main());
    const QString meetings = paths.meetingsDirectory(true);
    const QString outside = paths.homeDirectory() + QStringLiteral("/Music");
    const QString leftover = meetings + QStringLiteral("/.import-KqWxYz");
    // A half-done write, removed by the same task after the leftovers: the sign that it ran.
    const QString halfDone = meetings + QStringLiteral("/user-1/m1/.meeting.json.x9Y8z7");
    const QStringList kept{meetings + QStringLiteral("/user-1/m1/meeting.json"), meetings + QStringLiteral("/user-1/m1/me.m4a"),
                           meetings + QStringLiteral("/.import-notes/list.txt"), outside + QStringLiteral("/song.mp3"),
                           paths.applicationSupportDirectory() + QStringLiteral("/other/.import-ABCDEF/file")};
    for (const QString &path : kept + QStringList{leftover + QStringLiteral("/import/0d3c/audio.wav"),
                                                  leftover + QStringLiteral("/import/0d3c/parts/them-0.pcm")})
        writeBeforeTheStart(path);
    ASSERT_TRUE(QFile::link(outside, meetings + QStringLiteral("/.import-ABCDEF")));

    // Not holding the single-instance lock, another Marl may be importing: the folder stays.
    writeBeforeTheStart(halfDone);
    {
        AppServices unsure(options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(halfDone); }, 10000));
        EXPECT_TRUE(QFileInfo::exists(leftover + QStringLiteral("/import/0d3c/audio.wav")));
    }
    options.soleInstance = true;
    AppServices services(options);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(leftover); }, 10000));
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(meetings + QStringLiteral("/.import-ABCDEF")).isSymLink());
}

TEST_F(AppServicesTest, ComputerControlAndDictationShareOnePostedInputRecord)
{
    AppServices services(options);
    ComputerService *computer = services.computerService();
    ASSERT_NE(computer, nullptr);
    ASSERT_NE(services.postedInput(), nullptr);
    EXPECT_EQ(computer->posted(), services.postedInput());
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// The same services with analytics on: a client of the development project that uploads to a
// local ingestion endpoint.
class AppServicesAnalyticsTest : public AppServicesTest {
protected:
    void SetUp() override
    {
        AppServicesTest::SetUp();
        ASSERT_TRUE(ingest.listen());
        ingest.route("POST", QStringLiteral("/batch"), FakeResponse::json(QJsonObject{{QStringLiteral("status"), 1}}));
        const QString endpoint = ingest.baseUrl().toString();
        const QString queue = cache.path() + QStringLiteral("/queue");
        analytics = std::make_unique<MacAnalytics>(
            defaults,
            [endpoint, queue](const MacAnalyticsProject &project) -> std::unique_ptr<MacAnalyticsClient> {
                return std::make_unique<PostHogMacClient>(project, endpoint, queue,
                                                          MacAnalyticsBuild{QStringLiteral("1.0.0"), QStringLiteral("7"), QStringLiteral("12")},
                                                          Clock::system());
            },
            [queue](const MacAnalyticsProject &) -> Result<> {
                QDir(queue).removeRecursively();
                return {};
            });
        analytics->configure(MacAnalyticsProject{QStringLiteral("development"), QStringLiteral("phc_compositiontest0"),
                                                 QStringLiteral("com.marlworks.marl.mac.dev")});
        options.analytics = analytics.get();
    }

    // Every event the endpoint received, in order.
    QList<QJsonObject> uploaded() const
    {
        QList<QJsonObject> events;
        for (const RecordedRequest &request : ingest.requests("POST", QStringLiteral("/batch"))) {
            for (const QJsonValue &event : request.json().object().value(QStringLiteral("batch")).toArray())
                events.append(event.toObject());
        }
        return events;
    }
    QStringList uploadedScreens() const
    {
        QStringList screens;
        for (const QJsonObject &event : uploaded()) {
            if (event.value(QStringLiteral("event")).toString() == QLatin1String("mac_screen_viewed"))
                screens.append(event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("screen")).toString());
        }
        return screens;
    }

    // The application as it runs, its delegate tied as the application ties it: records `screen`,
    // quits the way `quit` does, and gives the screens the endpoint had received once the end
    // was approved.
    QStringList sentBeforeTheEnd(const QString &screen, const std::function<void(AppModel &, AppDelegate &)> &quit)
    {
        AppServices services(options);
        AppModel model(services.dependencies(), services.takeUpdater());
        AppDelegate delegate(model);
        connectDelegate(delegate, services, model);
        run(model.start());
        model.screenViewed(screen);
        EXPECT_TRUE(uploaded().isEmpty()); // queued: the first upload is half a minute away

        QStringList sent;
        QSignalSpy approved(&delegate, &AppDelegate::quitApproved);
        QObject::connect(&delegate, &AppDelegate::quitApproved, &delegate, [&] { sent = uploadedScreens(); });
        quit(model, delegate);
        EXPECT_TRUE(QTest::qWaitFor([&] { return approved.count() == 1; }, 5000));
        settle();
        return sent;
    }

    FakeService ingest;
    QTemporaryDir cache;
    std::unique_ptr<MacAnalytics> analytics;
};

TEST_F(AppServicesAnalyticsTest, ScreenViewsReachTheAnalyticsService)
{
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    run(model.start());
    model.screenViewed(QStringLiteral("sessions"));
    model.screenViewed(QStringLiteral("chat_search"));
    model.screenViewed(QString()); // no screen in view: nothing
    run(services.flushAnalytics());
    EXPECT_EQ(uploadedScreens(), (QStringList{QStringLiteral("sessions"), QStringLiteral("chat_search")}));
    run(model.prepareToQuit(true));
    settle();
}

TEST_F(AppServicesAnalyticsTest, QuittingSendsTheQueuedEventsBeforeTheApplicationEnds)
{
    const auto quit = [](AppModel &, AppDelegate &delegate) {
        EXPECT_EQ(delegate.shouldTerminate(), AppDelegate::TerminateReply::later);
    };
    EXPECT_EQ(sentBeforeTheEnd(QStringLiteral("home"), quit), QStringList{QStringLiteral("home")});
}

TEST_F(AppServicesAnalyticsTest, TheQuitForABackgroundUpdateSendsTheQueuedEventsToo)
{
    const auto quit = [](AppModel &model, AppDelegate &) {
        ASSERT_TRUE(run(model.prepareRequiredUpdate()));
        ASSERT_TRUE(model.updates()->quitForBackgroundUpdate);
        model.updates()->quitForBackgroundUpdate();
    };
    EXPECT_EQ(sentBeforeTheEnd(QStringLiteral("profile"), quit), QStringList{QStringLiteral("profile")});
}

} // namespace
} // namespace marl
