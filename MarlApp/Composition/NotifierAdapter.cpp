/*
 * Posts notifications through the center and keeps the data of each in one table under its
 * identifier, for userInfo to look up. Both kinds share the table, so an identifier must be unique
 * across them.
 */
#include "Composition/NotifierAdapter.h"

#include "Analytics/Notifier.h"
#include "Notifications/NotificationCenter.h"

namespace marl {

NotifierAdapter::NotifierAdapter(Notifier &notifier, NotificationCenter &center) : m_notifier(notifier), m_center(center) {}

bool NotifierAdapter::available() const
{
    return m_notifier.available();
}

void NotifierAdapter::post(const QString &identifier, const QString &title, const QString &body,
                           const std::optional<QString> &page)
{
    // Posting again without a page drops the page kept from before, which the new notification
    // would otherwise still carry.
    if (page)
        m_info.insert(identifier, QVariantMap{{QStringLiteral("page"), *page}});
    else
        m_info.remove(identifier);
    m_center.post(NotificationRequest{identifier, title, body, QString()});
}

void NotifierAdapter::post(const MeetingNotification &notification)
{
    if (!available())
        return;
    // Stored before posting, so that the data is there however soon the answer comes.
    m_info.insert(notification.identifier, notification.userInfo);
    m_center.post(NotificationRequest{notification.identifier, notification.title, notification.body, notification.category});
}

void NotifierAdapter::remove(const QString &identifier)
{
    m_info.remove(identifier);
    m_notifier.remove(identifier);
}

QVariantMap NotifierAdapter::userInfo(const QString &identifier) const
{
    return m_info.value(identifier);
}

} // namespace marl
