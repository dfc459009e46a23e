#pragma once

#include "Analytics/MacAnalyticsClient.h"
#include "Analytics/MacAnalyticsProject.h"
#include "Analytics/MacAnalyticsRequestFilter.h"
#include "Runtime/Waker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QNetworkReply;

namespace marl {

class Clock;

// What the client adds to every event about the running build.
struct MacAnalyticsBuild {
    QString appVersion;
    QString appBuild;
    QString osVersion;

    static MacAnalyticsBuild current();
};

// Our analytics client: a small batch uploader that speaks the analytics service's batch format
// ({"api_key", "batch": [{"event", "distinct_id", "properties", "timestamp", "uuid"}]}) to
// <endpoint>/batch. It collects nothing by itself. Every event passes safeProperties() before it is
// queued; the queue and the identity live in the project's cache folder (deleting it deletes
// them); every request goes through MacAnalyticsRequestFilter with this client's run number.
class PostHogMacClient : public QObject, public MacAnalyticsClient {
    Q_OBJECT
public:
    // The identifier of the service's client library for Apple platforms, which the service reads.
    static inline const QString libraryIdentifier = QStringLiteral("posthog-ios");
    static inline const QString libraryVersion = QStringLiteral("3.0.0");
    static constexpr int flushAt = 20;               // events queued before an upload starts at once
    static constexpr int flushIntervalMs = 30 * 1000; // otherwise at most this long after an event
    static constexpr int maxQueuedEvents = 1000;      // older events go first beyond this

    PostHogMacClient(const MacAnalyticsProject &project, QString endpoint, QString cacheDirectory, MacAnalyticsBuild build,
                     Clock &clock, QObject *parent = nullptr);
    ~PostHogMacClient() override;

    qint64 run() const override { return m_run; }
    QString currentDistinctID() const override { return m_distinctID; }
    void identify(const QString &distinctID) override;
    void capture(const QString &event, const QVariantMap &properties) override;
    void optOut() override;
    void close() override;
    // Uploads batch after batch until the queue is empty or an upload fails.
    QCoro::Task<void> flush() override;

    // Uploads what is queued now (one batch in flight at a time).
    void upload();
    int queuedCount() const { return int(m_queue.size()); }
    MacAnalyticsNetworkAccess &network() { return m_network; }

    // The properties that may leave with an event, or none to drop it.
    static std::optional<QVariantMap> safeProperties(const QString &event, const QVariantMap &properties,
                                                     const QString &distinctID, const MacAnalyticsProject &project);

private:
    void record(const QString &event, QVariantMap properties);
    void load();
    void persist();
    void scheduleFlush();
    void uploadFinished(QNetworkReply *reply, int count);
    void wakeWaiters();

    MacAnalyticsProject m_project;
    QString m_endpoint;
    QString m_cacheDirectory;
    MacAnalyticsBuild m_build;
    Clock &m_clock;
    qint64 m_run;
    MacAnalyticsNetworkAccess m_network;
    QString m_anonymousID;
    QString m_distinctID;
    QString m_sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QJsonArray m_queue;
    quint64 m_flushTimer = 0;
    QPointer<QNetworkReply> m_inFlight;
    // Flushes waiting for the upload in flight.
    QList<std::shared_ptr<Waker>> m_uploadWaiters;
    bool m_optedOut = false;
    bool m_closed = false;
};

} // namespace marl
