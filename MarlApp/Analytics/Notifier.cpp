/*
 * Asks for notification permission, registers the meeting prompts' buttons and withdraws
 * notifications, all through the center it is given. The calls that change something first check
 * available(). A permission request yields up to two analytics events, one when asking and one
 * when the answer arrives.
 */
#include "Analytics/Notifier.h"

#include "Analytics/MacAnalytics.h"

#include <QPointer>

namespace marl {

Notifier::Notifier(NotificationCenter &center, MacAnalytics &analytics, QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_analytics(analytics)
{
}

bool Notifier::available() const
{
    return m_center.isAvailable();
}

QList<NotificationCategory> Notifier::meetingCategories()
{
    return {
        {meetingOfferCategory, {{recordAction, QStringLiteral("Record")}, {notNowAction, QStringLiteral("Not Now")}}},
        {meetingEndedCategory, {{stopAction, QStringLiteral("Stop Recording")}, {keepAction, QStringLiteral("Keep Recording")}}},
    };
}

void Notifier::requestPermission()
{
    if (!available())
        return;
    // Read before asking, so the callback can compare the state at the time of the question with
    // the one at the answer.
    const QUuid context = m_analytics.context();
    m_analytics.capture(MacAnalyticsEvent::permissionAction,
                        {{MacAnalyticsProperty::action, MacAnalyticsValue::notifications}, {MacAnalyticsProperty::outcome, MacAnalyticsValue::requested}});
    // The answer comes later, when the analytics object may be gone; the guarded pointer then
    // reads as null.
    QPointer<MacAnalytics> analytics(&m_analytics);
    m_center.requestAuthorization(this, [analytics, context](NotificationAuthorization answer) {
        // An answer that arrives under another consent or account state is not recorded.
        if (!analytics || analytics->context() != context)
            return;
        // Stays the outcome for an answer that is neither granted nor denied.
        MacAnalyticsValue outcome = MacAnalyticsValue::unavailable;
        if (answer == NotificationAuthorization::granted)
            outcome = MacAnalyticsValue::accepted;
        else if (answer == NotificationAuthorization::denied)
            outcome = MacAnalyticsValue::permissionDenied;
        analytics->capture(MacAnalyticsEvent::permissionAction,
                           {{MacAnalyticsProperty::action, MacAnalyticsValue::notifications}, {MacAnalyticsProperty::outcome, outcome}});
    });
}

void Notifier::registerMeetingActions()
{
    if (!available())
        return;
    // Keeps the categories of others and leaves out earlier copies of the two meeting ones, so
    // calling this twice still gives one of each.
    QList<NotificationCategory> categories;
    for (const NotificationCategory &c : m_center.categories()) {
        if (c.identifier != meetingOfferCategory && c.identifier != meetingEndedCategory)
            categories.append(c);
    }
    categories.append(meetingCategories());
    m_center.setCategories(categories);
}

void Notifier::remove(const QString &identifier)
{
    if (available())
        m_center.remove(identifier);
}

} // namespace marl
