// Programs that scale their windows, as HiDPI X11 desktops make them: their accessibility reports
// in the toolkit's logical pixels while their X11 windows are in the server's. mousepad (GTK 3),
// the GNOME text editor (GTK 4, its extents relative to its window, a resize border around it and
// no compositor to say how wide) and Firefox ESR at GDK_SCALE=2, KWrite (Qt 5) scaled to a 100 dpi
// and a 192 dpi screen. Every
// operation that reaches the X11 window (a key, a scroll, a picture, a point click, a press by
// click) is done and lands where it should, and the program answers its user's keys after.
#include "LiveBroker.h"
#include "LivePages.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/X11Windows.h"
#include "Adapters/WindowMatch.h"
#include "Windows/X11Desktop.h"

#include <QDir>
#include <QFile>

using namespace marl;
using namespace marl::testing;

namespace scaled {

const LiveProgram mousepad{"mousepad", "/usr/bin/mousepad", "org.xfce.mousepad"};
const LiveProgram kwrite{"kwrite", "/usr/bin/kwrite", "org.kde.kwrite"};
const LiveProgram firefoxEsr{"firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "firefox-esr"};
const LiveProgram textEditor{"gnome-text-editor", "/usr/bin/gnome-text-editor", "org.gnome.TextEditor", {QStringLiteral("--standalone")}};

struct ScaledPrograms : LiveBroker {
    ScaledPrograms() { task = QStringLiteral("scaled-task"); }

    static QProcessEnvironment environment(const std::vector<std::pair<const char *, const char *>> &set)
    {
        QProcessEnvironment out = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : set)
            out.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        return out;
    }

    // The program's X11 window for its accessibility window, with the scale it was matched at.
    std::optional<X11Windows::Window> x11Window(const AXWindowInfo &window) const
    {
        const auto x11 = X11Windows::desktop();
        return x11 ? X11Windows::addressed(*x11, pid, window.frame, window.title) : std::nullopt;
    }

    // A point click at `point` (the window's coordinates, as its elements read) picked off a fresh
    // screenshot as the agent picks it: the picture shows the X11 window, which is where it is said
    // to be in the window's own points.
    BrokerResponse clickAt(const char *app, const QPointF &point)
    {
        const auto shot = observe(app, {{QStringLiteral("screenshot"), true}});
        const ComputerJSON image = member(shot, "screenshot");
        EXPECT_TRUE(image.objectValue()) << line(shot).toStdString();
        if (!image.objectValue())
            return shot;
        const auto now = ax->windowInfo(adapters.ax->targetWindow(qint32(pid))->handle);
        const auto shown = now ? x11Window(*now) : std::nullopt;
        EXPECT_TRUE(shown.has_value());
        if (!shown)
            return shot;
        // The picture holds the window's own pixels, not its points.
        const double width = number(image[QStringLiteral("width")]);
        const double height = number(image[QStringLiteral("height")]);
        EXPECT_NEAR(width / height, shown->frame.width() / shown->frame.height(), 0.02) << line(shot).toStdString();
        const QRectF rect = WindowMatch::fromScreen(shown->frame, shown->scale);
        return call(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), *image[QStringLiteral("id")]},
                                                       {QStringLiteral("x"), ComputerJSON::number((point.x() - rect.left()) / rect.width())},
                                                       {QStringLiteral("y"), ComputerJSON::number((point.y() - rect.top()) / rect.height())}});
    }

    static double number(const ComputerJSON *value)
    {
        if (!value)
            return 0;
        if (const auto i = value->intValue())
            return double(*i);
        return value->doubleValue().value_or(0);
    }

    // The element's frame as the tree reads it now.
    std::optional<QRectF> frameOf(const AXWindowInfo &window, const char *role, const QString &label)
    {
        const AXTreeRead read = ax->readTree(window.handle, qint32(pid), {});
        const AXTreeItem *item = find(read, QString::fromLatin1(role), label);
        return item ? item->info.frame : std::nullopt;
    }

    // The editor's text area as the tree reads it now.
    std::optional<AXTreeItem> textArea()
    {
        const auto now = adapters.ax->targetWindow(qint32(pid));
        if (!now)
            return std::nullopt;
        const AXTreeRead read = ax->readTree(now->handle, qint32(pid), {});
        for (const AXTreeItem &item : read.items) {
            if (item.info.role == u"AXTextArea" && item.info.frame)
                return item;
        }
        return std::nullopt;
    }

    // Where the character at `offset` is on the screen, in the window's coordinates: the wheel
    // moves it. GTK 4 answers only relative to its window (`coordinates` 1).
    static std::optional<double> characterTop(const AXHandle &element, qint64 offset, uint coordinates = 0)
    {
        const auto ref = marl::refOf(element);
        const auto bus = AtspiBus::shared();
        if (!ref || !bus)
            return std::nullopt;
        const AtspiReply reply = bus->call(*ref, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetCharacterExtents"),
                                           {QVariant::fromValue(int(offset)), QVariant::fromValue(coordinates)}, 5000);
        if (!reply.ok() || reply.arguments.size() < 2)
            return std::nullopt;
        const auto top = AtspiValue::integer(reply.arguments.at(1));
        return top ? std::optional(double(*top)) : std::nullopt;
    }

    // An editor driven as an agent drives it: typed into, a key, the wheel over its text, a point
    // click off a screenshot that puts the caret where it points, and a menu item pressed.
    void drivesItsEditor(const LiveProgram &program, const QProcessEnvironment &environment, double scale, const char *menu)
    {
        // A file to edit: KWrite shows a welcome page without one.
        const QString file = QDir::homePath() + QStringLiteral("/notes.txt");
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.close();
        const auto window = launch(program, {file}, environment);
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(raiseUntilFocused(*ax, pid));
        const auto shown = x11Window(*window);
        ASSERT_TRUE(shown.has_value()) << window->title.toStdString();
        EXPECT_NEAR(shown->scale, scale, 0.004);
        ASSERT_TRUE(lease(program.desktopId));
        const char *app = program.desktopId;

        // Typed text; then a key, which goes to the X11 window.
        const auto seen = observeUntil(app, [](const BrokerResponse &r) { return !refOf(r, "AXTextArea").isEmpty(); });
        const auto focused = act(seen, refOf(seen, "AXTextArea"), "focus");
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        // More lines than the window shows, 40 a time (a cu_type takes at most 500 characters).
        for (int from = 1; from <= 120; from += 40) {
            QString lines;
            for (int i = from; i < from + 40; ++i)
                lines += QStringLiteral("line %1\n").arg(i);
            const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), lines}});
            ASSERT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
        }
        auto area = textArea();
        ASSERT_TRUE(area.has_value());
        const QString typedText = ax->stringValue(area->handle).value_or(QString());
        ASSERT_TRUE(typedText.endsWith(QStringLiteral("line 120\n"))) << typedText.right(40).toStdString();
        const auto key = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "up"}});
        EXPECT_EQ(statusOf(key), QStringLiteral("done")) << line(key).toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto caret = ax->selectedRange(area->handle);
                return caret && caret->location == typedText.lastIndexOf(QStringLiteral("line 120"));
            },
            10000));

        // The wheel over the text moves it: its last line, in view, goes down (Kate reads a line
        // out of view at the view's top).
        const qint64 last = typedText.lastIndexOf(QStringLiteral("line 120"));
        const auto before = characterTop(area->handle, last);
        ASSERT_TRUE(before.has_value());
        const auto look = observe(app);
        const auto scrolled = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(look, "snapshotId")},
                                                                {QStringLiteral("ref"), refOf(look, "AXTextArea")},
                                                                {QStringLiteral("direction"), "up"},
                                                                {QStringLiteral("amount"), 5}});
        EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return characterTop(area->handle, last).value_or(*before) != *before; }, 10000))
            << "the last line's top before " << *before << " after " << characterTop(area->handle, last).value_or(-1);

        // A point click off the picture on a menu's title opens that menu (Qt's titles and GTK's
        // items are clicked, not pressed through accessibility); its item is then pressed.
        const auto edit = frameOf(*window, "AXMenuItem", QString::fromLatin1(menu));
        ASSERT_TRUE(edit.has_value());
        const auto clicked = clickAt(app, edit->center());
        EXPECT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
        const auto selectAll = [](const BrokerResponse &r) { return !refOf(r, "AXMenuItem", QStringLiteral("Select All")).isEmpty(); };
        const auto opened = observeUntil(app, selectAll, 10000);
        ASSERT_TRUE(selectAll(opened)) << line(opened).toStdString();
        const auto all = act(opened, refOf(opened, "AXMenuItem", QStringLiteral("Select All")), "press");
        EXPECT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
        const qint64 length = ax->stringValue(area->handle).value_or(QString()).size();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto selected = ax->selectedRange(area->handle);
                return selected && selected->location == 0 && selected->length == length;
            },
            10000));
        EXPECT_TRUE(answersUserKeys());
    }

    // The GTK 4 text editor driven as an agent drives it: typed into, a key to its X11 window, the
    // wheel over its text, a point click off a screenshot on its menu button, and that button
    // pressed through the look.
    void drivesTheGtk4Editor(double scale)
    {
        const auto window = launch(textEditor, textEditor.arguments, environment({{"GDK_SCALE", scale == 2 ? "2" : "1"}}));
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(raiseUntilFocused(*ax, pid));
        const auto shown = x11Window(*window);
        ASSERT_TRUE(shown.has_value()) << window->title.toStdString();
        EXPECT_EQ(shown->scale, scale);
        ASSERT_TRUE(lease(textEditor.desktopId));
        const char *app = textEditor.desktopId;

        // More lines than the view shows, then a key that adds one.
        const auto seen = observeUntil(app, [](const BrokerResponse &r) { return !refOf(r, "AXTextArea").isEmpty(); });
        const auto focused = act(seen, refOf(seen, "AXTextArea"), "focus");
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        QString lines;
        for (int i = 1; i <= 50; ++i)
            lines += QStringLiteral("line %1\n").arg(i);
        const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), lines}});
        ASSERT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
        auto area = textArea();
        ASSERT_TRUE(area.has_value());
        const auto value = [&] { return ax->stringValue(area->handle).value_or(QString()); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return value().endsWith(QStringLiteral("line 50\n")); }, 10000)) << value().right(40).toStdString();
        const auto key = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
        EXPECT_EQ(statusOf(key), QStringLiteral("done")) << line(key).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return value().endsWith(QStringLiteral("line 50\n\n")); }, 10000)) << value().right(40).toStdString();

        // The wheel over the text moves its last line, in view, down.
        const qint64 last = value().lastIndexOf(QStringLiteral("line 50"));
        const auto before = characterTop(area->handle, last, 1);
        ASSERT_TRUE(before.has_value());
        const auto look = observe(app);
        const auto scrolled = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(look, "snapshotId")},
                                                                {QStringLiteral("ref"), refOf(look, "AXTextArea")},
                                                                {QStringLiteral("direction"), "up"},
                                                                {QStringLiteral("amount"), 5}});
        EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return characterTop(area->handle, last, 1).value_or(*before) > *before; }, 10000))
            << "the last line's top before " << *before << " after " << characterTop(area->handle, last, 1).value_or(-1);

        // A point click off the picture at the menu button's centre opens its menu; a key closes
        // it; the button pressed through the look opens it again.
        const auto listsItems = [](const BrokerResponse &r) { return elementsOf(resultOf(r), "AXMenuItem").size() >= 3; };
        const auto menu = frameOf(*window, "AXButton", QStringLiteral("Menu"));
        ASSERT_TRUE(menu.has_value());
        const auto clicked = clickAt(app, menu->center());
        EXPECT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
        const auto opened = observeUntil(app, listsItems, 10000);
        EXPECT_TRUE(listsItems(opened)) << line(opened).toStdString();
        const auto escape = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "escape"}});
        EXPECT_EQ(statusOf(escape), QStringLiteral("done")) << line(escape).toStdString();
        const auto closed = observeUntil(app, [&](const BrokerResponse &r) { return !listsItems(r) && !refOf(r, "AXButton", "Menu").isEmpty(); }, 10000);
        ASSERT_FALSE(listsItems(closed)) << line(closed).toStdString();
        const auto pressed = act(closed, refOf(closed, "AXButton", "Menu"), "press");
        EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
        const auto again = observeUntil(app, listsItems, 10000);
        EXPECT_TRUE(listsItems(again)) << line(again).toStdString();
        (void)call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "escape"}});
        EXPECT_TRUE(answersUserKeys());
    }
};

} // namespace scaled

using scaled::ScaledPrograms;

TEST_F(ScaledPrograms, MousepadAtScale2TakesKeysScrollsPicturesAndClicks)
{
    NEEDS_PACKAGE(scaled::mousepad);
    startBroker();
    drivesItsEditor(scaled::mousepad, environment({{"GDK_SCALE", "2"}}), 2, "Edit");
}

// GTK 4 at 2 and at 1: its X11 window is the window and its resize border at that scale.
TEST_F(ScaledPrograms, TextEditorOnGtk4AtScale2TakesKeysScrollsPicturesClicksAndPresses)
{
    NEEDS_PACKAGE(scaled::textEditor);
    startBroker();
    drivesTheGtk4Editor(2);
}

TEST_F(ScaledPrograms, TextEditorOnGtk4AtScale1TakesKeysScrollsPicturesClicksAndPresses)
{
    NEEDS_PACKAGE(scaled::textEditor);
    startBroker();
    drivesTheGtk4Editor(1);
}

// Qt 5 scales to the screen's dots per inch as a HiDPI desktop has it do: 100 dpi is 100/96.
TEST_F(ScaledPrograms, KWriteOnA100DpiScreenTakesKeysScrollsPicturesAndClicks)
{
    NEEDS_PACKAGE(scaled::kwrite);
    startBroker();
    drivesItsEditor(scaled::kwrite,
                    environment({{"QT_AUTO_SCREEN_SCALE_FACTOR", "1"}, {"QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough"}, {"QT_FONT_DPI", "100"}}),
                    100.0 / 96, "Selection");
}

TEST_F(ScaledPrograms, KWriteOnA192DpiScreenTakesKeysScrollsPicturesAndClicks)
{
    NEEDS_PACKAGE(scaled::kwrite);
    startBroker();
    drivesItsEditor(scaled::kwrite,
                    environment({{"QT_AUTO_SCREEN_SCALE_FACTOR", "1"}, {"QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough"}, {"QT_FONT_DPI", "192"}}),
                    2, "Selection");
}

// Gecko at GDK_SCALE=2 takes typed text as keys to its X11 window, so every step here reaches it.
TEST_F(ScaledPrograms, FirefoxAtScale2TakesTypedTextKeysTheWheelAndAPointClick)
{
    NEEDS_PACKAGE(scaled::firefoxEsr);
    PageServer server(QByteArrayLiteral("<!doctype html><html><head><title>Probe page</title></head>"
                                        "<body style=\"height:6000px\">"
                                        "<input id=\"name\" aria-label=\"Your name\" oninput=\"document.title='Typed '+this.value\">"
                                        "<p><button onclick=\"document.title='Pressed '+(++window.presses)\">Press me</button></p>"
                                        "<script>window.presses=0;"
                                        "window.onscroll=function(){document.title='Scrolled '+window.scrollY}</script></body></html>"));
    qputenv("GNOME_ACCESSIBILITY", "1");
    startBroker();
    firefoxProfile();
    auto window = launch(scaled::firefoxEsr, {server.origin() + QStringLiteral("/")}, environment({{"GDK_SCALE", "2"}}));
    ASSERT_TRUE(window.has_value());
    // It lays its window out after it shows it: its frame on the bus follows the X11 window's.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            window = ax->windowInfo(window->handle);
            const auto shown = window ? x11Window(*window) : std::nullopt;
            return shown && shown->scale == 2;
        },
        30000));
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(scaled::firefoxEsr.desktopId, {server.origin()}));
    const char *app = scaled::firefoxEsr.desktopId;
    const auto titled = [&](const QString &title) {
        return QTest::qWaitFor(
            [&] {
                const auto now = ax->windowInfo(window->handle);
                return now && now->title.startsWith(title);
            },
            30000);
    };
    const auto pressMe = [](const BrokerResponse &r) { return !refOf(r, "AXButton", QStringLiteral("Press me")).isEmpty(); };
    const auto seen = observeUntil(app, pressMe);
    ASSERT_TRUE(pressMe(seen)) << line(seen).toStdString();

    // Typed text and a key: both go to its X11 window as keys.
    const auto focused = act(seen, refOf(seen, "AXTextField"), "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "Ada"}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    EXPECT_TRUE(titled(QStringLiteral("Typed Ada")));
    const auto key = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    EXPECT_EQ(statusOf(key), QStringLiteral("done")) << line(key).toStdString();

    // A point click at the button's centre, picked off the picture, presses it.
    const auto read = [&] { return ax->readTree(window->handle, qint32(pid), {}); };
    const AXTreeRead tree = read();
    const AXTreeItem *button = find(tree, QStringLiteral("AXButton"), QStringLiteral("Press me"));
    ASSERT_TRUE(button && button->info.frame);
    const auto clicked = clickAt(app, button->info.frame->center());
    EXPECT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
    EXPECT_TRUE(titled(QStringLiteral("Pressed 1")));

    // The wheel over the page scrolls it.
    const auto look = observe(app);
    const auto scrolled = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(look, "snapshotId")},
                                                            {QStringLiteral("direction"), "down"},
                                                            {QStringLiteral("amount"), 3}});
    EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();
    EXPECT_TRUE(titled(QStringLiteral("Scrolled ")));
    EXPECT_TRUE(answersUserKeys());
}
