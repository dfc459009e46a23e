#pragma once

#include "Power/LidSensor.h"
#include "Runtime/Clock.h"

#include <QDBusConnection>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace marl {

// The lid from logind: "LidClosed" (absent reads as open) and whether "HandleLidSwitch" sleeps
// (anything but "ignore" and "lock" does), both asked without waiting. logind announces no change
// of the lid, so changes come from UPower's "LidIsClosed" when UPower runs, else from reading
// logind every 2 seconds.
class LogindLidSensor final : public LidSensor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{2000};

    LogindLidSensor(QDBusConnection bus, Clock &clock, QObject *parent = nullptr);
    ~LogindLidSensor() override;

    QCoro::Task<LidReading> read() override;
    void start() override;
    bool watchesUPower() const { return m_upower; }

private slots:
    void upowerChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void poll();
    static QCoro::Task<void> pollOnce(QPointer<LogindLidSensor> self);

    QDBusConnection m_bus;
    Clock &m_clock;
    std::unique_ptr<Repeater> m_poll;
    bool m_started = false;
    bool m_upower = false;
    // What the last poll read (outer: whether any poll answered yet).
    std::optional<std::optional<bool>> m_polled;
    bool m_polling = false;
};

} // namespace marl
