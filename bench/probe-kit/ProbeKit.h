#pragma once

// What the whole-program probes share: a fresh HOME in the development flavour, the development
// service with a signed-in user, this tree's Marl on one of Qt Quick's renderers with the frames
// its render loop logs (each with the time it was logged), its window on the test desktop holding
// the keyboard, keys typed through XTest, the screen reader's view of the window, and readings of
// the process (processor time, resident memory).
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/LiveAccessibility.h"

#include <QFile>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace marl::probe {

struct Renderer {
    const char *name;
    const char *variable;
    const char *value;
};
inline constexpr Renderer renderers[] = {{"software", "QT_QUICK_BACKEND", "software"}, {"opengl", "QSG_RHI_BACKEND", "opengl"}};

// Whether this runs with a display and a session bus; says how to run `program` otherwise.
bool onTestDesktop(const char *program);
// Whether the stand-in connector at `path` and node are there; says so for `program` otherwise.
bool standInConnectorReady(const char *program, const char *path);

double median(std::vector<double> values);
// Milliseconds since the epoch, as Marl's log lines read the time.
qint64 nowMs();

// utime + stime of the process, in seconds.
double cpuSeconds(qint64 pid);
// Each thread's name and utime + stime, in seconds.
std::map<QString, std::pair<QString, double>> threadSeconds(qint64 pid);
// The threads that used most between two readings, as "name 1.2 %".
QString busiestThreads(const std::map<QString, std::pair<QString, double>> &before,
                       const std::map<QString, std::pair<QString, double>> &after, double seconds);
double residentMiB(qint64 pid);

// Processes events for `ms`.
void waitProcessing(int ms);
// Switches assistive technologies (org.a11y.Status) on, or off as a desktop without a screen
// reader has them.
void setAccessibility(bool on);

// A fresh HOME and XDG folders in the development flavour for this process and the programs it
// starts, with `desktopEntries` desktop entries beside the system's.
class FreshHome {
public:
    explicit FreshHome(int desktopEntries = 325);
    bool ready() const { return m_ready; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};

// Marks the first-run flow done or not, for the next start of Marl in this HOME.
void setOnboarded(bool done);

// The development service on a free port, its URL handed to Marl through the environment.
class DevService {
public:
    DevService() = default;
    ~DevService();
    bool start(const QStringList &arguments);
    // Signs `email` in through the keyring Marl reads, as a returning user; with `onboarded` the
    // first-run flow is marked done.
    bool signIn(const QString &email, bool onboarded);
    // The service's lines on stderr so far.
    QStringList lines() const { return m_lines; }
    // Waits up to `ms` for a line that contains `text` after the first `from` lines; its index.
    std::optional<qsizetype> waitForLine(const QString &text, qsizetype from, int ms);

private:
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_pending;
};

// The X connection the keys and windows go through.
class XSession {
public:
    XSession();
    ~XSession();
    bool ready() const { return m_x && !xcb_connection_has_error(m_x); }
    xcb_connection_t *x() const { return m_x; }
    xcb_window_t root() const { return m_root; }
    // Drops the events seen so far (before a program's window is awaited).
    void drain();
    // The first ordinary window mapped from now on, within `ms`.
    xcb_window_t waitForMappedWindow(int ms);
    // Waits up to `ms` for the viewable window of `pid`, gives it the keyboard through the window
    // manager and waits until it holds the X input focus.
    xcb_window_t focusedClientWindow(qint64 pid, int ms);
    // A key with modifiers (keysyms), pressed and released as a person does; the time it went.
    qint64 press(xcb_keysym_t key, std::initializer_list<xcb_keysym_t> modifiers = {});
    void pressControlAnd(char key) { press(xcb_keysym_t(key), {0xffe3}); }
    // A key held down for `ms`, repeating every `repeatMs` after the first `delayMs` as the
    // server's autorepeat does (presses without releases); the time of the first repeat.
    qint64 hold(xcb_keysym_t key, int delayMs, int repeatMs, int ms);
    // Types the characters of `text` (letters, digits, space and plain punctuation).
    void type(const QString &text);

private:
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym);

    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// This tree's Marl on one renderer, its render loop's frames counted from its log.
class Marl {
public:
    explicit Marl(const Renderer &renderer, const QString &logPath = {});
    ~Marl();
    // Starts it with the screen reader's bus on (so its state can be read) and waits for its
    // window to hold the keyboard; false when it never did.
    bool start(XSession &display);
    void stop();
    qint64 pid() const { return m_process.processId(); }
    xcb_window_t window() const { return m_window; }
    // Frames rendered so far, and the time (ms since the epoch) each was logged.
    int rendered() const { return int(m_frames.size()); }
    const std::vector<qint64> &frameTimes() const { return m_frames; }
    // Waits up to `ms` for a frame logged at or after `since`; its time.
    std::optional<qint64> waitForFrameAfter(qint64 since, int ms);

    LiveAccessibility &ax() { return m_ax; }
    // The window as a screen reader reads it; nothing while it shows no accessible window.
    std::optional<AXTreeRead> read(int limit = 4000);
    // Waits up to `ms` for the window to read as `holds` says.
    bool reads(const std::function<bool(const AXTreeRead &)> &holds, int ms = 10000, int limit = 4000);
    // What the window reads, for a report: up to `count` labels.
    QString describe(int count = 16);

private:
    void readLog();

    const Renderer &m_renderer;
    QProcess m_process;
    QFile m_log;
    QByteArray m_pending;
    std::vector<qint64> m_frames;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    LiveAccessibility m_ax;
};

// Another process's accessible tree over the bus, element by element, whether on the screen or
// scrolled away (the window reads of LiveAccessibility keep to what is on the screen).
class BusTree {
public:
    struct Node {
        AtspiRef ref;
        QString name;
        quint32 role = 0;
    };
    explicit BusTree(qint64 pid);
    bool ready() const { return m_root.has_value(); }
    // The first element, depth first, with this name and role (0: any).
    std::optional<Node> find(const QString &name, quint32 role, int limit = 20000);
    std::optional<Node> find(const std::function<bool(const Node &)> &wanted, int limit = 20000);
    std::vector<Node> children(const AtspiRef &ref);
    // Every element's role and name, indented by depth, up to `limit` of them (for a report).
    QString dump(int limit = 400);
    // Gives the element the keyboard focus; true once its state says it has it.
    bool focus(const AtspiRef &ref, int ms = 5000);
    // Runs the element's press action.
    bool press(const AtspiRef &ref);
    // Whether the element's state says it shows on the screen (a row scrolled away does not).
    bool showing(const AtspiRef &ref);

private:
    Node node(const AtspiRef &ref);

    std::shared_ptr<AtspiBus> m_bus;
    std::optional<AtspiRef> m_root;
};
// The open chat's messages as a screen reader's list has them ("You" and "Marl" items of the list
// named "Messages"); nothing when there is no such list.
std::optional<int> transcriptMessages(qint64 pid);

// Reading the window as a screen reader does.
bool pageSelected(const AXTreeRead &read, const QString &label);
// The first page's pill for this computer reads "Connected".
bool linkConnected(const AXTreeRead &read);
bool composerFocused(const AXTreeRead &read);
// The first item labelled `label` (and of `role` when given).
std::optional<AXTreeItem> itemLabelled(const AXTreeRead &read, const QString &label, const QString &role = {});

} // namespace marl::probe
