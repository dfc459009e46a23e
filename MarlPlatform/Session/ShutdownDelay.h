#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <QCoroTask>

#include <functional>

namespace marl {

// The application cannot refuse the end of the computer's session; instead it holds a delay lock
// of the login manager while it runs, and when shutdown is announced it restores the computer
// (`prepare`) before letting the lock go. A shutdown that is called off takes the lock again.
class ShutdownDelay : public QObject {
    Q_OBJECT
public:
    // The login manager on `bus` (the system bus in the application).
    explicit ShutdownDelay(QDBusConnection bus, QObject *parent = nullptr);
    ~ShutdownDelay() override;

    // Runs when shutdown is announced; the lock is released once it finishes.
    std::function<QCoro::Task<void>()> prepare;

    // Asks for the lock; it is held once holding() turns true.
    void take();
    bool holding() const { return m_lock.isValid(); }
    void release();

signals:
    void holdingChanged();
    // Shutdown was announced and the preparation has finished: the application may quit now.
    void readyToEnd();

private slots:
    void prepareForShutdown(bool starting);

private:
    static QCoro::Task<void> runPreparation(QPointer<ShutdownDelay> self);

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_asking = false;
    bool m_ending = false;
};

} // namespace marl
