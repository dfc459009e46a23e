#include "Power/LogindLidSensor.h"

#include "AwakeShared/SystemPowerRegistry.h"
#include "Power/UPower.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace marl {

namespace {

std::optional<QString> logindString(const QDBusConnection &bus, const QString &key)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << key;
    const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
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

LidReading LogindLidSensor::read()
{
    LidReading reading;
    reading.closed = SystemPowerRegistry::boolean(QStringLiteral("LidClosed"), m_bus);
    if (const auto handling = logindString(m_bus, QStringLiteral("HandleLidSwitch")))
        reading.causesSleep = *handling != QLatin1String("ignore") && *handling != QLatin1String("lock");
    return reading;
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
    m_polled = read().closed;
    m_poll = std::make_unique<Repeater>(m_clock, [this] { poll(); });
    m_poll->start(pollInterval);
}

void LogindLidSensor::upowerChanged(const QString &, const QVariantMap &changed, const QStringList &invalidated)
{
    const QString key = QStringLiteral("LidIsClosed");
    if (changed.contains(key) || invalidated.contains(key))
        emit this->changed();
}

void LogindLidSensor::poll()
{
    const auto closed = read().closed;
    if (closed == m_polled)
        return;
    m_polled = closed;
    emit changed();
}

} // namespace marl
