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
    if (page)
        m_pages.insert(identifier, *page);
    else
        m_pages.remove(identifier);
    m_center.post(NotificationRequest{identifier, title, body, QString()});
}

QVariantMap NotifierAdapter::userInfo(const QString &identifier) const
{
    QVariantMap info;
    if (const auto it = m_pages.constFind(identifier); it != m_pages.cend())
        info.insert(QStringLiteral("page"), *it);
    return info;
}

} // namespace marl
