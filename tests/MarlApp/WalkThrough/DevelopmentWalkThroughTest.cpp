// A new user's first run of a development build: e-mail sign-in with the printed code, then the
// automatic set-up of this computer through the stand-in connector, until the home page shows it
// connected with the sample sessions under it. Everything but the browser, the keyring, the
// notifications and the update feed is real: the services, the model, node running the
// connector's scripts, and HTTP on 127.0.0.1.
#include "Adapters/Linux/AtspiRoles.h"
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "BusReader.h"
#include "Bundle/BundleInfo.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "Composition/AppServices.h"
#include "Connector/ConnectorService.h"
#include "Defaults/MemoryUserDefaults.h"
#include "DevAssistant.h"
#include "DevChat.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "DevWorkspace.h"
#include "FakeService.h"
#include "Home/HomeOverviewModel.h"
#include "Notifications/FakeNotificationCenter.h"
#include "QmlHarness.h"
#include "Secrets/FakeSecretStore.h"
#include "StandInConnector.h"
#include "Terminal/TerminalOpener.h"
#include "TestDesktop.h"
#include "Updates/FakeUpdateDriver.h"
#include "Updates/MandatoryUpdater.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QJsonArray>
#include <QAccessible>
#include <QTest>
#include <QProcess>
#include <QFile>
#include <QHostInfo>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace marl {
namespace {

// The computer overview as the chat page's welcome screen and its popover show it.
const QByteArray kOverviewPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    Column {
        x: 32; y: 32; width: 640; spacing: 24
        Row { spacing: 10; ConnectionPill { } AwakeStatusIndicator { } }
        HomeMacOverview { width: parent.width }
    }
}
)";

using test::NoTerminalOpener;

// Blocks until the task is done and hands on its result. Returning a void expression is legal, so
// the same template serves tasks without a result.
template<typename T>
T run(QCoro::Task<T> task)
{
    return test::awaitTask(std::move(task));
}

// Holds everything the application is built from. The options carry pointers to these members, and
// the tests make AppServices and AppModel as locals, so the fakes outlive both.
class DevelopmentWalkThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Looks in these two folders and not in PATH, so a node installed elsewhere still skips
        // the test.
        if (QStandardPaths::findExecutable(QStringLiteral("node"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}).isEmpty())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(prefix.isValid());
        // The service has to listen before its base URL goes into the options below.
        ASSERT_TRUE(service.listen());
        // The temporary prefix plays the installation: the connector is put into it here, and the
        // paths below are resolved as if the application ran from its bin folder.
        ASSERT_TRUE(test::installStandInConnector(QStringLiteral(MARL_FAKE_CONNECTOR_DIR), prefix.path()));

        // The address of the driver pointer is passed, not its value, as there is no driver yet.
        options = test::devServiceOptions(service.baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
        options.paths = AppPaths::resolve(QProcessEnvironment::systemEnvironment(), prefix.filePath(QStringLiteral("bin/Marl")),
                                          BundleInfo::main().identifier());
        options.defaults = &defaults;
    }

    QTemporaryDir prefix;
    FakeService service;
    // Refers to the service, so it is declared after it and destroyed before it. Its output
    // callback drops the text; the tests fetch the sign-in code with lastCode.
    DevService dev{service, [](const QString &) {}};
    MemoryUserDefaults defaults;
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    NoTerminalOpener terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
};

TEST_F(DevelopmentWalkThrough, SignInConnectsThisComputerAndTheHomePageShowsItsSessions)
{
    // The order of these locals matters: the model uses the services and the pages use the model,
    // so they are destroyed in reverse, harness first.
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    // Set before any page is loaded, since the pages are given no model of their own.
    AppModel::setInstance(&model);
    // The model holds one notice at a time and a later one takes its place, so each is collected
    // as it comes. The signal also comes when there is no notice, hence the check.
    QList<AppModelNotice> notices;
    QObject::connect(&model, &AppModel::noticeChanged, &model, [&] {
        if (model.notice())
            notices.append(*model.notice());
    });

    test::QmlHarness ui;
    run(model.start());
    // The secret store starts empty, so there is no earlier sign-in to restore.
    ASSERT_TRUE(model.accountState().isSignedOut());

    const QString email = QStringLiteral("new.user@example.com");
    run(model.sendEmailCode(email));
    ASSERT_TRUE(model.emailCodeSent()) << model.signInError().value_or(QString()).toStdString();
    // Reads the code from the development service, where a person would read it from the printed
    // output. It is empty if none was made for this address.
    const auto code = dev.lastCode(email);
    ASSERT_TRUE(code);
    run(model.verifyEmailCode(email, *code));
    ASSERT_TRUE(model.accountState().isSignedIn()) << model.signInError().value_or(QString()).toStdString();

    // Signing in starts the set-up by itself: pairing, the connector's start, the owner's
    // approval of the number it printed, and the service seeing the connector connected.
    const bool connected = ui.waitFor([&] { return model.link().kind == LinkState::Kind::connected && model.setup().finished; },
                                      std::chrono::seconds(60));
    // On a timeout the message names the stage the link got to and the set-up's issue, as the
    // steps run in other processes and leave no other trace here.
    ASSERT_TRUE(connected) << "link " << rawValue(model.link().kind).toStdString() << ", issue "
                           << (model.setup().issue ? model.setup().issue->reason.toStdString() : std::string("none"));
    EXPECT_FALSE(model.setup().running);
    EXPECT_FALSE(model.setup().issue);
    // Each row of the checklist must be done, not just the set-up as a whole; the stage's name is
    // printed for the one that is not.
    for (ConnectorSetupStage stage : ConnectorSetupStages::checklist)
        EXPECT_EQ(model.setup().rowState(stage, true), SetupProgress::RowState::done) << rawValue(stage).toStdString();

    // Exactly one request of each kind: a set-up that started twice or silently retried would
    // still end connected but count 2.
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/mac/pair/code")), 1);
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/mac/pair/claim")), 1);
    const auto device = model.thisDevice();
    ASSERT_TRUE(device);
    // The approval's path holds the device id, so it can be counted only once the model knows its
    // own device.
    EXPECT_EQ(service.requestCount("POST", QStringLiteral("/v1/mac/devices/") + device->id + QStringLiteral("/approval")), 1);
    EXPECT_TRUE(device->connected);
    EXPECT_FALSE(device->pendingApproval);
    EXPECT_EQ(device->name, QHostInfo::localHostName());
    // A second registration of the same computer would show up here as a second device.
    EXPECT_EQ(model.snapshot().devices.size(), 1);
    EXPECT_EQ(model.thisMacSessions().size(), 3);
    EXPECT_EQ(model.pendingDecisions().size(), 1);
    // Other notices may come before or after this one, so it is searched for among all of them.
    const bool approvedNotice = std::any_of(notices.cbegin(), notices.cend(), [](const AppModelNotice &n) {
        return n.text == QStringLiteral("This computer is linked to your Marl account.");
    });
    EXPECT_TRUE(approvedNotice);

    // The home page as it reads the model.
    ASSERT_TRUE(ui.loadData(kOverviewPage, {}, QSize(760, 900)));
    ui.settle();
    // Passes both when the card was not created and when it exists but is hidden.
    EXPECT_FALSE(ui.item(QStringLiteral("setupCard")) && ui.item(QStringLiteral("setupCard"))->isVisible());
    EXPECT_EQ(ui.property(QStringLiteral("connectionPill.status"), "text").toString(), QStringLiteral("Connected"));
    EXPECT_EQ(ui.property(QStringLiteral("connectionPill.name"), "text").toString(), device->name);
    // The model holds three sessions while the overview has two rows, so this number is not the
    // one checked above.
    EXPECT_EQ(ui.objects(QStringLiteral("sessionRow")).size(), 2u);
    ui.grab(QStringLiteral("walk-through-connected-home"));

    // Awaited while the services still exist, because the connector runs as a process of its own
    // and has to be gone before the test ends.
    run(model.prepareToQuit(true));
    EXPECT_FALSE(services.connector().hasLiveRuntime());
    // The model is a local, so the global pointer to it is cleared before it is destroyed.
    AppModel::setInstance(nullptr);
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// The name "page" is how the tests find the view and take its model from the vm property.
const QByteArray kChatPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    MarlChatPageView { objectName: "page"; anchors.fill: parent }
}
)";

// Adds a real git workspace in a scratch folder to the first-run fixture, and the steps the tests
// below share: signing in, reading texts and moving the focus with the keyboard.
class DevelopmentWalkThroughWorkspace : public DevelopmentWalkThrough {
protected:
    void SetUp() override
    {
        DevelopmentWalkThrough::SetUp();
        // A skip or a failed assertion in the base returns from the base's SetUp alone, so it has
        // to be checked here. Without this the rest would go on with a service that may not be
        // listening.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(scratch.isValid());
        // The result is a problem, if there is one, so an empty optional is success.
        ASSERT_EQ(dev.useWorkspace(scratch.filePath(QStringLiteral("dev-workspace"))), std::nullopt);
        dev.assistant().setPace(0);
        dev.chat().setPace(0);
    }
    // The first run's sign-in and set-up, by the printed code.
    void signInAndConnect(AppModel &model, test::QmlHarness &ui)
    {
        // A failed assertion in this function ends only the function. Each caller therefore checks
        // HasFatalFailure before it goes on.
        run(model.start());
        const QString email = QStringLiteral("new.user@example.com");
        run(model.sendEmailCode(email));
        const auto code = dev.lastCode(email);
        ASSERT_TRUE(code);
        run(model.verifyEmailCode(email, *code));
        ASSERT_TRUE(model.accountState().isSignedIn());
        // Both conditions are needed, as the link and the set-up are tracked separately. The
        // minute leaves room for node to start and run the connector's scripts.
        ASSERT_TRUE(ui.waitFor([&] { return model.link().kind == LinkState::Kind::connected && model.setup().finished; },
                               std::chrono::seconds(60)));
    }
    // Null while nothing has the focus, for instance when a sheet is closing.
    QQuickItem *focused(test::QmlHarness &ui) const { return ui.window()->activeFocusItem(); }
    // A text of the view, empty while the item is not there.
    static QString text(test::QmlHarness &ui, const QString &name)
    {
        // An empty text instead of a failure lets a wait poll for an item that has not been
        // created yet.
        QObject *object = ui.object(name);
        return object ? object->property("text").toString() : QString();
    }
    // Tab (or Shift+Tab) until the control with this name has the focus.
    bool tabTo(test::QmlHarness &ui, const QString &name, bool back = false)
    {
        // The focus is checked before each key, so nothing is pressed if it is already there. The
        // limit ends the search when the control is not in the tab order, which would otherwise go
        // round for ever.
        for (int i = 0; i < 80; ++i) {
            QQuickItem *item = focused(ui);
            if (item && item->objectName() == name)
                return true;
            // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still
            // set.
            ui.keyClick(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return false;
    }
    QTemporaryDir scratch;
};

// The sample workspace task of a development build, as a newcomer meets it by keyboard: the chat
// whose reply started it, its card, the workspace panel with the worktree's changes, the terminal
// in the worktree, and the review sheet's local commit, which git then holds.
TEST_F(DevelopmentWalkThroughWorkspace, TheSampleTaskIsReviewedAndCommittedFromTheChat)
{
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    AppModel::setInstance(&model);
    test::QmlHarness ui;
    signInAndConnect(model, ui);
    if (HasFatalFailure())
        return;
    // The iterator points into the model's snapshot, which can be replaced whenever events run, so
    // it is used up before the next wait.
    const auto session = std::find_if(model.snapshot().sessions.cbegin(), model.snapshot().sessions.cend(),
                                      [](const MacSession &s) { return s.id() == QLatin1String(DevService::workspaceSessionId); });
    ASSERT_NE(session, model.snapshot().sessions.cend());
    EXPECT_EQ(session->deviceId(), model.thisDevice()->id) << "the sample session moved to this computer";

    ASSERT_TRUE(ui.loadData(kChatPage, {}, QSize(1300, 860)));
    auto *page = ui.item(QStringLiteral("page"))->property("vm").value<ChatPageModel *>();
    ASSERT_NE(page, nullptr);
    // The page is in the foreground while its window is the active one.
    ui.window()->requestActivate();
    // The window system activates the window in its own time, so the request above has to be
    // waited for before the page can follow.
    ASSERT_TRUE(ui.waitFor([&] { return ui.window()->isActive(); }));
    EXPECT_TRUE(ui.waitFor([&] { return page->active(); })) << "the page follows its window";
    MarlChatStore &chat = *model.chat();
    // The threads come from the service, so the search below needs them loaded first.
    ASSERT_TRUE(ui.waitFor([&] { return !chat.serverThreads().isEmpty(); }));
    const auto thread = std::find_if(chat.serverThreads().cbegin(), chat.serverThreads().cend(), [](const MarlChatThread &t) {
        return t.displayTitle() == QLatin1String(DevChat::workspaceTitle);
    });
    ASSERT_NE(thread, chat.serverThreads().cend());
    run(chat.select(*thread, false));

    // The card reads the task by itself.
    ASSERT_TRUE(ui.waitFor([&] { return text(ui, QStringLiteral("workspace.card.label")) == QStringLiteral("Ready for review"); },
                           std::chrono::seconds(20)))
        << text(ui, QStringLiteral("workspace.card.label")).toStdString();
    ui.grab(QStringLiteral("workspace-card"));

    // "Open workspace" on the card, by keyboard: the panel with the worktree's two changes.
    ui.item(QStringLiteral("chat.composerText"))->forceActiveFocus(Qt::TabFocusReason);
    // The card comes before the composer in the tab order, so the way to it is backwards.
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.card.open"), true));
    ui.keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return text(ui, QStringLiteral("workspace.changesTitle")) == QStringLiteral("2 changed files"); },
                           std::chrono::seconds(20)))
        << text(ui, QStringLiteral("workspace.changesTitle")).toStdString();
    EXPECT_EQ(text(ui, QStringLiteral("chat.openWorkspace.label")), QStringLiteral("sample-project"));
    ui.grab(QStringLiteral("workspace-panel"));

    // "Commit selected changes…", by keyboard: the review sheet, then the commit of one file.
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.commit")));
    ui.keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return ui.item(QStringLiteral("workspace.review")) && ui.item(QStringLiteral("workspace.review"))->isVisible(); },
                           std::chrono::seconds(20)));
    // Every file's check box has the same object name, so the path tells them apart. It is looked
    // up anew each time, since the list may rebuild its rows, and gives null while the row is
    // missing.
    const auto includeOf = [&](const QString &path) -> QQuickItem * {
        for (QObject *o : ui.objects(QStringLiteral("workspace.review.include")))
            if (o->property("path").toString() == path)
                return qobject_cast<QQuickItem *>(o);
        return nullptr;
    };
    // A key pressed on a disabled box would be lost, so the row has to be there and enabled first.
    ASSERT_TRUE(ui.waitFor([&] { return includeOf(QStringLiteral("greet.py")) && includeOf(QStringLiteral("greet.py"))->isEnabled(); }));
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.review.include")));
    // tabTo stops at the first check box, whichever file it belongs to. A few more Tabs lead on to
    // greet.py; if it already has the focus, none is pressed.
    for (int i = 0; i < 4 && focused(ui)->property("path").toString() != QLatin1String("greet.py"); ++i)
        ui.keyClick(Qt::Key_Tab);
    ASSERT_EQ(focused(ui)->property("path").toString(), QStringLiteral("greet.py"));
    // Space toggles, so this selects the file only because it starts unselected. The wait below
    // would time out otherwise.
    ui.keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui.waitFor([&] { return includeOf(QStringLiteral("greet.py"))->property("checked").toBool(); }));
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.review.message")));
    ui.typeText(QStringLiteral("Greet people by name"));
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.review.commit")));
    ui.grab(QStringLiteral("workspace-review"));
    ui.keyClick(Qt::Key_Return);
    // The confirmation opens on its Cancel; its action makes the commit.
    ASSERT_TRUE(ui.waitFor([&] { return focused(ui) && focused(ui)->objectName() == QStringLiteral("confirmDialog.cancel"); }));
    // Return on the Cancel button would drop the commit, so the focus is moved to the action
    // first.
    ASSERT_TRUE(tabTo(ui, QStringLiteral("confirmDialog.action")));
    ui.keyClick(Qt::Key_Return);
    // One process object serves every poll; it can be started again because each call waits for
    // the run before to finish.
    QProcess log;
    // Asks git itself, not the application. The subjects come newest first, one to a line. Should
    // git fail, its empty output still splits into one empty entry, which cannot be taken for the
    // two commits awaited.
    const auto subjects = [&] {
        log.setWorkingDirectory(dev.workspace()->folder());
        log.start(QStringLiteral("git"), {QStringLiteral("log"), QStringLiteral("--format=%s")});
        log.waitForFinished(30000);
        return QString::fromUtf8(log.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    };
    // Two subjects: the commit the sample project began with and the one just made.
    ASSERT_TRUE(ui.waitFor([&] { return subjects().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(subjects().first(), QStringLiteral("Greet people by name"));
    ASSERT_TRUE(dev.workspace()->lastCommit());
    // The worktree has two changed files, so this shows that the one left unselected stayed out of
    // the commit.
    EXPECT_EQ(dev.workspace()->lastCommit()->value(u"paths").toArray(), QJsonArray{QStringLiteral("greet.py")});
    // The sheet shows the commit made (once its job has answered, which may be after git holds
    // it); "Done" closes it and the panel shows the local commit.
    ASSERT_TRUE(ui.waitFor([&] {
        QQuickItem *done = ui.item(QStringLiteral("workspace.review.done"));
        return done && done->isVisible() && done->isEnabled();
    },
                           std::chrono::seconds(20)));
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.review.done")));
    ui.keyClick(Qt::Key_Return);
    // Closed may mean destroyed or just hidden, so either ends the wait.
    ASSERT_TRUE(ui.waitFor([&] { return !ui.item(QStringLiteral("workspace.review")) || !ui.item(QStringLiteral("workspace.review"))->isVisible(); }));
    ASSERT_TRUE(ui.waitFor([&] { return ui.item(QStringLiteral("workspace.reviewLocalCommit")) && ui.item(QStringLiteral("workspace.reviewLocalCommit"))->isVisible(); },
                           std::chrono::seconds(20)));
    // Of the two changes, one is now committed and one is left.
    EXPECT_EQ(text(ui, QStringLiteral("workspace.changesTitle")), QStringLiteral("1 changed file"));
    ui.grab(QStringLiteral("workspace-committed"));

    // The terminal, from the header's toggle: a shell in the worktree, where git shows the commit.
    ASSERT_TRUE(tabTo(ui, QStringLiteral("workspace.terminal.toggle"), true));
    ui.keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui.waitFor([&] { return page->terminalVisible(); }, std::chrono::seconds(20)));
    // The shell has to start in the same folder that git was asked about above, or it would show
    // another history.
    EXPECT_EQ(page->terminalFolder(), dev.workspace()->folder());
    QObject *surface = ui.object(QStringLiteral("workspace.terminal.surface"));
    ASSERT_NE(surface, nullptr);
    // The surface is a frame around the item that draws the terminal and takes the keys; focus and
    // text are read from that inner item.
    auto *terminal = surface->property("terminal").value<QQuickItem *>();
    ASSERT_NE(terminal, nullptr);
    // The text below goes to whatever has the focus, so typing has to wait until that is the
    // terminal.
    ASSERT_TRUE(ui.waitFor([&] { return terminal->hasActiveFocus(); })) << "the terminal takes the keys";
    // Reads the terminal's content through its accessible text interface, from the first character
    // to the last. It is empty while there is no such interface. Qt keeps the interface object, so
    // it is not deleted here.
    const auto screen = [&] {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(terminal);
        return iface && iface->textInterface() ? iface->textInterface()->text(0, iface->textInterface()->characterCount()) : QString();
    };
    // Piping through cat keeps git from opening a pager, which would wait for a key.
    ui.typeText(QStringLiteral("git log --oneline | cat"));
    ui.keyClick(Qt::Key_Return);
    // The typed command does not contain the commit's subject, so its echo alone cannot end this
    // wait; only git's output can.
    ASSERT_TRUE(ui.waitFor([&] { return screen().contains(QStringLiteral("Greet people by name")); }, std::chrono::seconds(30)))
        << screen().toStdString();
    ui.grab(QStringLiteral("workspace-terminal"));
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// The alias lets the test set the reader's conversation key from outside when the page is loaded.
const QByteArray kReader = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    property alias key: reader.conversationKey
    SessionReadView { id: reader; objectName: "reader"; anchors.fill: parent; anchors.margins: 20; allowsControl: true }
}
)";

// "Continue chat" on the service's closed sample session, by keyboard: opened from Sessions it is
// read, and the reader's "Continue chat" opens it live on this computer, where a message sent is
// answered in it.
TEST_F(DevelopmentWalkThroughWorkspace, ContinueChatOpensTheSessionLive)
{
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    AppModel::setInstance(&model);
    test::QmlHarness ui;
    signInAndConnect(model, ui);
    if (HasFatalFailure())
        return;
    // An offline session is one that no longer runs, so it is the kind that has to be continued.
    const auto session = std::find_if(model.snapshot().sessions.cbegin(), model.snapshot().sessions.cend(),
                                      [](const MacSession &s) { return s.state() == MacSessionState::offline; });
    ASSERT_NE(session, model.snapshot().sessions.cend()) << "a closed sample session";
    EXPECT_EQ(session->provider(), AssistantProvider::claude);
    // Copied out before opening, since opening may replace the snapshot the session lives in.
    const QString key = session->conversationKey();
    ASSERT_TRUE(QCoro::waitFor(model.open(*session, false, std::nullopt)));
    EXPECT_TRUE(model.sessionNavigation().isReading) << "a closed session opens for reading";
    ASSERT_TRUE(ui.loadData(kReader, {{QStringLiteral("key"), key}}, QSize(900, 600)));
    // The button may be missing, hidden or disabled while the session loads, so all three are
    // waited out before the focus is sent to it.
    ASSERT_TRUE(ui.waitFor([&] { return ui.item(QStringLiteral("sessionReadView.continueChat")) && ui.item(QStringLiteral("sessionReadView.continueChat"))->isVisible()
                                        && ui.item(QStringLiteral("sessionReadView.continueChat"))->isEnabled(); },
                           std::chrono::seconds(20)));
    ASSERT_TRUE(ui.waitFor([&] { return ui.property(QStringLiteral("reader"), "reader").value<QObject *>()->property("hasConversation").toBool(); },
                           std::chrono::seconds(20)))
        << "the session's messages are read through the service";
    // Gives Tab a starting point inside the reader.
    ui.item(QStringLiteral("reader"))->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(ui, QStringLiteral("sessionReadView.continueChat")));
    ui.grab(QStringLiteral("continue-chat"));
    ui.keyClick(Qt::Key_Return);

    ASSERT_TRUE(ui.waitFor([&] { return !model.sessionNavigation().opening; }, std::chrono::seconds(20)));
    EXPECT_EQ(model.sessionNavigation().error, std::nullopt);
    // The same key is displayed before and after, so the session itself was continued and no new
    // one was made in its place.
    EXPECT_EQ(model.sessionNavigation().displayed, key);
    EXPECT_FALSE(model.sessionNavigation().isReading);
    EXPECT_EQ(model.conversation().sessionKey, key);
    EXPECT_TRUE(model.send(QStringLiteral("Tidy the scripts"), key));
    // The user's own message holds the same words, so the role is checked as well. Waiting until
    // the conversation is no longer busy makes sure the answer is finished and not still arriving.
    EXPECT_TRUE(ui.waitFor([&] {
        const auto messages = model.conversation().messages;
        return !messages.isEmpty() && messages.last().role == AssistantMessage::Role::assistant
               && messages.last().text.contains(QStringLiteral("Tidy the scripts")) && !model.conversation().busy;
    }, std::chrono::seconds(20)));
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// The open chat as a screen reader gets it over the accessibility bus: each message holds only
// what it shows, read as shown (no Markdown source), with no unnamed scroll bar and no hidden
// "Saved note: " button.
TEST_F(DevelopmentWalkThroughWorkspace, TheTranscriptIsReadAsItShows)
{
    // Declared first so that it outlives the window and the model, and checked first because
    // without it there is nothing to read the window over.
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    AppModel::setInstance(&model);
    test::QmlHarness ui;
    signInAndConnect(model, ui);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ui.loadData(kChatPage, {}, QSize(1300, 860)));
    MarlChatStore &chat = *model.chat();
    ASSERT_TRUE(ui.waitFor([&] { return !chat.serverThreads().isEmpty(); }));
    const auto welcome = std::find_if(chat.serverThreads().cbegin(), chat.serverThreads().cend(),
                                      [](const MarlChatThread &t) { return t.displayTitle() == QLatin1String("Welcome to Marl"); });
    ASSERT_NE(welcome, chat.serverThreads().cend());
    run(chat.select(*welcome, false));
    // A question whose reply carries Markdown, typed in the composer.
    ASSERT_TRUE(ui.type(QStringLiteral("chat.composerText"), QStringLiteral("What can you do?")));
    ui.keyClick(Qt::Key_Return);
    // The question and its reply bring the thread to four messages. Sending has to be over too, or
    // a reply still growing would be read.
    ASSERT_TRUE(ui.waitFor([&] { return chat.messages().size() == 4 && !chat.sending(); }, std::chrono::seconds(20)));
    ui.settle();

    test::BusReader reader;
    ASSERT_TRUE(reader.ready()) << reader.problem().toStdString();
    std::optional<test::BusReader::Node> list;
    // The accessibility bus follows the window with a delay, so the list is looked up again on
    // each try until it has its four rows.
    ASSERT_TRUE(test::BusReader::spinUntil([&] {
        list = reader.find(QStringLiteral("Messages"), AtspiRole::list);
        return list && reader.children(list->ref).size() >= 4;
    }));
    // Faults are gathered instead of asserted one by one, so a failure lists all of them from a
    // single pass.
    QStringList faults;
    int items = 0;
    // A std::function, because the lambda calls itself for the children.
    std::function<void(const test::BusReader::Node &, int)> visit = [&](const test::BusReader::Node &node, int depth) {
        for (const test::BusReader::Node &child : reader.children(node.ref)) {
            const QString what = QStringLiteral("%1 \"%2\"").arg(child.role).arg(child.name);
            // Only direct children of the list count as messages. A reply may hold a Markdown
            // list, whose entries could have the same role further down.
            if (depth == 0 && child.role == AtspiRole::listItem)
                ++items;
            // The message rows themselves are exempt; what lies inside them must be showing.
            if (depth > 0 && !child.has(AtspiState::visible))
                faults << QStringLiteral("hidden: ") + what;
            // Two asterisks are Markdown's bold mark, which should have become formatting. Name
            // and text are both checked, as an element can have either; one without text counts as
            // empty.
            if (child.name.contains(QLatin1String("**")) || child.text.value_or(QString()).contains(QLatin1String("**")))
                faults << QStringLiteral("Markdown source: ") + what;
            if (child.role == AtspiRole::scrollBar && child.name.isEmpty())
                faults << QStringLiteral("unnamed scroll bar");
            // The name ends right after the prefix, so the button stands for a note that does not
            // exist.
            if (child.name == QLatin1String("Saved note: "))
                faults << QStringLiteral("a note button without a note");
            visit(child, depth + 1);
        }
    };
    visit(*list, 0);
    // Nor anywhere else on the chat page (its sidebar, the composer).
    for (const test::BusReader::Node &n : reader.walk())
        if (n.role == AtspiRole::scrollBar && n.name.isEmpty())
            faults << QStringLiteral("unnamed scroll bar on the page");
    EXPECT_EQ(items, 4);
    EXPECT_EQ(faults, QStringList());
    // The reply is heard with its words as shown.
    EXPECT_TRUE(reader.find(QStringLiteral("Here is what I found about What can you do?:")) || [&] {
        // Reached only if no element has the reply as its name. It may instead be carried as text,
        // with more words after these, so the beginning is compared.
        for (const test::BusReader::Node &n : reader.walk())
            if (n.text.value_or(QString()).startsWith(QLatin1String("Here is what I found about What can you do?:")))
                return true;
        return false;
    }());
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// The whole window of a signed-in newcomer as a screen reader gets it over the accessibility bus,
// every element asked for its children whether or not it says it shows: the Chats page's controls
// are heard while Chats shows, and none once the Timeline shows with Chats kept behind it.
TEST_F(DevelopmentWalkThroughWorkspace, AKeptPageIsOutOfAReadersReachOverTheBus)
{
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    model.onboarding = services.onboarding();
    AppModel::setInstance(&model);
    // Held by pointer so that the guard below can destroy it before the test returns.
    auto ui = std::make_unique<test::QmlHarness>();
    // Runs on every way out, a failed assertion included. The window goes first, while the
    // instance its pages use is still set, and the model and services are destroyed after that.
    const auto closing = qScopeGuard([&] {
        ui.reset();
        AppModel::setInstance(nullptr);
    });
    signInAndConnect(model, *ui);
    if (HasFatalFailure())
        return;
    // Done before the window is loaded, so that it opens on its pages and not on the introduction.
    model.setOnboardingComplete(true);
    ASSERT_TRUE(ui->load(QStringLiteral("Shell/Main.qml")));
    // Kept for the check after the page change. That works because the Chats page is hidden then,
    // not destroyed; a page that was unloaded would leave this pointer dangling.
    QQuickItem *chats = nullptr;
    ASSERT_TRUE(ui->waitFor([&] {
        chats = ui->item(QStringLiteral("chatPage"));
        return chats && chats->isVisible() && ui->item(QStringLiteral("chat.composerText"));
    }, std::chrono::seconds(30)));

    test::BusReader reader;
    ASSERT_TRUE(reader.ready()) << reader.problem().toStdString();
    // Counts each name met in the latest pass; the checks below ask only whether a name is there.
    QHash<QString, int> heard;
    std::size_t asked = 0;
    std::function<void(const test::BusReader::Node &, int)> visit = [&](const test::BusReader::Node &node, int depth) {
        // Limits the walk, since the elements are not filtered by visibility and the tree can be
        // deep or change while it is read. Elements past depth 60 are not counted; the one that
        // exceeds 8000 is counted but not read.
        if (depth > 60 || ++asked > 8000)
            return;
        ++heard[node.name];
        for (const test::BusReader::Node &child : reader.children(node.ref))
            visit(child, depth + 1);
    };
    // Starts from nothing each time, so names from an earlier try or an earlier page do not
    // linger. The first element the reader's walk gives is the root, and from there visit asks for
    // all children itself.
    const auto hearAll = [&] {
        heard.clear();
        asked = 0;
        const std::vector<test::BusReader::Node> shown = reader.walk();
        if (!shown.empty())
            visit(shown.front(), 0);
    };
    // Controls only the Chats page has.
    const QStringList ownControls{QStringLiteral("Send message"), QStringLiteral("Refresh chats"),
                                  QStringLiteral("Show workspace inspector"), QStringLiteral("Ask Marl…")};
    // Keeps the order of ownControls, so the result can be compared with that list directly.
    const auto reached = [&] {
        QStringList names;
        for (const QString &name : ownControls)
            if (heard.contains(name))
                names << name;
        return names;
    };
    // A full pass is made on each try, as the bus may lag behind the window. All four names have
    // to be heard here, or their absence later would prove nothing.
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        hearAll();
        return reached() == ownControls;
    })) << "the shown Chats page is heard with " << reached().join(u',').toStdString() << " (" << asked << " elements asked)";

    ui->keyClick(Qt::Key_2, Qt::ControlModifier);
    // Waits for the model and both pages, so the next pass does not read the window in the middle
    // of the change.
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *feed = ui->item(QStringLiteral("timeline.feed"));
        return model.page() == AppPage::timeline && feed && feed->isVisible() && !chats->isVisible();
    }));
    // The next pass resets the count, so the number for Chats is saved for the failure message.
    const auto before = asked;
    EXPECT_TRUE(test::BusReader::spinUntil([&] {
        hearAll();
        // An empty or failed pass would reach none of the Chats controls either. Hearing
        // "Timeline" as well shows that the window was really read.
        return reached().isEmpty() && heard.contains(QStringLiteral("Timeline"));
    })) << "a reader reaches the hidden Chats page's " << reached().join(u',').toStdString() << " (" << asked
        << " elements asked, " << before << " on Chats)";
    EXPECT_EQ(ui->warnings(), QStringList());
}

} // namespace
} // namespace marl
