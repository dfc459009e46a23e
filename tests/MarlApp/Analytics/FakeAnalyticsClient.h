#pragma once

#include "Analytics/MacAnalyticsClient.h"
#include "Analytics/MacAnalyticsRequestFilter.h"
#include "Runtime/Waker.h"

#include <QList>
#include <QUuid>

namespace marl::test {

struct Captured {
    QString event;
    QVariantMap properties;
    QString distinctID;
};

// Records what MacAnalytics asks of its client, like the real one: anonymous until identified.
class FakeClient : public MacAnalyticsClient {
public:
    explicit FakeClient(QList<Captured> &log) : m_log(log), m_run(MacAnalyticsRequestFilter::takeRun()) {}
    qint64 run() const override { return m_run; }
    QString currentDistinctID() const override { return m_id; }
    void identify(const QString &id) override { m_id = id; ++identifies; }
    void capture(const QString &event, const QVariantMap &properties) override
    {
        if (!optedOut && !closed)
            m_log.append({event, properties, m_id});
    }
    void optOut() override { optedOut = true; }
    void close() override { closed = true; }
    // While holdFlush is set, a flush ends only once it fires.
    QCoro::Task<void> flush() override
    {
        ++flushes;
        if (auto hold = holdFlush)
            co_await wait(hold);
    }
    std::shared_ptr<Waker> holdFlush;

    int identifies = 0;
    int flushes = 0;
    bool optedOut = false;
    bool closed = false;

private:
    QList<Captured> &m_log;
    qint64 m_run;
    QString m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

} // namespace marl::test
