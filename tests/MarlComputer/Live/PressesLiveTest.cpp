// Presses through the broker on real programs that must come out of them answering: a GTK 3
// menu item whose centre lies over another control (gnumeric's File menu over its toolbar and
// formula bar), a Qt 5 menu item pressed through its action (KWrite), whose menu a click closes,
// a GTK 3 menu item pressed as soon as it shows (mousepad) and a GTK 2 menu (mtpaint). Each case
// needs its program's package (tools/debian-packages.txt); only where it is absent is it skipped,
// and never in CI.
#include "LiveBroker.h"

#include <QDir>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;

// Named, not anonymous: the live sources are compiled together.
namespace presses {

const LiveProgram gnumeric{"gnumeric", "/usr/bin/gnumeric", "gnumeric", {QStringLiteral("--no-splash")}};
const LiveProgram kwrite{"kwrite", "/usr/bin/kwrite", "org.kde.kwrite"};

struct Presses : LiveBroker {
    Presses() { task = QStringLiteral("press-task"); }

    // The first element of the role whose label starts so.
    static std::optional<ComputerJSON> startingWith(const BrokerResponse &seen, const char *role, const QString &label)
    {
        for (const ComputerJSON &e : elementsOf(seen, role)) {
            if (text(e[QStringLiteral("label")]).startsWith(label))
                return e;
        }
        return std::nullopt;
    }
    static QString refStartingWith(const BrokerResponse &seen, const char *role, const QString &label)
    {
        const auto e = startingWith(seen, role, label);
        return e ? text((*e)[QStringLiteral("ref")]) : QString();
    }
    static QString titleOf(const BrokerResponse &seen) { return text(member(seen, "window")[QStringLiteral("title")]); }
    // The id of the window an observation lists with a title that contains this.
    static QString windowIdOf(const BrokerResponse &seen, const QString &title)
    {
        const ComputerJSON windows = member(seen, "windows");
        if (windows.arrayValue()) {
            for (const ComputerJSON &w : *windows.arrayValue()) {
                if (text(w[QStringLiteral("title")]).contains(title))
                    return text(w[QStringLiteral("id")]);
            }
        }
        return {};
    }
};

} // namespace presses

using presses::Presses;

TEST_F(Presses, Gtk3MenuItemOverTheToolbarOpensItsDialogOutsideThePress)
{
    NEEDS_PACKAGE(presses::gnumeric);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    startBroker();
    const auto window = launch(presses::gnumeric);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(presses::gnumeric.desktopId));
    const char *app = presses::gnumeric.desktopId;

    const auto file = pressMenu(app, QStringLiteral("File"));
    ASSERT_EQ(statusOf(file), QStringLiteral("done")) << line(file).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto menu = observeUntil(app, [](const BrokerResponse &r) { return !refStartingWith(r, "AXMenuItem", QStringLiteral("Save As")).isEmpty(); });
    const auto saveAs = startingWith(menu, "AXMenuItem", QStringLiteral("Save As"));
    ASSERT_TRUE(saveAs) << line(menu).toStdString();

    // The item is pressed where it shows, over the toolbar: its dialog runs in the program's own
    // loop, which keeps answering, the user's keys too.
    const auto pressed = act(menu, text((*saveAs)[QStringLiteral("ref")]), "press");
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto dialog = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != window->title; });
    ASSERT_EQ(statusOf(dialog), QStringLiteral("done")) << line(dialog).toStdString();
    ASSERT_NE(titleOf(dialog), window->title) << line(dialog).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // Its name field takes the path and the dialog saves the workbook there.
    const QString name = refOf(dialog, "AXTextField");
    ASSERT_FALSE(name.isEmpty()) << line(dialog).toStdString();
    const auto focused = act(dialog, name, "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    ASSERT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    const QString path = scratch.filePath(QStringLiteral("book.gnumeric"));
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), path}});
    ASSERT_TRUE(statusOf(typed) == u"done" || statusOf(typed) == u"uncertain") << line(typed).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto saved = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    ASSERT_EQ(statusOf(saved), QStringLiteral("done")) << line(saved).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 30000)) << path.toStdString();
    EXPECT_TRUE(answersUserKeys());

    // The workbook's own window is observed again.
    const auto after = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != titleOf(dialog); });
    EXPECT_EQ(statusOf(after), QStringLiteral("done")) << line(after).toStdString();
    EXPECT_NE(titleOf(after), titleOf(dialog)) << line(after).toStdString();
}

TEST_F(Presses, AProgramHeldInsideAnActionThatAnsweredFirstIsSentNothing)
{
    NEEDS_PACKAGE(presses::gnumeric);
    startBroker();
    const auto window = launch(presses::gnumeric);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(presses::gnumeric.desktopId));
    const char *app = presses::gnumeric.desktopId;
    ASSERT_EQ(statusOf(pressMenu(app, QStringLiteral("File"))), QStringLiteral("done"));
    ASSERT_FALSE(refStartingWith(observeUntil(app, [](const BrokerResponse &r) { return !refStartingWith(r, "AXMenuItem", QStringLiteral("Save As")).isEmpty(); }),
                                 "AXMenuItem", QStringLiteral("Save As"))
                     .isEmpty());

    // The item's action asked for directly, as Marl no longer does: GTK 3 answers, then runs the
    // file chooser's loop inside the call. The probe after the action finds it held, and the
    // broker sends it nothing more, saying why.
    const AXTreeRead read = ax->readTree(window->handle, qint32(pid), {});
    const AXTreeItem *item = nullptr;
    for (const AXTreeItem &i : read.items) {
        if (i.info.role == u"AXMenuItem" && i.info.label.startsWith(u"Save As"))
            item = &i;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(ax->perform(QStringLiteral("AXPress"), item->handle), AXCallResult::success);
    EXPECT_TRUE(ax->mayBeBlocked(qint32(pid)));
    const auto refused = observe(app);
    EXPECT_EQ(statusOf(refused), QStringLiteral("uncertain")) << line(refused).toStdString();
    EXPECT_TRUE(messageOf(refused).contains(QStringLiteral("is not answering"))) << line(refused).toStdString();
}

TEST_F(Presses, Qt5MenuItemPressedThroughItsActionClosesItsMenu)
{
    NEEDS_PACKAGE(presses::kwrite);
    startBroker();
    const auto window = launch(presses::kwrite);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(presses::kwrite.desktopId));
    const char *app = presses::kwrite.desktopId;
    const auto settings = pressMenu(app, QStringLiteral("Settings"));
    ASSERT_EQ(statusOf(settings), QStringLiteral("done")) << line(settings).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto configure = [](const BrokerResponse &r) { return refStartingWith(r, "AXMenuItem", QStringLiteral("Configure KWrite")); };
    const auto menu = observeUntil(app, [&](const BrokerResponse &r) { return !configure(r).isEmpty(); });
    ASSERT_FALSE(configure(menu).isEmpty()) << line(menu).toStdString();

    // Its settings open (in a tab of the window), and the menu is closed as a click on the item
    // closes it: the look no longer lists the menu's items.
    // KWrite builds the settings inside the action's call; on a busy machine that outlasts the
    // call's time and the answer says honestly that the action may have run. Either way the look
    // after it must show the settings open and the menu closed.
    const auto pressed = act(menu, configure(menu), "press");
    if (statusOf(pressed) != u"done") {
        ASSERT_EQ(statusOf(pressed), QStringLiteral("uncertain")) << line(pressed).toStdString();
        ASSERT_TRUE(messageOf(pressed).contains(QStringLiteral("The action may have run"))) << line(pressed).toStdString();
    }
    EXPECT_TRUE(answersUserKeys());
    const auto shown = [](const BrokerResponse &r) { return !refOf(r, "AXTab", QStringLiteral("Configure")).isEmpty(); };
    const auto opened = observeUntil(app, shown);
    EXPECT_TRUE(shown(opened)) << line(opened).toStdString();
    EXPECT_TRUE(configure(opened).isEmpty()) << line(opened).toStdString();
    EXPECT_TRUE(refOf(opened, "AXMenuItem", QStringLiteral("Show Statusbar")).isEmpty()) << line(opened).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // A key reaches the window, not a menu left open: Ctrl+W closes the settings tab.
    const auto closed = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+w"}});
    EXPECT_EQ(statusOf(closed), QStringLiteral("done")) << line(closed).toStdString();
    const auto after = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && !shown(r); });
    EXPECT_FALSE(shown(after)) << line(after).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(Presses, Gtk3ToolbarButtonThatOpensADialogIsClickedAndTheProgramAnswers)
{
    NEEDS_PACKAGE(presses::gnumeric);
    startBroker();
    const auto window = launch(presses::gnumeric);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(presses::gnumeric.desktopId));
    const char *app = presses::gnumeric.desktopId;

    // A new workbook's Save button asks where to save it: by a click, its chooser runs in the
    // program's own loop.
    const auto save = [](const BrokerResponse &r) { return refStartingWith(r, "AXButton", QStringLiteral("Save")); };
    const auto main = observeUntil(app, [&](const BrokerResponse &r) { return !save(r).isEmpty(); });
    ASSERT_FALSE(save(main).isEmpty()) << line(main).toStdString();
    const auto pressed = act(main, save(main), "press");
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto dialog = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != window->title; });
    ASSERT_NE(titleOf(dialog), window->title) << line(dialog).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // Escape closes it, and the workbook's window is read again.
    const auto closed = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "escape"}});
    EXPECT_EQ(statusOf(closed), QStringLiteral("done")) << line(closed).toStdString();
    const auto after = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) == window->title; });
    EXPECT_EQ(titleOf(after), window->title) << line(after).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(Presses, Qt5MenuItemThatOpensAModalDialogIsPressedAndTheProgramAnswers)
{
    NEEDS_PACKAGE(presses::kwrite);
    startBroker();
    const auto window = launch(presses::kwrite);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(presses::kwrite.desktopId));
    const char *app = presses::kwrite.desktopId;
    ASSERT_EQ(statusOf(pressMenu(app, QStringLiteral("File"))), QStringLiteral("done"));
    const auto openItem = [](const BrokerResponse &r) { return refStartingWith(r, "AXMenuItem", QStringLiteral("Open...")); };
    const auto menu = observeUntil(app, [&](const BrokerResponse &r) { return !openItem(r).isEmpty(); });
    ASSERT_FALSE(openItem(menu).isEmpty()) << line(menu).toStdString();
    // Qt runs the dialog inside the action and answers the call only once it closes, yet keeps
    // answering everything else: the press is not taken for a program held, and where the call
    // ran out the answer says the dialog opened.
    const auto pressed = act(menu, openItem(menu), "press");
    EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    EXPECT_TRUE(messageOf(pressed).isEmpty() || messageOf(pressed).startsWith(QStringLiteral("KWrite opened “")))
        << line(pressed).toStdString();
    const auto next = observe(app);
    EXPECT_FALSE(messageOf(next).contains(QStringLiteral("is not answering"))) << line(next).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto dialog = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != window->title; });
    ASSERT_NE(titleOf(dialog), window->title) << line(dialog).toStdString();
    EXPECT_FALSE(refOf(dialog, "AXTextField", QStringLiteral("File name:")).isEmpty()) << line(dialog).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // Escape closes it, and KWrite's window is read again, its menu closed.
    const auto closed = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "escape"}});
    EXPECT_EQ(statusOf(closed), QStringLiteral("done")) << line(closed).toStdString();
    const auto after = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) == window->title; });
    EXPECT_EQ(titleOf(after), window->title) << line(after).toStdString();
    EXPECT_TRUE(openItem(after).isEmpty()) << line(after).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(Presses, Gtk3MenuItemPressedAsSoonAsItsMenuShowsIsDoneOnlyWhenItRan)
{
    const LiveProgram mousepad{"mousepad", "/usr/bin/mousepad", "org.xfce.mousepad"};
    NEEDS_PACKAGE(mousepad);
    startBroker();
    const auto window = launch(mousepad);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(mousepad.desktopId));
    const char *app = mousepad.desktopId;

    // File → New Window, pressed from the first look that lists it, while the menu may still be
    // mapping: each press is done only once its window came, else it says it is not sure.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = ax->windows(qint32(pid)).size();
        const auto file = pressMenu(app, QStringLiteral("File"));
        ASSERT_EQ(statusOf(file), QStringLiteral("done")) << line(file).toStdString();
        const auto menu = observeUntil(app, [](const BrokerResponse &r) { return !refStartingWith(r, "AXMenuItem", QStringLiteral("New Window")).isEmpty(); });
        const QString item = refStartingWith(menu, "AXMenuItem", QStringLiteral("New Window"));
        ASSERT_FALSE(item.isEmpty()) << line(menu).toStdString();
        const auto pressed = act(menu, item, "press");
        ASSERT_TRUE(statusOf(pressed) == u"done" || statusOf(pressed) == u"uncertain") << line(pressed).toStdString();
        if (statusOf(pressed) == u"done")
            EXPECT_TRUE(QTest::qWaitFor([&] { return ax->windows(qint32(pid)).size() > before; }, 30000)) << line(pressed).toStdString();
        else // its menu is not left open over the window
            (void)call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "escape"}});
        EXPECT_TRUE(answersUserKeys());
    }
}

TEST_F(Presses, Gtk2MenuListsItsItemsOnceOpenAndTheyArePressed)
{
    const LiveProgram mtpaint{"mtpaint", "/usr/bin/mtpaint", "mtpaint"};
    NEEDS_PACKAGE(mtpaint);
    startBroker();
    // Started with its accessibility module, as a Debian X session starts a GTK 2 program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
    const auto window = launch(mtpaint, {}, environment);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(mtpaint.desktopId));
    const char *app = mtpaint.desktopId;

    // Its tool settings window takes the focus first: the main window is chosen by its id.
    const auto first = observeUntil(app, [](const BrokerResponse &r) { return !windowIdOf(r, QStringLiteral("mtPaint")).isEmpty(); });
    const QString main = windowIdOf(first, QStringLiteral("mtPaint"));
    ASSERT_FALSE(main.isEmpty()) << line(first).toStdString();
    const auto inMain = [&](const std::function<bool(const BrokerResponse &)> &shown) {
        BrokerResponse seen;
        (void)QTest::qWaitFor(
            [&] {
                seen = observe(app, {{QStringLiteral("windowId"), main}});
                return shown(seen);
            },
            30000);
        return seen;
    };

    // Its items never read showing, yet the open menu lists them, before the rest of the window.
    const auto bar = inMain([](const BrokerResponse &r) { return !refOf(r, "AXMenuItem", QStringLiteral("File")).isEmpty(); });
    ASSERT_FALSE(refOf(bar, "AXMenuItem", QStringLiteral("File")).isEmpty()) << line(bar).toStdString();
    const auto file = act(bar, refOf(bar, "AXMenuItem", QStringLiteral("File")), "press");
    ASSERT_TRUE(statusOf(file) == u"done" || statusOf(file) == u"uncertain") << line(file).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto listed = [](const BrokerResponse &r) { return !refStartingWith(r, "AXMenuItem", QStringLiteral("New")).isEmpty(); };
    const auto menu = inMain(listed);
    ASSERT_TRUE(listed(menu)) << line(menu).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // Its New item opens the new image dialog, and the program answers its user.
    const auto pressed = act(menu, refStartingWith(menu, "AXMenuItem", QStringLiteral("New")), "press");
    ASSERT_TRUE(statusOf(pressed) == u"done" || statusOf(pressed) == u"uncertain") << line(pressed).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto dialog = observeUntil(app, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != window->title; });
    EXPECT_NE(titleOf(dialog), window->title) << line(dialog).toStdString();
    EXPECT_FALSE(listed(dialog)) << line(dialog).toStdString();
    (void)call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "escape"}});
    EXPECT_TRUE(answersUserKeys());
}
