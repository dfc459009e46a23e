// marl-long-chat: this tree's Marl with long chats open, as a user leaves it: signed in against
// the development service (nothing working, `--idle`), this computer linked and connected through
// the stand-in connector, in a fresh HOME, on each of Qt Quick's renderers in turn. The service
// gives the account a chat of 10 messages, one of 500 and one of 2,000 (`--long-chats`), and answers an
// ordinary question with a reply of 2,000 characters at its usual pace (`--reply-length`).
//
// One Marl per run, measured in this order:
//   1. the Chats page on a new chat, settled: resident memory ("before");
//   2. the chat of 10 messages open: one streamed reply, from Return to the reply's end;
//   3. the chat of 500 open, every page of it loaded ("Load earlier messages" until it goes):
//      resident memory ("open"), then idle (share of one core, frames) for `--wait` seconds, then
//      idle again once End took it back to its newest message, where a user returns to it;
//   4. one streamed reply there, then idle again with the last reply ended;
//   5. the chat of 10 opened right after, the 500 read whole by the reader: key to first frame
//      (`--switch-only` measures only this, after "before");
//   6. a new chat, another page and the Chats page again, settled: resident memory ("closed");
//   7. PageDown held from the top of the 500 and of a chat of 2,000 (every page loaded): frames a
//      second, then, PageDown held on until the newest of the 2,000 shows, resident memory
//      (`--held-keys-only` measures only this, after "before").
// A stream's figures are its frames, the arrivals (the service's pieces), the most frames in any
// one second, and the share of one core over the stream and one second after it.
// Each state is checked before it is measured, over the accessibility bus as a screen reader
// reads the window: the list "Messages" holds the chat's messages, every one of them, and after
// a stream two more and no "Pause automatic scrolling", at the newest message its last message
// showing and its first not; a run that does not get there is reported with what the window read,
// and the program exits 1. Accessibility is off while the idles, memory and streams are measured,
// but Qt's bridge, once a reader has read the window, does not stop: every figure includes it.
// Goals: idle under 1 % of a core and no frame; open at most 60 MiB above "before", closed within
// 30 MiB of it; a stream at most one frame per arrival, at most 60 frames in any second, under
// 15 % of a core, the same at message 10 and at 500; the switch within 50 ms to the first frame;
// held keys at least 50 frames a second, the same at 500 and 2,000.
//
//   tests/support/wrap/with-x11.sh tests/support/wrap/with-keyring.sh
//       build/<x>/bench/bin/marl-long-chat [--runs N] [--wait SECONDS] [--settle SECONDS]
//       [--renderer software|opengl] [--held-keys-only | --switch-only]
//   (one command line; MARL_PROBE_STDERR=/tmp/chat- keeps Marl's log per renderer,
//   MARL_PROBE_PERF=/tmp/chat- records each idle, stream and switch with perf, MARL_PROBE_DEBUG=1 prints
//   each stream's frame times, MARL_PROBE_APP=<path> runs another tree's Marl)
#include "ProbeKit.h"

#include "Adapters/Linux/AtspiRoles.h"
#include "TestDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace marl::probe;

namespace {

struct Options {
    int waitSeconds = 20;
    int settleSeconds = 10;
    int runs = 1;
    const char *renderer = nullptr;
    bool heldKeysOnly = false;
    bool switchOnly = false;
};

constexpr int shortChat = 10;
constexpr int longChat = 500;
constexpr int longerChat = 2000;
constexpr int replyCharacters = 2000;

struct Stream {
    int frames = 0;
    int arrivals = 0;
    int peakPerSecond = 0;
    double cpuShare = 0;
    double seconds = 0;
};

// What the service's chats hold: each reply streamed in one adds two messages to it, for the
// runs after.
struct Chats {
    int shortLength = shortChat;
    int longLength = longChat;
};

struct Figures {
    std::vector<double> before, open, closed;
    std::vector<double> idleCpu, idleFrames, idleNewestCpu, idleNewestFrames, idleAfterCpu, idleAfterFrames;
    std::vector<double> switchFirst;
    std::vector<double> held[2]; // frames a second with PageDown held at 500 and at 2,000 messages
    std::vector<double> scrolled; // resident memory after the 2,000 were scrolled through to the newest
    std::vector<Stream> streams[2];
};

// The most frames in any one second.
int peakPerSecond(const std::vector<qint64> &frames)
{
    int peak = 0;
    for (std::size_t i = 0, j = 0; i < frames.size(); ++i) {
        while (frames[i] - frames[j] >= 1000)
            ++j;
        peak = std::max(peak, int(i - j + 1));
    }
    return peak;
}

class Run {
public:
    Run(const Options &options, XSession &display, DevService &service, Marl &marl)
        : m_options(options), m_display(display), m_service(service), m_marl(marl)
    {
    }

    QString missing;
    // The service took the last question and streams its reply (the chat holds two more).
    bool streamed = false;

    // Opens the chat made with `made` messages from the sidebar (it holds `length` now: each
    // reply streamed in it before added two) and loads every page of it.
    bool openChat(int made, int length)
    {
        setAccessibility(true);
        BusTree tree(m_marl.pid());
        const auto row = tree.ready() ? tree.find(QStringLiteral("A chat of %1 messages").arg(made), marl::AtspiRole::pushButton) : std::nullopt;
        // Chosen by the keyboard, as the press action of a row does not reach it.
        if (!row || !tree.focus(row->ref))
            return fail(QStringLiteral("the chat of %1 messages in the sidebar").arg(made));
        waitProcessing(500);
        m_display.press(' ');
        for (int shown = 0;;) {
            const int before = shown;
            QElapsedTimer waited;
            waited.start();
            // A page of 200 at a time.
            const int expected = std::min(length, (before / 200 + 1) * 200);
            while (waited.elapsed() < 60000) {
                shown = transcriptMessages(m_marl.pid()).value_or(0);
                if (shown >= expected)
                    break;
                waitProcessing(250);
            }
            if (shown >= length)
                break;
            if (shown <= before && qEnvironmentVariableIsSet("MARL_PROBE_DEBUG"))
                std::fprintf(stderr, "%s", qPrintable(BusTree(m_marl.pid()).dump(600)));
            if (shown <= before)
                return fail(QStringLiteral("the chat's messages after %1 (it shows %2)").arg(before).arg(shown));
            BusTree now(m_marl.pid());
            const auto earlier = now.find(QStringLiteral("Load earlier messages"), marl::AtspiRole::pushButton);
            if (earlier && now.focus(earlier->ref)) {
                waitProcessing(500);
                m_display.press(' ');
            }
            if (!earlier)
                return fail(QStringLiteral("\"Load earlier messages\" with %1 of %2 messages shown").arg(shown).arg(length));
        }
        if (transcriptMessages(m_marl.pid()) != length)
            return fail(QStringLiteral("exactly %1 messages in the list").arg(length));
        return true;
    }

    // Opens the chat made with `made` messages (holding `length`) from the sidebar right after the
    // long chat, which a reader has just read whole (a stand-in made for every row not made): the
    // ms from the key to the first frame after it (the composer's caret blinks on for ten seconds,
    // so there is no last frame to wait for). The reader's bus is on, as choosing the row needs it,
    // so the figure includes Qt's accessibility bridge.
    std::optional<double> switchAfterRead(int made, int length, int readLength)
    {
        setAccessibility(true);
        if (transcriptMessages(m_marl.pid()) != readLength) {
            fail(QStringLiteral("the long chat read whole before the switch"));
            return std::nullopt;
        }
        BusTree tree(m_marl.pid());
        const auto row = tree.ready() ? tree.find(QStringLiteral("A chat of %1 messages").arg(made), marl::AtspiRole::pushButton) : std::nullopt;
        if (!row || !tree.focus(row->ref)) {
            fail(QStringLiteral("the chat of %1 messages in the sidebar").arg(made));
            return std::nullopt;
        }
        // The focus's own frames are drawn before the key. MARL_PROBE_PERF=/tmp/chat- records the
        // switch with perf, in /tmp/chat-switch-<n>.data, from a second before the key.
        QProcess perf;
        if (qEnvironmentVariableIsSet("MARL_PROBE_PERF")) {
            static int recorded = 0;
            perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("--call-graph=dwarf,32768"), QStringLiteral("-F"), QStringLiteral("2000"), QStringLiteral("-p"), QString::number(m_marl.pid()),
                                                QStringLiteral("-o"), QStringLiteral("%1switch-%2.data").arg(qEnvironmentVariable("MARL_PROBE_PERF")).arg(++recorded),
                                                QStringLiteral("--"), QStringLiteral("sleep"), QStringLiteral("2")});
            perf.waitForStarted(5000);
        }
        waitProcessing(1500);
        const qint64 sent = m_display.press(' ');
        const auto first = m_marl.waitForFrameAfter(sent, 5000);
        perf.waitForFinished(20000);
        if (!first) {
            fail(QStringLiteral("a frame after the switch"));
            return std::nullopt;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && transcriptMessages(m_marl.pid()).value_or(0) != length)
            waitProcessing(250);
        if (transcriptMessages(m_marl.pid()) != length) {
            fail(QStringLiteral("the chat of %1 messages open after the switch").arg(made));
            return std::nullopt;
        }
        return double(*first - sent);
    }

    // PageDown held for `holdSeconds` from the top of the chat made with `made` messages (holding
    // `length`), every page loaded, repeating 30 times a second as a desktop's autorepeat does:
    // frames a second from the first repeat to the release. The focus is on a reply's "Copy reply"
    // (chosen over the reader's bus, so the figure includes Qt's accessibility bridge); Home takes
    // the list to its first message first.
    std::optional<double> heldKeys(int made, int length)
    {
        if (!openChat(made, length))
            return std::nullopt;
        waitProcessing(m_options.settleSeconds * 1000);
        BusTree tree(m_marl.pid());
        const auto copy = tree.ready() ? tree.find(QStringLiteral("Copy reply"), marl::AtspiRole::pushButton) : std::nullopt;
        if (!copy || !tree.focus(copy->ref)) {
            fail(QStringLiteral("a reply's \"Copy reply\" in the chat of %1 messages").arg(made));
            return std::nullopt;
        }
        waitProcessing(1000);
        m_display.press(0xff50); // Home
        waitProcessing(3000);
        // Where the list is: the first made reply's source (each reply names its own; a row not
        // made has only its words), read over the bus as it reads rows scrolled away too.
        const auto source = [&] {
            BusTree now(m_marl.pid());
            const auto found = now.ready() ? now.find([](const BusTree::Node &n) { return n.name.startsWith(u"Source "); }, 40000) : std::nullopt;
            return found ? found->name.mid(7).toInt() : -1;
        };
        const int top = source();
        constexpr int repeatMs = 33;
        const int holdMs = holdSeconds * 1000;
        const qint64 from = m_display.hold(0xff56, 500, repeatMs, holdMs); // PageDown
        const qint64 to = nowMs();
        waitProcessing(500);
        // The keys moved the list a long way down (and not to its end, where they draw nothing).
        const int reached = source();
        std::fprintf(stderr, "marl-long-chat: PageDown held at %d messages: from the reply with source %d to %d of %d\n", length, top, reached, length / 2);
        if (reached < top + 20 || reached >= length / 2) {
            fail(QStringLiteral("PageDown held moving the chat of %1 messages without reaching its end (source %2 to %3)").arg(made).arg(top).arg(reached));
            return std::nullopt;
        }
        const auto &times = m_marl.frameTimes();
        const auto drawn = std::count_if(times.begin(), times.end(), [&](qint64 t) { return t >= from && t <= to; });
        if (drawn == 0) {
            fail(QStringLiteral("a frame while PageDown was held in the chat of %1 messages").arg(made));
            return std::nullopt;
        }
        return double(drawn) * 1000 / double(std::max<qint64>(1, to - from));
    }

    static constexpr int holdSeconds = 2;

    // Whether the list shows its newest message and not its first, as the reader's bus says.
    bool atNewest()
    {
        BusTree tree(m_marl.pid());
        const auto list = tree.ready() ? tree.find(QStringLiteral("Messages"), marl::AtspiRole::list) : std::nullopt;
        if (!list)
            return false;
        std::vector<BusTree::Node> rows;
        for (BusTree::Node &child : tree.children(list->ref))
            if (child.role == marl::AtspiRole::listItem && (child.name == u"You" || child.name == u"Marl"))
                rows.push_back(std::move(child));
        return rows.size() > 1 && tree.showing(rows.back().ref) && !tree.showing(rows.front().ref);
    }

    // The open chat taken to its newest message, where a user comes back to it: End from a
    // reply's "Copy reply", checked over the reader's bus.
    bool toNewest(int made)
    {
        setAccessibility(true);
        BusTree tree(m_marl.pid());
        const auto copy = tree.ready() ? tree.find(QStringLiteral("Copy reply"), marl::AtspiRole::pushButton) : std::nullopt;
        if (!copy || !tree.focus(copy->ref))
            return fail(QStringLiteral("a reply's \"Copy reply\" in the chat of %1 messages").arg(made));
        waitProcessing(1000);
        m_display.press(0xff57); // End
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && !atNewest())
            waitProcessing(500);
        return atNewest() || fail(QStringLiteral("the chat of %1 messages at its newest message after End").arg(made));
    }

    // PageDown held on from where the list is until the newest message shows, so that every row
    // of the chat has been made once.
    bool scrollThrough(int made)
    {
        for (int i = 0; i < 60; ++i) {
            if (atNewest())
                return true;
            m_display.hold(0xff56, 500, 33, 2000); // PageDown
            waitProcessing(500);
        }
        return atNewest() || fail(QStringLiteral("the chat of %1 messages scrolled through to its newest message").arg(made));
    }

    bool focusComposer()
    {
        BusTree tree(m_marl.pid());
        // The composer's field, named by its placeholder.
        // A window with every message made can take its time to answer.
        if (const auto field = tree.find(QStringLiteral("Ask Marl\u2026"), 0); field && tree.focus(field->ref, 60000))
            return true;
        return fail(QStringLiteral("the composer focused"));
    }

    // One question sent with Return, measured until a second after the reply's last piece.
    std::optional<Stream> stream(int length)
    {
        m_display.type(QStringLiteral("How does a long chat stay light"));
        waitProcessing(1500);
        setAccessibility(false);
        waitProcessing(2000);
        const qsizetype from = m_service.lines().size();
        // MARL_PROBE_PERF=/tmp/chat- records each stream with perf too, in /tmp/chat-stream-<n>.data,
        // with DWARF call graphs: Qt's libraries keep no frame pointers.
        QProcess perf;
        if (qEnvironmentVariableIsSet("MARL_PROBE_PERF")) {
            perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("--call-graph=dwarf,32768"), QStringLiteral("-F"), QStringLiteral("400"), QStringLiteral("-p"), QString::number(m_marl.pid()),
                                                QStringLiteral("-o"), QStringLiteral("%1stream-%2.data").arg(qEnvironmentVariable("MARL_PROBE_PERF")).arg(length),
                                                QStringLiteral("--"), QStringLiteral("sleep"), QStringLiteral("9")});
            perf.waitForStarted(5000);
        }
        const double cpuBefore = cpuSeconds(m_marl.pid());
        const qint64 start = nowMs();
        m_display.press(0xff0d); // Return
        const auto line = m_service.waitForLine(QStringLiteral("a reply of"), from, 10000);
        streamed = line.has_value();
        static const QRegularExpression shape(QStringLiteral("a reply of (\\d+) characters in (\\d+) pieces over (\\d+) ms"));
        const auto match = line ? shape.match(m_service.lines().at(*line)) : QRegularExpressionMatch();
        if (!match.hasMatch()) {
            fail(QStringLiteral("the service streaming a reply"));
            return std::nullopt;
        }
        const int pieces = match.captured(2).toInt();
        const int milliseconds = match.captured(3).toInt();
        waitProcessing(int(std::max<qint64>(0, start + milliseconds + 1000 - nowMs())));
        const qint64 end = nowMs();
        perf.waitForFinished(20000);
        Stream s;
        s.seconds = double(end - start) / 1000;
        s.cpuShare = (cpuSeconds(m_marl.pid()) - cpuBefore) / s.seconds * 100;
        std::vector<qint64> frames;
        for (const qint64 frame : m_marl.frameTimes())
            if (frame >= start && frame <= end)
                frames.push_back(frame);
        s.frames = int(frames.size());
        s.arrivals = pieces;
        if (qEnvironmentVariableIsSet("MARL_PROBE_DEBUG")) {
            QStringList gaps;
            for (std::size_t i = 0; i < frames.size(); ++i)
                gaps << QString::number(frames[i] - (i ? frames[i - 1] : start));
            std::fprintf(stderr, "marl-long-chat: frames from Return (+ms): %s\n", qPrintable(gaps.join(u' ')));
        }
        s.peakPerSecond = peakPerSecond(frames);
        setAccessibility(true);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && transcriptMessages(m_marl.pid()).value_or(0) != length + 2)
            waitProcessing(250);
        // The reply's status says it has arrived.
        const auto replied = [&] {
            return BusTree(m_marl.pid()).find([](const BusTree::Node &node) {
                return node.role == marl::AtspiRole::statusBar && node.name.startsWith(QStringLiteral("Marl replied"));
            }).has_value();
        };
        while (waited.elapsed() < 30000 && !replied())
            waitProcessing(250);
        const int shown = transcriptMessages(m_marl.pid()).value_or(0);
        if (shown != length + 2 || !replied()) {
            fail(QStringLiteral("the reply ended with %1 messages in the list (it shows %2)").arg(length + 2).arg(shown));
            return std::nullopt;
        }
        std::fprintf(stderr, "marl-long-chat: message %d: %d frames for %d arrivals (%d at most in a second), %.1f %% of a core over %.1f s\n",
                     length, s.frames, s.arrivals, s.peakPerSecond, s.cpuShare, s.seconds);
        return s;
    }

    // Idle for the wait, accessibility off: share of one core and frames a second.
    std::pair<double, double> idle(const char *what)
    {
        setAccessibility(false);
        waitProcessing(m_options.settleSeconds * 1000);
        // MARL_PROBE_PERF=/tmp/chat- records each idle with perf, in /tmp/chat-<n>.data.
        QProcess perf;
        if (qEnvironmentVariableIsSet("MARL_PROBE_PERF")) {
            static int recorded = 0;
            perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-g"), QStringLiteral("-p"), QString::number(m_marl.pid()),
                                                QStringLiteral("-o"), QStringLiteral("%1%2.data").arg(qEnvironmentVariable("MARL_PROBE_PERF")).arg(++recorded),
                                                QStringLiteral("--"), QStringLiteral("sleep"), QString::number(m_options.waitSeconds)});
            perf.waitForStarted(5000);
        }
        const int renderedBefore = m_marl.rendered();
        const double cpuBefore = cpuSeconds(m_marl.pid());
        const auto threadsBefore = threadSeconds(m_marl.pid());
        QElapsedTimer wall;
        wall.start();
        waitProcessing(m_options.waitSeconds * 1000);
        perf.waitForFinished(20000);
        const double seconds = double(wall.elapsed()) / 1000;
        const double share = (cpuSeconds(m_marl.pid()) - cpuBefore) / seconds;
        const int frames = m_marl.rendered() - renderedBefore;
        if (share >= 0.01 || frames > 0)
            std::fprintf(stderr, "marl-long-chat: %s: %.2f %% of a core, %d frames, most in %s\n", what, share * 100, frames,
                         qPrintable(busiestThreads(threadsBefore, threadSeconds(m_marl.pid()), seconds)));
        return {share * 100, double(frames)};
    }

    double settledMemory()
    {
        setAccessibility(false);
        waitProcessing(m_options.settleSeconds * 1000);
        return residentMiB(m_marl.pid());
    }

    bool fail(const QString &what)
    {
        if (missing.isEmpty())
            missing = what;
        return false;
    }

private:
    const Options &m_options;
    XSession &m_display;
    DevService &m_service;
    Marl &m_marl;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (valued && std::strcmp(argv[i], "--wait") == 0)
            options.waitSeconds = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--settle") == 0)
            options.settleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--runs") == 0)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--renderer") == 0)
            options.renderer = argv[++i];
        else if (std::strcmp(argv[i], "--held-keys-only") == 0)
            options.heldKeysOnly = true;
        else if (std::strcmp(argv[i], "--switch-only") == 0)
            options.switchOnly = true;
    }
    if (!onTestDesktop("marl-long-chat"))
        return 2;
    FreshHome home;
    if (!home.ready())
        return 1;
    if (!standInConnectorReady("marl-long-chat", MARL_STAND_IN_CONNECTOR))
        return 2;
    QGuiApplication app(argc, argv);
    DevService service;
    if (!service.start({QStringLiteral("--idle"), QStringLiteral("--long-chats"), QStringLiteral("%1,%2,%3").arg(shortChat).arg(longChat).arg(longerChat),
                        QStringLiteral("--reply-length"), QString::number(replyCharacters)})) {
        std::fprintf(stderr, "marl-long-chat: the development service did not start\n");
        return 1;
    }
    if (!service.signIn(QStringLiteral("long.chat@example.com"), true))
        return 1;
    // A window manager and the accessibility bus the state is read on; the keyring's private bus
    // activates nothing of its own, so it is told where that bus is.
    if (const QString services = qEnvironmentVariable("MARL_TEST_BUS_SERVICES"); !services.isEmpty()) {
        for (const char *name : {"org.a11y.Bus", "ca.desrt.dconf"})
            QFile::copy(QStringLiteral("/usr/share/dbus-1/services/%1.service").arg(QString::fromLatin1(name)),
                        services + QStringLiteral("/%1.service").arg(QString::fromLatin1(name)));
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    }
    marl::testing::TestDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "marl-long-chat: no test desktop: %s\n", qPrintable(desktop.problem()));
        return 1;
    }
    XSession display;
    if (!display.ready()) {
        std::fprintf(stderr, "marl-long-chat: no X display\n");
        return 1;
    }

    int status = 0;
    Chats chats;
    std::vector<Figures> figures(std::size(renderers));
    for (int runIndex = 0; runIndex < options.runs; ++runIndex) {
        for (std::size_t r = 0; r < std::size(renderers); ++r) {
            const Renderer &renderer = renderers[r];
            if (options.renderer && std::strcmp(options.renderer, renderer.name) != 0)
                continue;
            Marl marl(renderer, qEnvironmentVariableIsSet("MARL_PROBE_STDERR") ? qEnvironmentVariable("MARL_PROBE_STDERR") + QString::fromLatin1(renderer.name) : QString());
            Run run(options, display, service, marl);
            Figures &f = figures[r];
            const auto measure = [&]() -> bool {
                if (!marl.start(display))
                    return run.fail(QStringLiteral("its window holding the keyboard focus"));
                if (!marl.reads(linkConnected, 90000))
                    return run.fail(QStringLiteral("this computer connected on the first page"));
                if (!marl.reads([](const marl::AXTreeRead &read) { return pageSelected(read, QStringLiteral("Chats")); }) || !marl.reads(composerFocused))
                    return run.fail(QStringLiteral("the Chats page with its composer focused"));
                f.before.push_back(run.settledMemory());
                // Held keys in the long chat and the longer one, then the memory they leave.
                const auto holdKeys = [&] {
                    const auto at500 = run.heldKeys(longChat, chats.longLength);
                    if (!at500)
                        return false;
                    f.held[0].push_back(*at500);
                    const auto at2000 = run.heldKeys(longerChat, longerChat);
                    if (!at2000)
                        return false;
                    f.held[1].push_back(*at2000);
                    if (!run.scrollThrough(longerChat))
                        return false;
                    f.scrolled.push_back(run.settledMemory());
                    return true;
                };
                if (options.heldKeysOnly)
                    return holdKeys();
                if (options.switchOnly) {
                    if (!run.openChat(longChat, chats.longLength))
                        return false;
                    const auto switched = run.switchAfterRead(shortChat, chats.shortLength, chats.longLength);
                    if (switched)
                        f.switchFirst.push_back(*switched);
                    return switched.has_value();
                }
                if (!run.openChat(shortChat, chats.shortLength) || !run.focusComposer())
                    return false;
                const auto atShort = run.stream(chats.shortLength);
                chats.shortLength += run.streamed ? 2 : 0;
                if (!atShort)
                    return false;
                f.streams[0].push_back(*atShort);
                if (!run.openChat(longChat, chats.longLength))
                    return false;
                f.open.push_back(run.settledMemory());
                const auto [cpu, frames] = run.idle("500 messages open");
                f.idleCpu.push_back(cpu);
                f.idleFrames.push_back(frames);
                // Back at its newest message, where a user returns to it.
                if (!run.toNewest(longChat))
                    return false;
                const auto [cpuNewest, framesNewest] = run.idle("500 messages open at the newest message");
                setAccessibility(true);
                if (!run.atNewest())
                    return run.fail(QStringLiteral("the chat of 500 messages still at its newest message after the idle"));
                f.idleNewestCpu.push_back(cpuNewest);
                f.idleNewestFrames.push_back(framesNewest);
                if (!run.focusComposer())
                    return false;
                const auto atLong = run.stream(chats.longLength);
                chats.longLength += run.streamed ? 2 : 0;
                if (!atLong)
                    return false;
                f.streams[1].push_back(*atLong);
                const auto [cpuAfter, framesAfter] = run.idle("500 messages open, the last reply ended");
                f.idleAfterCpu.push_back(cpuAfter);
                f.idleAfterFrames.push_back(framesAfter);
                // The short chat right after the long one, which the reader has read.
                const auto switched = run.switchAfterRead(shortChat, chats.shortLength, chats.longLength);
                if (!switched)
                    return false;
                f.switchFirst.push_back(*switched);
                // Closed: a new chat, another page, and the Chats page again.
                setAccessibility(true);
                display.pressControlAnd('n');
                waitProcessing(1000);
                display.pressControlAnd('2');
                if (!marl.reads([](const marl::AXTreeRead &read) { return pageSelected(read, QStringLiteral("Timeline")); }))
                    return run.fail(QStringLiteral("the Timeline page after Ctrl+2"));
                display.pressControlAnd('1');
                if (!marl.reads([](const marl::AXTreeRead &read) { return pageSelected(read, QStringLiteral("Chats")); }))
                    return run.fail(QStringLiteral("the Chats page after Ctrl+1"));
                if (transcriptMessages(marl.pid()).value_or(0) != 0)
                    return run.fail(QStringLiteral("a new chat after Ctrl+N"));
                f.closed.push_back(run.settledMemory());
                return holdKeys();
            };
            if (!measure()) {
                std::fprintf(stderr, "marl-long-chat: Marl (%s, run %d) never showed %s; the rest is not measured. It reads: %s\n", renderer.name,
                             runIndex + 1, qPrintable(run.missing), qPrintable(marl.describe()));
                status = 1;
            }
            setAccessibility(false);
            marl.stop();
        }
    }

    // Each run's figures beside the median: one run on a busy machine can be far from the others.
    const auto runs = [](const std::vector<double> &values, int decimals = 0) {
        QStringList each;
        for (const double v : values)
            each << QString::number(v, 'f', decimals);
        return each.join(u' ');
    };
    std::printf("%-9s %5s %11s %11s %11s %12s %12s %12s %12s %12s %12s\n", "renderer", "runs", "before MiB", "open MiB", "closed MiB",
                "idle core %", "idle frames", "newest %", "newest frames", "after core %", "after frames");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        const Figures &f = figures[r];
        if (f.closed.empty())
            continue;
        std::printf("%-9s %5zu %11.1f %11.1f %11.1f %12.2f %12.0f %12.2f %12.0f %12.2f %12.0f\n", renderers[r].name, f.before.size(),
                    median(f.before), median(f.open), median(f.closed), median(f.idleCpu), median(f.idleFrames), median(f.idleNewestCpu),
                    median(f.idleNewestFrames), median(f.idleAfterCpu), median(f.idleAfterFrames));
        std::printf("  each run: before %s, open %s, closed %s MiB; idle %s %% (%s frames), at the newest message %s %% (%s frames), "
                    "after the reply %s %% (%s frames)\n",
                    qPrintable(runs(f.before, 1)), qPrintable(runs(f.open, 1)), qPrintable(runs(f.closed, 1)),
                    qPrintable(runs(f.idleCpu, 2)), qPrintable(runs(f.idleFrames)), qPrintable(runs(f.idleNewestCpu, 2)),
                    qPrintable(runs(f.idleNewestFrames)), qPrintable(runs(f.idleAfterCpu, 2)), qPrintable(runs(f.idleAfterFrames)));
    }
    std::printf("idle with every page of the chat loaded: at the oldest message (\"idle\"), then at the newest after End (\"newest\"), "
                "then after a reply there (\"after\")\n");
    std::printf("\n%-9s %8s %8s %9s %10s %14s %12s\n", "renderer", "message", "frames", "arrivals", "per piece", "most in a s", "core %");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        for (int at = 0; at < 2; ++at) {
            const std::vector<Stream> &streams = figures[r].streams[at];
            if (streams.empty())
                continue;
            std::vector<double> frames, arrivals, perPiece, peak, cpu;
            for (const Stream &s : streams) {
                frames.push_back(s.frames);
                arrivals.push_back(s.arrivals);
                perPiece.push_back(double(s.frames) / std::max(1, s.arrivals));
                peak.push_back(s.peakPerSecond);
                cpu.push_back(s.cpuShare);
            }
            std::printf("%-9s %8d %8.0f %9.0f %10.2f %14.0f %12.1f\n", renderers[r].name, at == 0 ? shortChat : longChat, median(frames),
                        median(arrivals), median(perPiece), median(peak), median(cpu));
            std::printf("  each run: %s frames, %s %% of a core\n", qPrintable(runs(frames)), qPrintable(runs(cpu, 1)));
        }
    }
    std::printf("\n%-9s %s\n", "renderer", "switch after a read: key to first frame, ms (each run)");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        const Figures &f = figures[r];
        if (!f.switchFirst.empty())
            std::printf("%-9s %.0f (%s)\n", renderers[r].name, median(f.switchFirst), qPrintable(runs(f.switchFirst)));
    }
    std::printf("\n%-9s %s\n", "renderer", "PageDown held: frames a second at 500 and at 2,000 messages (each run); memory once the 2,000 "
                "were scrolled through to the newest");
    for (std::size_t r = 0; r < std::size(renderers); ++r) {
        const Figures &f = figures[r];
        if (f.held[0].empty())
            continue;
        std::printf("%-9s %.1f (%s), %.1f (%s); %.1f MiB after the 2,000 were scrolled through (%s)", renderers[r].name, median(f.held[0]),
                    qPrintable(runs(f.held[0], 1)), f.held[1].empty() ? 0.0 : median(f.held[1]), qPrintable(runs(f.held[1], 1)),
                    f.scrolled.empty() ? 0.0 : median(f.scrolled), qPrintable(runs(f.scrolled, 1)));
        if (!f.before.empty())
            std::printf(", %+.1f from before", (f.scrolled.empty() ? 0.0 : median(f.scrolled)) - median(f.before));
        std::printf("\n");
    }
    std::printf("idle for %d s, %d s after each state was reached; a reply of %d characters\n", options.waitSeconds, options.settleSeconds,
                replyCharacters);
    // Every state is read over the reader's bus before it is measured, so no figure here comes
    // from a Marl that no reader has read.
    std::printf("Qt's accessibility bridge: every figure includes it. Each Marl is read over the reader's bus before each measure; "
                "the switch and the held keys run with accessibility on, and switching it off for the rest does not stop the bridge\n");
    return status;
}
