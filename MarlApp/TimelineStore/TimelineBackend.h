#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marl {

// What the timeline needs of the service client: one authorised request, relative to "/v1/",
// giving the body of a 2xx reply or the error.
class TimelineBackend {
public:
    virtual ~TimelineBackend() = default;
    virtual QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                                 std::optional<QJsonObject> body, QMap<QString, QString> headers,
                                                 double timeoutSeconds, CancelToken token) = 0;
};

// The analytics recorder as the timeline uses it: the consent context read when an action starts,
// and capture of an event with its properties.
struct TimelineAnalytics {
    std::function<QUuid()> context;
    std::function<void(const QString &event, const QVariantMap &properties)> capture;
};

} // namespace marl
