// The panel's view rendered offscreen on its model: each state light and dark, the reader sheet
// and the stop confirmation, and the keys that close them.
#include "Appearance/FakeAppearance.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "ChooserDialogs.h"
#include "TabWalk.h"
#include "Components/Theme.h"
#include "ImportMarlPlugin.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QQuickItem>
#include <QThread>
#include <QtQml/QQmlExtensionPlugin>

namespace marl {
namespace {

// The panel is capped at 302 pixels, so it keeps its docked width when a test loads a wider window
// for the sheets.
const QByteArray kPanel = R"(
import QtQuick
import Marl
Rectangle {
    required property WorkspacePanelModel panelModel
    color: Theme.panel
    WorkspacePanel { objectName: "panel"; width: Math.min(parent.width, 302); height: parent.height; model: parent.panelModel }
}
)";

// A task that fills the sections at once: a step still open to stopping, a completed one of
// another provider, a message between them and a decision. The result, the message and the prompt
// carry tags such as <b> and <secure>, so a view that treated service text as markup would change
// or swallow them.
QJsonObject busyTask()
{
    QJsonObject task = test::taskJson();
    QJsonObject s2 = test::stepJson(QStringLiteral("s2"), QStringLiteral("completed"));
    s2.insert("provider", "claude");
    s2.insert("sessionId", "cl-7f3a9c21");
    s2.insert("role", "reviewer");
    s2.insert("title", "Review the fix");
    s2.insert("result", "<b>Looks fine</b> apart from the redirect test.");
    QJsonObject s1 = test::stepJson(QStringLiteral("s1"));
    s1.insert("title", "Fix the redirect loop");
    s1.insert("workerSessionId", "wk-42");
    task.insert("steps", QJsonArray{s1, s2});
    task.insert("peerMessages", QJsonArray{QJsonObject{
                                    {"id", "p1"}, {"fromStepId", "s2"}, {"toStepId", "s1"}, {"kind", "note"},
                                    {"text", "Please keep the <i>cookie</i> flag."}}});
    task.insert("decision", QJsonObject{{"id", "d-1"}, {"stepId", "s1"}, {"kind", "question"},
                                        {"prompt", "Should the session cookie stay <secure>?"}});
    // Holds both "cancel" and "cancel_step", so the task and the open step can both offer a stop.
    task.insert("actions", QJsonArray{"answer", "deny", "take_over", "cancel", "cancel_step"});
    return task;
}

// Loads the panel's QML on the fixture's model and reads items back by object name. The panel has
// to exist before load(), which hands its raw pointer to the QML.
class WorkspacePanelViewTest : public test::PanelFixture {
protected:
    WorkspacePanelViewTest() { Theme::use(&appearance); }
    ~WorkspacePanelViewTest() override
    {
        // The view goes while the panel and the theme it is bound to still exist; the theme then
        // lets go of appearance before that member is destroyed.
        harness.reset();
        Theme::use(nullptr);
    }
    // The panel at its docked width; a wider window leaves room for the sheets.
    bool load(QSize size = QSize(302, 900))
    {
        return harness->loadData(kPanel, {{QStringLiteral("panelModel"), QVariant::fromValue(panel.get())}}, size);
    }
    // An item that was not created counts as not visible, so a false result does not tell a hidden
    // item from an absent one. isVisible() also takes hidden parents into account.
    bool visible(const char *name)
    {
        QQuickItem *item = harness->item(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    QString text(const char *name) { return harness->property(QString::fromLatin1(name), "text").toString(); }
    // Grabs the current state twice, as name and as name-dark. It ends in light again, so that the
    // checks after it and the next picture start from the same appearance.
    void shoot(const QString &name)
    {
        appearance.set(Appearance::light);
        harness->settle();
        harness->grab(name);
        appearance.set(Appearance::dark);
        harness->settle();
        harness->grab(name + QStringLiteral("-dark"));
        appearance.set(Appearance::light);
        harness->settle();
    }

    FakeAppearance appearance;
    // Held by pointer so that a test can replace it with a fresh one.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

TEST_F(WorkspacePanelViewTest, TheSectionsShowTheServiceTextPlainly)
{
    open(busyTask());
    answerGit(test::gitStatusJson(7));
    ASSERT_TRUE(load());
    // The row and the file are opened in the model after loading, so the view has to follow the
    // change rather than start with it.
    panel->toggleExpanded(panel->agents()[0].toMap().value(QStringLiteral("key")).toString());
    panel->toggleFile(QStringLiteral("src/file1.cpp"));
    harness->settle();
    EXPECT_TRUE(visible("workspace.sections"));
    EXPECT_FALSE(visible("workspace.errorBlock"));
    EXPECT_EQ(text("workspace.changesTitle"), QStringLiteral("7 changed files"));
    EXPECT_EQ(text("workspace.moreFiles"), QStringLiteral("Show 2 more in full review"));
    EXPECT_EQ(text("workspace.controlHeading"), QStringLiteral("Needs you"));
    // The tag has to come through letter by letter.
    EXPECT_EQ(text("workspace.decisionPrompt"), QStringLiteral("Should the session cookie stay <secure>?"));
    // No answer yet, so sending is off. The typed text below has to travel from the field to the
    // model and back to the button to switch it on.
    EXPECT_FALSE(harness->property(QStringLiteral("workspace.sendAnswer"), "enabled").toBool());
    ASSERT_TRUE(harness->type(QStringLiteral("workspace.answer"), QStringLiteral("Yes")));
    harness->settle();
    EXPECT_EQ(panel->answer(), QStringLiteral("Yes"));
    EXPECT_TRUE(harness->property(QStringLiteral("workspace.sendAnswer"), "enabled").toBool());
    EXPECT_TRUE(visible("workspace.stopStep.s1"));
    EXPECT_FALSE(visible("workspace.stopStep.s2")) << "a completed step offers no Stop";
    shoot(QStringLiteral("workspace-panel-sections"));
}

// The answer field does not keep the keyboard: Tab goes on to "Send answer", Shift+Tab back past
// the field, and neither types a tab into the answer.
TEST_F(WorkspacePanelViewTest, TabAndShiftTabLeaveTheAnswerField)
{
    open(busyTask());
    answerGit(test::gitStatusJson(2));
    ASSERT_TRUE(load());
    harness->settle();
    ASSERT_TRUE(harness->type(QStringLiteral("workspace.answer"), QStringLiteral("Yes")));
    harness->settle();
    QQuickItem *field = harness->item(QStringLiteral("workspace.answer"));
    // Typing leaves the focus in the field, which is where the walk with Tab has to start.
    ASSERT_TRUE(field && field->hasActiveFocus());
    // Leaves the field with Tab, returns to it, and leaves it with Shift+Tab, noting the focused
    // item and the field's text on the way.
    const test::FieldExit exit = test::leaveField(*harness, field);
    ASSERT_NE(exit.afterTab, nullptr);
    EXPECT_EQ(exit.afterTab->objectName(), QStringLiteral("workspace.sendAnswer"));
    EXPECT_EQ(exit.backIn, field);
    ASSERT_NE(exit.afterShiftTab, nullptr);
    EXPECT_NE(exit.afterShiftTab, field);
    // Which item comes before the field is left open; it just has to be another one and still
    // inside the panel.
    EXPECT_TRUE(harness->item(QStringLiteral("panel"))->isAncestorOf(exit.afterShiftTab)) << exit.afterShiftTab->objectName().toStdString();
    // Three readings of the text, all unchanged: a Tab typed into the field would show up in one
    // of them.
    EXPECT_EQ(exit.texts, QStringList(3, QStringLiteral("Yes")));
    EXPECT_EQ(panel->answer(), QStringLiteral("Yes"));
}

// One panel goes through loading, unavailable and an unconfirmed action, so the order of the steps
// matters.
TEST_F(WorkspacePanelViewTest, LoadingUnavailableAndErrorStates)
{
    // Loading: the first read has not answered.
    inspection.select(scope, WorkspaceInspection::Access(model.snapshot()));
    inspection.refresh(service.api());
    WorkspacePanelModel::Sources sources;
    // The callbacks read the fixture's members when they are called, so a later change to messages
    // needs no new panel.
    sources.selectedThread = [this] { return thread; };
    sources.messages = [this] { return messages; };
    sources.api = [this] { return service.api(); };
    panel = std::make_unique<WorkspacePanelModel>(std::move(sources));
    panel->attach(&inspection, [this] { return expected; }, [this] { ++closes; });
    ASSERT_TRUE(load());
    harness->settle();
    EXPECT_TRUE(visible("workspace.loading"));
    EXPECT_FALSE(harness->property(QStringLiteral("workspace.refresh"), "enabled").toBool());
    shoot(QStringLiteral("workspace-panel-loading"));

    // The task arrives for a chat that no longer refers to it.
    messages.clear();
    // Call 0 is the task read that refresh() started above.
    service.answerJson(0, test::envelope(test::taskJson()));
    harness->settle();
    EXPECT_TRUE(visible("workspace.unavailable"));
    EXPECT_FALSE(visible("workspace.sections"));
    shoot(QStringLiteral("workspace-panel-unavailable"));

    // An action that was not confirmed: the sentence, the verified line and the retry.
    messages = {test::referring(QStringLiteral("task-1"))};
    panel->update();
    panel->act(QStringLiteral("take_over"));
    turn();
    const qsizetype posted = last(QStringLiteral("actions"));
    ASSERT_GE(posted, 0);
    // Status 0 leaves the outcome open, so the request is kept for the retry.
    service.answerStatus(posted, 0);
    harness->settle();
    EXPECT_TRUE(visible("workspace.errorBlock"));
    // The error is shown beside the task, not in place of it.
    EXPECT_TRUE(visible("workspace.sections"));
    // The rest of the line depends on the time of the run, so just its beginning is compared.
    EXPECT_TRUE(text("workspace.verified").startsWith(QStringLiteral("Last verified ")));
    EXPECT_EQ(text("workspace.recover"), QStringLiteral("Retry same action"));
    // The controls are off as a whole while the retry button still takes the click below.
    EXPECT_FALSE(harness->property(QStringLiteral("workspace.controls"), "enabled").toBool());
    shoot(QStringLiteral("workspace-panel-error"));
    ASSERT_TRUE(harness->click(QStringLiteral("workspace.recover")));
    turn();
    ASSERT_GT(last(QStringLiteral("actions")), posted);
    // A later call with the same requestId: the kept action was sent again, not a new one.
    EXPECT_EQ(service.calls[last(QStringLiteral("actions"))].body->value("requestId"),
              service.calls[posted].body->value("requestId"));
}

// Escape acts on the innermost thing that is open. The first press closes the reader and the
// second, with no sheet left, closes the panel.
TEST_F(WorkspacePanelViewTest, TheReaderAlwaysClosesAndEscapeClosesOnlyIt)
{
    open(busyTask());
    ASSERT_TRUE(load(QSize(760, 620)));
    panel->openSession(panel->agents()[0].toMap().value(QStringLiteral("key")).toString());
    harness->settle();
    ASSERT_TRUE(harness->waitFor([&] { return harness->property(QStringLiteral("workspace.reader"), "opened").toBool(); }));
    EXPECT_EQ(text("workspace.readerTitle"), QStringLiteral("Fix the redirect"));
    harness->grab(QStringLiteral("workspace-panel-reader"));

    // Its session leaves the snapshot: no content, but "Done" and Escape stay.
    MacSnapshot gone = snapshot();
    // Just the sessions go; the computer stays usable, so the reader remains open without content
    // and still needs a way out.
    gone.sessions.clear();
    model.putSnapshot(gone);
    harness->settle();
    EXPECT_TRUE(panel->readerOpen());
    EXPECT_TRUE(visible("workspace.readerDone"));
    harness->grab(QStringLiteral("workspace-panel-reader-empty"));
    harness->keyClick(Qt::Key_Escape);
    harness->settle();
    EXPECT_FALSE(panel->readerOpen());
    // closes is counted by the callback the panel calls when it wants to be closed.
    EXPECT_EQ(closes, 0) << "Escape closed only the sheet";

    harness->keyClick(Qt::Key_Escape);
    EXPECT_EQ(closes, 1) << "Escape in the panel closes it";
}

// The stop button opens a confirmation and posts nothing itself; leaving through "keep working"
// must not send anything either.
TEST_F(WorkspacePanelViewTest, TheStopConfirmationIsModal)
{
    open(busyTask());
    ASSERT_TRUE(load(QSize(760, 900)));
    harness->settle();
    ASSERT_TRUE(harness->click(QStringLiteral("workspace.stopTask")));
    ASSERT_TRUE(harness->waitFor([&] { return harness->property(QStringLiteral("workspace.stopConfirmation"), "opened").toBool(); }));
    EXPECT_TRUE(harness->property(QStringLiteral("workspace.stopConfirmation"), "modal").toBool());
    EXPECT_EQ(text("workspace.confirmStop"), QStringLiteral("Stop task"));
    shoot(QStringLiteral("workspace-panel-stop"));
    ASSERT_TRUE(harness->click(QStringLiteral("workspace.keepWorking")));
    harness->settle();
    EXPECT_FALSE(panel->stopping());
    turn();
    // Checked after turn(), so that a request sent late would be found too.
    EXPECT_EQ(last(QStringLiteral("actions")), -1);
}


// "Choose another app…" opens the file chooser (Qt's own here, as on a desktop without a Qt
// platform theme); the entry chosen in it opens the worktree: as the file argument where its Exec
// takes files, else (a terminal such as XTerm) as its working folder, and one that ends at once
// with a failure is said so.
TEST_F(WorkspacePanelViewTest, TheApplicationChosenInItsDialogOpensTheWorktree)
{
    struct Case {
        const char *name;
        QString exec;    // after the script
        QByteArray exit; // the script's last line
        QString args;    // what it was given, one per line
        QString said;    // the row's sentence afterwards
    };
    // With " %F" the launcher passes the worktree as an argument, so the script records one line.
    // Without a field code it gets no argument and records an empty file, and its exit status 1
    // leads to the sentence about Term.
    const QList<Case> cases{
        {"an editor that takes files and hands them on", QStringLiteral(" %F"), "exit 0", worktree + QLatin1Char('\n'), QString()},
        {"a terminal without a field code", QString(), "exit 1", QString(), QStringLiteral("Term closed as soon as it started.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The offset of c within the list is its index, giving elsewhere-0 and elsewhere-1. With a
        // shared folder the first case's record would end the second case's wait too early.
        const QString folder = home.filePath(QStringLiteral("elsewhere-") + QString::number(&c - cases.data()));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString script = folder + QStringLiteral("/record.sh");
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The working folder is written first and the arguments go to a temporary file that is
            // renamed at the end. Once the .args file exists, both records are complete and can be
            // read without a further wait.
            f.write("#!/bin/sh\npwd > \"$0.pwd\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                    "mv \"$0.args.tmp\" \"$0.args\"\n" + c.exit + "\n");
            // Closed before it is run: Linux refuses to execute a file that is still open for
            // writing.
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile entry(folder + QStringLiteral("/org.example.Term.desktop"));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            // Both values are filled in by one arg() call, which does not scan inserted text for
            // place markers. The first case ends in "record.sh %F", the second in "record.sh". The
            // block then ends, which closes the entry and writes it out before the dialog reads
            // it.
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Term\nExec=%1%2\n").arg(script, c.exec).toUtf8());
        }
        // A new window for each case. The old one goes before open() prepares the panel again,
        // since its QML holds the previous raw pointer.
        harness = std::make_unique<test::QmlHarness>();
        open();
        // In a window of its own from the start, as in the main window: its dialog shows in that window.
        ASSERT_TRUE(harness->loadData(R"(
import QtQuick
import QtQuick.Window
import Marl
Window {
    required property WorkspacePanelModel panelModel
    width: 760
    height: 900
    color: Theme.panel
    WorkspacePanel { objectName: "panel"; width: 302; height: parent.height; model: panelModel }
}
)",
                                      {{QStringLiteral("panelModel"), QVariant::fromValue(panel.get())}}));
        ASSERT_TRUE(harness->waitFor([&] { return visible("workspace.openMenuButton"); }));
        ASSERT_TRUE(harness->click(QStringLiteral("workspace.openMenuButton")));
        // Once the menu has finished opening: during its entrance its items still move.
        ASSERT_TRUE(harness->waitFor([&] { return harness->property(QStringLiteral("workspace.editorMenu"), "opened").toBool(); }));
        ASSERT_TRUE(visible("workspace.chooseEditor"));
        ASSERT_TRUE(harness->click(QStringLiteral("workspace.chooseEditor")));
        // Found after the click, as the dialog does not exist before the menu entry asks for it.
        test::ChooserDialog dialog = test::ChooserDialog::showing(*harness);
        ASSERT_TRUE(dialog.isValid());
        EXPECT_EQ(dialog.title(), QStringLiteral("Choose an application"));
        // The folder has to be entered first, because the entry is selected by its bare file name.
        ASSERT_TRUE(dialog.goTo(folder));
        ASSERT_TRUE(dialog.select(QStringLiteral("org.example.Term.desktop")));
        dialog.grab(QStringLiteral("application-dialog"));
        ASSERT_TRUE(dialog.accept(QStringLiteral("Open Project")));

        QFile args(script + QStringLiteral(".args"));
        ASSERT_TRUE(harness->waitFor([&] { return args.exists(); }));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        // An empty text is a real result here: the shell creates the file even when its loop has
        // no argument to print.
        EXPECT_EQ(QString::fromUtf8(args.readAll()), c.args);
        QFile pwd(script + QStringLiteral(".pwd"));
        ASSERT_TRUE(pwd.open(QIODevice::ReadOnly));
        // Both sides are resolved to canonical paths, because a temporary folder can be reached
        // through a symbolic link and the shell may print either form. trimmed() removes the
        // newline that pwd adds.
        EXPECT_EQ(QDir(QString::fromUtf8(pwd.readAll()).trimmed()).canonicalPath(), QDir(worktree).canonicalPath())
            << "started in the worktree";
        if (c.said.isEmpty()) {
            EXPECT_FALSE(visible("workspace.editorError"));
        } else {
            // The script exits after the rename that ended the wait above, so the failure can
            // reach the panel a little later and needs a wait of its own.
            EXPECT_TRUE(harness->waitFor([&] { return visible("workspace.editorError"); }));
            EXPECT_EQ(text("workspace.editorError"), c.said);
            shoot(QStringLiteral("workspace-panel-editor-ended"));
        }
    }
}

} // namespace
} // namespace marl
