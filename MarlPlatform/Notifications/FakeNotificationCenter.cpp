#include "Notifications/FakeNotificationCenter.h"

namespace marl {

NotificationCenter::~NotificationCenter() = default;

void FakeNotificationCenter::requestAuthorization(QObject *context, std::function<void(NotificationAuthorization)> done)
{
    m_waiting.append({context, std::move(done)});
}

bool FakeNotificationCenter::answerAuthorization(NotificationAuthorization answer)
{
    if (m_waiting.isEmpty())
        return false;
    Waiting w = m_waiting.takeFirst();
    if (w.context)
        w.done(answer);
    return true;
}

void FakeNotificationCenter::post(const NotificationRequest &request)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].identifier == request.identifier) {
            shown[i] = request;
            return;
        }
    }
    shown.append(request);
}

void FakeNotificationCenter::remove(const QString &identifier)
{
    removed.append(identifier);
    shown.removeIf([&](const NotificationRequest &r) { return r.identifier == identifier; });
}

} // namespace marl
