// The terminal drawer: its height rule, the Ctrl+` shortcut, and the drawer offscreen in the
// light and dark palettes around a session on the fake terminal.
#include "Appearance/FakeAppearance.h"
#include "Defaults/MemoryUserDefaults.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Terminal/FakePseudoTerminal.h"
#include "Workspace/WorkspaceTerminalDrawerModel.h"
#include "Workspace/WorkspaceTerminalSession.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

namespace marl {
namespace {

using namespace std::chrono_literals;

// The drawer at the foot of a 640 by 420 page, around the session's view.
bool loadDrawer(test::QmlHarness &ui, WorkspaceTerminalSession &session, const QString &folder, int width = 640)
{
    // The context object has to be set before the QML is loaded, since the drawer's bindings refer
    // to it by name. The folder is pasted between QML quotes as it is, so it must contain no quote
    // or backslash. It is shown once the session has a view and is empty until then, which allows
    // the drawer to be loaded before the session is opened.
    ui.setContextObject(QStringLiteral("terminalSession"), &session);
    return ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    width: )") + QByteArray::number(width) + QByteArrayLiteral(R"(
    height: 420
    color: Theme.raised
    WorkspaceTerminalDrawer {
        anchors.bottom: parent.bottom
        width: parent.width
        session: terminalSession
        folder: terminalSession.view ? ")") + folder.toUtf8() + QByteArrayLiteral(R"(" : ""
        availableHeight: parent.height
    }
}
)"),
                       {}, QSize(width, 420));
}

// The figures fit a default of 205, a ceiling of 55% of the available height and a floor of 112
// that wins over the ceiling. A page of 300 gives 165 and one of 800 gives 440, while 150 would
// give 82.5 and so shows 112.
TEST(WorkspaceTerminalDrawer, HeightRule)
{
    struct Case {
        const char *name;
        // Empty means that no preference has been saved, which is not the same as a saved number
        // that is out of range.
        std::optional<double> stored;
        double available;
        double shown;
    };
    const QList<Case> cases{
        {"default in a tall page", std::nullopt, 373, 205},
        {"default in a 300 point page", std::nullopt, 300, 165},
        {"default in a 150 point page", std::nullopt, 150, 112},
        {"too low a preference", 50.0, 800, 112},
        {"too high a preference", 5000.0, 800, 440},
    };
    for (const Case &c : cases) {
        MemoryUserDefaults defaults;
        if (c.stored)
            defaults.setValue(WorkspaceTerminalDrawerModel::key, *c.stored);
        WorkspaceTerminalDrawerModel model(defaults);
        model.setAvailableHeight(c.available);
        EXPECT_NEAR(model.shownHeight(), c.shown, 1e-9) << c.name;
        // Clamping is for display alone. The stored 5000 stays 5000, and an unset preference stays
        // unset after the height has been shown.
        EXPECT_EQ(defaults.number(WorkspaceTerminalDrawerModel::key), c.stored) << c.name << ": not rewritten on display";
    }

    // A drag starts from the clamped height, not from the stored value.
    MemoryUserDefaults defaults;
    defaults.setValue(WorkspaceTerminalDrawerModel::key, 5000.0);
    WorkspaceTerminalDrawerModel model(defaults);
    model.setAvailableHeight(800);
    // The argument is the whole distance since the drag began, positive downwards, and not a step
    // from the last call. The stored 5000 shows as 440, so 10 down gives 430. Then -100 counts
    // from 440 again and would give 540, which the ceiling cuts to 440; 400 would give 40, which
    // the floor lifts to 112.
    model.drag(10); // 10 points down
    EXPECT_NEAR(model.preferredHeight(), 430, 1e-9);
    model.drag(-100); // from the same start
    EXPECT_NEAR(model.preferredHeight(), 440, 1e-9);
    model.drag(400);
    EXPECT_DOUBLE_EQ(model.preferredHeight(), 112);
    // Ends the drag so that the next one takes a new starting height. Without it, -20 would still
    // count from 440 and end at the ceiling instead of at 132.
    model.endDrag();
    model.drag(-20);
    EXPECT_DOUBLE_EQ(model.preferredHeight(), 132) << "a new drag starts from the new height";
    model.endDrag();

    struct Step {
        double from;
        bool up;
        double to;
    };
    // A step is 28 points, held within the same limits: 130 down would be 102 and becomes 112, and
    // 440 up stays 440. The last case shows that a step counts from the stored value, unlike a
    // drag: 100 gives 128, where the clamped 112 would have given 140.
    for (const Step &s : {Step{112, true, 140}, Step{130, false, 112}, Step{112, false, 112}, Step{440, true, 440},
                          Step{100, true, 128}}) {
        // Written straight to the store behind the model, which therefore has to go by the stored
        // value at each step and not by one it remembers.
        defaults.setValue(WorkspaceTerminalDrawerModel::key, s.from);
        s.up ? model.increment() : model.decrement();
        EXPECT_NEAR(model.preferredHeight(), s.to, 1e-9) << s.from << (s.up ? " up" : " down");
    }
}

TEST(WorkspaceTerminalDrawer, Shortcut)
{
    constexpr quint32 grave = 0x60;
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        bool matches;
    };
    // Control must be the one real modifier held. The keypad flag is ignored, since it tells where
    // a key sits and not what is held down.
    const QList<Case> cases{
        {"Ctrl+`", Qt::ControlModifier, grave, true},
        {"Ctrl+` with the keypad flag", Qt::ControlModifier | Qt::KeypadModifier, grave, true},
        {"Ctrl+Shift+`", Qt::ControlModifier | Qt::ShiftModifier, grave, false},
        {"Ctrl+Alt+`", Qt::ControlModifier | Qt::AltModifier, grave, false},
        {"Meta+`", Qt::MetaModifier, grave, false},
        {"` alone", Qt::NoModifier, grave, false},
        {"Ctrl+1", Qt::ControlModifier, 0x31, false},
    };
    // The text is empty and the last argument zero, so the keysym alone has to decide the match.
    for (const Case &c : cases)
        EXPECT_EQ(WorkspaceTerminalShortcut::matches(c.modifiers, c.keysym, QString(), 0), c.matches) << c.name;

    QQuickWindow window;
    WorkspaceTerminalShortcut shortcut;
    int toggles = 0;
    QObject::connect(&shortcut, &WorkspaceTerminalShortcut::toggled, [&] { ++toggles; });
    shortcut.setWindow(&window);
    window.show();
    window.requestActivate();
    // Sends the event straight to `window`, whichever window has the focus, and reports whether it
    // was accepted. The checks below therefore look at the focus themselves.
    const auto press = [&](Qt::KeyboardModifiers mods, bool repeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_QuoteLeft, mods, 0, grave, 0, QStringLiteral("`"), repeat);
        return QCoreApplication::sendEvent(&window, &event) && event.isAccepted();
    };
    // Not every platform the tests run on gives a window the focus when asked, so the presses are
    // checked only when it really has it.
    if (QGuiApplication::focusWindow() == &window) {
        // Of the three presses the first toggles, the auto-repeat is swallowed and the one with
        // Shift does not match, which leaves the count at 1.
        press(Qt::ControlModifier, false);
        press(Qt::ControlModifier, true);
        press(Qt::ControlModifier | Qt::ShiftModifier, false);
        EXPECT_EQ(toggles, 1) << "a repeat is consumed without toggling";
    }
    QQuickWindow other;
    other.show();
    other.requestActivate();
    if (QGuiApplication::focusWindow() == &other) {
        // The key still goes to the first window while the other one is active. The count is
        // compared with "at most" because it is 0 if the block above was skipped.
        press(Qt::ControlModifier, false);
        EXPECT_LE(toggles, 1) << "only in the active window";
    }
}

TEST(WorkspaceTerminalDrawer, TheBellRingsTheSystemBeep)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("app-1"));
    VirtualClock clock;
    std::shared_ptr<FakePseudoTerminal> fake;
    WorkspaceTerminalSession session(clock, [&] { return fake = std::make_shared<FakePseudoTerminal>(); },
                                     [] { return std::optional(QStringLiteral("/bin/sh")); });
    session.open({{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")},
                  QStringLiteral("mac-1"),
                  {QStringLiteral("codex"), QStringLiteral("cx-1")},
                  QStringLiteral("/home/ada/code/app"),
                  dir.path() + QStringLiteral("/app-1")},
                 std::nullopt, [] { return true; });
    ASSERT_TRUE(fake && session.view());
    // Checked before the test puts its own function there, since afterwards the original wiring
    // can no longer be seen.
    EXPECT_TRUE(session.view()->ringBell) << "wired to the system beep";
    int rings = 0;
    // Can be replaced only once open() has made the view. From here on bells are counted instead
    // of sounded.
    session.view()->ringBell = [&] { ++rings; };
    fake->emitOutput("done\a\r\n");
    EXPECT_EQ(rings, 1);
    fake->emitOutput("\x1b]0;title\a"); // a title ends with BEL but is no bell
    EXPECT_EQ(rings, 1);

    // A flood of bells rings once per interval, counted from the last ring.
    fake->emitOutput(QByteArray(128 * 1024, '\a'));
    EXPECT_EQ(rings, 1) << "within the interval of the first ring";
    // The clock moves only when the test advances it, so the limits can be tried exactly. One full
    // interval after the first ring is enough, and 4096 bells in one write still make one ring.
    clock.advance(WorkspacePTYView::bellInterval);
    fake->emitOutput(QByteArray(4096, '\a'));
    EXPECT_EQ(rings, 2);
    // One millisecond short of the interval the bell stays silent. That refused bell does not
    // start the wait anew: one more millisecond completes the interval since the last ring, and
    // the next bell sounds.
    clock.advance(WorkspacePTYView::bellInterval - 1ms);
    fake->emitOutput("\a");
    EXPECT_EQ(rings, 2);
    clock.advance(1ms);
    fake->emitOutput("\a");
    EXPECT_EQ(rings, 3);
}

// A shell started in the drawer on a real terminal, as the panel starts it (the drawer first, then
// the session's view placed in it): it starts at the drawer's size, so a command line longer than
// 80 columns wraps where the drawer does and reads back whole.
TEST(WorkspaceTerminalDrawer, TheShellStartsAtTheDrawersSize)
{
    if (!QFileInfo(QStringLiteral("/bin/bash")).isExecutable())
        GTEST_SKIP() << "needs bash for its line editor";
    FakeAppearance appearance;
    Theme::use(&appearance);
    MemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("app-1"));
        VirtualClock clock;
        // The terminal factory is empty where the other tests pass one that makes a fake, so the
        // session runs the shell on a real terminal.
        WorkspaceTerminalSession session(clock, {}, [] { return std::optional(QStringLiteral("/bin/bash")); });
        const QString folder = dir.path() + QStringLiteral("/app-1");
        test::QmlHarness ui;
        // Loaded while the session has no view yet. Opening the session afterwards is the order
        // under test, because the shell must not start before the drawer's size is known.
        ASSERT_TRUE(loadDrawer(ui, session, folder, 1000));
        ui.settle();
        session.open({{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")},
                      QStringLiteral("mac-1"),
                      {QStringLiteral("codex"), QStringLiteral("cx-1")},
                      QStringLiteral("/home/ada/code/app"),
                      folder},
                     std::nullopt, [] { return true; });
        WorkspacePTYView *view = session.view();
        ASSERT_TRUE(view);
        ui.settle();
        // Read after settling, when the view has been placed in the drawer and its grid has taken
        // the drawer's size.
        const int columns = view->screen().columns();
        const int rows = view->screen().rows();
        // Without more than 80 columns the checks below could not tell the drawer's size from a
        // fixed 80-column start.
        ASSERT_GT(columns, 80) << "a drawer wider than the old first size";
        const auto screenText = [view] { return view->accessibilityValue(); };

        view->insertText(QStringLiteral("stty size\r"));
        // stty prints the rows first and then the columns, as the terminal device itself reports
        // them. A match means that the shell's side and the view agree on the size.
        const QString size = QStringLiteral("%1 %2").arg(rows).arg(columns);
        EXPECT_TRUE(ui.waitFor([&] { return screenText().contains(size); }, 20s))
            << "wanted " << size.toStdString() << " in " << screenText().toStdString();

        // Printed by the shell, not echoed: the line's end is only on screen once it ran.
        const QString line = QStringLiteral("x").repeated(70) + QStringLiteral("y").repeated(40);
        // The command as typed holds small x and y, and tr turns them into capitals. A long run of
        // X can therefore come only from the command's output and not from the echo of the keys.
        view->insertText(QStringLiteral("echo ") + line + QStringLiteral(" | tr xy XY\r"));
        // The output begins at the left edge and a row has more than 80 columns, so seventy X
        // stand unbroken in one row and can be searched for without joining rows.
        EXPECT_TRUE(ui.waitFor([&] { return screenText().contains(QStringLiteral("X").repeated(70)); }, 20s))
            << screenText().toStdString();
        // Taking out the row breaks joins a wrapped line again. The typed command is 126
        // characters long even without the prompt, so it may be spread over two rows.
        QString joined = screenText();
        joined.remove(QLatin1Char('\n'));
        EXPECT_TRUE(joined.contains(QStringLiteral("echo ") + line + QStringLiteral(" | tr xy XY")))
            << "the typed line, wrapped at the drawer's edge, reads back whole: " << screenText().toStdString();
        EXPECT_TRUE(joined.contains(QStringLiteral("X").repeated(70) + QStringLiteral("Y").repeated(40)));
        // Ends the real shell, which was opened on the temporary folder, before the end of the
        // block removes that folder.
        session.stop();
    }
    UserDefaults::setStandard(nullptr);
    Theme::use(nullptr);
}

// Paste and copy as a user does them, with the keys, the mouse and the menu, on the drawer's view.
class TerminalClipboard : public ::testing::Test {
protected:
    // The order matters: the palette and the defaults are in place before the session and the
    // drawer are made, and the clipboard functions are replaced before any input can reach the
    // view.
    void SetUp() override
    {
        Theme::use(&appearance);
        UserDefaults::setStandard(&defaults);
        QDir(dir.path()).mkpath(QStringLiteral("app-1"));
        session = std::make_unique<WorkspaceTerminalSession>(
            clock, [this] { return fake = std::make_shared<FakePseudoTerminal>(); },
            [] { return std::optional(QStringLiteral("/bin/sh")); });
        // The last argument is the gate, a function that reads `authorized` whenever it is called.
        // A test can therefore close it in the middle of a session by changing the field.
        session->open({{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")},
                       QStringLiteral("mac-1"),
                       {QStringLiteral("codex"), QStringLiteral("cx-1")},
                       QStringLiteral("/home/ada/code/app"),
                       dir.path() + QStringLiteral("/app-1")},
                      std::nullopt, [this] { return authorized; });
        ASSERT_TRUE(fake && session->view());
        view = session->view();
        // The primary selection where the platform has one, else a stand-in for it.
        if (!clipboard->supportsSelection()) {
            // Reading and writing are replaced together, so that what the mouse selects ends up in
            // `primary`, where primarySelection() looks for it. The ordinary clipboard is passed
            // through unchanged.
            view->clipboardText = [this](QClipboard::Mode mode) {
                return mode == QClipboard::Selection ? primary : clipboard->text(mode);
            };
            view->setClipboardText = [this](QClipboard::Mode mode, const QString &text) {
                if (mode == QClipboard::Selection)
                    primary = text;
                else
                    clipboard->setText(text, mode);
            };
        }
        ASSERT_TRUE(loadDrawer(ui, *session, dir.path() + QStringLiteral("/app-1")));
        ui.settle();
        // Keys go to the item with the focus, so a test that started before this would type into
        // nothing.
        ASSERT_TRUE(ui.waitFor([this] { return view->hasActiveFocus(); }));
    }
    // Runs while the members are still alive; the session and the window are destroyed after the
    // global pointers have been cleared.
    void TearDown() override
    {
        UserDefaults::setStandard(nullptr);
        Theme::use(nullptr);
    }
    void setPrimary(const QString &text)
    {
        if (clipboard->supportsSelection())
            clipboard->setText(text, QClipboard::Selection);
        else
            primary = text;
    }
    QString primarySelection() const
    {
        return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : primary;
    }
    // An assertion that fails in here leaves this helper but not the test that called it. The wait
    // is needed because the click can return before the menu reports itself as open.
    void openMenu(QPointF at)
    {
        ASSERT_TRUE(ui.click(view, Qt::RightButton, {}, at));
        ASSERT_TRUE(ui.waitFor([this] { return ui.property(QStringLiteral("workspace.terminal.menu"), "opened").toBool(); }));
    }
    // The centre of a cell of the screen, in the view.
    QPointF cell(int row, int column) const
    {
        // The box of the first character serves as the size of every cell, with the grid starting
        // at the view's corner. Row 1, column 4 is thus 4.5 widths across and 1.5 heights down.
        const QRectF box = view->accessibleCharacterRect(0);
        return {(column + 0.5) * box.width(), (row + 0.5) * box.height()};
    }

    // Members are destroyed in reverse order: the window first, then the session, and the clock,
    // the defaults and the appearance after them. Keep what others use above its users.
    FakeAppearance appearance;
    MemoryUserDefaults defaults;
    QTemporaryDir dir;
    VirtualClock clock;
    std::shared_ptr<FakePseudoTerminal> fake;
    std::unique_ptr<WorkspaceTerminalSession> session;
    // Taken from the session in SetUp and not owned here.
    WorkspacePTYView *view = nullptr;
    bool authorized = true;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Stands for the primary selection where the platform has none, and is unused elsewhere.
    QString primary;
    test::QmlHarness ui;
};

TEST_F(TerminalClipboard, PastesThroughTheGateBracketedAndWithoutTypedKeys)
{
    // Text that would leave an editor's insert mode and run a command if its controls were keys.
    const QString hostile = QStringLiteral("iok\x1b:!touch x\n") + QChar(0) + QStringLiteral("\x08\x7f");
    // What must arrive of the text above: the line feed becomes a carriage return, and the escape,
    // null, backspace and delete characters become one blank each. That gives the blank before the
    // colon and the three at the end.
    const QByteArray safe = "iok :!touch x\r   ";
    // The two sources hold the same text behind different first words, so a result also shows
    // which of them was pasted.
    clipboard->setText(QStringLiteral("clip ") + hostile);
    setPrimary(QStringLiteral("primary ") + hostile);

    struct Case {
        const char *name;
        std::function<void()> act;
        QByteArray pasted; // empty: a key, not a paste
        QByteArray typed;
    };
    const QList<Case> cases{
        {"Ctrl+Shift+V", [&] { ui.keyClick(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }, "clip " + safe, {}},
        {"Shift+Insert", [&] { ui.keyClick(Qt::Key_Insert, Qt::ShiftModifier); }, "primary " + safe, {}},
        {"the middle button", [&] { ui.click(view, Qt::MiddleButton); }, "primary " + safe, {}},
        {"the menu's Paste",
         [&] {
             openMenu(cell(1, 1));
             ui.click(QStringLiteral("workspace.terminal.paste"));
         },
         "clip " + safe, {}},
        {"Ctrl+V stays the program's", [&] { ui.keyClick(Qt::Key_V, Qt::ControlModifier); }, {}, "\x16"},
    };
    for (const bool bracketed : {false, true}) {
        // The program in the terminal turns bracketed paste on with "h" and off with "l". The
        // first round sends "l" so that it does not depend on the state the terminal starts in.
        fake->emitOutput(bracketed ? "\x1b[?2004h" : "\x1b[?2004l");
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bracketed ? ", bracketed" : ""));
            fake->written.clear();
            c.act();
            ui.settle();
            // A plain key is expected as it is in both rounds, since the brackets belong to pastes
            // alone. For a paste they enclose the text after its control characters have been
            // replaced.
            const QByteArray expected = c.pasted.isEmpty() ? c.typed
                                        : bracketed        ? "\x1b[200~" + c.pasted + "\x1b[201~"
                                                           : c.pasted;
            EXPECT_EQ(fake->written, expected);
            EXPECT_TRUE(view->hasActiveFocus()) << "the terminal keeps the focus";
        }
    }

    // The terminal is still in bracketed mode from the last round, so an empty result also means
    // that no lone bracket markers were sent. Ctrl+V is covered as well: the gate holds for typed
    // keys and not just for pastes.
    authorized = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", gate closed");
        fake->written.clear();
        c.act();
        ui.settle();
        EXPECT_EQ(fake->written, QByteArray()) << "nothing reaches the shell while the page does not allow it";
        // With the gate closed the menu can remain open after the click on Paste. It is closed
        // here, after the check, so that the next case's keys go to the terminal.
        if (ui.property(QStringLiteral("workspace.terminal.menu"), "opened").toBool())
            ui.keyClick(Qt::Key_Escape);
    }
}

TEST_F(TerminalClipboard, CopiesWhatTheMouseSelected)
{
    fake->emitOutput("$ echo hello world\r\nhello world\r\n$ ");
    ui.settle();
    // The mouse works in the coordinates of the scene and cell() in those of the view, so the
    // view's corner is added. In the first row "$ echo hello " fills columns 0 to 12, which puts
    // the "w" at 13; in the second row "hello" ends at column 4.
    const QPoint origin = view->mapToScene(QPointF(0, 0)).toPoint();
    // From the "w" of the first row to the end of the second row's "hello".
    test::mouseDrag(ui.window(), {origin + cell(0, 13).toPoint(), origin + cell(1, 2).toPoint(), origin + cell(1, 4).toPoint()});
    ui.settle();
    ASSERT_TRUE(view->hasSelection());
    const QString selected = QStringLiteral("world\nhello");
    EXPECT_EQ(primarySelection(), selected) << "a selection is the primary selection";
    EXPECT_TRUE(fake->written.isEmpty()) << "selecting types nothing";

    // A marker text, so that the copy must come from the key press and not from the selection made
    // earlier.
    clipboard->setText(QStringLiteral("before"));
    ui.keyClick(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), selected);
    EXPECT_TRUE(fake->written.isEmpty()) << "Ctrl+Shift+C is no interrupt";

    clipboard->setText(QStringLiteral("before"));
    openMenu(cell(1, 2));
    EXPECT_TRUE(ui.property(QStringLiteral("workspace.terminal.copy"), "enabled").toBool());
    EXPECT_FALSE(ui.grab(QStringLiteral("workspace-terminal-menu")).isEmpty());
    ui.click(QStringLiteral("workspace.terminal.copy"));
    EXPECT_EQ(clipboard->text(), selected);

    // Output over the selected rows ends the selection; Copy then has nothing to copy.
    fake->emitOutput("\x1b[2;1Hchanged");
    EXPECT_TRUE(ui.waitFor([&] { return !view->hasSelection(); })) << "ended with the frame that shows the change";
    openMenu(cell(1, 2));
    EXPECT_FALSE(ui.property(QStringLiteral("workspace.terminal.copy"), "enabled").toBool());
    // The menu has to be closed and the focus back on the terminal before the next key, or the
    // menu would take it.
    ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui.waitFor([&] { return view->hasActiveFocus(); }));
    ui.keyClick(Qt::Key_Menu);
    EXPECT_TRUE(ui.waitFor([&] { return ui.property(QStringLiteral("workspace.terminal.menu"), "opened").toBool(); }))
        << "the menu key opens the menu too";
    ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui.waitFor([&] { return view->hasActiveFocus(); }));
    ui.keyClick(Qt::Key_C, Qt::ControlModifier);
    // The record of written bytes is not cleared anywhere in this test. Finding just this one byte
    // also shows that the selecting, the copying and the menu keys sent nothing to the shell.
    EXPECT_EQ(fake->written, "\x03") << "Ctrl+C stays the program's";
}

TEST_F(TerminalClipboard, CopiesALineThatWrappedAsOneLine)
{
    // Taken from the real grid, so the line wraps whatever font and width the drawer has.
    const int columns = view->screen().columns();
    QByteArray line;
    // Four letters more than a row holds, behind a prompt of two characters, leave six for the
    // second row. With 80 columns that is 84 letters, 78 in the first row and 6 in the second, so
    // the drag ends at column 5.
    for (int i = 0; i < columns + 4; ++i)
        line += char('a' + i % 26);
    fake->emitOutput("$ " + line + "\r\n$ ");
    ui.settle();
    const QPoint origin = view->mapToScene(QPointF(0, 0)).toPoint();
    // From the first letter to the end of the letters on the second row.
    test::mouseDrag(ui.window(), {origin + cell(0, 2).toPoint(), origin + cell(1, 1).toPoint(), origin + cell(1, 5).toPoint()});
    ui.settle();
    ASSERT_TRUE(view->hasSelection());
    ui.keyClick(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), QString::fromLatin1(line)) << "no line break where the row ended";
    EXPECT_EQ(primarySelection(), QString::fromLatin1(line));
}

// The parameter is true for the dark palette.
class DrawerScreenshots : public ::testing::TestWithParam<bool> {};

TEST_P(DrawerScreenshots, LightAndDark)
{
    const bool dark = GetParam();
    FakeAppearance appearance;
    Theme::use(&appearance);
    appearance.set(dark ? Appearance::dark : Appearance::light);
    MemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("app-1"));
        VirtualClock clock;
        std::shared_ptr<FakePseudoTerminal> fake;
        WorkspaceTerminalSession session(clock, [&] { return fake = std::make_shared<FakePseudoTerminal>(); },
                                         [] { return std::optional(QStringLiteral("/bin/sh")); });
        const WorkspaceTerminalTarget target{{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")},
                                             QStringLiteral("mac-1"),
                                             {QStringLiteral("codex"), QStringLiteral("cx-1")},
                                             QStringLiteral("/home/ada/code/app"),
                                             dir.path() + QStringLiteral("/app-1")};
        session.open(target, std::nullopt, [] { return true; });
        ASSERT_TRUE(fake);
        fake->emitOutput("ada@laptop:~/app-1$ git status --short\r\n\x1b[31m M src/login.ts\x1b[0m\r\n"
                         "\x1b[32m?? src/redirect.test.ts\x1b[0m\r\ntoken: [\x1b[8;4;41mhunter2\x1b[0m] concealed\r\n"
                         "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 Gr\xc3\xbc\xc3\x9f\xc3\xa9 \xce\xa9\xd0\xb6 \xe6\x97\xa5\xe6\x9c\xac|ab|\r\n"
                         "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98 abcdef ab abcd|ab|\r\n"
                         "ada@laptop:~/app-1$ ");
        // The shell ends before the drawer is loaded, so the status line and the restart button
        // must come from what the session remembers and not from an event the drawer saw.
        fake->end(130);

        test::QmlHarness ui;
        ASSERT_TRUE(loadDrawer(ui, session, target.folder));
        ui.settle();
        // 55% of the 420 point page would allow 231, so the default height stands uncut.
        EXPECT_EQ(ui.property(QStringLiteral("workspace.terminal.drawer"), "height").toDouble(), 205);
        // The drawer is given the whole path and shows its last part.
        EXPECT_EQ(ui.property(QStringLiteral("workspace.terminal.folder"), "text").toString(), QStringLiteral("app-1"));
        EXPECT_TRUE(ui.property(QStringLiteral("workspace.terminal.status"), "visible").toBool());
        EXPECT_EQ(ui.property(QStringLiteral("workspace.terminal.status"), "text").toString(),
                  QStringLiteral("Shell exited with status 130"));
        EXPECT_TRUE(ui.property(QStringLiteral("workspace.terminal.restart"), "visible").toBool());
        // An assertion that stops the test, because the checks below question the view as part of
        // this window.
        ASSERT_EQ(session.view()->window(), ui.window()) << "the session's view is placed in the drawer";
        // A screen reader announces the item that takes the focus.
        QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(session.view());
        ASSERT_TRUE(focused) << "the terminal itself is accessible";
        EXPECT_EQ(focused->role(), QAccessible::EditableText);
        EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("Local workspace terminal"));
        EXPECT_EQ(session.view()->objectName(), QStringLiteral("workspace.terminal.input"));
        EXPECT_EQ(session.view()->screen().defaultBackground().red, Theme().panel().red());
        EXPECT_FALSE(ui.grab(dark ? QStringLiteral("workspace-terminal-drawer-dark")
                                  : QStringLiteral("workspace-terminal-drawer-light"))
                         .isEmpty());

        // The rows are the accessible value and text of the terminal itself.
        EXPECT_TRUE(focused->text(QAccessible::Value).contains(QStringLiteral("git status --short")));
        // The word in the brackets was written with the conceal attribute. Its seven letters are
        // read as seven blanks, so the columns after it keep their places.
        EXPECT_TRUE(focused->text(QAccessible::Value).contains(QStringLiteral("token: [       ] concealed")))
            << "concealed text is read as blanks";
        ASSERT_TRUE(focused->textInterface());
        // Value and text interface are two ways for a screen reader to get the rows, and they must
        // agree.
        EXPECT_EQ(focused->textInterface()->text(0, focused->textInterface()->characterCount()), focused->text(QAccessible::Value));
        // Hidden with the drawer's own button. The session keeps the view, so the accessible
        // interface fetched earlier can still be asked afterwards.
        ASSERT_TRUE(ui.click(QStringLiteral("workspace.terminal.hide")));
        EXPECT_FALSE(session.visible());
        EXPECT_TRUE(focused->text(QAccessible::Value).isEmpty()) << "a hidden terminal reports no value";
        EXPECT_EQ(focused->textInterface()->characterCount(), 0);
        EXPECT_TRUE(session.view()) << "hiding keeps the shell and its screen";
    }
    UserDefaults::setStandard(nullptr);
    Theme::use(nullptr);
}

// The generator gives the two runs readable names in the test report, Light for false and Dark for
// true.
INSTANTIATE_TEST_SUITE_P(Palette, DrawerScreenshots, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace marl
