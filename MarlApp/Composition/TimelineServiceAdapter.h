/*
 * Lets the timeline send requests through an interface of its own, without including the backend
 * client here.
 */
#pragma once

#include "TimelineStore/TimelineBackend.h"

namespace marl {

class BackendClient;

// The timeline's requests through the service client.
class TimelineServiceAdapter final : public TimelineBackend {
public:
    // Explicit, so a backend client is not silently turned into a timeline backend.
    explicit TimelineServiceAdapter(const BackendClient &client);

    QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                         std::optional<QJsonObject> body, QMap<QString, QString> headers,
                                         double timeoutSeconds, CancelToken token) override;

private:
    // Const, so only the client's const calls can be used.
    const BackendClient &m_client;
};

} // namespace marl
