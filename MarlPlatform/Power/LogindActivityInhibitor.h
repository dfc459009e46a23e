#pragma once

#include "Power/ActivityInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace marl {

// The activity as logind's "idle" inhibitor lock in block mode: held while its descriptor is open.
// The lock is asked for without waiting; one that arrives after end() is dropped at once.
class LogindActivityInhibitor final : public QObject, public ActivityInhibitor {
    Q_OBJECT
public:
    explicit LogindActivityInhibitor(QDBusConnection bus, QObject *parent = nullptr);

    void begin(const QString &reason) override;
    void end() override;
    bool active() const override { return m_wanted; }
    // The lock is held (logind answered).
    bool locked() const { return m_lock.isValid(); }

signals:
    void lockedChanged();

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_wanted = false;
    quint64 m_generation = 0;
};

} // namespace marl
