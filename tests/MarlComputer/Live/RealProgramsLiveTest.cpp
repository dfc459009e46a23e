// Requests through the broker against real Debian programs: the calculator and the text editor
// (GTK 4), gedit and mousepad (GTK 3), xfce4-terminal, xterm (no accessibility), Qt Designer
// (Qt 6) and kcalc (Qt 5). Each test needs its program's package (tools/debian-packages.txt);
// only where it is absent is it skipped.
#include "LiveBroker.h"

#include "Adapters/Linux/InputSynth.h"
#include "Broker/ComputerCoding.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

const LiveProgram calculator{"gnome-calculator", "/usr/bin/gnome-calculator", "org.gnome.Calculator"};
const LiveProgram gedit{"gedit", "/usr/bin/gedit", "org.gnome.gedit", {QStringLiteral("--new-window")}};
const LiveProgram mousepad{"mousepad", "/usr/bin/mousepad", "org.xfce.mousepad"};
const LiveProgram xfceTerminal{"xfce4-terminal", "/usr/bin/xfce4-terminal", "xfce4-terminal", {QStringLiteral("--disable-server")}};
const LiveProgram xterm{"xterm", "/usr/bin/xterm", "debian-xterm"};
// Designer's package ships no desktop entry: the case writes one.
const LiveProgram designer{"designer-qt6", "/usr/lib/qt6/bin/designer", "org.marl.Designer", {}, "Qt Designer"};
const LiveProgram textEditor{"gnome-text-editor", "/usr/bin/gnome-text-editor", "org.gnome.TextEditor", {QStringLiteral("--standalone")}};
const LiveProgram kcalc{"kcalc", "/usr/bin/kcalc", "org.kde.kcalc"};
const LiveProgram thunar{"thunar", "/usr/bin/thunar", "thunar"};

struct RealPrograms : LiveBroker {
    RealPrograms() { task = QStringLiteral("real-task"); }

    // An observation, timed, with its figure written to the log for the closing note.
    BrokerResponse timedObserve(const char *app)
    {
        QElapsedTimer timer;
        timer.start();
        const auto seen = observe(app);
        const qint64 ms = timer.elapsed();
        const ComputerJSON elements = member(seen, "elements");
        qInfo().noquote() << "observe figure:" << app << "elements" << (elements.arrayValue() ? elements.arrayValue()->size() : 0)
                          << "ms" << ms;
        return seen;
    }
    static double number(const ComputerJSON *value)
    {
        if (!value)
            return 0;
        if (const auto i = value->intValue())
            return double(*i);
        return value->doubleValue().value_or(0);
    }
    // Whether a look lists one of these buttons; else it looks again, for the next try of a wait.
    bool lookedUntil(BrokerResponse &seen, const LiveProgram &program, const QStringList &buttons)
    {
        for (const QString &button : buttons) {
            if (!refOf(resultOf(seen), "AXButton", button).isEmpty())
                return true;
        }
        seen = observe(program.desktopId);
        return false;
    }
    // Labels that are no text a person reads: a role's name in place of a missing label, or a
    // toolkit's class name ("EditorSourceView").
    static QStringList machineLabels(const ComputerJSON &observation)
    {
        static const QRegularExpression className(QStringLiteral("^(AX[A-Z][A-Za-z]+|[A-Z][a-z0-9]+(?:[A-Z][a-z0-9]*)+)$"));
        QStringList out;
        const ComputerJSON *elements = observation[QStringLiteral("elements")];
        if (!elements || !elements->arrayValue())
            return out;
        for (const ComputerJSON &e : *elements->arrayValue()) {
            const QString label = text(e[QStringLiteral("label")]);
            if (className.match(label).hasMatch())
                out.append(label);
        }
        return out;
    }
    // The labels of the menu items an observation lists.
    static QStringList menuItemsOf(const ComputerJSON &observation)
    {
        QStringList out;
        for (const ComputerJSON &item : elementsOf(observation, "AXMenuItem"))
            out.append(text(item[QStringLiteral("label")]));
        return out;
    }
};

} // namespace

TEST_F(RealPrograms, CalculatorOnGtk4IsPressedPointedAtAndReadInTime)
{
    NEEDS_PACKAGE(calculator);
    startBroker();
    const auto window = launch(calculator);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(calculator.desktopId));

    BrokerResponse seen = timedObserve(calculator.desktopId);
    // On a busy machine a look may come back cut short at its time budget, before the buttons.
    (void)QTest::qWaitFor([&] { return lookedUntil(seen, calculator, {QStringLiteral("7")}); }, 30000);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    const ComputerJSON observed = resultOf(seen);
    // Labels as a person reads them: no class names, no doubled names, no internal actions.
    const QString seven = refOf(observed, "AXButton", "7");
    ASSERT_FALSE(seven.isEmpty()) << line(seen).toStdString();
    EXPECT_FALSE(refOf(observed, "AXButton", "×").isEmpty());
    EXPECT_FALSE(line(seen).contains(QStringLiteral("GtkButton")) || line(seen).contains(QStringLiteral("GtkMenuButton"))
                 || line(seen).contains(QStringLiteral("7 7")) || line(seen).contains(QStringLiteral("clipboard.copy"))
                 || line(seen).contains(QStringLiteral("cal.solve")))
        << line(seen).toStdString();
    EXPECT_EQ(machineLabels(observed), QStringList()) << line(seen).toStdString();
    // A button's label is said by the button, not again as a text of its own.
    EXPECT_TRUE(elementsOf(observed, "AXStaticText", "7").empty()) << line(seen).toStdString();

    // The window is where the X11 window is, not at the origin.
    const ComputerJSON frame = *member(seen, "window")[QStringLiteral("frame")];
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    const auto shown = X11Windows::of(*x11, pid);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(number(frame[QStringLiteral("x")]), shown.front().frame.x()) << line(seen).toStdString();
    EXPECT_EQ(number(frame[QStringLiteral("y")]), shown.front().frame.y()) << line(seen).toStdString();

    const auto pressed = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                        {QStringLiteral("ref"), seven},
                                                        {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    // Each press's own observation reads the display that press changed, the first one too.
    const auto displayOf = [](const ComputerJSON &observation) {
        const auto d = elementsOf(observation, "AXTextArea");
        return d.empty() ? QStringLiteral("(no display)") : text(d.front()[QStringLiteral("value")]);
    };
    const ComputerJSON afterSeven = member(pressed, "observation");
    const auto display = elementsOf(afterSeven, "AXTextArea");
    ASSERT_FALSE(display.empty()) << line(pressed).toStdString();
    EXPECT_EQ(displayOf(afterSeven), QStringLiteral("7")) << line(pressed).toStdString();
    ComputerJSON last = afterSeven;
    for (const auto &[label, shown] : {std::pair{"×", "7×"}, std::pair{"6", "7×6"}, std::pair{"=", "42"}}) {
        const QString ref = refOf(last, "AXButton", label);
        const ComputerJSON *snapshot = last[QStringLiteral("snapshotId")];
        ASSERT_TRUE(snapshot && !ref.isEmpty()) << label;
        const auto next = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), *snapshot},
                                                         {QStringLiteral("ref"), ref},
                                                         {QStringLiteral("action"), "press"}});
        ASSERT_EQ(statusOf(next), QStringLiteral("done")) << line(next).toStdString();
        last = member(next, "observation");
        EXPECT_EQ(displayOf(last), QString::fromUtf8(shown)) << label;
    }

    // A point click on "8" taken from a screenshot lands on it (a digit after a result starts anew).
    const auto shot = observe(calculator.desktopId, {{QStringLiteral("screenshot"), true}});
    ASSERT_EQ(statusOf(shot), QStringLiteral("done")) << line(shot).toStdString();
    const ComputerJSON image = member(shot, "screenshot");
    ASSERT_TRUE(image.objectValue()) << line(shot).toStdString();
    const auto eight = elementsOf(resultOf(shot), "AXButton", "8");
    ASSERT_FALSE(eight.empty());
    const double wx = number(frame[QStringLiteral("x")]);
    const double wy = number(frame[QStringLiteral("y")]);
    const double ww = number(frame[QStringLiteral("w")]);
    const double wh = number(frame[QStringLiteral("h")]);
    // The element's centre as a fraction of the window, which the screenshot shows.
    const auto hit = ax->readTree(window->handle, qint32(pid), {});
    const AXTreeItem *button = find(hit, QStringLiteral("AXButton"), QStringLiteral("8"));
    ASSERT_TRUE(button && button->info.frame);
    const QPointF centre = button->info.frame->center();
    const auto again = observe(calculator.desktopId, {{QStringLiteral("screenshot"), true}});
    const auto clicked = call(QStringLiteral("cu_click_point"),
                              {{QStringLiteral("screenshotId"), *member(again, "screenshot")[QStringLiteral("id")]},
                               {QStringLiteral("x"), ComputerJSON::number((centre.x() - wx) / ww)},
                               {QStringLiteral("y"), ComputerJSON::number((centre.y() - wy) / wh)}});
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
    // The click's own observation shows what it did, as a press's does.
    EXPECT_EQ(displayOf(member(clicked, "observation")), QStringLiteral("8")) << line(clicked).toStdString();

    // The wheel goes to the window.
    const auto scrolled = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(observe(calculator.desktopId), "snapshotId")},
                                                            {QStringLiteral("direction"), "down"},
                                                            {QStringLiteral("amount"), 1}});
    EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();

    // Select all in its text view is answered, by the toolkit or by the plain key.
    // A ref holds only in the observation it was read from.
    const auto beforeAll = observe(calculator.desktopId);
    const auto views = elementsOf(resultOf(beforeAll), "AXTextArea");
    ASSERT_FALSE(views.empty()) << line(beforeAll).toStdString();
    const auto focusView = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(beforeAll, "snapshotId")},
                                                          {QStringLiteral("ref"), text(views.front()[QStringLiteral("ref")])},
                                                          {QStringLiteral("action"), "focus"}});
    (void)focusView;
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    EXPECT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
}

TEST_F(RealPrograms, GeditOnGtk3FollowsItsSaveAsDialogAndCopiesInFront)
{
    NEEDS_PACKAGE(gedit);
    startBroker();
    const auto window = launch(gedit);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(gedit.desktopId));
    const auto seen = timedObserve(gedit.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return adapters.apps->frontmost() && adapters.apps->frontmost()->pid == pid; }, 30000));

    // Keys to the application in front are not doubted.
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    EXPECT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    const auto copied = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+c"}});
    EXPECT_EQ(statusOf(copied), QStringLiteral("done")) << line(copied).toStdString();
    EXPECT_FALSE(messageOf(copied).contains(QStringLiteral("background"))) << line(copied).toStdString();

    // The file chooser opens modal and takes the focus: the press's own observation reads it.
    // The ref from the same observation as the snapshot: refs are numbered afresh by each, and
    // the list can change between two observations while the window settles.
    const auto beforeOpen = observe(gedit.desktopId);
    const QString open = refOf(resultOf(beforeOpen), "AXButton", "Open");
    ASSERT_FALSE(open.isEmpty()) << line(beforeOpen).toStdString();
    const auto opened = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(beforeOpen, "snapshotId")},
                                                       {QStringLiteral("ref"), open},
                                                       {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    const auto chooserShown = [&](const ComputerJSON &observation) {
        return text(observation[QStringLiteral("window")] ? (*observation[QStringLiteral("window")])[QStringLiteral("title")] : nullptr)
            != window->title;
    };
    const ComputerJSON nested = member(opened, "observation");
    // The dialog may map after the press's settle; then a later observation reads it. On a busy
    // machine it took more than 5 s to map.
    EXPECT_TRUE(chooserShown(nested) || QTest::qWaitFor([&] { return chooserShown(resultOf(observe(gedit.desktopId))); }, 20000))
        << line(opened).toStdString();
    const auto dialog = observe(gedit.desktopId);
    EXPECT_TRUE(chooserShown(resultOf(dialog))) << line(dialog).toStdString();
    EXPECT_FALSE(refOf(resultOf(dialog), "AXButton", "Cancel").isEmpty()) << line(dialog).toStdString();
}

TEST_F(RealPrograms, MousepadAndTheXfceTerminalAreRead)
{
    for (const LiveProgram *program : {&mousepad, &xfceTerminal}) {
        SCOPED_TRACE(program->package);
        NEEDS_PACKAGE(*program);
    }
    startBroker();
    const auto leased = call(QStringLiteral("cu_lease_start"),
                             {{QStringLiteral("apps"), ComputerJSON::array({QString::fromLatin1(mousepad.desktopId),
                                                                            QString::fromLatin1(xfceTerminal.desktopId)})}});
    ASSERT_EQ(statusOf(leased), QStringLiteral("done")) << line(leased).toStdString();
    for (const LiveProgram *program : {&mousepad, &xfceTerminal}) {
        SCOPED_TRACE(program->package);
        const auto window = launch(*program);
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(raiseUntilFocused(*ax, pid));
        const auto seen = timedObserve(program->desktopId);
        ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
        const ComputerJSON elements = member(seen, "elements");
        EXPECT_FALSE(elements.arrayValue()->empty()) << line(seen).toStdString();
        // Keys reach the window: select all is answered.
        const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
        EXPECT_NE(statusOf(all), QStringLiteral("error")) << line(all).toStdString();
    }
}

TEST_F(RealPrograms, XtermWithoutAccessibilityIsOpenedSeenAndClicked)
{
    NEEDS_PACKAGE(xterm);
    startBroker();
    ASSERT_TRUE(lease(xterm.desktopId));
    const auto opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(xterm.desktopId)}});
    if (const auto running = adapters.apps->running(QString::fromLatin1(xterm.desktopId)))
        started.push_back(running->pid);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    EXPECT_EQ(member(opened, "accessible"), ComputerJSON(false)) << line(opened).toStdString();

    const auto seen = timedObserve(xterm.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(member(seen, "accessible"), ComputerJSON(false));
    EXPECT_TRUE(messageOf(seen).contains(QStringLiteral("cannot be read through accessibility"))) << line(seen).toStdString();
    const ComputerJSON image = member(seen, "screenshot");
    ASSERT_TRUE(image.objectValue()) << line(seen).toStdString();

    // A terminal asks before every input; the approved click goes to the point.
    const auto asked = call(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), *image[QStringLiteral("id")]},
                                                              {QStringLiteral("x"), ComputerJSON::number(0.5)},
                                                              {QStringLiteral("y"), ComputerJSON::number(0.5)}});
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).toStdString();
    const auto approved = call(QStringLiteral("cu_approve"),
                               {{QStringLiteral("approvalId"), *member(asked, "approval")[QStringLiteral("approvalId")]}});
    EXPECT_EQ(statusOf(approved), QStringLiteral("done")) << line(approved).toStdString();
}

TEST_F(RealPrograms, DesignerOnQt6ShowsItsWidgetsNotItsClosedMenus)
{
    NEEDS_PACKAGE(designer);
    entryOf(designer);
    startBroker();
    const auto window = launch(designer);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(designer.desktopId));

    // Its new-form dialog, observed at once: slow or read, never "no accessible controls".
    const auto first = timedObserve(designer.desktopId);
    ASSERT_EQ(statusOf(first), QStringLiteral("done")) << line(first).toStdString();
    EXPECT_FALSE(messageOf(first).contains(QStringLiteral("no accessible controls"))) << line(first).toStdString();

    // The main window, chosen by its id from the list.
    QString mainId;
    const ComputerJSON windows = member(first, "windows");
    for (const ComputerJSON &w : *windows.arrayValue()) {
        if (text(w[QStringLiteral("title")]).contains(QStringLiteral("Designer")))
            mainId = text(w[QStringLiteral("id")]);
    }
    ASSERT_FALSE(mainId.isEmpty()) << line(first).toStdString();
    const auto main = observe(designer.desktopId, {{QStringLiteral("windowId"), mainId}});
    ASSERT_EQ(statusOf(main), QStringLiteral("done")) << line(main).toStdString();
    const auto menuItems = elementsOf(resultOf(main), "AXMenuItem");
    const ComputerJSON all = member(main, "elements");
    qInfo().noquote() << "observe figure: designer main window elements" << all.arrayValue()->size() << "menu items"
                      << menuItems.size();
    // The menu bar's titles stay; the items of closed menus are gone.
    EXPECT_FALSE(refOf(resultOf(main), "AXMenuItem", "File").isEmpty()) << line(main).toStdString();
    EXPECT_LE(menuItems.size(), 12u) << line(main).toStdString();
}

TEST_F(RealPrograms, CalculatorModeMenuOnGtk4OpensFromItsOneButtonAndListsItsItems)
{
    NEEDS_PACKAGE(calculator);
    startBroker();
    const auto window = launch(calculator);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(calculator.desktopId));
    BrokerResponse seen = observe(calculator.desktopId);

    // The menu button is one element, the one that takes the press, named by its mode.
    const QStringList modes{QStringLiteral("Basic"), QStringLiteral("Advanced"), QStringLiteral("Financial"),
                            QStringLiteral("Programming"), QStringLiteral("Keyboard")};
    // On a busy machine a look may come back cut short at its time budget, before the buttons.
    (void)QTest::qWaitFor([&] { return lookedUntil(seen, calculator, modes); }, 30000);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    QString mode;
    QString modeRef;
    for (const ComputerJSON &button : elementsOf(resultOf(seen), "AXButton")) {
        EXPECT_NE(button[QStringLiteral("actions")], nullptr) << "a button without actions: " << line(seen).toStdString();
        if (modeRef.isEmpty() && modes.contains(text(button[QStringLiteral("label")]))) {
            mode = text(button[QStringLiteral("label")]);
            modeRef = text(button[QStringLiteral("ref")]);
        }
    }
    ASSERT_FALSE(modeRef.isEmpty()) << line(seen).toStdString();
    const auto pressed = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                        {QStringLiteral("ref"), modeRef},
                                                        {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();

    // The open menu's items are listed, by the press's observation or the next one.
    const QString other = mode == u"Advanced" ? QStringLiteral("Basic") : QStringLiteral("Advanced");
    ComputerJSON menu = member(pressed, "observation");
    const auto listsOther = [&](const ComputerJSON &observation) { return menuItemsOf(observation).contains(other); };
    EXPECT_TRUE(listsOther(menu) || QTest::qWaitFor(
                                        [&] {
                                            menu = resultOf(observe(calculator.desktopId));
                                            return listsOther(menu);
                                        },
                                        30000))
        << line(pressed).toStdString();
    const QString item = refOf(menu, "AXMenuItem", other.toUtf8().constData());
    const ComputerJSON *snapshot = menu[QStringLiteral("snapshotId")];
    ASSERT_TRUE(snapshot && !item.isEmpty()) << menuItemsOf(menu).join(u',').toStdString();

    // Its item is pressed: the mode button names the new mode.
    const auto chosen = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), *snapshot},
                                                       {QStringLiteral("ref"), item},
                                                       {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(chosen), QStringLiteral("done")) << line(chosen).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !refOf(resultOf(observe(calculator.desktopId)), "AXButton", other.toUtf8().constData()).isEmpty(); },
                                30000));
}

TEST_F(RealPrograms, TextEditorOnGtk4ReadsAsAPersonDoesSelectsAllAndOpensItsMainMenu)
{
    NEEDS_PACKAGE(textEditor);
    startBroker();
    const auto window = launch(textEditor);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(textEditor.desktopId));
    BrokerResponse seen = timedObserve(textEditor.desktopId);
    // On a busy machine a look may come back cut short, before the text view.
    const auto listsView = [&](const BrokerResponse &r) { return !elementsOf(resultOf(r), "AXTextArea").empty(); };
    if (!listsView(seen))
        seen = observeUntil(textEditor.desktopId, listsView);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(machineLabels(resultOf(seen)), QStringList()) << line(seen).toStdString();
    const auto views = elementsOf(resultOf(seen), "AXTextArea");
    ASSERT_FALSE(views.empty()) << line(seen).toStdString();
    const ComputerJSON *viewFocused = views.front()[QStringLiteral("focused")];
    ASSERT_TRUE(viewFocused && *viewFocused == ComputerJSON(true)) << line(seen).toStdString();

    // Typing, select all (GTK 4 takes the plain key), typing again: the new text replaces the whole.
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "hello world"}});
    ASSERT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    const auto valueOfView = [&] {
        const auto now = elementsOf(resultOf(observe(textEditor.desktopId)), "AXTextArea");
        return now.empty() ? QStringLiteral("(no view)") : text(now.front()[QStringLiteral("value")]);
    };
    ASSERT_EQ(valueOfView(), QStringLiteral("hello world"));
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    EXPECT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    const auto replaced = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "bye"}});
    ASSERT_EQ(statusOf(replaced), QStringLiteral("done")) << line(replaced).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueOfView() == u"bye"; }, 30000)) << valueOfView().toStdString();

    // The main menu opens from its button and its items are listed.
    const auto listsMenu = [](const BrokerResponse &r) { return !refOf(resultOf(r), "AXButton", "Menu").isEmpty(); };
    const auto before = observeUntil(textEditor.desktopId, listsMenu);
    const QString menuButton = refOf(resultOf(before), "AXButton", "Menu");
    ASSERT_FALSE(menuButton.isEmpty()) << line(before).toStdString();
    EXPECT_EQ(elementsOf(resultOf(before), "AXButton", "Menu").size(), 1u) << line(before).toStdString();
    const auto pressed = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(before, "snapshotId")},
                                                        {QStringLiteral("ref"), menuButton},
                                                        {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    ComputerJSON menu = member(pressed, "observation");
    const auto listsItems = [&](const ComputerJSON &observation) { return menuItemsOf(observation).size() >= 3; };
    EXPECT_TRUE(listsItems(menu) || QTest::qWaitFor(
                                        [&] {
                                            menu = resultOf(observe(textEditor.desktopId));
                                            return listsItems(menu);
                                        },
                                        30000))
        << menuItemsOf(menu).join(u',').toStdString();
    qInfo().noquote() << "text editor menu:" << menuItemsOf(menu).join(u',');
}

TEST_F(RealPrograms, TextEditorOnGtk4TakesTypedTextRightAfterEachFocusOnABusyMachine)
{
    NEEDS_PACKAGE(textEditor);
    // The text editor answers late beside busy loops: a search for the focus runs long, and the
    // focus event of a focus given reaches Marl after it is confirmed.
    const BusyMachine busy;
    ASSERT_GT(busy.loops(), 0u);
    startBroker();
    const auto window = launch(textEditor);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(textEditor.desktopId));
    ComputerJSON seen;
    const auto view = [&] {
        const auto views = elementsOf(seen, "AXTextArea");
        return views.empty() ? QString() : text(views.front()[QStringLiteral("ref")]);
    };
    // Typed right after each focus, the second time after the focus was in its search bar.
    for (const char *words : {"first words", " and more"}) {
        SCOPED_TRACE(words);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                seen = resultOf(observe(textEditor.desktopId));
                return !view().isEmpty();
            },
            60000))
            << QString::fromUtf8(ComputerCoding::line(seen)).left(3000).toStdString();
        // The search bar closing or opening moves the view while it lays itself out: the agent
        // looks again at a control that moved.
        BrokerResponse focused;
        (void)QTest::qWaitFor(
            [&] {
                focused = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), *seen[QStringLiteral("snapshotId")]},
                                                         {QStringLiteral("ref"), view()},
                                                         {QStringLiteral("action"), "focus"}});
                if (!messageOf(focused).startsWith(QStringLiteral("That control moved.")))
                    return true;
                seen = resultOf(observeUntil(textEditor.desktopId, [&](const BrokerResponse &r) { return !elementsOf(resultOf(r), "AXTextArea").empty(); }));
                return false;
            },
            30000);
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), words}});
        EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
        EXPECT_EQ(member(typed, "verified"), ComputerJSON(true)) << line(typed).toStdString();
        if (QByteArray(words) == " and more")
            break;
        const auto find = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+f"}});
        ASSERT_EQ(statusOf(find), QStringLiteral("done")) << line(find).toStdString();
        // The search bar has opened and its field has the focus.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                seen = resultOf(observe(textEditor.desktopId));
                const auto views = elementsOf(seen, "AXTextArea");
                const ComputerJSON *focus = views.empty() ? nullptr : views.front()[QStringLiteral("focused")];
                return focus && *focus == ComputerJSON(false);
            },
            30000))
            << QString::fromUtf8(ComputerCoding::line(seen)).left(3000).toStdString();
    }
    const auto now = elementsOf(resultOf(observeUntil(textEditor.desktopId,
                                                      [&](const BrokerResponse &r) { return !elementsOf(resultOf(r), "AXTextArea").empty(); })),
                                "AXTextArea");
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(text(now.front()[QStringLiteral("value")]), QStringLiteral("first words and more"));
}

TEST_F(RealPrograms, TextEditorOnGtk4SavesThroughItsFileDialog)
{
    NEEDS_PACKAGE(textEditor);
    startBroker();
    const QString scratch = QDir::homePath() + QStringLiteral("/scratch");
    ASSERT_TRUE(QDir().mkpath(scratch));
    const auto window = launch(textEditor);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(textEditor.desktopId));
    // Typing goes where a look showed the focus: on a loaded machine the editor's text view
    // takes it a while after its window shows.
    const auto viewFocused = [&](const BrokerResponse &r) {
        const auto views = elementsOf(resultOf(r), "AXTextArea");
        const ComputerJSON *focused = views.empty() ? nullptr : views.front()[QStringLiteral("focused")];
        return statusOf(r) == u"done" && focused && *focused == ComputerJSON(true);
    };
    const auto seen = observeUntil(textEditor.desktopId, viewFocused);
    ASSERT_TRUE(viewFocused(seen)) << line(seen).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "saved words"}});
    ASSERT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();

    // The dialog is a window of its own whose top object is a filler that reads neither showing
    // nor active: it is followed all the same, with its focused name field and the name it shows.
    // Saving goes through the main menu (the agent's save key is not pressed).
    const auto before = observeUntil(textEditor.desktopId,
                                     [](const BrokerResponse &r) { return !refOf(resultOf(r), "AXButton", "Menu").isEmpty(); });
    const auto menu = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(before, "snapshotId")},
                                                     {QStringLiteral("ref"), refOf(resultOf(before), "AXButton", "Menu")},
                                                     {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(menu), QStringLiteral("done")) << line(menu).toStdString();
    ComputerJSON items = member(menu, "observation");
    const auto saveAs = [&] {
        for (const ComputerJSON &item : elementsOf(items, "AXMenuItem")) {
            if (text(item[QStringLiteral("label")]).startsWith(QStringLiteral("Save As")))
                return text(item[QStringLiteral("ref")]);
        }
        return QString();
    };
    EXPECT_TRUE(!saveAs().isEmpty() || QTest::qWaitFor(
                                           [&] {
                                               items = resultOf(observe(textEditor.desktopId));
                                               return !saveAs().isEmpty();
                                           },
                                           5000))
        << menuItemsOf(items).join(u',').toStdString();
    const auto asked = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), *items[QStringLiteral("snapshotId")]},
                                                      {QStringLiteral("ref"), saveAs()},
                                                      {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(asked), QStringLiteral("done")) << line(asked).toStdString();
    ComputerJSON dialog;
    const auto nameField = [&] {
        const auto fields = elementsOf(dialog, "AXTextField", "Name:");
        return fields.empty() ? ComputerJSON() : fields.front();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = resultOf(observe(textEditor.desktopId));
            return nameField()[QStringLiteral("ref")] != nullptr;
        },
        20000))
        << QString::fromUtf8(ComputerCoding::line(dialog)).left(3000).toStdString();
    const ComputerJSON field = nameField();
    ASSERT_TRUE(field[QStringLiteral("ref")]) << QString::fromUtf8(ComputerCoding::line(dialog)).left(3000).toStdString();
    EXPECT_EQ(text(field[QStringLiteral("value")]), QStringLiteral("saved words.txt"));
    const auto focused = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), *dialog[QStringLiteral("snapshotId")]},
                                                        {QStringLiteral("ref"), *field[QStringLiteral("ref")]},
                                                        {QStringLiteral("action"), "focus"}});
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    ASSERT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    const QString target = scratch + QStringLiteral("/kept.txt");
    const auto named = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), target}});
    ASSERT_EQ(statusOf(named), QStringLiteral("done")) << line(named).toStdString();
    const auto saved = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    ASSERT_EQ(statusOf(saved), QStringLiteral("done")) << line(saved).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("saved words");
        },
        10000));
}

TEST_F(RealPrograms, ThunarsLocationBarTakesAPathItCompletesWhileItIsTyped)
{
    NEEDS_PACKAGE(thunar);
    // A folder whose name the bar completes after its first letters, at a place where one typed
    // chunk ends (they are InputSynth::chunkLimit characters) in the middle of that name.
    QString folder = QDir::homePath() + QStringLiteral("/");
    while ((folder.size() + 3) % InputSynth::chunkLimit != 0)
        folder += u'p';
    folder += QStringLiteral("/scratch");
    ASSERT_TRUE(QDir().mkpath(folder));
    startBroker();
    const auto window = launch(thunar);
    ASSERT_TRUE(window.has_value());
    ASSERT_EQ(ax->raise(window->handle), AXCallResult::success);
    ASSERT_TRUE(lease(thunar.desktopId));
    ASSERT_EQ(statusOf(observe(thunar.desktopId)), QStringLiteral("done"));
    const auto located = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+l"}});
    ASSERT_EQ(statusOf(located), QStringLiteral("done")) << line(located).toStdString();
    const auto focusedField = [&] {
        const ComputerJSON seen = resultOf(observe(thunar.desktopId));
        for (const ComputerJSON &e : elementsOf(seen, "AXTextField")) {
            if (e[QStringLiteral("focused")] && *e[QStringLiteral("focused")] == ComputerJSON(true))
                return e;
        }
        return ComputerJSON();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedField()[QStringLiteral("ref")] != nullptr; }, 10000));
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    ASSERT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    // The bar's completion of a name between two chunks is replaced, not typed after.
    const QString path = folder + QStringLiteral("/");
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), path}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    EXPECT_EQ(text(focusedField()[QStringLiteral("value")]), path);
}

TEST_F(RealPrograms, KcalcOnQt5ListsItsDisplayWithItsFocus)
{
    NEEDS_PACKAGE(kcalc);
    startBroker();
    const auto window = launch(kcalc);
    ASSERT_TRUE(window.has_value());
    // On a busy machine kcalc's first window read no longer matched by the time of the raise.
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(kcalc.desktopId));
    // The display is a frame inside the window: a group, read with its text and its focus.
    const auto displayShows = [](const ComputerJSON &observation, const char *shown) {
        const QString ref = refOf(observation, "AXGroup", shown);
        const ComputerJSON *focused = observation[QStringLiteral("focused")];
        return !ref.isEmpty() && focused && text(focused) == ref;
    };
    const auto seen = timedObserve(kcalc.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_TRUE(displayShows(resultOf(seen), "0")) << line(seen).toStdString();
    ComputerJSON last = resultOf(seen);
    // Its window is unnamed on the bus: the window manager's title names it, once kcalc has set it
    // (on a busy machine it is still laying itself out at the first look).
    const auto titled = [&] {
        const ComputerJSON *window = last[QStringLiteral("window")];
        return window && text((*window)[QStringLiteral("title")]).contains(QStringLiteral("KCalc"));
    };
    EXPECT_TRUE(titled() || QTest::qWaitFor(
                                [&] {
                                    last = resultOf(observe(kcalc.desktopId));
                                    return titled();
                                },
                                30000))
        << line(seen).toStdString();
    // On a busy machine kcalc answers slowly: a look may come back cut short at its time budget,
    // before the buttons. Looking again reads them once kcalc keeps up.
    const auto showsButton = [&](const char *digit) {
        return !refOf(last, "AXButton", digit).isEmpty() || QTest::qWaitFor(
                                                                 [&] {
                                                                     last = resultOf(observe(kcalc.desktopId));
                                                                     return !refOf(last, "AXButton", digit).isEmpty();
                                                                 },
                                                                 30000);
    };
    for (const char *digit : {"4", "2"}) {
        ASSERT_TRUE(showsButton(digit)) << QString::fromUtf8(ComputerCoding::line(last)).left(3000).toStdString();
        const QString ref = refOf(last, "AXButton", digit);
        const ComputerJSON *snapshot = last[QStringLiteral("snapshotId")];
        ASSERT_TRUE(snapshot && !ref.isEmpty()) << QString::fromUtf8(ComputerCoding::line(last)).left(3000).toStdString();
        const auto pressed = call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), *snapshot},
                                                            {QStringLiteral("ref"), ref},
                                                            {QStringLiteral("action"), "press"}});
        ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
        last = member(pressed, "observation");
    }
    // The answer shows where the agent reads it (the press's own look, or the next).
    EXPECT_TRUE(!refOf(last, "AXGroup", "42").isEmpty() || QTest::qWaitFor(
                                                             [&] {
                                                                 last = resultOf(observe(kcalc.desktopId));
                                                                 return !refOf(last, "AXGroup", "42").isEmpty();
                                                             },
                                                             30000))
        << QString::fromUtf8(ComputerCoding::line(last)).left(3000).toStdString();
}

TEST_F(RealPrograms, DesignerOpenedByTheAgentIsFirstSeenThroughItsNewFormDialog)
{
    NEEDS_PACKAGE(designer);
    entryOf(designer);
    startBroker();
    ASSERT_TRUE(lease(designer.desktopId));
    const auto opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(designer.desktopId)}});
    const auto running = adapters.apps->running(QString::fromLatin1(designer.desktopId));
    if (running)
        started.push_back(running->pid);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    ASSERT_TRUE(running.has_value());
    // Once its modal dialog has the focus, the first look reads the dialog.
    const auto dialogFocused = [&] {
        const auto focused = ax->focusedWindow(qint32(running->pid));
        const auto info = focused ? ax->windowInfo(*focused) : std::nullopt;
        return info && info->title == u"New Form";
    };
    ASSERT_TRUE(QTest::qWaitFor(dialogFocused, 30000));
    const auto first = observe(designer.desktopId);
    ASSERT_EQ(statusOf(first), QStringLiteral("done")) << line(first).toStdString();
    EXPECT_EQ(text(member(first, "window")[QStringLiteral("title")]), QStringLiteral("New Form")) << line(first).toStdString();
}

