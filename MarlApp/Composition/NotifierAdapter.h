#pragma once

#include "AppModel/AppModelServices.h"
#include "Meetings/MeetingNotifications.h"

#include <QHash>

namespace marl {

class NotificationCenter;
class Notifier;

// The model's and the meeting recorder's notifications through the desktop's notification
// service. What a notification carries (the page it opens, a meeting's action token) stays here
// until it is answered: desktop notifications carry no data of ours.
class NotifierAdapter final : public AppModelNotifier, public MeetingNotifications {
public:
    NotifierAdapter(Notifier &notifier, NotificationCenter &center);

    bool available() const override;
    void post(const QString &identifier, const QString &title, const QString &body,
              const std::optional<QString> &page) override;
    void post(const MeetingNotification &notification) override;
    void remove(const QString &identifier) override;

    // What an answer to the notification carries: its page under "page" when it has one, and
    // whatever else it was posted with.
    QVariantMap userInfo(const QString &identifier) const;

private:
    Notifier &m_notifier;
    NotificationCenter &m_center;
    QHash<QString, QVariantMap> m_info;
};

} // namespace marl
