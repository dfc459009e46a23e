#pragma once

#include "Session/SleepMonitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace marl {

// logind's PrepareForSleep, and a "sleep" inhibitor lock in delay mode held while delaying. The
// lock is asked for without waiting; one that arrives after delaying was turned off is dropped.
// After a wake a lock still wanted but not held (refused before) is asked for again.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    // `why` is the reason logind shows for the delay.
    LogindSleepMonitor(QDBusConnection bus, QString why, QObject *parent = nullptr);
    ~LogindSleepMonitor() override;

    void setDelaying(bool delaying) override;
    bool delaying() const override { return m_wanted; }
    // logind answered with the lock.
    bool locked() const { return m_lock.isValid(); }

signals:
    void lockedChanged();

private slots:
    void prepareForSleep(bool starting);

private:
    void take();

    QDBusConnection m_bus;
    QString m_why;
    QDBusUnixFileDescriptor m_lock;
    bool m_wanted = false;
    quint64 m_generation = 0;
};

} // namespace marl
