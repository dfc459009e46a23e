/*
 * Decides for each request of the network access below whether it may leave. createRequest asks
 * canInit, then returns either a reply that is already cancelled or Qt's own reply for a stripped
 * copy of the request. The gate is process-wide state under one mutex: takeRun closes it,
 * setAllowedRun opens it for one number.
 */
#include "Analytics/MacAnalyticsRequestFilter.h"

#include <QMutex>
#include <QNetworkReply>
#include <QTimer>

namespace marl {

namespace {

QMutex &filterLock()
{
    static QMutex lock;
    return lock;
}

// Holds the number handed out last, 0 before the first. Both variables are touched only under
// filterLock.
qint64 g_nextRun = 0;
std::optional<qint64> g_allowedRun;

// A reply that ends as cancelled at once, with nothing sent.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        setOpenMode(QIODevice::ReadOnly);
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        // Deferred to the event loop so that the caller can connect its slots first. The finished
        // flag is set before the signal, so slots see a finished reply; if the reply is deleted
        // earlier, nothing fires.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(QNetworkReply::OperationCanceledError);
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// An unknown operation gives an empty verb, which canInit refuses because it is not "POST".
QByteArray verbOf(QNetworkAccessManager::Operation op, const QNetworkRequest &request)
{
    switch (op) {
    case QNetworkAccessManager::HeadOperation: return "HEAD";
    case QNetworkAccessManager::GetOperation: return "GET";
    case QNetworkAccessManager::PutOperation: return "PUT";
    case QNetworkAccessManager::PostOperation: return "POST";
    case QNetworkAccessManager::DeleteOperation: return "DELETE";
    case QNetworkAccessManager::CustomOperation: return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation: break;
    }
    return {};
}

} // namespace

qint64 MacAnalyticsRequestFilter::takeRun()
{
    QMutexLocker lock(&filterLock());
    // Closing and counting share one lock, so no other thread sees the new number while the
    // previous run is still allowed.
    g_allowedRun.reset();
    return ++g_nextRun;
}

void MacAnalyticsRequestFilter::setAllowedRun(std::optional<qint64> run)
{
    QMutexLocker lock(&filterLock());
    g_allowedRun = run;
}

std::optional<qint64> MacAnalyticsRequestFilter::allowedRun()
{
    QMutexLocker lock(&filterLock());
    return g_allowedRun;
}

// "+7" gives 7 and "-7" gives -7; "+", "7 " and 9223372036854775808 (one too large) give none.
std::optional<qint64> MacAnalyticsRequestFilter::parseRun(const QByteArray &value)
{
    qsizetype i = 0;
    if (!value.isEmpty() && (value[0] == '+' || value[0] == '-'))
        i = 1;
    if (i == value.size())
        return std::nullopt;
    // Checked by hand because toLongLong would also accept surrounding spaces.
    for (qsizetype j = i; j < value.size(); ++j) {
        if (value[j] < '0' || value[j] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 run = value.mid(value[0] == '+' ? 1 : 0).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return run;
}

bool MacAnalyticsRequestFilter::isUploadAddress(const QUrl &url, const QString &endpoint)
{
    // With an empty endpoint, the comparison below would accept a bare "/batch".
    if (endpoint.isEmpty() || !url.isValid())
        return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    // The whole address is compared, so "/batch?x=1" or a longer path is not an upload address.
    return text == endpoint + QStringLiteral("/batch") || text == endpoint + QStringLiteral("/batch?");
}

bool MacAnalyticsRequestFilter::canInit(const QByteArray &method, const QNetworkRequest &request, const QString &endpoint)
{
    if (method != "POST")
        return true;
    if (!isUploadAddress(request.url(), endpoint))
        return true;
    if (!request.hasRawHeader(runHeader))
        return true;
    const auto run = parseRun(request.rawHeader(runHeader));
    if (!run)
        return true;
    QMutexLocker lock(&filterLock());
    // A closed filter holds no number and therefore refuses every run.
    return !(g_allowedRun && *g_allowedRun == *run);
}

MacAnalyticsNetworkAccess::MacAnalyticsNetworkAccess(QString endpoint, QObject *parent)
    : QNetworkAccessManager(parent)
    , m_endpoint(std::move(endpoint))
{
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkReply *MacAnalyticsNetworkAccess::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (MacAnalyticsRequestFilter::canInit(verbOf(op, request), request, m_endpoint))
        return new RefusedReply(op, request, this);
    // Works on a copy so that the settings below replace whatever the client had set on its
    // request.
    QNetworkRequest plain(request);
    // Qt follows a redirect without asking the filter again: an answer that points elsewhere ends
    // the upload instead, and the events wait for the next one.
    plain.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    plain.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    plain.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    plain.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    plain.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return QNetworkAccessManager::createRequest(op, plain, outgoingData);
}

} // namespace marl
