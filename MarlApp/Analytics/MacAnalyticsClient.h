#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoroTask>

namespace marl {

// An analytics client as MacAnalytics uses it.
class MacAnalyticsClient {
public:
    virtual ~MacAnalyticsClient() = default;

    virtual qint64 run() const = 0;
    // The identity under which events are recorded now: a UUID while anonymous.
    virtual QString currentDistinctID() const = 0;
    virtual void identify(const QString &distinctID) = 0;
    virtual void capture(const QString &event, const QVariantMap &properties) = 0;
    virtual void optOut() = 0;
    // Sends what is queued now; ends once that upload has ended, sent or not.
    virtual QCoro::Task<void> flush() = 0;
    // Stops the client; nothing more is sent.
    virtual void close() = 0;
};

} // namespace marl
