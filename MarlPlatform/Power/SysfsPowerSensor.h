#pragma once

#include "Power/PowerSensor.h"
#include "Runtime/Clock.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace marl {

// Power and heat from the kernel's /sys, read as the keep-awake helper reads them. Changes come
// from UPower's property changes when UPower runs (heat has none: callers read it when they
// evaluate), else from reading every 5 seconds; changed() is sent only when a reading differs.
class SysfsPowerSensor final : public PowerSensor {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{5000};

    SysfsPowerSensor(QString sysRoot, QDBusConnection bus, Clock &clock, QObject *parent = nullptr);
    ~SysfsPowerSensor() override;

    PowerSample read() override;
    void start() override;
    bool watchesUPower() const { return m_upower; }

private slots:
    void upowerChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void poll();

    QString m_root;
    QDBusConnection m_bus;
    Clock &m_clock;
    std::unique_ptr<Repeater> m_poll;
    bool m_started = false;
    bool m_upower = false;
    PowerSample m_last;
};

} // namespace marl
