/*
 * Queues analytics events, keeps them in a JSON file and posts them in batches. An event passes
 * from capture() or identify() through record(), where safeProperties() rebuilds its properties
 * from fixed lists, into the queue and the file. An upload starts when the queue reaches flushAt,
 * when the timer fires or when flush() is awaited, and one request runs at a time. Events leave
 * the queue after a successful reply, so a failed batch stays for a later attempt. Opting out and
 * closing are flags that the recording and sending paths check first.
 */
#include "Analytics/PostHogMacClient.h"

#include "Analytics/MacAnalyticsEvent.h"
#include "ModelKit/SetupEnvironment.h"
#include "Bundle/BundleInfo.h"
#include "Runtime/Clock.h"
#include "Runtime/IsoDate.h"
#include "Runtime/PrivateFiles.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>

namespace marl {

namespace {

constexpr int maxBatch = 100;
constexpr qint64 maxStateBytes = 16 * 1024 * 1024;

// The 36-character form with hyphens, either letter case.
bool isUUID(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return form.match(text).hasMatch();
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Booleans, floating-point numbers and numeric strings do not count as integers here.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

MacAnalyticsBuild MacAnalyticsBuild::current()
{
    const BundleInfo &bundle = BundleInfo::main();
    // The distribution's release (os-release VERSION_ID), the kernel's numbers where it gives none.
    return {bundle.shortVersion(), bundle.build(), SetupEnvironment::current(QString()).systemVersion};
}

PostHogMacClient::PostHogMacClient(const MacAnalyticsProject &project, QString endpoint, QString cacheDirectory,
                                   MacAnalyticsBuild build, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_project(project)
    , m_endpoint(std::move(endpoint))
    , m_cacheDirectory(std::move(cacheDirectory))
    , m_build(std::move(build))
    , m_clock(clock)
    , m_run(MacAnalyticsRequestFilter::takeRun())
    , m_network(m_endpoint)
{
    // Comes last because restored events may arm the flush timer, which needs the endpoint and the
    // clock.
    load();
}

PostHogMacClient::~PostHogMacClient()
{
    if (m_flushTimer)
        m_clock.cancel(m_flushTimer);
    if (m_inFlight) {
        // Aborting a reply emits finished(), so the connection is cut first; otherwise
        // uploadFinished() would run on an object being destroyed.
        m_inFlight->disconnect(this);
        m_inFlight->abort();
    }
    // Their flushes resume after this client has gone and touch it no more.
    for (const auto &waiter : std::exchange(m_uploadWaiters, {}))
        Waker::fireQueued(waiter, 1);
}

// Builds a new map instead of filtering the given one, so a property not named here cannot get
// through. A malformed distinct ID, an unknown event or an incomplete $identify refuses the whole
// event; an unacceptable single property is merely left out.
std::optional<QVariantMap> PostHogMacClient::safeProperties(const QString &event, const QVariantMap &properties,
                                                            const QString &distinctID, const MacAnalyticsProject &project)
{
    // With the environment "test" the prefix is "marl_mac:test:", 14 characters, and what follows
    // must be a UUID for the person to count as identified. A bare UUID is anonymous. An ID made
    // for another environment matches neither form and is refused.
    const QString prefix = QStringLiteral("marl_mac:") + project.environment + QLatin1Char(':');
    bool identified;
    if (distinctID.startsWith(prefix) && isUUID(distinctID.mid(prefix.size())))
        identified = true;
    else if (isUUID(distinctID))
        identified = false;
    else
        return std::nullopt;

    QVariantMap result{
        {QStringLiteral("analytics_source"), QStringLiteral("marl_mac")},
        {QStringLiteral("platform"), QStringLiteral("linux")},
        {QStringLiteral("event_schema_version"), 1},
        {QStringLiteral("environment"), project.environment},
        {QStringLiteral("auth_status"), identified ? QStringLiteral("authenticated") : QStringLiteral("anonymous")},
        {QStringLiteral("$geoip_disable"), true},
        {QStringLiteral("$is_identified"), identified},
        {QStringLiteral("$process_person_profile"), identified},
    };

    // $identify links the anonymous ID to the account, so it needs both an identified distinct ID
    // and an anonymous UUID.
    if (event == QLatin1String("$identify")) {
        const QVariant anon = properties.value(QStringLiteral("$anon_distinct_id"));
        if (!identified || !isText(anon) || !isUUID(anon.toString()))
            return std::nullopt;
        result.insert(QStringLiteral("$anon_distinct_id"), anon.toString());
    } else {
        const auto known = fromRaw<MacAnalyticsEvent>(event);
        if (!known)
            return std::nullopt;
        // Walks the event's permitted keys, not the given ones. A value must equal one of the
        // key's listed values; otherwise the key is dropped and the event goes on without it.
        for (const auto &[key, allowed] : allowedProperties(*known)) {
            const QVariant given = properties.value(rawValue(key));
            if (!isText(given))
                continue;
            const QString text = given.toString();
            for (const MacAnalyticsValue value : allowed) {
                if (value.rawValue() == text) {
                    result.insert(rawValue(key), text);
                    break;
                }
            }
        }
    }

    const QVariant session = properties.value(QStringLiteral("$session_id"));
    if (isText(session) && isUUID(session.toString()))
        result.insert(QStringLiteral("$session_id"), session.toString());

    // One to four groups of digits joined by dots: "24.04" passes, while "6.8.0-45" and
    // "1.2.3.4.5" do not and leave their key out.
    static const QRegularExpression versionForm(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+){0,3}")));
    for (const char *key : {"$app_version", "$app_build", "$os_version", "$lib_version"}) {
        const QVariant v = properties.value(QLatin1String(key));
        if (isInteger(v))
            result.insert(QLatin1String(key), v.toLongLong());
        else if (isText(v) && versionForm.match(v.toString()).hasMatch())
            result.insert(QLatin1String(key), v.toString());
    }

    result.insert(QStringLiteral("$lib"), libraryIdentifier);
    result.insert(QStringLiteral("$os"), QStringLiteral("Linux"));
    return result;
}

void PostHogMacClient::identify(const QString &distinctID)
{
    if (m_optedOut || m_closed || distinctID.isEmpty() || distinctID == m_distinctID)
        return;
    // Set before recording, because record() reads the distinct ID from this member: the event
    // carries the new ID and names the anonymous one beside it.
    m_distinctID = distinctID;
    record(QStringLiteral("$identify"), {{QStringLiteral("$anon_distinct_id"), m_anonymousID}});
    // record() returns before its own write when the event is refused, so the new ID is saved here
    // in either case.
    persist();
}

void PostHogMacClient::capture(const QString &event, const QVariantMap &properties)
{
    if (m_optedOut || m_closed)
        return;
    record(event, properties);
}

// The client's own values are inserted over those of the caller, so a caller cannot replace them
// under the same keys.
void PostHogMacClient::record(const QString &event, QVariantMap properties)
{
    // What the library itself says about the running build.
    properties.insert(QStringLiteral("$lib"), libraryIdentifier);
    properties.insert(QStringLiteral("$lib_version"), libraryVersion);
    properties.insert(QStringLiteral("$os"), QStringLiteral("Linux"));
    properties.insert(QStringLiteral("$os_version"), m_build.osVersion);
    properties.insert(QStringLiteral("$app_version"), m_build.appVersion);
    properties.insert(QStringLiteral("$app_build"), m_build.appBuild);
    properties.insert(QStringLiteral("$session_id"), m_sessionID);

    // The check before anything of the event is stored or sent.
    const auto safe = safeProperties(event, properties, m_distinctID, m_project);
    if (!safe)
        return;
    // The time and the UUID are fixed at recording, so an entry that is sent again after a failed
    // upload keeps both.
    QJsonObject entry{
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), m_distinctID},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(*safe)},
        {QStringLiteral("timestamp"), iso8601::formatFractional(m_clock.now())},
        {QStringLiteral("uuid"), newUUID()},
    };
    m_queue.append(entry);
    // At the limit the oldest events give way to the newest.
    while (m_queue.size() > maxQueuedEvents)
        m_queue.removeFirst();
    persist();
    if (m_queue.size() >= flushAt)
        upload();
    else
        scheduleFlush();
}

void PostHogMacClient::scheduleFlush()
{
    // Without an ingestion endpoint nothing could pass the filter: do not keep trying.
    if (m_flushTimer || m_closed || m_optedOut || m_endpoint.isEmpty())
        return;
    m_flushTimer = m_clock.schedule(std::chrono::milliseconds(flushIntervalMs), [this] {
        // Zero means no timer is pending. It is cleared first so that upload() does not cancel a
        // timer that has already fired and a new one can be armed.
        m_flushTimer = 0;
        upload();
    });
}

// Sends batch after batch until the queue is empty or stops shrinking. With 150 events queued, a
// first success leaves 50 and a second leaves none, which ends the loop.
QCoro::Task<void> PostHogMacClient::flush()
{
    // The client may be destroyed while this coroutine is suspended, so members are touched after
    // the wait only once this pointer has been checked.
    QPointer<PostHogMacClient> self(this);
    int queued = int(m_queue.size());
    while (self && queued > 0) {
        upload();
        if (!m_inFlight)
            co_return; // closed, opted out, no endpoint, or refused before it left
        auto done = Waker::make();
        m_uploadWaiters.append(done);
        const int code = co_await wait(done);
        // The destructor wakes waiters with 1, wakeWaiters() with 0.
        if (code != 0 || !self)
            co_return;
        // Nothing left, or the upload failed and the events wait for a later one.
        const int left = int(self->m_queue.size());
        if (left >= queued)
            co_return;
        queued = left;
    }
}

void PostHogMacClient::wakeWaiters()
{
    // The list is emptied before anyone is woken, so a flush that resumes and waits again joins a
    // fresh list, not the one being walked.
    for (const auto &waiter : std::exchange(m_uploadWaiters, {}))
        waiter->fire(0);
}

void PostHogMacClient::upload()
{
    if (m_closed || m_optedOut || m_inFlight || m_queue.isEmpty() || m_endpoint.isEmpty())
        return;
    // This upload takes the place of the scheduled one.
    if (m_flushTimer) {
        m_clock.cancel(m_flushTimer);
        m_flushTimer = 0;
    }
    QJsonArray batch;
    // Copies the entries and leaves them in the queue; uploadFinished() removes them once they are
    // accepted.
    for (qsizetype i = 0; i < m_queue.size() && i < maxBatch; ++i)
        batch.append(m_queue.at(i));
    const QJsonObject body{
        {QStringLiteral("api_key"), m_project.token},
        {QStringLiteral("batch"), batch},
        {QStringLiteral("sent_at"), iso8601::formatFractional(m_clock.now())},
    };
    QNetworkRequest request(QUrl(m_endpoint + QStringLiteral("/batch")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader(MacAnalyticsRequestFilter::runHeader, QByteArray::number(m_run));
    // A stalled transfer ends as a failed reply, which frees m_inFlight for the next attempt.
    request.setTransferTimeout(30 * 1000);
    QNetworkReply *reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    m_inFlight = reply;
    // Remembered because events recorded during the request join the end of the queue and are not
    // part of this batch.
    const int count = int(batch.size());
    connect(reply, &QNetworkReply::finished, this, [this, reply, count] { uploadFinished(reply, count); });
}

void PostHogMacClient::uploadFinished(QNetworkReply *reply, int count)
{
    reply->deleteLater();
    // Cleared before anything below, since upload() does nothing while a request is under way.
    if (m_inFlight == reply)
        m_inFlight = nullptr;
    // After close() the queue and the file stay as they were, but a waiting flush must still be
    // released.
    if (m_closed) {
        wakeWaiters();
        return;
    }
    // Without an HTTP response the attribute is empty and converts to 0, which counts as failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        for (int i = 0; i < count && !m_queue.isEmpty(); ++i)
            m_queue.removeFirst();
        persist();
        // A waiting flush sends the rest itself.
        if (!m_uploadWaiters.isEmpty())
            wakeWaiters();
        else if (m_queue.size() >= flushAt)
            upload();
        else if (!m_queue.isEmpty())
            scheduleFlush();
        return;
    }
    // Refused, offline or rejected: the events wait for the next attempt.
    scheduleFlush();
    wakeWaiters();
}

// A request already under way is left to finish, and its accepted events are still removed from
// the queue.
void PostHogMacClient::optOut()
{
    m_optedOut = true;
    if (m_flushTimer) {
        m_clock.cancel(m_flushTimer);
        m_flushTimer = 0;
    }
}

void PostHogMacClient::close()
{
    // Set before the abort, so that the finished() it causes takes the closed branch of
    // uploadFinished() and no retry is scheduled.
    m_closed = true;
    if (m_flushTimer) {
        m_clock.cancel(m_flushTimer);
        m_flushTimer = 0;
    }
    if (m_inFlight)
        m_inFlight->abort();
}

void PostHogMacClient::load()
{
    const QString file = m_cacheDirectory + QStringLiteral("/analytics.json");
    if (const auto bytes = files::readAtMost(file, maxStateBytes)) {
        const QJsonObject state = QJsonDocument::fromJson(*bytes).object();
        const QString anonymous = state.value(QStringLiteral("anonymousId")).toString();
        // An unreadable or malformed file gives an empty string here. Without a valid anonymous ID
        // the stored distinct ID and queue are ignored too, and a new identity is made below.
        if (isUUID(anonymous)) {
            m_anonymousID = anonymous;
            const QString distinct = state.value(QStringLiteral("distinctId")).toString();
            m_distinctID = distinct.isEmpty() ? anonymous : distinct;
            m_queue = state.value(QStringLiteral("queue")).toArray();
        }
    }
    if (m_anonymousID.isEmpty()) {
        m_anonymousID = newUUID();
        m_distinctID = m_anonymousID;
    }
    if (!m_queue.isEmpty())
        scheduleFlush();
}

void PostHogMacClient::persist()
{
    // Once closed, this client no longer writes the file, which keeps its last saved state.
    if (m_closed)
        return;
    const QJsonObject state{
        {QStringLiteral("anonymousId"), m_anonymousID},
        {QStringLiteral("distinctId"), m_distinctID},
        {QStringLiteral("queue"), m_queue},
    };
    // A failed write is not reported; the events remain in memory and the next call writes the
    // whole state again.
    if (files::ensurePrivateDirectory(m_cacheDirectory))
        (void)files::writeAtomically(m_cacheDirectory + QStringLiteral("/analytics.json"), QJsonDocument(state).toJson(QJsonDocument::Compact));
}

} // namespace marl
