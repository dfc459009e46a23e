#pragma once

#include "Notifications/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

namespace marl {

// Notifications over org.freedesktop.Notifications on the session bus. Categories are our own
// action lists: a posted request shows its category's actions as buttons, and ActionInvoked comes
// back as actionInvoked() with the request's identifier. A request with an identifier that is
// showing replaces that notification. The service's capabilities are asked once, before the first
// notification goes out: a service that reads markup in bodies gets them escaped.
class FreedesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotificationCenter(QString applicationName, QDBusConnection bus = QDBusConnection::sessionBus(),
                                           QObject *parent = nullptr);

    bool isAvailable() const override;
    void requestAuthorization(QObject *context, std::function<void(NotificationAuthorization)> done) override;
    void setCategories(const QList<NotificationCategory> &categories) override { m_categories = categories; }
    QList<NotificationCategory> categories() const override { return m_categories; }
    void post(const NotificationRequest &request) override;
    void remove(const QString &identifier) override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    enum class BodyMarkup { unknown, asking, plain, markup };

    QStringList actionsOf(const QString &category) const;
    void askCapabilities();
    void send(const NotificationRequest &request);
    void closeServerNotification(uint id);

    QString m_applicationName;
    QDBusConnection m_bus;
    QList<NotificationCategory> m_categories;
    QHash<QString, uint> m_shown;     // our identifier -> the server's id
    QHash<QString, int> m_posting;    // identifiers whose Notify call is on its way (count)
    QSet<QString> m_withdrawn;        // removed while on the way: closed as soon as it is shown
    BodyMarkup m_markup = BodyMarkup::unknown;
    QList<NotificationRequest> m_waiting; // posted before the capabilities came
};

} // namespace marl
