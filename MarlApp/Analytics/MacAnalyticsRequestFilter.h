#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

namespace marl {

// The only way analytics data leaves the application. Every request of an analytics client goes
// through MacAnalyticsNetworkAccess, which refuses (as cancelled) everything but a POST of an event
// batch to the ingestion endpoint's "/batch" address carrying the run number currently trusted.
// The run numbers are process-wide: the client made last closes the filter, and MacAnalytics opens
// it for the run of the client it trusts.
class MacAnalyticsRequestFilter {
public:
    static inline const QByteArray runHeader = QByteArrayLiteral("X-Marl-Analytics-Run");

    // Hands out the next run number (1, 2, ...) and closes the filter until it is opened for it.
    static qint64 takeRun();
    static void setAllowedRun(std::optional<qint64> run);
    static std::optional<qint64> allowedRun();

    // True when the filter takes (and so fails) the request; false lets it go on.
    static bool canInit(const QByteArray &method, const QNetworkRequest &request, const QString &endpoint);

    // The two addresses an upload may go to: endpoint + "/batch" and endpoint + "/batch?".
    static bool isUploadAddress(const QUrl &url, const QString &endpoint);
    // A decimal signed 64-bit integer: an optional sign and digits, nothing else.
    static std::optional<qint64> parseRun(const QByteArray &value);
};

// The network access of analytics clients: no cookies, no cache, no redirects followed, every
// request through the filter.
class MacAnalyticsNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit MacAnalyticsNetworkAccess(QString endpoint, QObject *parent = nullptr);
    const QString &endpoint() const { return m_endpoint; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QString m_endpoint;
};

} // namespace marl
