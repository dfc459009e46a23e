#pragma once

#include "Models/WindowPlacement.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QScreen;
class QWindow;

namespace marl {

class FullScreenWindows;
class UserDefaults;

// Puts the main window back where the user left it, per display, each time the window is made,
// and keeps it out of sight while its display is taken by another application's full-screen
// window. Under Wayland the compositor places windows and this does nothing.
class MainWindowPlacement : public QObject {
    Q_OBJECT
public:
    static inline const QString placementKey = QStringLiteral("window.main.placement");
    static inline const QString legacyKey = QStringLiteral("NSWindow Frame main");

    MainWindowPlacement(UserDefaults &defaults, Clock &clock, FullScreenWindows &fullScreen, QObject *parent = nullptr);
    ~MainWindowPlacement() override;

    void attach(QWindow *window);

    bool waiting() const { return m_waiting; }
    // Whether the application is the active one; the application's own state unless replaced.
    std::function<bool()> applicationActive;
    std::function<bool()> applicationHidden;

    // The current displays with an identity, in the system's order.
    QList<WindowPlacement::Display> displays() const;
    static QString id(const QScreen *screen);
    std::optional<WindowPlacement::Saved> saved() const;
    void save();
    void checkWaiting(bool userAsked);

private:
    void stopObserving();
    void observe(QWindow *window);
    void startWaiting();
    void apply(const WindowPlacement::Decision &decision, bool redisplay);
    static QCoro::Task<void> place(QPointer<MainWindowPlacement> self, QPointer<QWindow> window);
    static QCoro::Task<void> waitLoop(QPointer<MainWindowPlacement> self, CancelToken token);

    UserDefaults &m_defaults;
    Clock &m_clock;
    FullScreenWindows &m_fullScreen;
    QPointer<QWindow> m_window;
    QList<QMetaObject::Connection> m_observers;
    std::unique_ptr<CancelSource> m_waitTask;
    bool m_waiting = false;
};

} // namespace marl
