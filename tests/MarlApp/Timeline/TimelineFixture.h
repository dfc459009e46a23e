/*
 * Gives timeline page tests a signed-in app model over a store whose requests end in an in-process
 * service. A request is recorded, waits one event-loop turn, waits again while replies are held,
 * then goes to the script and, if that has no answer, to the development timeline. Service, store
 * and views share one virtual clock. Replies land only while events are processed, hence settle()
 * after a step that loads.
 */
#pragma once

#include "Appearance/FakeAppearance.h"
#include "DevTimeline.h"
#include "FakeAppModel.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "TimelineStore/TimelineBackend.h"
#include "Timeline/TimelinePageModel.h"
#include "TimelineStore/TimelineStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>

#include <ctime>
#include <functional>
#include <memory>

namespace marl::timeline_test {

// The timeline's requests answered by the development service's timeline, in process, on the
// test's clock. A script can answer a request first; `hold` keeps replies back until `release`.
class FakeTimelineService final : public TimelineBackend
{
public:
    struct Request {
        QString method;
        QString path;
        QMap<QString, QString> query;
        std::optional<QJsonObject> body;
    };
    using Script = std::function<std::optional<Result<QByteArray>>(const Request &)>;

    explicit FakeTimelineService(Clock &clock) : dev([&clock] { return clock.now(); }) {}
    ~FakeTimelineService() override { release(); }

    QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                         std::optional<QJsonObject> body, QMap<QString, QString>, double,
                                         CancelToken) override
    {
        // Taken by value, since the coroutine suspends below and the caller's own arguments may be
        // gone by then.
        const Request request{method, path, query, body};
        requests.append(request);
        // Replies come on a later turn of the event loop, as from the network.
        auto next = Waker::make();
        Waker::fireQueued(next, 0);
        co_await wait(next);
        // Read after the first turn, so it can still be set once the call is made. Clearing it
        // frees no request already waiting; that takes release().
        if (hold) {
            auto waker = Waker::make();
            held.append(waker);
            co_await wait(waker);
        }
        if (script) {
            if (auto scripted = script(request))
                co_return *scripted;
        }
        const auto reply = dev.handle(method, path, query, body.value_or(QJsonObject()));
        if (!reply)
            co_return fail(BackendError{404, QStringLiteral("not_found"), QStringLiteral("Not found.")});
        if (reply->status >= 400)
            co_return fail(BackendError{reply->status, std::nullopt, QStringLiteral("Refused.")});
        co_return QJsonDocument(reply->body).toJson(QJsonDocument::Compact);
    }

    void release()
    {
        // Emptied before firing, so a request that starts to wait during the loop joins a fresh
        // list.
        const auto waiting = std::exchange(held, {});
        for (const auto &w : waiting)
            w->fire(0);
    }
    int count(const QString &method, const QString &path) const
    {
        int n = 0;
        for (const auto &r : requests)
            n += r.method == method && r.path == path;
        return n;
    }

    DevTimeline dev;
    Script script;
    bool hold = false;
    QList<Request> requests;
    QList<std::shared_ptr<Waker>> held;
};

inline void settle()
{
    // One turn is not enough: a reply takes its own, and the tasks it resumes may queue more.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// A signed-in user on Monday 2 March 2026 at 18:00 UTC, with the store on the fake service and
// the views' clock the test's own.
class TimelineFixture : public ::testing::Test
{
protected:
    TimelineFixture()
    {
        qputenv("TZ", "UTC");
        tzset();
        ViewClock::use(&clock);
        Theme::use(&appearance);
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        model.setPageName(QStringLiteral("timeline"));
    }
    ~TimelineFixture() override
    {
        // Held replies finish while the theme and the views' clock are still set.
        service.release();
        settle();
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    QList<QVariantMap> actions() const
    {
        QList<QVariantMap> out;
        for (const auto &c : model.captured) {
            if (c.event == QLatin1String("mac_timeline_action"))
                out.append(c.properties);
        }
        return out;
    }

    // Order matters: the service reads the clock by reference, the store is built on both and the
    // model on the store. The store's analytics call the model, so nothing may be captured before
    // it exists.
    VirtualClock clock{QDateTime(QDate(2026, 3, 2), QTime(18, 0), Qt::UTC)};
    FakeAppearance appearance;
    FakeTimelineService service{clock};
    TimelineStore store{service, clock,
                        TimelineAnalytics{[] { return QUuid(); },
                                          [this](const QString &e, const QVariantMap &p) { model.capture(e, p); }}};
    test::FakeAppModel model{clock, store};
};

} // namespace marl::timeline_test
