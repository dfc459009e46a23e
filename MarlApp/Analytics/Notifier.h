#pragma once

#include "Notifications/NotificationCenter.h"

#include <QObject>

namespace marl {

class MacAnalytics;

// The application's dealings with the desktop's notifications that no one feature owns: whether
// they can be used at all, asking permission (recorded in the analytics), the meeting prompts'
// categories with their buttons, and withdrawing a notification. Features post their own
// notifications through the center after checking available().
class Notifier : public QObject {
    Q_OBJECT
public:
    static inline const QString meetingOfferCategory = QStringLiteral("meeting.offer");
    static inline const QString meetingEndedCategory = QStringLiteral("meeting.ended");
    static inline const QString recordAction = QStringLiteral("meeting.record");
    static inline const QString notNowAction = QStringLiteral("meeting.notNow");
    static inline const QString stopAction = QStringLiteral("meeting.stop");
    static inline const QString keepAction = QStringLiteral("meeting.keep");

    Notifier(NotificationCenter &center, MacAnalytics &analytics, QObject *parent = nullptr);

    // A notification service is there; otherwise every operation does nothing.
    bool available() const;
    void requestPermission();
    void registerMeetingActions();
    void remove(const QString &identifier);

    static QList<NotificationCategory> meetingCategories();
    NotificationCenter &center() { return m_center; }

private:
    NotificationCenter &m_center;
    MacAnalytics &m_analytics;
};

} // namespace marl
