// The operations end to end: requests through ComputerBroker::handle over the live adapters,
// against the test application and its file-manager mode.
#include "LiveBroker.h"

#include "Broker/ComputerCoding.h"

#include <QDir>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

// One id serves as the name of the desktop entry, the app in the lease and the app each observe
// asks for, so a case must pass the same constant in all three places.
const QString testApp = QStringLiteral("org.marl.TestApp");
const QString filesApp = QStringLiteral("org.marl.Files");

// Against the test application, which the case starts itself.
struct LiveOperations : LiveBroker {};

} // namespace

// Walks one form through observe, press, focus, type, keys, scroll, click and capture. Each step
// that acts on an element takes its ref from an observation made after the steps before it, so
// adding a step in between means observing again.
TEST_F(LiveOperations, ObservePressTypeShortcutScrollAndClick)
{
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    const QString entry = TestDesktop::writeEntry(testApp, QStringLiteral("Marl Test App"), {});
    TestApp app(QStringList{}, entry);
    ASSERT_TRUE(app.started());
    startBroker();
    // Waiting for this exact title gives the handle that the tree read and frame lookup near the
    // end of the case rely on.
    const auto window = waitForWindow(*ax, app.pid(), QStringLiteral("Marl Test Form"));
    ASSERT_TRUE(window.has_value());
    // The cu_type and cu_key requests below name neither an app nor a window, so the form has to
    // hold the keyboard focus before they are sent.
    ASSERT_TRUE(raiseUntilFocused(*ax, app.pid()));

    ASSERT_EQ(statusOf(call(QStringLiteral("cu_lease_start"), {{QStringLiteral("apps"), ComputerJSON::array({testApp})}})),
              QStringLiteral("done"));
    const auto seen = observe(testApp);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(*member(seen, "window")[QStringLiteral("title")], ComputerJSON("Marl Test Form"));
    const QString save = refOf(resultOf(seen), "AXButton", "Save");
    const QString name = refOf(resultOf(seen), "AXTextField", "Name:");
    ASSERT_FALSE(save.isEmpty() || name.isEmpty()) << line(seen).toStdString();

    // Lines printed so far are dropped, so the "clicked Save" awaited below can only come from
    // this press. The click on the screenshot later waits for the same text and clears first for
    // the same reason.
    app.clearLines();
    const auto pressed = act(seen, save, "press");
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    EXPECT_TRUE(app.waitFor(QStringLiteral("clicked Save"), 3s).has_value());
    const ComputerJSON nested = member(pressed, "observation");
    ASSERT_TRUE(nested.objectValue()) << line(pressed).toStdString();
    // The press answers with an observation of its own, and its id must differ from the one the
    // press was made with.
    EXPECT_NE(nested[QStringLiteral("snapshotId")]->stringValue(), member(seen, "snapshotId").stringValue());

    // Focus the name field from the fresh observation, then type into it.
    const BrokerResponse fresh = BrokerResponse::ok(*nested.objectValue());
    // act takes a whole response, so the nested observation is wrapped as one. The field's ref is
    // looked up again in it, because `name` belongs to the snapshot taken before the press.
    const auto focused = act(fresh, refOf(nested, "AXTextField", "Name:"), "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    // The emoji lies outside the basic plane: two UTF-16 units in the QString, four bytes in
    // UTF-8. Typing that handled one unit at a time could break it, which plain letters would not
    // show.
    const QString typedText = QString::fromUtf8("Ada 👋 Lovelace");
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), typedText}});
    ASSERT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    EXPECT_EQ(member(typed, "verified"), ComputerJSON(true));
    // The application reports the field as "name " and the text's UTF-8 bytes in hex, so mid(5)
    // leaves the digits: "name 416461" reads as "Ada". Only the last report is compared, and it is
    // polled for, so reports of a half-typed name do not fail the case.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto lines = app.lines().filter(QStringLiteral("name "));
        return !lines.isEmpty() && hexText(lines.last().mid(5)) == typedText;
    }, 5000));

    // Select all is a selection; cmd+f (Ctrl+F here) goes through the menu.
    const auto all = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    EXPECT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    app.clearLines();
    const auto finding = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+f"}});
    EXPECT_EQ(statusOf(finding), QStringLiteral("done")) << line(finding).toStdString();
    EXPECT_TRUE(app.waitFor(QStringLiteral("menu Find"), 3s).has_value()) << app.lines().join(u'|').toStdString();
    // A key the policy refuses is not pressed.
    EXPECT_EQ(messageOf(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+s"}})), QStringLiteral("Marl does not press cmd+s."));

    // Scrolling the list.
    const auto list = observe(testApp);
    app.clearLines();
    // The snapshot id and the row's ref must come from the same observation, here `list`.
    const auto scrolled = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(list, "snapshotId")},
                                                             {QStringLiteral("ref"), refOf(resultOf(list), "AXRow", "Item 3")},
                                                             {QStringLiteral("direction"), "down"},
                                                             {QStringLiteral("amount"), 3}});
    ASSERT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();
    EXPECT_TRUE(app.waitFor(QStringLiteral("scrolled "), 3s).has_value());

    // A screenshot, and a click at the Save button on it.
    const auto shot = observe(testApp, {{QStringLiteral("screenshot"), true}});
    ASSERT_EQ(statusOf(shot), QStringLiteral("done")) << line(shot).toStdString();
    const ComputerJSON image = member(shot, "screenshot");
    ASSERT_TRUE(image.objectValue()) << line(shot).toStdString();
    // A missing width counts as 0 and fails here too.
    EXPECT_GT(image[QStringLiteral("width")]->intValue().value_or(0), 100);
    // `button` points into `read`, so the read is kept in a variable for as long as the button is
    // used.
    const AXTreeRead read = ax->readTree(window->handle, qint32(app.pid()), {});
    const AXTreeItem *button = find(read, QStringLiteral("AXButton"), QStringLiteral("Save"));
    ASSERT_TRUE(button);
    // The frame is read again rather than taken from `window`, which was filled before the raise;
    // a window moved since then would shift the click.
    const QRectF frame = ax->windowInfo(window->handle)->frame;
    const QPointF centre = button->info.frame->center();
    app.clearLines();
    // The point is sent as fractions of the window, not pixels: with the window's left edge at
    // 100, a width of 400 and the button's centre at 300, x is (300 - 100) / 400 = 0.5. The
    // picture's own size therefore does not matter.
    const auto clicked = call(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), *image[QStringLiteral("id")]},
                                                                 {QStringLiteral("x"), ComputerJSON::number((centre.x() - frame.left()) / frame.width())},
                                                                 {QStringLiteral("y"), ComputerJSON::number((centre.y() - frame.top()) / frame.height())}});
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
    EXPECT_TRUE(app.waitFor(QStringLiteral("clicked Save"), 3s).has_value());

    // The front window as a picture.
    const auto captured = call(QStringLiteral("cu_capture"), {{QStringLiteral("target"), "front_window"}});
    ASSERT_EQ(statusOf(captured), QStringLiteral("done")) << line(captured).toStdString();
    // The request named no app, so the id in the answer shows whose window was in front.
    EXPECT_EQ(member(captured, "bundleId"), ComputerJSON(testApp));
    EXPECT_FALSE(member(captured, "screenshot")[QStringLiteral("data")]->string()->isEmpty());

    // The password field is never typed into.
    const auto form = observe(testApp);
    // The refusal already comes at the focus step, before any text is sent.
    ASSERT_EQ(statusOf(act(form, refOf(resultOf(form), "AXTextField", "Password"), "focus")), QStringLiteral("blocked"));
}

TEST_F(LiveOperations, FileManagerCopyOpenObserveAndMove)
{
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    // Declared before the application, so it is destroyed after it: the folders outlast the
    // program showing them.
    QTemporaryDir root;
    const QString a = root.path() + QStringLiteral("/A");
    const QString b = root.path() + QStringLiteral("/B");
    const QString c = root.path() + QStringLiteral("/C");
    for (const QString &folder : {a, b, c})
        QDir().mkpath(folder);
    // Two files, of which only a.txt is selected, so the messages below also show that the
    // selection alone was taken.
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile f(a + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
    }
    const QString entry = TestDesktop::writeEntry(filesApp, QStringLiteral("Marl Files"), {QStringLiteral("--file-manager")},
                                                  QStringLiteral("MimeType=inode/directory;\n"));
    TestApp app(QStringList{QStringLiteral("--file-manager"), a, b}, entry);
    ASSERT_TRUE(app.started());
    startBroker();
    // Both windows must be up before the first observation, since its window list is read just
    // once.
    ASSERT_TRUE(waitForWindow(*ax, app.pid(), QStringLiteral("A")).has_value());
    ASSERT_TRUE(waitForWindow(*ax, app.pid(), QStringLiteral("B")).has_value());
    ASSERT_EQ(statusOf(call(QStringLiteral("cu_lease_start"), {{QStringLiteral("apps"), ComputerJSON::array({filesApp})}})),
              QStringLiteral("done"));

    // The window of folder A, chosen by its id.
    const auto first = observe(filesApp);
    QString windowA;
    const ComputerJSON windows = member(first, "windows");
    ASSERT_TRUE(windows.arrayValue()) << line(first).toStdString();
    // Both windows belong to one process, so the title tells them apart. With no match the id
    // stays empty and the check below ends the case.
    for (const ComputerJSON &w : *windows.arrayValue()) {
        if (w[QStringLiteral("title")]->stringValue() == QStringLiteral("A"))
            windowA = *w[QStringLiteral("id")]->string();
    }
    ASSERT_FALSE(windowA.isEmpty()) << line(first).toStdString();
    const auto inA = observe(filesApp, {{QStringLiteral("windowId"), windowA}});
    ASSERT_EQ(statusOf(inA), QStringLiteral("done")) << line(inA).toStdString();
    EXPECT_EQ(member(inA, "documentURL"), ComputerJSON(QUrl::fromLocalFile(a + u'/').toString(QUrl::FullyEncoded)));
    const auto selected = act(inA, refOf(resultOf(inA), "AXRow", "a.txt"), "select");
    ASSERT_EQ(statusOf(selected), QStringLiteral("done")) << line(selected).toStdString();

    // The key carries no file name; what is copied follows from the selection made just before.
    const auto copied = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+c"}});
    ASSERT_EQ(statusOf(copied), QStringLiteral("done")) << line(copied).toStdString();
    EXPECT_EQ(messageOf(copied), QStringLiteral("Copied “a.txt” from A. To move them, open the destination in the file manager and press cmd+alt+v."));

    // The destination opens in a new window of the file manager, which is then verified.
    const auto opened = call(QStringLiteral("cu_open_url"), {{QStringLiteral("app"), filesApp},
                                                             {QStringLiteral("url"), QUrl::fromLocalFile(c).toString()}});
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    // The move below names no destination, so C's window has to be the one opened and observed
    // first.
    EXPECT_EQ(*member(opened, "observation")[QStringLiteral("window")]->member(QStringLiteral("title")), ComputerJSON("C"));
    const auto moved = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+alt+v"}});
    ASSERT_EQ(statusOf(moved), QStringLiteral("done")) << line(moved).toStdString();
    EXPECT_EQ(messageOf(moved), QStringLiteral("Moved “a.txt” into C."));
    // The disk is checked besides the message: a plain copy would also put the file in C, but
    // leave it in A.
    EXPECT_TRUE(QFileInfo::exists(c + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral("/a.txt")));
    // The copy served its one move.
    EXPECT_TRUE(messageOf(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+alt+v"}}))
                    .startsWith(QStringLiteral("This task has no verified file manager selection to move.")));
}
