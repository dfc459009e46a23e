/*
 * Restores the main window's saved placement and keeps that placement up to date. Attaching makes
 * the window transparent, gives it time to become visible, applies a decision drawn from the saved
 * placement and the current displays, and then starts observing moves, which are saved as they
 * happen. A decision to wait hides the window and starts a one-second poll; the poll, display
 * changes and activation of the application all lead to the same check. While m_waiting is set,
 * nothing is saved.
 */
#include "AppModel/MainWindowPlacement.h"

#include "Defaults/UserDefaults.h"
#include "Logging/Logging.h"
#include "Windows/FullScreenWindows.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QWindow>

namespace marl {

using namespace std::chrono_literals;

MainWindowPlacement::MainWindowPlacement(UserDefaults &defaults, Clock &clock, FullScreenWindows &fullScreen, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_fullScreen(fullScreen)
{
    applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    applicationHidden = [] { return QGuiApplication::applicationState() == Qt::ApplicationHidden; };
}

MainWindowPlacement::~MainWindowPlacement()
{
    stopObserving();
}

QString MainWindowPlacement::id(const QScreen *screen)
{
    if (!screen)
        return {};
    // The monitor's own serial number follows it across ports; the connector name is the fallback.
    const QString serial = screen->serialNumber().trimmed();
    // Gives "maker/model/serial", so two monitors of one model stay distinct; without a serial, a
    // monitor's identity changes with its connector name.
    if (!serial.isEmpty())
        return screen->manufacturer().trimmed() + u'/' + screen->model().trimmed() + u'/' + serial;
    return screen->name().trimmed();
}

QList<WindowPlacement::Display> MainWindowPlacement::displays() const
{
    const QList<QRectF> others = m_fullScreen.others();
    QList<WindowPlacement::Display> out;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QString identity = id(screen);
        if (identity.isEmpty())
            continue;
        const QRectF frame = screen->geometry();
        out.append({identity, frame, screen->availableGeometry(), WindowPlacement::showsFullScreenApp(frame, {}, others)});
    }
    return out;
}

std::optional<WindowPlacement::Saved> MainWindowPlacement::saved() const
{
    // Data that is absent, not a JSON object or refused by fromJson falls through to the legacy
    // key.
    if (const auto data = m_defaults.data(placementKey)) {
        const QJsonDocument document = QJsonDocument::fromJson(*data);
        if (document.isObject()) {
            if (auto saved = WindowPlacement::Saved::fromJson(document.object()))
                return saved;
        }
    }
    return WindowPlacement::legacy(m_defaults.string(legacyKey), displays());
}

void MainWindowPlacement::save()
{
    QWindow *window = m_window;
    // Geometry in these states is not a placement to return to: attach holds the opacity at 0
    // until the window is placed, and a full-screen frame would replace the normal one.
    if (m_waiting || !window || !window->isVisible() || !(window->opacity() > 0)
        || (window->windowStates() & Qt::WindowFullScreen) || !window->screen())
        return;
    const QString identity = id(window->screen());
    if (identity.isEmpty())
        return;
    const WindowPlacement::Saved placement(identity, QRectF(window->geometry()), QRectF(window->screen()->geometry()));
    m_defaults.setValue(placementKey, QJsonDocument(placement.toJson()).toJson(QJsonDocument::Compact));
}

void MainWindowPlacement::attach(QWindow *window)
{
    if (!window || m_window == window)
        return;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        qCInfo(logApp, "the compositor places windows under Wayland: the main window's placement is left to it");
        return;
    }
    // Without this, handlers left on the old window would call save(), which reads m_window, and a
    // running wait would act on the new window.
    stopObserving();
    m_window = window;
    // Never seen at a wrong place.
    window->setOpacity(0);
    place(QPointer<MainWindowPlacement>(this), QPointer<QWindow>(window));
}

QCoro::Task<void> MainWindowPlacement::place(QPointer<MainWindowPlacement> self, QPointer<QWindow> window)
{
    // At most 40 sleeps of 25 ms, about one second; after that, placement goes ahead even if the
    // window is still not visible.
    for (int i = 0; i < 40 && self; ++i) {
        if (window && window->isVisible())
            break;
        co_await sleepFor(self->m_clock, 25ms);
    }
    if (self && window && self->m_window == window) {
        self->apply(WindowPlacement::decide(self->saved(), QRectF(window->geometry()), self->displays(),
                                            self->applicationActive()),
                    true);
        // Checked again because changing the window can run handlers that destroy either object or
        // attach another window.
        if (self && self->m_window == window)
            self->observe(window);
    }
    // Runs even when another window has taken over, or this one would stay transparent.
    if (window)
        window->setOpacity(1);
}

void MainWindowPlacement::apply(const WindowPlacement::Decision &decision, bool redisplay)
{
    QWindow *window = m_window;
    if (!window)
        return;
    if (const auto *move = std::get_if<WindowPlacement::Move>(&decision)) {
        window->setGeometry(move->frame.toRect());
        if (redisplay)
            window->requestUpdate();
    } else if (std::holds_alternative<WindowPlacement::Wait>(decision)) {
        startWaiting();
    }
}

void MainWindowPlacement::stopObserving()
{
    for (const auto &connection : std::as_const(m_observers))
        QObject::disconnect(connection);
    m_observers.clear();
    m_waiting = false;
    if (m_waitTask) {
        m_waitTask->cancel();
        m_waitTask.reset();
    }
}

void MainWindowPlacement::observe(QWindow *window)
{
    const auto saveNow = [this] { save(); };
    m_observers << connect(window, &QWindow::xChanged, this, saveNow) << connect(window, &QWindow::yChanged, this, saveNow)
                << connect(window, &QWindow::widthChanged, this, saveNow)
                << connect(window, &QWindow::heightChanged, this, saveNow)
                << connect(window, &QWindow::screenChanged, this, saveNow);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Activation counts as the user asking for the window, which lets the check skip the
        // hidden test and request focus.
        m_observers << connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                checkWaiting(true);
        });
        const auto screensChanged = [this] { checkWaiting(false); };
        m_observers << connect(app, &QGuiApplication::screenAdded, this, screensChanged)
                    << connect(app, &QGuiApplication::screenRemoved, this, screensChanged)
                    << connect(app, &QGuiApplication::primaryScreenChanged, this, screensChanged);
    }
}

void MainWindowPlacement::startWaiting()
{
    // Set before hide() so that save() ignores geometry changes from here on.
    m_waiting = true;
    if (m_window)
        m_window->hide();
    // Ends an earlier loop, so that only one goes on polling.
    if (m_waitTask)
        m_waitTask->cancel();
    m_waitTask = std::make_unique<CancelSource>();
    waitLoop(QPointer<MainWindowPlacement>(this), m_waitTask->token());
}

QCoro::Task<void> MainWindowPlacement::waitLoop(QPointer<MainWindowPlacement> self, CancelToken token)
{
    while (self && !token.isCancelled()) {
        // self may be destroyed during the sleep, hence the test before it is used again. When
        // checkWaiting ends the wait it cancels this token, which ends the loop.
        const bool slept = co_await sleepFor(self->m_clock, 1s, token);
        if (!slept || !self || token.isCancelled())
            co_return;
        self->checkWaiting(false);
    }
}

void MainWindowPlacement::checkWaiting(bool userAsked)
{
    QWindow *window = m_window;
    const auto endWait = [this] {
        m_waiting = false;
        if (m_waitTask) {
            m_waitTask->cancel();
            m_waitTask.reset();
        }
    };
    if (!m_waiting || !window) {
        endWait();
        return;
    }
    // The poll and display changes must not bring up the window of a hidden application; the wait
    // goes on.
    if (!userAsked && applicationHidden())
        return;
    const auto decision = WindowPlacement::decide(saved(), QRectF(window->geometry()), displays(), userAsked);
    if (std::holds_alternative<WindowPlacement::Wait>(decision))
        return;
    // Applied while m_waiting is still true, so save() ignores changes signalled during the move.
    // The decision cannot be Wait here, so no new wait starts.
    apply(decision, false);
    endWait();
    window->show();
    window->raise();
    if (userAsked)
        window->requestActivate();
}

} // namespace marl
