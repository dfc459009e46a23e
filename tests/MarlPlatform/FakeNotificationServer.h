#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification service on the session bus, on a connection of its own: it records what it is
// asked to show and close, and sends ActionInvoked / NotificationClosed when told to.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id;
        QString appName;
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;
    bool start();

    QList<Shown> shown;
    QList<uint> closed;
    // What GetCapabilities answers ("body-markup" for a service that reads markup in bodies), and
    // how often it was asked.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    int capabilityQuestions = 0;

    void click(uint id, const QString &action) { emit ActionInvoked(id, action); }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    uint m_next = 1;
};
