#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

namespace marl::testing {

// org.freedesktop.ScreenSaver as far as the application uses it: Inhibit hands out cookies from
// 1 up and UnInhibit of an unknown cookie fails as the desktops' do; SimulateUserActivity is
// counted. It serves from its own thread.
class FakeScreenSaverObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Hold {
        uint cookie = 0;
        QString application;
        QString reason;
    };
    QList<Hold> holds() const;
    QList<uint> released() const;
    int activity() const;
    void setRefusing(bool refusing);

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason);
    void UnInhibit(uint cookie);
    void SimulateUserActivity();

private:
    mutable QMutex m_mutex;
    QList<Hold> m_holds;
    QList<uint> m_released;
    uint m_next = 0;
    int m_activity = 0;
    bool m_refusing = false;
};

// Owns the fake's thread and the name "org.freedesktop.ScreenSaver" on the test's session bus.
class FakeScreenSaver {
public:
    FakeScreenSaver();
    ~FakeScreenSaver();
    FakeScreenSaverObject &object() { return *m_object; }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    FakeScreenSaverObject *m_object;
};

} // namespace marl::testing
