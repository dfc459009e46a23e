// Window capture, the desktop state and the live adapter set against the test desktop.
#include "LiveFixture.h"

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/InputSynth.h"
#include "Adapters/Linux/LiveScreenCapture.h"
#include "Adapters/Linux/LiveSystemState.h"

#include "FakeLogind.h"

#include <QDBusConnection>
#include <QImage>

using namespace marl;
using namespace marl::testing;

namespace {

// Fixture for the capture tests. A test starts a program with show(), keeps the returned Shown,
// and passes it to capture(), which picks the window by process id, frame and title; decoded() and
// near() then judge the JPEG by its pixels.
struct Capture : ::testing::Test {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a desktop
    // that did not start.
    void SetUp() override { ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString(); }

    // Owns the running program together with the window details read when it appeared. Keep it in
    // scope for as long as its window has to be on the screen.
    struct Shown {
        std::unique_ptr<TestApp> app;
        AXWindowInfo window;
    };
    Shown show(const char *colour, const char *place, const char *title)
    {
        Shown shown{std::make_unique<TestApp>(QStringList{QStringLiteral("--solid"), QString::fromLatin1(colour),
                                                          QStringLiteral("--place"), QString::fromLatin1(place),
                                                          QStringLiteral("--window-title"), QString::fromLatin1(title)}),
                    {}};
        // The wait must succeed before a capture makes sense. ASSERT_TRUE cannot be used in a
        // function that returns a value, so a missing window is recorded as a failure and the
        // caller goes on with an empty AXWindowInfo.
        const auto window = waitForWindow(ax, shown.app->pid(), QString::fromLatin1(title));
        EXPECT_TRUE(window.has_value());
        if (window)
            shown.window = *window;
        return shown;
    }
    ComputerResult<CapturedImage> capture(const Shown &shown)
    {
        return run(screen.captureWindow(qint32(shown.app->pid()), shown.window.frame, shown.window.title));
    }
    // Data that is not a readable JPEG gives a null image, so check the size before trusting a
    // pixel.
    static QImage decoded(const CapturedImage &image)
    {
        QImage out;
        out.loadFromData(image.jpeg, "JPEG");
        return out;
    }
    // JPEG is lossy, so each channel may be off by up to 39; alpha is ignored. For a red of 0xd0
    // (208), 169 to 247 passes.
    static bool near(QRgb a, QColor b)
    {
        return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 && std::abs(qBlue(a) - b.blue()) < 40;
    }

    // Declared first, so it is built before the adapters below and destroyed after them.
    TestDesktop desktop;
    LiveAccessibility ax;
    LiveScreenCapture screen;
};

} // namespace

TEST_F(Capture, TheWindowsOwnPixels)
{
    EXPECT_TRUE(screen.hasPermission());
    // The place is x, y, width, height: a 400 by 300 window at (200, 150).
    const Shown red = show("#d01010", "200,150,400,300", "Red");
    const auto image = capture(red);
    ASSERT_TRUE(image.has_value()) << image.error().message.toStdString();
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 300);
    EXPECT_EQ(image->rect, red.window.frame);
    const QImage pixels = decoded(*image);
    ASSERT_EQ(pixels.size(), QSize(400, 300));
    // Pixel positions count from the window's corner, not the screen's, so (200, 150) is the
    // middle of the picture.
    EXPECT_TRUE(near(pixels.pixel(200, 150), QColor(0xd0, 0x10, 0x10)));
    EXPECT_TRUE(near(pixels.pixel(5, 5), Qt::black)) << "the right way up";

    // No window of the process has that frame and title.
    EXPECT_EQ(run(screen.captureWindow(qint32(red.app->pid()), QRectF(0, 0, 10, 10), QStringLiteral("Other"))),
              std::unexpected(ComputerError::stale(QStringLiteral("Marl could not find that window for a screenshot. Observe again."))));
    // The right frame and title are not enough: the window must also belong to the process asked
    // for.
    EXPECT_EQ(run(screen.captureWindow(1, red.window.frame, red.window.title)).error().status(), ComputerStatus::stale);
}

TEST_F(Capture, AnOpenMenuOfTheProgramIsInItsWindowsPicture)
{
    // Under a compositing manager the window's own pixels leave out its menu, a window of its own.
    ASSERT_TRUE(desktop.startCompositing());
    TestApp form(QStringList{});
    const auto window = waitForWindow(ax, form.pid(), QStringLiteral("Marl Test Form"));
    ASSERT_TRUE(window.has_value());
    // Both pictures use the frame and title from the first wait, so the closed and the open one
    // can be compared pixel by pixel.
    const auto shot = [&] { return run(screen.captureWindow(qint32(form.pid()), window->frame, window->title)); };
    const auto closed = shot();
    ASSERT_TRUE(closed.has_value()) << closed.error().message.toStdString();
    const AXTreeRead bar = ax.readTree(window->handle, qint32(form.pid()), {});
    const AXTreeItem *file = find(bar, QStringLiteral("AXMenuItem"), QStringLiteral("File"));
    ASSERT_TRUE(file && file->info.frame);
    const QRectF title = *file->info.frame;
    InputSynth input(std::make_shared<PostedInputClock>());
    ASSERT_TRUE(input.click(title.center(), qint32(form.pid()), *window).has_value());
    // An item of the open menu, below its title and over the window. The program is an instrumented
    // build in the sanitizer tree: it opens and draws its menu several times slower.
    std::optional<QRectF> item;
    // The tree is read again on each poll, because the menu's items turn up only after the click
    // has been handled. Being at or below the title's bottom edge rules out the menu bar's own
    // entries, and lying inside the window's frame means the item should be in the picture.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const AXTreeItem &i : ax.readTree(window->handle, qint32(form.pid()), {}).items) {
                if (i.info.role == u"AXMenuItem" && i.info.frame && i.info.frame->top() >= title.bottom()
                    && window->frame.contains(*i.info.frame))
                    item = i.info.frame;
            }
            return item.has_value();
        },
        20000));
    QImage open;
    int differs = 0;
    // The menu's text and edges show where it lies; the window's own pixels alone hid it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = shot();
            if (!shown)
                return false;
            open = decoded(*shown);
            const QImage before = decoded(*closed);
            // Turns screen coordinates into picture coordinates: with the window at (200, 150), an
            // item at (210, 180) starts at (10, 30). This holds only while the picture is not
            // scaled down. The intersection keeps the pixel reads inside the image.
            const QRect area = item->translated(-window->frame.topLeft()).toRect().intersected(before.rect());
            // Starts over for each picture, so the count in the failure message is that of the
            // last one compared.
            differs = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    differs += !near(open.pixel(x, y), QColor(before.pixel(x, y)));
            }
            // A handful of stray pixels is not taken for a menu.
            return differs > 20;
        },
        20000))
        << differs << " pixels of the menu item differ";
}

TEST_F(Capture, ALargeWindowIsScaledToTheLongEdge)
{
    const Shown big = show("#1060d0", "0,0,1580,940", "Big");
    const auto image = capture(big);
    ASSERT_TRUE(image.has_value()) << image.error().message.toStdString();
    EXPECT_EQ(image->width, 1280);
    // The expected height follows the frame the desktop reported, not the size requested. For 1580
    // by 940 it is 940 * 1280 / 1580 = 761.5, rounded to 762.
    EXPECT_EQ(image->height, int(std::round(big.window.frame.height() * 1280.0 / big.window.frame.width())));
    EXPECT_LE(image->jpeg.size(), 200000);
}

TEST_F(Capture, ACoveredWindowFailsClosedUnlessComposited)
{
    const Shown red = show("#d01010", "200,150,400,300", "Red");
    // Shown second, to lie over the red window. They overlap from (300, 200) to (600, 450) on the
    // screen. The variable is otherwise unused but keeps the covering program alive.
    const Shown cover = show("#10d010", "300,200,400,300", "Cover");
    const auto covered = capture(red);
    EXPECT_EQ(covered, std::unexpected(ComputerError::uncertain(QStringLiteral("The screenshot failed: another window covers this one."))));

    // Under a compositing manager the window's own contents are read, covered or not: once the
    // program has painted the contents redirected to it, which a busy machine takes a while for.
    ASSERT_TRUE(desktop.startCompositing());
    // Starts as an error, so the poll's last result can be reported even if no capture succeeds.
    ComputerResult<CapturedImage> composited = std::unexpected(ComputerError::uncertain(QString()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            composited = capture(red);
            // Picture point (390, 290) is screen point (590, 440), inside the overlap, so red
            // there can only come from the window's own contents.
            return composited && near(decoded(*composited).pixel(390, 290), QColor(0xd0, 0x10, 0x10));
        },
        20000));
    ASSERT_TRUE(composited.has_value()) << composited.error().message.toStdString();
    EXPECT_TRUE(near(decoded(*composited).pixel(390, 290), QColor(0xd0, 0x10, 0x10))) << "not the covering window's green";
    desktop.stopCompositing();
}

TEST(DesktopStateLive, LogindSessionsAndSecureInput)
{
    TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    FakeLogind logind;
    // logind normally lives on the system bus; passing the session bus lets the fake one answer
    // instead.
    LiveSystemState state(QDBusConnection::sessionBus());
    EXPECT_EQ(state.desktop(), DesktopCondition::available);
    logind.session().set(true, true);
    EXPECT_EQ(state.desktop(), DesktopCondition::locked);
    EXPECT_TRUE(state.secureInputEnabled()) << "a locked screen counts as secure input";
    logind.session().set(false, false);
    EXPECT_EQ(state.desktop(), DesktopCondition::notOnConsole);
    // Also leaves the session unlocked for the password checks below: a locked one would report
    // secure input whatever has the focus.
    logind.session().set(true, false);
    logind.manager().setLidClosed(true);
    // Xvfb's screen is not a built-in panel, so a closed lid leaves it usable.
    EXPECT_EQ(state.desktop(), DesktopCondition::available);
    logind.manager().setLidClosed(false);
    // A process's own session is found once: it cannot move to another.
    logind.manager().setHasSession(false);
    EXPECT_EQ(state.desktop(), DesktopCondition::available);
    // A new object has no session remembered and must look it up, unlike the one above.
    EXPECT_EQ(LiveSystemState(QDBusConnection::sessionBus()).desktop(), DesktopCondition::notOnConsole)
        << "a process outside every session";
    logind.manager().setHasSession(true);

    // Secure input: the element that last took the focus is a focused password field.
    TestApp app({});
    LiveAccessibility ax;
    const auto window = waitForWindow(ax, app.pid(), QStringLiteral("Marl Test Form"));
    ASSERT_TRUE(window.has_value());
    const AXTreeRead read = ax.readTree(window->handle, qint32(app.pid()), {});
    const AXTreeItem *password = find(read, QStringLiteral("AXTextField"), QStringLiteral("Password"));
    const AXTreeItem *name = find(read, QStringLiteral("AXTextField"), QStringLiteral("Name:"));
    ASSERT_TRUE(password && name);
    ASSERT_EQ(ax.setBool(QStringLiteral("AXFocused"), true, password->handle), AXCallResult::success);
    // The focus change reaches the state some time after setBool returns, so the answer is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.secureInputEnabled(); }, 5000));
    ASSERT_EQ(ax.setBool(QStringLiteral("AXFocused"), true, name->handle), AXCallResult::success);
    // Moving to an ordinary field must clear the state again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.secureInputEnabled(); }, 5000));
}

TEST(DesktopStateLive, TheProcessesOfManyWindowsAreAskedAtOnce)
{
    TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    TestApp app({});
    LiveAccessibility ax;
    ASSERT_TRUE(waitForWindow(ax, app.pid(), QStringLiteral("Marl Test Form")).has_value());
    X11Desktop x11;
    std::vector<quint32> windows = x11.clients();
    ASSERT_FALSE(windows.empty());
    // A window that is gone by the time it is asked about spoils no other answer.
    windows.insert(windows.begin(), 0x1fffffff);
    // Answers come back in the order asked, one for each window, with an empty one for the window
    // that is gone.
    const std::vector<std::optional<qint64>> pids = x11.pids(windows);
    ASSERT_EQ(pids.size(), windows.size());
    EXPECT_EQ(pids.front(), std::nullopt);
    for (std::size_t i = 1; i < windows.size(); ++i)
        EXPECT_EQ(pids[i], x11.pid(windows[i])) << windows[i];
    // Without this, the comparison above would also pass if both ways of asking found no process
    // at all.
    EXPECT_NE(std::find(pids.begin(), pids.end(), std::optional<qint64>(app.pid())), pids.end());
}

// Two sets share the clock they are given but none of the adapters compared here.
TEST(LiveAdapterSet, FreshObjectsOverOneClock)
{
    auto posted = std::make_shared<PostedInputClock>();
    const ComputerAdapters first = ComputerAdapters::live(posted);
    const ComputerAdapters second = ComputerAdapters::live(posted);
    EXPECT_NE(first.ax, second.ax);
    EXPECT_NE(first.capture, second.capture);
    EXPECT_EQ(std::dynamic_pointer_cast<InputSynth>(first.input)->posted(), posted);
    EXPECT_EQ(std::dynamic_pointer_cast<InputSynth>(second.input)->posted(), posted);
    EXPECT_TRUE(first.ax && first.input && first.capture && first.system && first.apps && first.clock && first.finder);
    // A browser prepared through one set is not prepared in the other.
    ComputerPolicy::setEnvironment({[](const auto &, const auto &) {
                                        // The catalog lists a single program, so preparing the
                                        // Editor below must leave no record.
                                        return std::vector<ComputerPolicy::CatalogApp>{
                                            {QStringLiteral("org.example.Browser"), QStringLiteral("Browser"), {}, {}, true, {}}};
                                    },
                                    {}});
    auto *ax1 = dynamic_cast<LiveAccessibility *>(first.ax.get());
    auto *ax2 = dynamic_cast<LiveAccessibility *>(second.ax.get());
    ax1->prepare(4242, QStringLiteral("org.example.Browser"));
    ax1->prepare(4243, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(ax1->preparedProcesses(), std::set<qint32>{4242});
    EXPECT_TRUE(ax2->preparedProcesses().empty());
    // The environment is shared by the whole process; resetting it keeps this catalog out of later
    // tests.
    ComputerPolicy::setEnvironment({});
}
