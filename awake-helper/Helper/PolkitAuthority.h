#pragma once

#include "AwakeShared/AwakeHelperIdentity.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace marl {

// polkit's subject: its kind and details, as CheckAuthorization takes it, (sa{sv}).
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

// CheckAuthorization's answer, (bba{ss}).
struct PolkitAuthorization {
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PolkitSubject &subject);
const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitSubject &subject);
QDBusArgument &operator<<(QDBusArgument &argument, const PolkitAuthorization &answer);
const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitAuthorization &answer);

// What a caller may do, one polkit action each; the package's .policy file installs them.
enum class HelperAction { hold, release, status };

// Asks polkit whether the sender of a call may run an action. The subject is the caller's bus
// name, so polkit itself resolves it to the process and the login session behind the connection.
// No prompt is ever shown: a caller that would have to authenticate is refused.
class PolkitAuthority {
public:
    explicit PolkitAuthority(QDBusConnection bus);

    // "<label>.hold", "<label>.release", "<label>.status".
    static QString actionId(const AwakeHelperIdentity &identity, HelperAction action);
    static void registerTypes();

    // True only when polkit answers that the caller is authorised; an error or no answer refuses.
    bool authorizes(const QString &busName, const QString &actionId) const;

    static inline const QString serviceName = QStringLiteral("org.freedesktop.PolicyKit1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

private:
    QDBusConnection m_bus;
};

} // namespace marl

Q_DECLARE_METATYPE(marl::PolkitSubject)
Q_DECLARE_METATYPE(marl::PolkitAuthorization)
