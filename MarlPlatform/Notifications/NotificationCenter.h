#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace marl {

struct NotificationAction {
    QString identifier;
    QString title;
    bool operator==(const NotificationAction &) const = default;
};

// A named list of actions: a notification of that category shows them as its buttons.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
    bool operator==(const NotificationCategory &) const = default;
};

struct NotificationRequest {
    QString identifier; // a later request with the same identifier replaces the notification
    QString title;
    QString body;
    QString categoryIdentifier;
    bool operator==(const NotificationRequest &) const = default;
};

enum class NotificationAuthorization { granted, denied, unavailable };

// The desktop's notifications. Main thread only.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    // The identifier of the action of clicking the notification itself.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    using QObject::QObject;
    ~NotificationCenter() override;

    // Whether a notification service is there to talk to.
    virtual bool isAvailable() const = 0;
    // Asks whether notifications may be shown; the answer comes later, on the main thread.
    virtual void requestAuthorization(QObject *context, std::function<void(NotificationAuthorization)> done) = 0;
    // The complete set of categories (replacing the set registered so far).
    virtual void setCategories(const QList<NotificationCategory> &categories) = 0;
    virtual QList<NotificationCategory> categories() const = 0;
    virtual void post(const NotificationRequest &request) = 0;
    // Withdraws the shown notification and any not yet shown request with this identifier.
    virtual void remove(const QString &identifier) = 0;

signals:
    // The user chose an action (or defaultActionIdentifier) of the notification `identifier`.
    void actionInvoked(const QString &identifier, const QString &actionIdentifier);
};

} // namespace marl
