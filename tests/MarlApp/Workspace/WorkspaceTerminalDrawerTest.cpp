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
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

namespace marl {
namespace {

TEST(WorkspaceTerminalDrawer, HeightRule)
{
    struct Case {
        const char *name;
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
        EXPECT_EQ(defaults.number(WorkspaceTerminalDrawerModel::key), c.stored) << c.name << ": not rewritten on display";
    }

    // A drag starts from the clamped height, not from the stored value.
    MemoryUserDefaults defaults;
    defaults.setValue(WorkspaceTerminalDrawerModel::key, 5000.0);
    WorkspaceTerminalDrawerModel model(defaults);
    model.setAvailableHeight(800);
    model.drag(10); // 10 points down
    EXPECT_NEAR(model.preferredHeight(), 430, 1e-9);
    model.drag(-100); // from the same start
    EXPECT_NEAR(model.preferredHeight(), 440, 1e-9);
    model.drag(400);
    EXPECT_DOUBLE_EQ(model.preferredHeight(), 112);
    model.endDrag();
    model.drag(-20);
    EXPECT_DOUBLE_EQ(model.preferredHeight(), 132) << "a new drag starts from the new height";
    model.endDrag();

    struct Step {
        double from;
        bool up;
        double to;
    };
    for (const Step &s : {Step{112, true, 140}, Step{130, false, 112}, Step{112, false, 112}, Step{440, true, 440},
                          Step{100, true, 128}}) {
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
    const QList<Case> cases{
        {"Ctrl+`", Qt::ControlModifier, grave, true},
        {"Ctrl+` with the keypad flag", Qt::ControlModifier | Qt::KeypadModifier, grave, true},
        {"Ctrl+Shift+`", Qt::ControlModifier | Qt::ShiftModifier, grave, false},
        {"Ctrl+Alt+`", Qt::ControlModifier | Qt::AltModifier, grave, false},
        {"Meta+`", Qt::MetaModifier, grave, false},
        {"` alone", Qt::NoModifier, grave, false},
        {"Ctrl+1", Qt::ControlModifier, 0x31, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WorkspaceTerminalShortcut::matches(c.modifiers, c.keysym, QString(), 0), c.matches) << c.name;

    QQuickWindow window;
    WorkspaceTerminalShortcut shortcut;
    int toggles = 0;
    QObject::connect(&shortcut, &WorkspaceTerminalShortcut::toggled, [&] { ++toggles; });
    shortcut.setWindow(&window);
    window.show();
    window.requestActivate();
    const auto press = [&](Qt::KeyboardModifiers mods, bool repeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_QuoteLeft, mods, 0, grave, 0, QStringLiteral("`"), repeat);
        return QCoreApplication::sendEvent(&window, &event) && event.isAccepted();
    };
    if (QGuiApplication::focusWindow() == &window) {
        press(Qt::ControlModifier, false);
        press(Qt::ControlModifier, true);
        press(Qt::ControlModifier | Qt::ShiftModifier, false);
        EXPECT_EQ(toggles, 1) << "a repeat is consumed without toggling";
    }
    QQuickWindow other;
    other.show();
    other.requestActivate();
    if (QGuiApplication::focusWindow() == &other) {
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
    EXPECT_TRUE(session.view()->ringBell) << "wired to the system beep";
    int rings = 0;
    session.view()->ringBell = [&] { ++rings; };
    fake->emitOutput("done\a\r\n");
    EXPECT_EQ(rings, 1);
    fake->emitOutput("\x1b]0;title\a"); // a title ends with BEL but is no bell
    EXPECT_EQ(rings, 1);
}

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
        fake->end(130);

        test::QmlHarness ui;
        ui.setContextObject(QStringLiteral("terminalSession"), &session);
        ASSERT_TRUE(ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    width: 640
    height: 420
    color: Theme.raised
    WorkspaceTerminalDrawer {
        anchors.bottom: parent.bottom
        width: parent.width
        session: terminalSession
        folder: terminalSession.view ? ")") + target.folder.toUtf8() + QByteArrayLiteral(R"(" : ""
        availableHeight: parent.height
    }
}
)"),
                                {}, QSize(640, 420)));
        ui.settle();
        EXPECT_EQ(ui.property(QStringLiteral("workspace.terminal.drawer"), "height").toDouble(), 205);
        EXPECT_EQ(ui.property(QStringLiteral("workspace.terminal.folder"), "text").toString(), QStringLiteral("app-1"));
        EXPECT_TRUE(ui.property(QStringLiteral("workspace.terminal.status"), "visible").toBool());
        EXPECT_EQ(ui.property(QStringLiteral("workspace.terminal.status"), "text").toString(),
                  QStringLiteral("Shell exited with status 130"));
        EXPECT_TRUE(ui.property(QStringLiteral("workspace.terminal.restart"), "visible").toBool());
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
        EXPECT_TRUE(focused->text(QAccessible::Value).contains(QStringLiteral("token: [       ] concealed")))
            << "concealed text is read as blanks";
        ASSERT_TRUE(focused->textInterface());
        EXPECT_EQ(focused->textInterface()->text(0, focused->textInterface()->characterCount()), focused->text(QAccessible::Value));
        ASSERT_TRUE(ui.click(QStringLiteral("workspace.terminal.hide")));
        EXPECT_FALSE(session.visible());
        EXPECT_TRUE(focused->text(QAccessible::Value).isEmpty()) << "a hidden terminal reports no value";
        EXPECT_EQ(focused->textInterface()->characterCount(), 0);
        EXPECT_TRUE(session.view()) << "hiding keeps the shell and its screen";
    }
    UserDefaults::setStandard(nullptr);
    Theme::use(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Palette, DrawerScreenshots, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace marl
