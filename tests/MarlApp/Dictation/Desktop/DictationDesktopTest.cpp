// Dictation on a real desktop: Xvfb with openbox and the accessibility bus, a sound server whose
// microphone plays espeak-ng speech, the transcription endpoint on 127.0.0.1, Right Alt held
// through XTest by another client, and the words landing in another application's field.
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiRoles.h"
#include "Adapters/Linux/DictationDesktopInserter.h"
#include "Adapters/Linux/X11ClipboardReader.h"
#include "Adapters/PostedInputClock.h"
#include "Audio/FfmpegCodecs.h"
#include "Audio/Microphone.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Dictation/DictationController.h"
#include "Dictation/DictationOverlayWindow.h"
#include "Dictation/DictationRecorder.h"
#include "Dictation/DictationSession.h"
#include "Environment/AppEnvironment.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeService.h"
#include "PulseTestServer.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "TestDesktop.h"
#include "Windows/X11Desktop.h"
#include "FixedCredentials.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QQuickView>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace std::chrono_literals;

namespace marl {
namespace {

using testing::TestApp;
using testing::TestDesktop;

// An X keycode, because XTest takes hardware codes rather than keysyms; the display's keymap has
// to place Right Alt there.
constexpr quint8 rightAlt = 108;
constexpr int wait = 20000; // ms; every wait ends on the event it waits for

// Another client on the display, holding keys through XTest.
struct Keyboard {
    // xcb_connect returns an object even when it fails, so SetUp asks xcb_connection_has_error
    // before a test sends a key. A connection separate from Qt's makes the keys and focus changes
    // arrive as those of a foreign client.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ~Keyboard() { xcb_disconnect(c); }
    void key(quint8 code, bool press)
    {
        // The event goes in with no delay, and the focus request behind it is a round trip: the
        // server handles one client's requests in order, so once the reply is here the key has
        // been processed. The reply is malloc'd and ours to free, and freeing null after a failed
        // request does nothing.
        xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    // The keys leave the window for the root and come back, as when the user switches away
    // and back: the program takes the focus anew and says so on the accessibility bus.
    void refocus(xcb_window_t window)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Both requests go out back to back and the closing round trip covers them, so on return
        // the server has dealt with the loss and the regain of focus.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, root, XCB_CURRENT_TIME);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    // Gives XCB_NONE when no reply comes. The answer is the server's own view, which also covers
    // windows Qt knows nothing about.
    xcb_window_t focus()
    {
        auto *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t window = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }
};

// The test application reports field text as hex of its UTF-8 bytes, so 4869 comes back as Hi. Hex
// digits are ASCII, which makes toLatin1 lossless here.
QString hexText(const QString &hex)
{
    return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

// The system clock, except that timers which fall due wait until the test lets them run: the
// clipboard goes back only once the application has shown what it pasted, however slow it is.
class HeldTimers final : public Clock {
public:
    // The callbacks still running on the system clock capture this, so they must be cancelled
    // before the object goes. Those in m_due simply die with the vector.
    ~HeldTimers() override
    {
        for (const auto &[id, timer] : m_running)
            Clock::system().cancel(timer);
    }
    QDateTime now() const override { return Clock::system().now(); }
    std::chrono::milliseconds monotonic() const override { return Clock::system().monotonic(); }
    quint64 schedule(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        // The id is this class's own and not the system clock's: it must stay good for cancel()
        // after the system timer has fired and its callback waits in m_due.
        const quint64 id = ++m_last;
        m_running[id] = Clock::system().schedule(delay, [this, id, fn = std::move(fn)] {
            // The map holds ids and not the callback, so erasing the entry from inside the running
            // callback does not destroy it. From here on the timer is either run or moved to
            // m_due.
            m_running.erase(id);
            if (m_released)
                fn();
            else
                m_due.emplace_back(id, fn);
        });
        return id;
    }
    void cancel(quint64 id) override
    {
        // An id sits in one place at a time, in m_running until it falls due and in m_due after
        // that, so both are searched. An unknown or finished id changes nothing.
        if (const auto it = m_running.find(id); it != m_running.end()) {
            Clock::system().cancel(it->second);
            m_running.erase(it);
        }
        std::erase_if(m_due, [id](const auto &due) { return due.first == id; });
    }
    void release()
    {
        // The flag is set first, so timers falling due from now on run at once. With a 500 ms
        // timer set at 0 and release() at 2 s, the callback runs at 2 s; without release() it does
        // not run.
        m_released = true;
        // The list is emptied before the loop, so a callback that schedules or cancels timers
        // cannot change the vector being walked.
        for (auto &[id, fn] : std::exchange(m_due, {}))
            fn();
    }

private:
    quint64 m_last = 0;
    std::map<quint64, quint64> m_running;
    std::vector<std::pair<quint64, std::function<void()>>> m_due;
    bool m_released = false;
};

// Joins the controller to the real key source, audio inputs, inserter and HTTP client, and fakes
// the service, credentials, stored settings and screen lock. SetUp leaves the controller started;
// a test then brings up an application, waits with focusIn() and speaks with dictate(). A failed
// ASSERT in SetUp keeps the test body from running.
class DictationDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ready()) << qPrintable(desktop.problem());
        ASSERT_FALSE(test::pulseTestDirectory().isEmpty());
        const QList<float> speech = test::spokenWords(QStringLiteral("hello from the desktop"));
        ASSERT_GT(speech.size(), 48000) << "espeak-ng spoke";
        // The feeder is optional because it needs the finished speech samples, which do not exist
        // when the fixture's members are constructed.
        feeder.emplace(speech);

        ASSERT_TRUE(service.listen());
        // The service answers with the same four words whatever audio it gets, and they come back
        // joined as Hello from the desktop. The text checks therefore prove delivery, while the
        // size of the request proves that sound was recorded.
        service.route("POST", QStringLiteral("/v1/transcripts/batch"), [](const RecordedRequest &) {
            QJsonArray words;
            for (const char *word : {"Hello", "from", "the", "desktop."})
                words.append(QJsonObject{{QStringLiteral("text"), QString::fromLatin1(word)}});
            FakeResponse response =
                FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("words"), words}}}});
            // Read when a request comes in, so a test has to set replyDelay before it dictates.
            // The delay runs on serviceClock, and a nonzero one lasts until the test advances that
            // clock.
            response.delay = replyDelay;
            return response;
        });
        environment.apiBaseURL = service.baseUrl();
        backend = std::make_unique<BackendClient>(environment, credentials, network, QStringLiteral("1.2.3"));

        DictationSettings settings;
        settings.enabled = true;
        // Stored before the controller is built, since the controller takes its settings from
        // these defaults.
        defaults.setValue(DictationController::settingsKey, settings.encode());
        Clock *clock = &Clock::system();
        // One object is shared by the inserter and by lastPost below, which lets the controller
        // tell keystrokes posted by its own paste from the user's. It reads the same monotonic
        // clock as the key events, so the two times can be compared.
        auto posted = std::make_shared<PostedInputClock>([clock] { return clock->monotonic(); });
        keys = DictationKeys::x11([clock] { return clock->monotonic(); });
        inputs = AudioInputs::system();
        recorder = std::make_unique<AudioInputsRecorder>(*inputs, ffmpeg::resampler());
        // The inserter gets the held timers while the controller keeps the plain system clock:
        // restoring the clipboard waits for release(), and the take runs in real time.
        inserter = std::make_unique<DictationDesktopInserter>(posted, restoreTimers);
        DictationController::Dependencies deps;
        deps.clock = clock;
        deps.defaults = &defaults;
        deps.keys = keys.get();
        deps.recorder = recorder.get();
        deps.inserter = inserter.get();
        deps.screenLock = &lock;
        BackendClient *client = backend.get();
        // The client is captured as a raw pointer; backend is declared above controller and so
        // outlives it.
        deps.transcribe = [client, clock](QString id, QList<qint16> samples, DictationSettings s, CancelToken token) {
            return DictationTranscription::transcribe(*client, std::move(id), std::move(samples), std::move(s), *clock, token);
        };
        // If the bus gives no answer, accessibility counts as not granted.
        deps.accessibilityTrusted = [] { return AtspiBus::isEnabled().value_or(false); };
        deps.analyticsContext = [] { return QUuid(); };
        deps.lastPost = [posted] { return posted->lastPost(); };
        controller = std::make_unique<DictationController>(std::move(deps));
        controller->isSignedIn = [] { return true; };
        ASSERT_NE(AtspiFocus::shared(), nullptr) << "focus is followed before any application shows";
        controller->start();
        ASSERT_TRUE(controller->ready());
        ASSERT_FALSE(xcb_connection_has_error(keyboard.c));
    }

    // The user's clipboard before dictation: text and a picture.
    void copyUsersClipboard()
    {
        // setMimeData takes ownership of the object, so it is not deleted here. This process then
        // owns the clipboard, and dictation has to put it aside and bring it back.
        auto *data = new QMimeData;
        data->setText(QStringLiteral("the user's own text"));
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    // Waits until the accessibility bus reports the focus in that application, on an element
    // of that role: a window takes the focus before the field in it does.
    bool focusIn(const TestApp &app, std::initializer_list<quint32> roles = {AtspiRole::text, AtspiRole::entry})
    {
        // Passes when the last focus event came from the application's process and the element,
        // asked afresh on each poll, has a wanted role. A missing bus, a missing event or a failed
        // call means not yet, and the wait goes on.
        const auto focused = [&] {
            const auto bus = AtspiBus::shared();
            const auto last = AtspiFocus::shared()->last();
            if (!bus || !last || bus->pidOf(last->service) != app.pid())
                return false;
            const AtspiReply reply = bus->call(*last, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
            if (!reply.ok() || reply.arguments.isEmpty())
                return false;
            return std::ranges::any_of(roles, [&](quint32 role) { return reply.arguments.constFirst().toUInt() == role; });
        };
        // On a loaded machine a program's accessibility may come up after its window took the
        // keys, and that first focus is then never told: the user switching back tells it.
        constexpr int rounds = 4;
        // Four rounds share the 20,000 ms, so each waits up to 5,000 ms before the focus is taken
        // away and given back.
        for (int round = 0; round < rounds; ++round) {
            if (QTest::qWaitFor(focused, wait / rounds))
                return true;
            keyboard.refocus(app.window());
        }
        // The fourth refocus comes after the last wait, so its effect gets one more look.
        return focused();
    }

    // Holds Right Alt until the take has heard a second of speech, then lets go.
    void dictate()
    {
        keyboard.key(rightAlt, true);
        int loud = 0;
        // Counts level reports whose newest value is above 0.02. Twenty of them end the hold, so a
        // microphone that is slow to start lengthens it instead of cutting the speech short.
        QMetaObject::Connection heard = QObject::connect(controller.get(), &DictationController::levelsChanged, [&] {
            if (controller->levels().constLast() > 0.02f)
                ++loud;
        });
        // EXPECT and not ASSERT: after a time-out the function must still go on to let Right Alt
        // go, or the key would stay held on the display.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loud >= 20; }, wait)) << "the microphone's speech reached the take";
        // The lambda refers to the local counter, so it has to be disconnected before this
        // function returns.
        QObject::disconnect(heard);
        keyboard.key(rightAlt, false);
    }

    // The PNG signature and 4,096 filler bytes, 4,104 in all. The tests compare bytes and do not
    // decode it, so it need not be a valid picture.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4096, '\x07');
    // Static because the route's lambda captures nothing. The value therefore carries over from
    // one test to the next, and each test of this fixture sets it first.
    static inline std::chrono::milliseconds replyDelay{0};
    // Members are destroyed from the bottom up, so the order below matters: the controller goes
    // before the keys, recorder, inserter, lock and defaults it holds pointers to, and the
    // inserter before its restoreTimers.
    TestDesktop desktop;
    std::optional<test::MicrophoneFeeder> feeder;
    // Times the service's replies alone; the controller runs on the system clock.
    VirtualClock serviceClock;
    FakeService service{serviceClock};
    test::FixedCredentials credentials{QStringLiteral("token-1")};
    QNetworkAccessManager network;
    AppEnvironment environment;
    std::unique_ptr<BackendClient> backend;
    MemoryUserDefaults defaults;
    HeldTimers restoreTimers;
    FakeScreenLock lock;
    std::unique_ptr<DictationKeys> keys;
    std::unique_ptr<AudioInputs> inputs;
    std::unique_ptr<AudioInputsRecorder> recorder;
    std::unique_ptr<DictationDesktopInserter> inserter;
    std::unique_ptr<DictationController> controller;
    Keyboard keyboard;
};

TEST_F(DictationDesktop, HoldingRightAltTypesIntoAnotherApplicationAndGivesTheClipboardBack)
{
    replyDelay = 0ms;
    test::QmlHarness harness;
    DictationOverlayWindow overlay(controller.get(), &harness.engine());
    // Right Alt alone would move the focus to a menu bar (see the recovery case).
    TestApp app({QStringLiteral("--no-menu-bar")});
    ASSERT_NE(app.window(), 0u) << "the application showed its window";
    ASSERT_TRUE(focusIn(app));
    copyUsersClipboard();
    const xcb_window_t focused = keyboard.focus();

    bool overlayShown = false;
    bool overlayFocused = false;
    QObject::connect(controller.get(), &DictationController::overlayChanged, [&] {
        if (overlay.view() && overlay.view()->isVisible()) {
            overlayShown = true;
            // Lets the window's pending events through before the focus is read, so that a focus
            // taken on showing would be noticed. The result is kept with or: one sighting is
            // enough to fail the test.
            QCoreApplication::processEvents();
            overlayFocused = overlayFocused || keyboard.focus() == xcb_window_t(overlay.view()->winId())
                             || QGuiApplication::focusWindow() == overlay.view();
        }
    });
    dictate();

    const auto typed = app.waitFor(QStringLiteral("name "), std::chrono::milliseconds(wait));
    ASSERT_TRUE(typed) << "the words reached the other application's field; the application saw "
                       << qPrintable(app.lines().join(u'|')) << "; overlay " << qPrintable(controller->overlayKind()) << " "
                       << qPrintable(controller->overlayText()) << "; last " << qPrintable(controller->lastTranscriptText());
    EXPECT_EQ(hexText(*typed), QStringLiteral("Hello from the desktop."));
    // Released after the application has reported the text; earlier, a slow application could ask
    // for the clipboard once the user's data was back and paste that instead.
    restoreTimers.release();
    EXPECT_EQ(controller->lastTranscript(), QStringLiteral("Hello from the desktop."));
    ASSERT_EQ(service.requests().size(), 1);
    // Two bytes a sample at 16,000 samples a second make 32,000 bytes for one second.
    EXPECT_GT(QByteArray::fromBase64(service.requests().constFirst().json()[u"audio"].toString().toLatin1()).size(), 16000 * 2)
        << "a second of 16 kHz samples at least";

    const auto pasted = inserter->lastPaste();
    ASSERT_TRUE(pasted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's own text"); }, wait));
    // Measured from the posted paste to the moment the user's text was seen again, so it is a
    // lower bound on the pause and says nothing of how late the restore came.
    EXPECT_GE(Clock::system().monotonic() - *pasted, DictationDesktopInserter::restoreDelay);
    const QMimeData *back = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(back->data(QStringLiteral("image/png")), png);
    EXPECT_FALSE(back->hasFormat(DictationDesktopInserter::transientType));

    // Without this the focus check below would also pass if the overlay had not appeared at all.
    EXPECT_TRUE(overlayShown);
    EXPECT_FALSE(overlayFocused) << "the overlay never takes the keyboard";
    EXPECT_EQ(keyboard.focus(), focused);
}

TEST_F(DictationDesktop, ATerminalGetsControlShiftV)
{
    replyDelay = 0ms;
    TestApp terminal({QStringLiteral("--terminal")});
    ASSERT_NE(terminal.window(), 0u) << "the application showed its window";
    // The inserter has to tell a terminal from a text field to choose the keystroke, so the test
    // waits for that very role to hold the focus.
    ASSERT_TRUE(focusIn(terminal, {AtspiRole::terminal}));
    copyUsersClipboard();
    dictate();
    const auto pasted = terminal.waitFor(QStringLiteral("terminal "), std::chrono::milliseconds(wait));
    ASSERT_TRUE(pasted) << "the terminal saw Ctrl+Shift+V; it saw " << qPrintable(terminal.lines().join(u'|')) << "; overlay "
                        << qPrintable(controller->overlayKind()) << "; requests " << service.requests().size() << "; pasted "
                        << bool(inserter->lastPaste()) << "; Ctrl held " << keys->isDown(37);
    EXPECT_EQ(hexText(*pasted), QStringLiteral("Hello from the desktop."));
    // A modifier left down would turn the user's next letters into shortcuts.
    EXPECT_FALSE(keys->isDown(37)) << "Ctrl was let go";
    restoreTimers.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's own text"); }, wait));
}

TEST_F(DictationDesktop, AFocusChangeBeforeTheWordsComeBackOffersTheRecoveryCard)
{
    replyDelay = 24h; // until the service's clock moves
    TestApp first({QStringLiteral("--window-title"), QStringLiteral("First")});
    ASSERT_NE(first.window(), 0u) << "the application showed its window";
    ASSERT_TRUE(focusIn(first));
    dictate();
    // One pending response means the take is over and its audio has reached the service. Opening
    // the second window before that would change the focus during the take, which is another case.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.pendingResponses() == 1; }, wait));

    TestApp second({QStringLiteral("--window-title"), QStringLiteral("Second"), QStringLiteral("--place"),
                    QStringLiteral("300,300,500,400")});
    ASSERT_NE(second.window(), 0u) << "the application showed its window";
    ASSERT_TRUE(focusIn(second));
    // Moves the clock by the full delay, so the reply falls due with the second application
    // already in focus.
    serviceClock.advance(24h);

    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->overlayKind() == QStringLiteral("recovery"); }, wait));
    EXPECT_EQ(controller->overlayText(), QStringLiteral("Hello from the desktop."));
    // Neither the field that was dictated into nor the newly focused one may get the text; it
    // waits on the card. The zero time-out looks at what has been reported so far.
    EXPECT_FALSE(first.waitFor(QStringLiteral("name "), 0ms));
    EXPECT_FALSE(second.waitFor(QStringLiteral("name "), 0ms));
}

// A window that tells the accessibility bus nothing (as xterm does) takes the keys: the field
// that had the focus before is no longer the target, and the words are only copied.
TEST_F(DictationDesktop, AWindowWithoutAccessibilityGetsACopyOnly)
{
    replyDelay = 0ms;
    TestApp app({QStringLiteral("--no-menu-bar")});
    ASSERT_NE(app.window(), 0u) << "the application showed its window";
    ASSERT_TRUE(focusIn(app));
    const auto before = inserter->focusedEditor();
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->copyOnly) << "the field is confirmed in the application with the keys";

    xcb_connection_t *c = keyboard.c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The window belongs to the keyboard's connection and selects no events. The request buffer
    // has to be flushed, or the server would not see the window while the test waits for it.
    const xcb_window_t plain = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, plain, screen->root, 50, 50, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, plain);
    xcb_flush(c);
    // A window that is not yet viewable cannot take the focus, so the test waits until it is among
    // the desktop's clients. The focus is set again on each poll, since the window manager may
    // give it elsewhere in between.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            X11Desktop x11;
            const auto clients = x11.clients();
            if (std::ranges::find(clients, plain) == clients.end())
                return false;
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, plain, XCB_CURRENT_TIME);
            return keyboard.focus() == plain;
        },
        wait))
        << "the plain window took the keys";
    const auto after = inserter->focusedEditor();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->copyOnly);
    EXPECT_NE(after->id, before->id);

    dictate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->notice() == QStringLiteral("Copied. Press Ctrl+V to paste."); }, wait))
        << "overlay " << qPrintable(controller->overlayKind()) << " " << qPrintable(controller->overlayText());
    restoreTimers.release();
    // Gives a wrongly scheduled restore time to run after release(). The copied words must stay,
    // because here the user has yet to paste them.
    QTest::qWait(100);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello from the desktop."));
    EXPECT_FALSE(app.waitFor(QStringLiteral("name "), 0ms)) << "nothing was pasted into the field";
    EXPECT_FALSE(inserter->lastPaste()) << "no keystroke was posted";
    xcb_destroy_window(c, plain);
    xcb_flush(c);
}

// Another client's clipboard is read on a connection of its own; here Qt's main thread serves it,
// a large format in pieces (INCR).
TEST(DictationDesktopClipboard, AnotherClientsClipboardIsReadOffTheMainThread)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // 20 MiB is 20,971,520 bytes, past the second case's cap of 8,388,608, while the first case
    // expects it to fit under ClipboardSnapshot::cap.
    const QByteArray big(20 * 1024 * 1024, '\x42');
    auto *data = new QMimeData;
    data->setText(QStringLiteral("the user's text"));
    data->setData(QStringLiteral("image/png"), big);
    QGuiApplication::clipboard()->setMimeData(data);
    struct Case {
        const char *name;
        qsizetype cap;
        X11ClipboardRead::Status status;
    };
    const Case cases[] = {
        {"under the cap", ClipboardSnapshot::cap, X11ClipboardRead::Status::read},
        {"past the cap", 8 * 1024 * 1024, X11ClipboardRead::Status::overCap},
    };
    for (const Case &c : cases) {
        // The read blocks until the clipboard's owner answers, and the owner is this process's
        // main thread. On the main thread it would wait for itself; on a worker, qWaitFor keeps
        // the event loop turning and Qt serves the pieces.
        QFuture<X11ClipboardRead> reading = QtConcurrent::run([cap = c.cap] { return X11ClipboardRead::read(cap); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reading.isFinished(); }, 20000)) << c.name;
        const X11ClipboardRead read = reading.result();
        EXPECT_EQ(read.status, c.status) << c.name;
        std::map<QString, QByteArray> formats(read.formats.begin(), read.formats.end());
        if (c.status == X11ClipboardRead::Status::read) {
            EXPECT_EQ(formats[QStringLiteral("text/plain")], QByteArray("the user's text")) << c.name;
            EXPECT_EQ(formats[QStringLiteral("image/png")], big) << c.name;
        } else {
            // Past the cap nothing is handed out, not even the short text that would have fitted
            // by itself.
            EXPECT_TRUE(formats.empty()) << c.name;
        }
    }
    // The owner keeps its copy of a transfer the reader gave up until its own time-out (five
    // seconds in Qt); it is waited out so that copy is freed before the test ends.
    QTest::qWait(5500);
}

} // namespace
} // namespace marl
