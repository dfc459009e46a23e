#include "Power/LogindLidSensor.h"

#include "Power/UPower.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <QCoroDBusPendingCall>

namespace marl {

namespace {

QDBusMessage logindGet(const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << key;
    return call;
}

template<typename T>
std::optional<T> valueOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

LogindLidSensor::LogindLidSensor(QDBusConnection bus, Clock &clock, QObject *parent)
    : LidSensor(parent), m_bus(std::move(bus)), m_clock(clock)
{
}

LogindLidSensor::~LogindLidSensor()
{
    if (m_upower)
        m_bus.disconnect(UPower::service(), UPower::path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(upowerChanged(QString, QVariantMap, QStringList)));
}

QCoro::Task<LidReading> LogindLidSensor::read()
{
    // Only copies past this point: the sensor may be gone when the answers come.
    QDBusConnection bus = m_bus;
    LidReading reading;
    if (!bus.isConnected())
        co_return reading;
    // Both asked at once, each with its own time-out.
    const QDBusPendingCall closed = bus.asyncCall(logindGet(QStringLiteral("LidClosed")), 5000);
    const QDBusPendingCall handling = bus.asyncCall(logindGet(QStringLiteral("HandleLidSwitch")), 2000);
    reading.closed = valueOf<bool>(co_await closed);
    if (const auto handled = valueOf<QString>(co_await handling))
        reading.causesSleep = *handled != QLatin1String("ignore") && *handled != QLatin1String("lock");
    co_return reading;
}

void LogindLidSensor::start()
{
    if (m_started)
        return;
    m_started = true;
    if (UPower::available(m_bus)
        && m_bus.connect(UPower::service(), UPower::path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(upowerChanged(QString, QVariantMap, QStringList)))) {
        m_upower = true;
        return;
    }
    m_poll = std::make_unique<Repeater>(m_clock, [this] { poll(); });
    m_poll->start(pollInterval);
    poll();
}

void LogindLidSensor::upowerChanged(const QString &, const QVariantMap &changed, const QStringList &invalidated)
{
    const QString key = QStringLiteral("LidIsClosed");
    if (changed.contains(key) || invalidated.contains(key))
        emit this->changed();
}

void LogindLidSensor::poll()
{
    // A poll still waiting for logind is not doubled.
    if (m_polling)
        return;
    m_polling = true;
    pollOnce(QPointer<LogindLidSensor>(this));
}

QCoro::Task<void> LogindLidSensor::pollOnce(QPointer<LogindLidSensor> self)
{
    const LidReading reading = co_await self->read();
    if (!self)
        co_return;
    self->m_polling = false;
    // The first answer only sets the starting point.
    const bool first = !self->m_polled.has_value();
    const bool changed = !first && *self->m_polled != reading.closed;
    self->m_polled = reading.closed;
    if (changed)
        emit self->changed();
}

} // namespace marl
