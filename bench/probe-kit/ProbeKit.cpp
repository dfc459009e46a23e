#include "ProbeKit.h"

#include "AppModel/AppModel.h"
#include "Adapters/Linux/AtspiRoles.h"
#include "Bundle/BundleInfo.h"
#include "Defaults/FileUserDefaults.h"
#include "Environment/AppEnvironment.h"
#include "Environment/AuthService.h"
#include "Environment/KeychainStore.h"
#include "Paths/AppPaths.h"
#include "Secrets/SecretStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <xcb/xtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace marl::probe {

bool onTestDesktop(const char *program)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "%s: run it under tests/support/wrap/with-x11.sh and with-keyring.sh\n", program);
        return false;
    }
    return true;
}

bool standInConnectorReady(const char *program, const char *path)
{
    if (!QFileInfo(QString::fromLocal8Bit(path)).isExecutable() || QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        std::fprintf(stderr, "%s: no stand-in connector (%s, build target marl_fake_connector) or no node\n", program, path);
        return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

std::map<QString, std::pair<QString, double>> threadSeconds(qint64 pid)
{
    std::map<QString, std::pair<QString, double>> out;
    for (const QString &tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || fields.size() < 13)
            continue;
        out[tid] = {QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                    double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK))};
    }
    return out;
}

QString busiestThreads(const std::map<QString, std::pair<QString, double>> &before,
                       const std::map<QString, std::pair<QString, double>> &after, double seconds)
{
    std::vector<std::pair<double, QString>> used;
    for (const auto &[tid, thread] : after) {
        const auto was = before.find(tid);
        const double share = (thread.second - (was == before.end() ? 0 : was->second.second)) / seconds * 100;
        if (share > 0)
            used.emplace_back(share, thread.first);
    }
    std::sort(used.begin(), used.end(), std::greater<>());
    QStringList out;
    for (std::size_t i = 0; i < used.size() && i < 3; ++i)
        out << QStringLiteral("%1 %2 %").arg(used[i].second).arg(used[i].first, 0, 'f', 1);
    return out.join(QStringLiteral(", "));
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024;
    }
    return -1;
}

void waitProcessing(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(std::clamp<qint64>(ms - timer.elapsed(), 0, 10) * 1000);
    }
}

void setAccessibility(bool on)
{
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QDBusConnection::sessionBus());
    for (const char *property : {"IsEnabled", "ScreenReaderEnabled"})
        bus.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QString::fromLatin1(property),
                 QVariant::fromValue(QDBusVariant(on)));
}

// ---- home ----

FreshHome::FreshHome(int desktopEntries) : m_dir(QDir::tempPath() + QStringLiteral("/marl-probe-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    for (const char *sub : {"config", "data", "cache", "state", "runtime"})
        QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", m_dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("runtime")).toLocal8Bit());
    qputenv("MARL_FLAVOUR", "development");
    const QString applications = m_dir.filePath(QStringLiteral("entries/applications"));
    QDir().mkpath(applications);
    for (int i = 0; i < desktopEntries; ++i) {
        QFile entry(applications + QStringLiteral("/org.example.App%1.desktop").arg(i));
        if (!entry.open(QIODevice::WriteOnly))
            return;
        entry.write("[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\nExec=app" + QByteArray::number(i)
                    + " %U\nCategories=Utility;\nMimeType=text/plain;\n");
    }
    const QByteArray systemData = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share") : qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("entries"))) + ':' + systemData);
    m_ready = true;
}

// ---- service ----

DevService::~DevService()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DevService::start(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(MARL_DEV_SERVICE));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    m_process.setReadChannel(QProcess::StandardOutput);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
        m_pending += m_process.readAllStandardError();
        const qsizetype end = m_pending.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray &line : m_pending.left(end).split('\n'))
            m_lines.append(QString::fromUtf8(line));
        m_pending.remove(0, end + 1);
    });
    m_process.start();
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000))
        return false;
    const QString listening = QString::fromUtf8(m_process.readAllStandardOutput()).trimmed();
    qputenv("MARL_DEV_SERVICE_URL", listening.section(QLatin1Char(' '), -1).toUtf8());
    return true;
}

std::optional<qsizetype> DevService::waitForLine(const QString &text, qsizetype from, int ms)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        for (qsizetype i = from; i < m_lines.size(); ++i)
            if (m_lines.at(i).contains(text))
                return i;
        if (waited.elapsed() >= ms)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_process.waitForReadyRead(20);
    }
}

bool DevService::signIn(const QString &email, bool onboarded)
{
    const BundleInfo &bundle = BundleInfo::main();
    const AppEnvironment environment = AppEnvironment::current(bundle);
    KeychainStore keychain(AuthService::sessionService, rawValue(environment.kind), SecretStore::system());
    QNetworkAccessManager nam;
    AuthService auth(environment, &keychain, &nam);
    const qsizetype from = m_lines.size();
    if (!QCoro::waitFor(auth.sendEmailCode(email))) {
        std::fprintf(stderr, "probe: the service sent no code\n");
        return false;
    }
    const auto line = waitForLine(QStringLiteral("the sign-in code for"), from, 10000);
    static const QRegularExpression codeLine(QStringLiteral("the sign-in code for \\S+ is (\\S+)"));
    const auto match = line ? codeLine.match(m_lines.at(*line)) : QRegularExpressionMatch();
    if (!match.hasMatch()) {
        std::fprintf(stderr, "probe: the service printed no code\n");
        return false;
    }
    const auto user = QCoro::waitFor(auth.verifyEmailCode(email, match.captured(1)));
    if (!user) {
        std::fprintf(stderr, "probe: sign-in failed: %s\n", qPrintable(user.error().message()));
        return false;
    }
    if (onboarded)
        setOnboarded(true);
    return true;
}

void setOnboarded(bool done)
{
    FileUserDefaults defaults(FileUserDefaults::standardPath(AppPaths::current(BundleInfo::main())));
    defaults.setValue(AppModel::onboardingCompleteKey, done);
}

// ---- display ----

XSession::XSession() : m_x(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_x))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_x);
}

XSession::~XSession()
{
    if (m_x)
        xcb_disconnect(m_x);
}

void XSession::drain()
{
    while (xcb_generic_event_t *old = xcb_poll_for_event(m_x))
        std::free(old);
}

xcb_window_t XSession::waitForMappedWindow(int ms)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = xcb_get_file_descriptor(m_x);
    while (timer.elapsed() < ms) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 50);
        QCoreApplication::processEvents();
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x)) {
            const uint8_t type = event->response_type & 0x7f;
            xcb_window_t found = XCB_WINDOW_NONE;
            if (type == XCB_MAP_NOTIFY) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect)
                    found = map->window;
            }
            std::free(event);
            if (found != XCB_WINDOW_NONE)
                return found;
        }
    }
    return XCB_WINDOW_NONE;
}

namespace {

xcb_atom_t atomNamed(xcb_connection_t *x, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The viewable window of process `pid` (by _NET_WM_PID) at or under `window`. The window manager
// maps a frame of its own around each window it manages, so the window mapped on the root is the
// frame, not the one Marl draws in and takes the keys on.
xcb_window_t clientWindowOf(xcb_connection_t *x, xcb_window_t window, qint64 pid, xcb_atom_t pidAtom)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return XCB_WINDOW_NONE;
    xcb_get_property_reply_t *property =
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                      *static_cast<const uint32_t *>(xcb_get_property_value(property)) == uint32_t(pid);
    std::free(property);
    if (ours)
        return window;
    xcb_window_t found = XCB_WINDOW_NONE;
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i)
            found = clientWindowOf(x, children[i], pid, pidAtom);
        std::free(tree);
    }
    return found;
}

} // namespace

xcb_window_t XSession::focusedClientWindow(qint64 pid, int ms)
{
    const xcb_atom_t pidAtom = atomNamed(m_x, "_NET_WM_PID");
    const xcb_atom_t activeAtom = atomNamed(m_x, "_NET_ACTIVE_WINDOW");
    QElapsedTimer timer;
    timer.start();
    xcb_window_t client = XCB_WINDOW_NONE;
    while (timer.elapsed() < ms) {
        if (client == XCB_WINDOW_NONE)
            client = clientWindowOf(m_x, m_root, pid, pidAtom);
        if (client != XCB_WINDOW_NONE) {
            xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr);
            const bool holds = focus && focus->focus == client;
            std::free(focus);
            if (holds)
                return client;
            xcb_client_message_event_t activate{};
            activate.response_type = XCB_CLIENT_MESSAGE;
            activate.format = 32;
            activate.window = client;
            activate.type = activeAtom;
            activate.data.data32[0] = 2; // from a pager, which the window manager always honours
            activate.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_x, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&activate));
            xcb_flush(m_x);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        usleep(100000);
    }
    return XCB_WINDOW_NONE;
}

xcb_keycode_t XSession::keycodeOf(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(m_x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(m_x, xcb_get_keyboard_mapping(m_x, setup->min_keycode, uint8_t(count)), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    // Only the unshifted column, so a key types what it names.
    for (int i = 0; i < count && !found; ++i) {
        if (syms[i * map->keysyms_per_keycode] == keysym)
            found = xcb_keycode_t(setup->min_keycode + i);
    }
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i) {
        if (syms[i] == keysym)
            found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
    return found;
}

qint64 XSession::press(xcb_keysym_t key, std::initializer_list<xcb_keysym_t> modifiers)
{
    const xcb_keycode_t code = keycodeOf(key);
    if (!code)
        return nowMs();
    std::vector<xcb_keycode_t> held;
    for (const xcb_keysym_t modifier : modifiers)
        if (const xcb_keycode_t m = keycodeOf(modifier))
            held.push_back(m);
    // The key goes from here: looking up the key codes (round trips to the server) comes before it.
    const qint64 sent = nowMs();
    for (const xcb_keycode_t m : held)
        xcb_test_fake_input(m_x, XCB_KEY_PRESS, m, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_x, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        xcb_test_fake_input(m_x, XCB_KEY_RELEASE, *m, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_x);
    return sent;
}

qint64 XSession::hold(xcb_keysym_t key, int delayMs, int repeatMs, int ms)
{
    const xcb_keycode_t code = keycodeOf(key);
    if (!code)
        return nowMs();
    xcb_test_fake_input(m_x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_x);
    waitProcessing(delayMs);
    const qint64 repeating = nowMs();
    for (qint64 next = repeating; next - repeating < ms; next += repeatMs) {
        xcb_test_fake_input(m_x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_x);
        waitProcessing(int(std::max<qint64>(0, next + repeatMs - nowMs())));
    }
    xcb_test_fake_input(m_x, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_x);
    return repeating;
}

void XSession::type(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            press(xcb_keysym_t(u - 'A' + 'a'), {0xffe1}); // Shift_L
        else if (u == '?')
            press('/', {0xffe1});
        else
            press(xcb_keysym_t(u));
        std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    }
}

// ---- Marl ----

Marl::Marl(const Renderer &renderer, const QString &logPath) : m_renderer(renderer), m_log(logPath)
{
    if (!logPath.isEmpty())
        m_log.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

Marl::~Marl()
{
    stop();
}

void Marl::readLog()
{
    const QByteArray read = m_process.readAllStandardError();
    if (m_log.isOpen())
        m_log.write(read);
    m_pending += read;
    const qsizetype end = m_pending.lastIndexOf('\n');
    if (end < 0)
        return;
    for (const QByteArray &line : m_pending.left(end).split('\n')) {
        // "Frame rendered" (the software renderer's loop), "frame rendered" (the threaded one's),
        // each line led by its time.
        if (!line.toLower().contains("frame rendered"))
            continue;
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(line.left(line.indexOf(' '))), Qt::ISODateWithMs);
        m_frames.push_back(at.isValid() ? at.toMSecsSinceEpoch() : nowMs());
    }
    m_pending.remove(0, end + 1);
}

bool Marl::start(XSession &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    environment.remove(QStringLiteral("QSG_RHI_BACKEND"));
    environment.insert(QString::fromLatin1(m_renderer.variable), QString::fromLatin1(m_renderer.value));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The render loop logs each frame it renders, whether or not the X server is told of it.
    const QString rules = environment.value(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       (rules.isEmpty() ? QString() : rules + QLatin1Char(';')) + QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { readLog(); });
    display.drain();
    setAccessibility(true);
    // MARL_PROBE_APP runs another tree's Marl (the one a change is measured against).
    const QString program = qEnvironmentVariableIsSet("MARL_PROBE_APP") ? qEnvironmentVariable("MARL_PROBE_APP") : QStringLiteral(MARL_APP);
    m_process.start(program, {});
    const bool mapped = m_process.waitForStarted(10000) && display.waitForMappedWindow(30000) != XCB_WINDOW_NONE;
    m_window = mapped ? display.focusedClientWindow(pid(), 10000) : xcb_window_t(XCB_WINDOW_NONE);
    return m_window != XCB_WINDOW_NONE;
}

void Marl::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::optional<qint64> Marl::waitForFrameAfter(qint64 since, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (const qint64 frame : m_frames)
            if (frame >= since)
                return frame;
        if (timer.elapsed() >= ms)
            return std::nullopt;
        m_process.waitForReadyRead(5);
        QCoreApplication::processEvents();
    }
}

std::optional<AXTreeRead> Marl::read(int limit)
{
    for (const AXWindowInfo &window : m_ax.windows(qint32(pid()))) {
        if (window.accessible)
            return m_ax.readTree(window.handle, qint32(pid()), AXTreeLimits{limit, limit / 4, 64, std::chrono::seconds(10)});
    }
    return std::nullopt;
}

bool Marl::reads(const std::function<bool(const AXTreeRead &)> &holds, int ms, int limit)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (const auto tree = read(limit); tree && holds(*tree))
            return true;
        waitProcessing(250);
    }
    return false;
}

QString Marl::describe(int count)
{
    QStringList seen;
    if (const auto tree = read()) {
        for (const AXTreeItem &item : tree->items) {
            if (!item.info.label.isEmpty() && seen.size() < count)
                seen << item.info.label + (item.info.selected.value_or(false) ? QStringLiteral(" (selected)") : QString());
        }
    }
    return seen.isEmpty() ? QStringLiteral("no accessible window") : seen.join(QStringLiteral(", "));
}

// ---- the tree over the bus ----

namespace {
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int busTimeoutMs = 3000;
} // namespace

BusTree::BusTree(qint64 pid) : m_bus(AtspiBus::shared())
{
    if (m_bus)
        m_root = m_bus->application(pid);
}

BusTree::Node BusTree::node(const AtspiRef &ref)
{
    Node node{ref, {}, 0};
    if (const AtspiReply name = m_bus->property(ref, accessibleInterface, QStringLiteral("Name"), busTimeoutMs); name.ok() && !name.arguments.isEmpty())
        node.name = AtspiValue::unwrap(name.arguments.constFirst()).toString();
    if (const AtspiReply role = m_bus->call(ref, accessibleInterface, QStringLiteral("GetRole"), {}, busTimeoutMs); role.ok() && !role.arguments.isEmpty())
        node.role = role.arguments.constFirst().toUInt();
    return node;
}

std::vector<BusTree::Node> BusTree::children(const AtspiRef &ref)
{
    std::vector<Node> nodes;
    const AtspiReply reply = m_bus->call(ref, accessibleInterface, QStringLiteral("GetChildren"), {}, busTimeoutMs);
    if (reply.ok() && !reply.arguments.isEmpty())
        for (const AtspiRef &child : AtspiValue::refs(reply.arguments.constFirst()))
            nodes.push_back(node(child));
    return nodes;
}

std::optional<BusTree::Node> BusTree::find(const QString &name, quint32 role, int limit)
{
    return find([&](const Node &at) { return at.name == name && (role == 0 || at.role == role); }, limit);
}

std::optional<BusTree::Node> BusTree::find(const std::function<bool(const Node &)> &wanted, int limit)
{
    if (!m_root)
        return std::nullopt;
    std::vector<Node> stack{node(*m_root)};
    int seen = 0;
    while (!stack.empty() && seen++ < limit) {
        const Node at = stack.back();
        stack.pop_back();
        if (wanted(at))
            return at;
        std::vector<Node> below = children(at.ref);
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    return std::nullopt;
}

QString BusTree::dump(int limit)
{
    if (!m_root)
        return {};
    QString out;
    std::vector<std::pair<int, Node>> stack{{0, node(*m_root)}};
    int seen = 0;
    while (!stack.empty() && seen++ < limit) {
        const auto [depth, at] = stack.back();
        stack.pop_back();
        out += QString(depth * 2, QLatin1Char(' ')) + QString::number(at.role) + QLatin1Char(' ') + at.name.left(60) + QLatin1Char('\n');
        std::vector<Node> below = children(at.ref);
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            stack.emplace_back(depth + 1, *it);
    }
    return out;
}

bool BusTree::focus(const AtspiRef &ref, int ms)
{
    if (!m_bus->call(ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"), {}, busTimeoutMs).ok())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        const AtspiReply state = m_bus->call(ref, accessibleInterface, QStringLiteral("GetState"), {}, busTimeoutMs);
        if (state.ok() && !state.arguments.isEmpty() && AtspiState::has(AtspiValue::states(state.arguments.constFirst()).value_or(0), AtspiState::focused))
            return true;
        waitProcessing(50);
    }
    return false;
}

bool BusTree::showing(const AtspiRef &ref)
{
    const AtspiReply state = m_bus->call(ref, accessibleInterface, QStringLiteral("GetState"), {}, busTimeoutMs);
    return state.ok() && !state.arguments.isEmpty() && AtspiState::has(AtspiValue::states(state.arguments.constFirst()).value_or(0), AtspiState::showing);
}

bool BusTree::press(const AtspiRef &ref)
{
    const QString action = QStringLiteral("org.a11y.atspi.Action");
    const AtspiReply actions = m_bus->call(ref, action, QStringLiteral("GetActions"), {}, busTimeoutMs);
    if (!actions.ok() || actions.arguments.isEmpty())
        return false;
    const std::vector<AtspiValue::Action> list = AtspiValue::actions(actions.arguments.constFirst());
    if (qEnvironmentVariableIsSet("MARL_PROBE_DEBUG"))
        for (const AtspiValue::Action &a : list)
            std::fprintf(stderr, "probe: action %s\n", qPrintable(a.name));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString name = list[i].name.toLower();
        if (name == u"press" || name == u"click" || name == u"activate")
        {
            const AtspiReply done = m_bus->call(ref, action, QStringLiteral("DoAction"), {int(i)}, busTimeoutMs);
            if (qEnvironmentVariableIsSet("MARL_PROBE_DEBUG"))
                std::fprintf(stderr, "probe: DoAction %d: ok %d %s\n", int(i), done.ok(), done.arguments.isEmpty() ? "" : qPrintable(done.arguments.constFirst().toString()));
            return done.ok();
        }
    }
    return false;
}

std::optional<int> transcriptMessages(qint64 pid)
{
    BusTree tree(pid);
    const auto list = tree.ready() ? tree.find(QStringLiteral("Messages"), AtspiRole::list) : std::nullopt;
    if (!list)
        return std::nullopt;
    int messages = 0;
    for (const BusTree::Node &child : tree.children(list->ref))
        if (child.role == AtspiRole::listItem && (child.name == u"You" || child.name == u"Marl"))
            ++messages;
    return messages;
}

bool pageSelected(const AXTreeRead &read, const QString &label)
{
    for (const AXTreeItem &item : read.items) {
        if (item.info.label.startsWith(label) && item.info.selected.value_or(false))
            return true;
    }
    return false;
}

bool linkConnected(const AXTreeRead &read)
{
    return std::any_of(read.items.cbegin(), read.items.cend(),
                       [](const AXTreeItem &item) { return item.info.label == QLatin1String("Connected"); });
}

bool composerFocused(const AXTreeRead &read)
{
    for (const AXTreeItem &item : read.items) {
        if (item.info.focused && item.info.isTextInput())
            return true;
    }
    return false;
}

std::optional<AXTreeItem> itemLabelled(const AXTreeRead &read, const QString &label, const QString &role)
{
    for (const AXTreeItem &item : read.items) {
        if (item.info.label == label && (role.isEmpty() || item.info.role == role))
            return item;
    }
    return std::nullopt;
}

} // namespace marl::probe
