#pragma once

#include "Power/LidSensor.h"
#include "Runtime/Clock.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace marl {

// The lid from logind: "LidClosed" (absent reads as open) and whether "HandleLidSwitch" sleeps
// (anything but "ignore" and "lock" does). logind announces no change of the lid, so changes come
// from UPower's "LidIsClosed" when UPower runs, else from reading logind every 2 seconds.
class LogindLidSensor final : public LidSensor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{2000};

    LogindLidSensor(QDBusConnection bus, Clock &clock, QObject *parent = nullptr);
    ~LogindLidSensor() override;

    LidReading read() override;
    void start() override;
    bool watchesUPower() const { return m_upower; }

private slots:
    void upowerChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void poll();

    QDBusConnection m_bus;
    Clock &m_clock;
    std::unique_ptr<Repeater> m_poll;
    bool m_started = false;
    bool m_upower = false;
    std::optional<bool> m_polled;
};

} // namespace marl
