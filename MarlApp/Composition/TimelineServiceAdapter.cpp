/*
 * Sends the timeline's requests through the backend client, turning a time-out in seconds into
 * whole milliseconds.
 */
#include "Composition/TimelineServiceAdapter.h"

#include "Environment/BackendClient.h"

#include <cmath>

namespace marl {

// The client is kept by reference and must outlive the adapter.
TimelineServiceAdapter::TimelineServiceAdapter(const BackendClient &client) : m_client(client) {}

QCoro::Task<Result<QByteArray>> TimelineServiceAdapter::send(QString method, QString path, QMap<QString, QString> query,
                                                             std::optional<QJsonObject> body,
                                                             QMap<QString, QString> headers, double timeoutSeconds,
                                                             CancelToken token)
{
    // A time-out that is not a positive number would never end the request: use the client's own.
    const std::chrono::milliseconds timeout = std::isfinite(timeoutSeconds) && timeoutSeconds > 0
        ? std::chrono::milliseconds(qint64(std::ceil(timeoutSeconds * 1000)))
        : std::chrono::milliseconds(std::chrono::seconds(15));
    // Rounding up keeps a tiny positive time-out from becoming zero: 0.0004 seconds gives 1 ms and
    // 2.5 seconds gives 2500 ms. Zero, a negative number, NaN and infinity all take the 15
    // seconds.
    return m_client.send(std::move(method), std::move(path), std::move(query), std::move(body), std::move(headers),
                         timeout, std::nullopt, std::nullopt, std::move(token));
}

} // namespace marl
