// Where the keyboard focus goes after a user's action, and what a screen reader hears there, over
// the accessibility bus of a private desktop: the application's real services and model against
// the development service and the stand-in connector, driven by keys.
#include "Adapters/Linux/AtspiRoles.h"
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "BusReader.h"
#include "Bundle/BundleInfo.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "Composition/AppServices.h"
#include "DevAssistant.h"
#include "DevChat.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "DevWorkspace.h"
#include "Defaults/MemoryUserDefaults.h"
#include "FakeService.h"
#include "Meetings/MeetingArchive.h"
#include "Notifications/FakeNotificationCenter.h"
#include "QmlHarness.h"
#include "Secrets/FakeSecretStore.h"
#include "StandInConnector.h"
#include "Terminal/TerminalOpener.h"
#include "TestDesktop.h"
#include "Updates/FakeUpdateDriver.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

// Its own namespace: the walk-through files are built as one unit.
namespace marl::keyboardfocus {
namespace {

using test::NoTerminalOpener;

template<typename T>
T run(QCoro::Task<T> task)
{
    return test::awaitTask(std::move(task));
}

const QByteArray kChatPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    MarlChatPageView { objectName: "page"; anchors.fill: parent }
}
)";

const QByteArray kOverviewPage = R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    Column {
        x: 32; y: 32; width: 640; spacing: 24
        HomeMacOverview { width: parent.width }
    }
}
)";

class KeyboardFocusWalkThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("node"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}).isEmpty())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
        ASSERT_TRUE(prefix.isValid());
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(service.listen());
        ASSERT_TRUE(test::installStandInConnector(QStringLiteral(MARL_FAKE_CONNECTOR_DIR), prefix.path()));
        ASSERT_EQ(dev.useWorkspace(scratch.filePath(QStringLiteral("dev-workspace"))), std::nullopt);
        dev.assistant().setPace(0);
        dev.chat().setPace(0);

        options = test::devServiceOptions(service.baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
        options.paths = AppPaths::resolve(QProcessEnvironment::systemEnvironment(), prefix.filePath(QStringLiteral("bin/Marl")),
                                          BundleInfo::main().identifier());
        options.defaults = &defaults;
    }
    void TearDown() override
    {
        // Qt's accessibility bridge keeps a copy of each key event until the bus's registry has
        // answered for it; a case that ends right after a key would leave those copies behind.
        ui->waitFor([] { return false; }, std::chrono::seconds(3));
    }

    // The real composition, signed in by the printed code with this computer connected.
    void start()
    {
        services = std::make_unique<AppServices>(options);
        model = std::make_unique<AppModel>(services->dependencies(), services->takeUpdater());
        model->onboarding = services->onboarding();
        AppModel::setInstance(model.get());
        run(model->start());
        const QString email = QStringLiteral("new.user@example.com");
        run(model->sendEmailCode(email));
        const auto code = dev.lastCode(email);
        ASSERT_TRUE(code);
        run(model->verifyEmailCode(email, *code));
        ASSERT_TRUE(model->accountState().isSignedIn());
        ASSERT_TRUE(ui->waitFor([&] { return model->link().kind == LinkState::Kind::connected && model->setup().finished; },
                                std::chrono::seconds(120)));
        model->setOnboardingComplete(true);
    }
    // The whole window, on Chats.
    void loadMain()
    {
        ASSERT_TRUE(ui->load(QStringLiteral("Shell/Main.qml")));
        ASSERT_TRUE(ui->waitFor([&] {
            QQuickItem *chats = ui->item(QStringLiteral("chatPage"));
            return chats && chats->isVisible() && ui->item(QStringLiteral("chat.composerText"));
        }, std::chrono::seconds(30)));
        ui->window()->requestActivate();
        ASSERT_TRUE(ui->waitFor([&] { return ui->window()->isActive(); }));
        ASSERT_TRUE(reader.ready()) << reader.problem().toStdString();
    }

    QQuickItem *focused() const { return ui->window()->activeFocusItem(); }
    QString focusName() const { return focused() ? focused()->objectName() : QString(); }
    // What the reader hears focused, once it is what the test expects.
    ::testing::AssertionResult heardFocused(const std::function<bool(const test::BusReader::Node &)> &expected)
    {
        std::optional<test::BusReader::Node> last;
        if (test::BusReader::spinUntil([&] {
                last = reader.focused();
                return last && expected(*last);
            }))
            return ::testing::AssertionSuccess();
        if (!last)
            return ::testing::AssertionFailure() << "the reader hears nothing focused";
        return ::testing::AssertionFailure() << "the reader hears \"" << last->name.toStdString() << "\" (role " << last->role << ") focused";
    }
    bool within(const QString &container) const
    {
        QQuickItem *item = ui->item(container);
        return item && focused() && item->isAncestorOf(focused());
    }

    testing::TestDesktop desktop;
    QTemporaryDir prefix;
    QTemporaryDir scratch;
    FakeService service;
    DevService dev{service, [](const QString &) {}};
    MemoryUserDefaults defaults;
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    NoTerminalOpener terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppModel> model;
    // Made before the model and gone before it: the views read the model to the end.
    std::unique_ptr<test::QmlHarness> ui = std::make_unique<test::QmlHarness>();
    test::BusReader reader;

    ~KeyboardFocusWalkThrough() override
    {
        ui.reset();
        // The connector the set-up started ends with the model, as at a quit.
        if (model)
            run(model->prepareToQuit(true));
        AppModel::setInstance(nullptr);
    }
};

// The sample task's workspace panel by keyboard: the file row that opened its diff keeps the
// focus, read expanded, and Tab goes on inside the panel; the worktree row, the review sheet
// and its message field are named; one file is asked about in the singular.
TEST_F(KeyboardFocusWalkThrough, TheWorkspacePanelKeepsTheFocusAndNamesItsControls)
{
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ui->loadData(kChatPage, {}, QSize(1300, 860)));
    ui->window()->requestActivate();
    ASSERT_TRUE(ui->waitFor([&] { return ui->window()->isActive(); }));
    ASSERT_TRUE(reader.ready()) << reader.problem().toStdString();
    MarlChatStore &chat = *model->chat();
    ASSERT_TRUE(ui->waitFor([&] { return !chat.serverThreads().isEmpty(); }));
    const auto thread = std::find_if(chat.serverThreads().cbegin(), chat.serverThreads().cend(), [](const MarlChatThread &t) {
        return t.displayTitle() == QLatin1String(DevChat::workspaceTitle);
    });
    ASSERT_NE(thread, chat.serverThreads().cend());
    run(chat.select(*thread, false));
    ASSERT_TRUE(ui->waitFor([&] {
        QObject *label = ui->object(QStringLiteral("workspace.card.label"));
        return label && label->property("text").toString() == QStringLiteral("Ready for review");
    }, std::chrono::seconds(20)));
    // "Open workspace" on the card (the walk through the chat's controls to it is tested on its own).
    ui->item(QStringLiteral("workspace.card.open"))->forceActiveFocus(Qt::TabFocusReason);
    ui->keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] {
        QObject *title = ui->object(QStringLiteral("workspace.changesTitle"));
        return title && title->property("text").toString() == QStringLiteral("2 changed files");
    }, std::chrono::seconds(20)));

    // The worktree's row is a button named by its folder, collapsed.
    std::optional<test::BusReader::Node> worktree;
    ASSERT_TRUE(test::BusReader::spinUntil([&] {
        for (const test::BusReader::Node &n : reader.walk())
            if (n.role == AtspiRole::pushButton && n.name.startsWith(u"Worktree folder, ") && n.name.size() > 17)
                worktree = n;
        return worktree.has_value();
    })) << "no button named for the worktree";
    EXPECT_TRUE(worktree->has(AtspiState::collapsed));

    // Return on a changed file's row opens its diff; the row keeps the focus, read expanded.
    QQuickItem *greet = nullptr;
    ASSERT_TRUE(ui->waitFor([&] {
        greet = ui->item(QStringLiteral("workspace.fileToggle.greet.py"));
        return greet && greet->isVisible() && greet->isEnabled();
    }, std::chrono::seconds(20)));
    greet->forceActiveFocus(Qt::TabFocusReason);
    const QString toggle = focusName();
    ASSERT_EQ(toggle, QStringLiteral("workspace.fileToggle.greet.py"));
    const QString heard = QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Name);
    ASSERT_FALSE(heard.isEmpty());
    ui->keyClick(Qt::Key_Return);
    // The diff under the row, once its lines came.
    const auto diffShown = [&] {
        for (QObject *line : ui->objects(QStringLiteral("workspace.diff.line")))
            if (qobject_cast<QQuickItem *>(line) && qobject_cast<QQuickItem *>(line)->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(ui->waitFor(diffShown, std::chrono::seconds(20)));
    ui->settle();
    ui->settle();
    EXPECT_EQ(focusName(), toggle) << "the row that opened the diff keeps the focus";
    EXPECT_TRUE(heardFocused([&](const test::BusReader::Node &n) {
        return n.role == AtspiRole::pushButton && n.name == heard && n.has(AtspiState::expanded);
    }));
    // Tab goes on in the panel, not to the window's first control.
    ui->keyClick(Qt::Key_Tab);
    EXPECT_TRUE(ui->waitFor([&] { return focusName() != toggle; }, std::chrono::seconds(5)));
    EXPECT_TRUE(focusName().startsWith(QStringLiteral("workspace."))) << "Tab leaves the panel for " << focusName().toStdString();

    // "Commit selected changes…": the review sheet is a dialog named by its title, its message
    // field is named, and the confirmation of one file says "file".
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *commit = ui->item(QStringLiteral("workspace.commit"));
        return commit && commit->isVisible() && commit->isEnabled();
    }, std::chrono::seconds(20)));
    ui->item(QStringLiteral("workspace.commit"))->forceActiveFocus(Qt::TabFocusReason);
    ui->keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return ui->item(QStringLiteral("workspace.review")) && ui->item(QStringLiteral("workspace.review"))->isVisible(); },
                            std::chrono::seconds(20)));
    EXPECT_TRUE(test::BusReader::spinUntil([&] { return reader.find(QStringLiteral("Review changes"), AtspiRole::dialog).has_value(); }))
        << "the review sheet is a dialog named by its title";
    // It opens with its first control focused, not the sheet itself.
    EXPECT_TRUE(ui->waitFor([&] { return focusName() == QStringLiteral("workspace.review.done"); }, std::chrono::seconds(5)))
        << "the focus is on " << focusName().toStdString();
    EXPECT_TRUE(heardFocused([](const test::BusReader::Node &n) { return n.name == u"Done" && n.role == AtspiRole::pushButton; }));
    const auto includeOf = [&](const QString &path) -> QQuickItem * {
        for (QObject *o : ui->objects(QStringLiteral("workspace.review.include")))
            if (o->property("path").toString() == path)
                return qobject_cast<QQuickItem *>(o);
        return nullptr;
    };
    ASSERT_TRUE(ui->waitFor([&] { return includeOf(QStringLiteral("greet.py")) && includeOf(QStringLiteral("greet.py"))->isEnabled(); }));
    // Tab goes on to the first file's include box, which shows the kit's focus ring.
    ui->keyClick(Qt::Key_Tab);
    ASSERT_TRUE(ui->waitFor([&] { return focusName() == QStringLiteral("workspace.review.include"); })) << focusName().toStdString();
    const auto ringShown = [](QQuickItem *control) {
        for (QQuickItem *child : control->childItems())
            if (child->objectName() == QLatin1String("focusRing"))
                return child->isVisible();
        return false;
    };
    EXPECT_TRUE(ringShown(focused())) << "the include box shows no focus ring";
    ui->grab(QStringLiteral("focus-walk-review-include-ring"));
    includeOf(QStringLiteral("greet.py"))->forceActiveFocus(Qt::TabFocusReason);
    ui->keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui->waitFor([&] { return includeOf(QStringLiteral("greet.py"))->property("checked").toBool(); }));
    EXPECT_TRUE(test::BusReader::spinUntil([&] { return reader.find(QStringLiteral("Commit message"), AtspiRole::text).has_value(); }))
        << "the commit message field is named";
    // What "Commit selected (1)" asks.
    EXPECT_EQ(ui->property(QStringLiteral("workspace.review.confirm"), "title").toString(), QStringLiteral("Commit 1 selected file to main?"));
    ui->grab(QStringLiteral("focus-walk-review-one-file"));
    ui->keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui->waitFor([&] { return !ui->item(QStringLiteral("workspace.review")); }, std::chrono::seconds(10)));
    EXPECT_TRUE(ui->waitFor([&] { return focusName() == QStringLiteral("workspace.commit"); }, std::chrono::seconds(5)))
        << "the focus goes back to " << focusName().toStdString();
}

// The rail pressed by keyboard keeps the focus for the page it chose; a Go key after that hands
// it to the new page. On Sessions, Return on a session's row opens it and the row keeps the
// focus, read selected, with Tab going on to the session.
TEST_F(KeyboardFocusWalkThrough, TheRailAndTheSessionsRowsKeepAndHandOnTheFocus)
{
    start();
    if (HasFatalFailure())
        return;
    loadMain();
    if (HasFatalFailure())
        return;

    // On the rail by keyboard, as Tab reaches it.
    QQuickItem *timeline = ui->item(QStringLiteral("navigation.timeline"));
    ASSERT_NE(timeline, nullptr);
    timeline->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ui->waitFor([&] { return focusName() == QStringLiteral("navigation.timeline"); })) << focusName().toStdString();
    ui->keyClick(Qt::Key_Space);
    ASSERT_TRUE(ui->waitFor([&] { return model->page() == AppPage::timeline; }));
    ui->settle();
    ui->settle();
    EXPECT_EQ(focusName(), QStringLiteral("navigation.timeline")) << "the page the rail chose keeps the focus on the rail";
    EXPECT_TRUE(heardFocused([](const test::BusReader::Node &n) { return n.name == u"Timeline" && n.role == AtspiRole::pushButton; }));

    ui->keyClick(Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(ui->waitFor([&] { return model->page() == AppPage::sessions; }));
    ASSERT_TRUE(ui->waitFor([&] { return within(QStringLiteral("sessionsPage")); }))
        << "a Go key after the rail's press leaves the focus on " << focusName().toStdString();
    const QString first = QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Name);
    EXPECT_TRUE(heardFocused([&](const test::BusReader::Node &n) { return n.name == first && n.role == AtspiRole::pushButton; }));

    // A session's row, by Return.
    ASSERT_TRUE(ui->waitFor([&] { return !ui->objects(QStringLiteral("sessions.row")).empty(); }, std::chrono::seconds(20)));
    qobject_cast<QQuickItem *>(ui->objects(QStringLiteral("sessions.row")).front())->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), QStringLiteral("sessions.row"));
    const QString row = ui->window()->activeFocusItem()->property("focusKey").toString();
    const QString name = QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Name);
    ui->keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return model->openSessionKey().has_value() && QStringLiteral("session:") + *model->openSessionKey() == row; },
                            std::chrono::seconds(20)));
    ASSERT_TRUE(ui->waitFor([&] { return !model->sessionNavigation().opening; }, std::chrono::seconds(20)));
    ui->settle();
    ui->settle();
    EXPECT_EQ(focusName(), QStringLiteral("sessions.row"));
    EXPECT_EQ(focused() ? focused()->property("focusKey").toString() : QString(), row) << "the row that opened the session keeps the focus";
    EXPECT_TRUE(heardFocused([&](const test::BusReader::Node &n) { return n.name == name && n.has(AtspiState::selected); }));
    ui->grab(QStringLiteral("focus-walk-session-opened"));
    ui->keyClick(Qt::Key_Tab);
    ui->settle();
    EXPECT_TRUE(within(QStringLiteral("sessionsPage"))) << "Tab leaves the page for " << focusName().toStdString();
    EXPECT_FALSE(focusName().startsWith(QStringLiteral("navigation."))) << focusName().toStdString();
}

// An import from the meetings' empty page: the new meeting's row takes the focus from the button
// that went, and the search field beside it is named.
TEST_F(KeyboardFocusWalkThrough, AnImportFromTheEmptyMeetingsPageFocusesTheNewMeeting)
{
    start();
    if (HasFatalFailure())
        return;
    loadMain();
    if (HasFatalFailure())
        return;
    const QString path = scratch.filePath(QStringLiteral("Interview.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MeetingArchive::wavHeader(quint32(16000 * 4)));
    file.write(QByteArray(16000 * 4 * 2, '\0'));
    file.close();

    ui->keyClick(Qt::Key_6, Qt::ControlModifier);
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *import = ui->item(QStringLiteral("meetings.import"));
        return model->page() == AppPage::meetings && import && import->isVisible() && import->isEnabled();
    }, std::chrono::seconds(20)));
    // The button pressed has the focus when the file dialog (a window of its own on a desktop
    // with one) hands the page the chosen file.
    ui->item(QStringLiteral("meetings.import"))->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), QStringLiteral("meetings.import"));
    auto *page = ui->property(QStringLiteral("meetingsPage"), "pageModel").value<QObject *>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "importFile", Q_ARG(QUrl, QUrl::fromLocalFile(path))));
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *list = ui->item(QStringLiteral("meetings.listLayout"));
        return list && list->isVisible();
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(ui->waitFor([&] { return focusName().startsWith(QStringLiteral("meetings.row.")); }, std::chrono::seconds(10)))
        << "the focus is on " << focusName().toStdString();
    EXPECT_TRUE(heardFocused([](const test::BusReader::Node &n) { return n.name == u"Interview" && n.role == AtspiRole::pushButton; }));
    ui->grab(QStringLiteral("focus-walk-meeting-imported"));

    EXPECT_TRUE(test::BusReader::spinUntil([&] { return reader.find(QStringLiteral("Search meetings"), AtspiRole::text).has_value(); }))
        << "the search field is named";
}

// "Connect terminal" on the AI apps card: a notice says it worked, and the row keeps the focus,
// read with its new state, while the button is gone.
TEST_F(KeyboardFocusWalkThrough, ConnectTerminalSaysItWorkedAndKeepsTheFocusOnTheRow)
{
    // A Claude program where the detector looks for it.
    const QString claude = QDir::homePath() + QStringLiteral("/.claude/local/claude");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(claude).path()));
    QFile program(claude);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto removed = qScopeGuard([&] { QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively(); });
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ui->loadData(kOverviewPage, {}, QSize(760, 900)));
    ui->window()->requestActivate();
    ASSERT_TRUE(ui->waitFor([&] { return ui->window()->isActive(); }));
    ASSERT_TRUE(reader.ready()) << reader.problem().toStdString();
    const QString action = QStringLiteral("assistantRow.claude.action");
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *button = ui->item(action);
        return button && button->isVisible() && button->isEnabled() && button->property("text").toString() == QStringLiteral("Connect terminal")
               && !model->setup().running;
    }, std::chrono::seconds(30)));
    ui->settle();
    ui->item(action)->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), action);
    ui->keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return model->local().terminalConfigured && !ui->item(action)->isVisible(); }, std::chrono::seconds(30)))
        << "configured " << model->local().terminalConfigured << ", the button says \"" << ui->property(action, "text").toString().toStdString()
        << "\", the row \"" << ui->property(QStringLiteral("assistantRow.claude.detail"), "text").toString().toStdString() << "\"";
    ASSERT_TRUE(ui->waitFor([&] { return model->notice().has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(model->notice()->text, QStringLiteral("New Claude terminal sessions now connect to this Marl app."));
    ui->settle();
    EXPECT_EQ(focusName(), QStringLiteral("assistantRow.claude")) << "the focus is on " << focusName().toStdString();
    EXPECT_TRUE(heardFocused([](const test::BusReader::Node &n) { return n.name.startsWith(u"Claude Code, ") && n.role == AtspiRole::panel; }));
    ui->grab(QStringLiteral("focus-walk-terminal-connected"));
}

} // namespace
} // namespace marl::keyboardfocus
