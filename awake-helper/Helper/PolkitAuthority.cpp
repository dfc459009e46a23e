#include "Helper/PolkitAuthority.h"

#include "Helper/HelperLog.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

namespace marl {

namespace {

// polkit would ask the user; the helper never lets it.
constexpr uint noInteraction = 0;
constexpr int answerTimeoutMs = 10000;

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PolkitSubject &subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitSubject &subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const PolkitAuthorization &answer)
{
    argument.beginStructure();
    argument << answer.authorized << answer.challenge << answer.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitAuthorization &answer)
{
    argument.beginStructure();
    argument >> answer.authorized >> answer.challenge >> answer.details;
    argument.endStructure();
    return argument;
}

PolkitAuthority::PolkitAuthority(QDBusConnection bus) : m_bus(std::move(bus))
{
    registerTypes();
}

void PolkitAuthority::registerTypes()
{
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<PolkitAuthorization>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

QString PolkitAuthority::actionId(const AwakeHelperIdentity &identity, HelperAction action)
{
    switch (action) {
    case HelperAction::hold:
        return identity.label + QStringLiteral(".hold");
    case HelperAction::release:
        return identity.label + QStringLiteral(".release");
    case HelperAction::status:
        return identity.label + QStringLiteral(".status");
    }
    return {};
}

bool PolkitAuthority::authorizes(const QString &busName, const QString &actionId) const
{
    if (busName.isEmpty() || !m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                       QStringLiteral("CheckAuthorization"));
    const PolkitSubject subject{QStringLiteral("system-bus-name"), {{QStringLiteral("name"), busName}}};
    call << QVariant::fromValue(subject) << actionId << QVariant::fromValue(QMap<QString, QString>())
         << noInteraction << QString();
    const QDBusReply<PolkitAuthorization> reply = m_bus.call(call, QDBus::Block, answerTimeoutMs);
    if (!reply.isValid()) {
        qCWarning(lcAwakeListener).noquote() << "polkit did not answer for" << busName << ":" << reply.error().message();
        return false;
    }
    return reply.value().authorized;
}

} // namespace marl
