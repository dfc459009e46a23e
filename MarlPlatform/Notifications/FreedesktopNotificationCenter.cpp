#include "Notifications/FreedesktopNotificationCenter.h"

#include "Logging/Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QPointer>

#include <utility>

namespace marl {

namespace {

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// "&", "<" and ">" as the entities a service that reads markup shows as those characters.
QString escapedBody(const QString &body)
{
    QString out;
    out.reserve(body.size());
    for (const QChar c : body) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QString applicationName, QDBusConnection bus, QObject *parent)
    : NotificationCenter(parent)
    , m_applicationName(std::move(applicationName))
    , m_bus(std::move(bus))
{
    m_bus.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

bool FreedesktopNotificationCenter::isAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    if (m_bus.interface()->isServiceRegistered(service))
        return true;
    // A notification service that the bus starts on first use counts as well.
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusReply<QStringList> names = m_bus.call(call, QDBus::Block, 2000);
    return names.isValid() && names.value().contains(service);
}

void FreedesktopNotificationCenter::requestAuthorization(QObject *context, std::function<void(NotificationAuthorization)> done)
{
    // The desktop has no permission to ask for: a service that answers may show notifications.
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    QPointer<QObject> guard(context);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, guard, done = std::move(done)] {
        watcher->deleteLater();
        if (!guard)
            return;
        done(watcher->isError() ? NotificationAuthorization::unavailable : NotificationAuthorization::granted);
    });
}

QStringList FreedesktopNotificationCenter::actionsOf(const QString &category) const
{
    QStringList actions;
    for (const NotificationCategory &c : m_categories) {
        if (c.identifier != category)
            continue;
        for (const NotificationAction &a : c.actions)
            actions << a.identifier << a.title;
    }
    return actions;
}

void FreedesktopNotificationCenter::askCapabilities()
{
    m_markup = BodyMarkup::asking;
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            // No answer is no word on markup: the bodies waiting go as they are, and the next
            // notification asks again.
            qCWarning(logPlatform) << "notifications: no capabilities:" << reply.error().name();
            m_markup = BodyMarkup::unknown;
        } else {
            m_markup = reply.value().contains(QStringLiteral("body-markup")) ? BodyMarkup::markup : BodyMarkup::plain;
        }
        const QList<NotificationRequest> waiting = std::exchange(m_waiting, {});
        for (const NotificationRequest &request : waiting)
            send(request);
    });
}

void FreedesktopNotificationCenter::post(const NotificationRequest &request)
{
    if (m_markup == BodyMarkup::plain || m_markup == BodyMarkup::markup) {
        send(request);
        return;
    }
    // A later request with the same identifier takes the waiting one's place, as it would on screen.
    m_waiting.removeIf([&request](const NotificationRequest &w) { return w.identifier == request.identifier; });
    m_waiting.append(request);
    if (m_markup == BodyMarkup::unknown)
        askCapabilities();
}

void FreedesktopNotificationCenter::send(const NotificationRequest &request)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    const uint replaces = m_shown.value(request.identifier, 0);
    QVariantMap hints;
    if (!m_applicationName.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_applicationName);
    call << m_applicationName << replaces << QString() << request.title << (m_markup == BodyMarkup::markup ? escapedBody(request.body) : request.body) << actionsOf(request.categoryIdentifier)
         << hints << int(-1);
    m_withdrawn.remove(request.identifier);
    ++m_posting[request.identifier];
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    const QString identifier = request.identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        watcher->deleteLater();
        if (--m_posting[identifier] <= 0)
            m_posting.remove(identifier);
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCWarning(logPlatform) << "notifications: could not show a notification:" << reply.error().name();
            return;
        }
        const uint id = reply.value();
        if (m_withdrawn.contains(identifier)) {
            if (!m_posting.contains(identifier))
                m_withdrawn.remove(identifier);
            closeServerNotification(id);
            return;
        }
        m_shown.insert(identifier, id);
    });
}

void FreedesktopNotificationCenter::closeServerNotification(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call, 5000);
}

void FreedesktopNotificationCenter::remove(const QString &identifier)
{
    m_waiting.removeIf([&identifier](const NotificationRequest &w) { return w.identifier == identifier; });
    if (const auto it = m_shown.constFind(identifier); it != m_shown.constEnd()) {
        closeServerNotification(it.value());
        m_shown.erase(it);
    }
    if (m_posting.contains(identifier))
        m_withdrawn.insert(identifier);
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString &actionKey)
{
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it) {
        if (it.value() == id) {
            emit actionInvoked(it.key(), actionKey);
            return;
        }
    }
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it.value() == id) {
            m_shown.erase(it);
            return;
        }
    }
}

} // namespace marl
