#pragma once

#include "Notifications/NotificationCenter.h"

#include <QPointer>

#include <optional>

namespace marl {

// Notifications in memory, for tests: the requests shown, answerable authorisation, and
// invokeAction() standing for the user's click.
class FakeNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;

    bool isAvailable() const override { return available; }
    void requestAuthorization(QObject *context, std::function<void(NotificationAuthorization)> done) override;
    void setCategories(const QList<NotificationCategory> &categories) override { m_categories = categories; }
    QList<NotificationCategory> categories() const override { return m_categories; }
    void post(const NotificationRequest &request) override;
    void remove(const QString &identifier) override;

    // Answers the oldest waiting authorisation request.
    bool answerAuthorization(NotificationAuthorization answer);
    int waitingAuthorizations() const { return int(m_waiting.size()); }
    void invokeAction(const QString &identifier, const QString &actionIdentifier) { emit actionInvoked(identifier, actionIdentifier); }

    bool available = true;
    QList<NotificationRequest> shown;
    QStringList removed;

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void(NotificationAuthorization)> done;
    };
    QList<NotificationCategory> m_categories;
    QList<Waiting> m_waiting;
};

} // namespace marl
