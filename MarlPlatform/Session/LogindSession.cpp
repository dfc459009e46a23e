#include "Session/LogindSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <unistd.h>

namespace marl::LogindSession {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
constexpr int logindTimeout = 1000;

std::optional<QString> objectPath(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<QDBusObjectPath>())
        return std::nullopt;
    return value.value<QDBusObjectPath>().path();
}

QDBusMessage getCall(const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    return call;
}

std::optional<QString> managerCall(QDBusConnection &bus, const QString &method, const QVariant &argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"), method);
    call << argument;
    return objectPath(bus.call(call, QDBus::Block, logindTimeout));
}

std::optional<QVariant> valueOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<bool> boolean(const std::optional<QVariant> &value)
{
    if (!value || value->metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value->toBool();
}

} // namespace

std::optional<QVariant> property(QDBusConnection &bus, const QString &path, const QString &interface, const QString &name)
{
    return valueOf(bus.call(getCall(path, interface, name), QDBus::Block, logindTimeout));
}

QDBusPendingCall askProperty(QDBusConnection &bus, const QString &path, const QString &interface, const QString &name,
                             int timeoutMs)
{
    return bus.asyncCall(getCall(path, interface, name), timeoutMs);
}

std::optional<bool> booleanAnswer(QDBusPendingCall &call)
{
    call.waitForFinished();
    return boolean(valueOf(call.reply()));
}

std::optional<bool> flag(QDBusConnection &bus, const QString &sessionPath, const QString &name)
{
    return boolean(property(bus, sessionPath, QStringLiteral("org.freedesktop.login1.Session"), name));
}

std::optional<QString> ofThisProcess(QDBusConnection &bus)
{
    if (!bus.isConnected())
        return std::nullopt;
    return managerCall(bus, QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
}

std::optional<QString> find(QDBusConnection &bus)
{
    if (!bus.isConnected())
        return std::nullopt;
    std::optional<QString> path = ofThisProcess(bus);
    if (!path && !qEnvironmentVariableIsEmpty("XDG_SESSION_ID"))
        path = managerCall(bus, QStringLiteral("GetSession"), qEnvironmentVariable("XDG_SESSION_ID"));
    if (path)
        return path;
    const auto user = managerCall(bus, QStringLiteral("GetUser"), QVariant::fromValue(uint(::getuid())));
    if (!user)
        return std::nullopt;
    const auto display = property(bus, *user, QStringLiteral("org.freedesktop.login1.User"), QStringLiteral("Display"));
    if (!display || display->metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    QString id;
    QDBusObjectPath sessionPath;
    const QDBusArgument argument = display->value<QDBusArgument>();
    if (argument.currentSignature() != u"(so)")
        return std::nullopt;
    argument.beginStructure();
    argument >> id >> sessionPath;
    argument.endStructure();
    if (id.isEmpty())
        return std::nullopt;
    return sessionPath.path();
}

} // namespace marl::LogindSession
