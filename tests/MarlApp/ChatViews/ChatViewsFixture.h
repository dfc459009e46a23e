#pragma once

// The chat views on the real chat store and client, against the fake service on 127.0.0.1 with
// the development service's chat routes, all on one virtual clock that the views' timers share.

#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatStore.h"
#include "DevChat.h"
#include "Environment/BackendClient.h"
#include "Environment/CredentialSource.h"
#include "FakeAppModel.h"
#include "FakeService.h"
#include "Runtime/VirtualClock.h"
#include "Components/ViewClock.h"
#include "FixedCredentials.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>

#include <chrono>
#include <functional>

namespace marl::test {

class ChatViewsFixture : public ::testing::Test {
protected:
    ChatViewsFixture()
        : backend(
              [this] {
                  AppEnvironment env;
                  env.apiBaseURL = service.baseUrl();
                  return env;
              }(),
              credentials, nam, QStringLiteral("2.0.1"), clock),
          client(backend), store(client, clock, {}), model(clock, store)
    {
        ViewClock::use(&clock);
        devChat.setPace(0);
        model.signInReady();
        store.reset(QStringLiteral("dev-account"));
    }
    ~ChatViewsFixture() override { ViewClock::use(nullptr); }

    // A read the test started last (the messages of a chat it opened, say) must end while the
    // client and the clock it waits on still exist.
    void TearDown() override
    {
        spinUntil([this] { return !store.loadingMessages() && !store.loadingThreads() && !store.sending(); });
        QDeadlineTimer rest(50);
        while (!rest.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Runs the event loop (real time, for the requests on 127.0.0.1) until `done` holds.
    static bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        QDeadlineTimer deadline(limit);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

    VirtualClock clock{QDateTime(QDate(2026, 12, 23), QTime(16, 0), QTimeZone::utc())};
    FakeService service{clock};
    bool listening = service.listen();
    DevChat devChat{service, [](const RecordedRequest &) -> std::optional<QString> { return QStringLiteral("dev-account"); }};
    test::FixedCredentials credentials{QStringLiteral("token")};
    QNetworkAccessManager nam;
    BackendClient backend;
    MarlChatClient client;
    MarlChatStore store;
    FakeAppModel model;
};

} // namespace marl::test

#include <QAccessible>
#include <QQuickItem>

namespace marl::test {

// What accessibility reads of an item: its name and its description (where the views put what
// the design calls the accessibility value).
inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

inline QString accessibleDescription(QQuickItem *item)
{
    QAccessibleInterface *a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a ? a->text(QAccessible::Description) : QString();
}

} // namespace marl::test
