#pragma once

#include "AppModel/AppModelServices.h"

#include <QHash>

namespace marl {

class NotificationCenter;
class Notifier;

// The model's notifications through the desktop's notification service. The page a notification
// opens stays here until the user answers it (desktop notifications carry no data of ours).
class NotifierAdapter final : public AppModelNotifier {
public:
    NotifierAdapter(Notifier &notifier, NotificationCenter &center);

    bool available() const override;
    void post(const QString &identifier, const QString &title, const QString &body,
              const std::optional<QString> &page) override;

    // What a click on the notification carries: its page under "page" when it has one.
    QVariantMap userInfo(const QString &identifier) const;

private:
    Notifier &m_notifier;
    NotificationCenter &m_center;
    QHash<QString, QString> m_pages;
};

} // namespace marl
