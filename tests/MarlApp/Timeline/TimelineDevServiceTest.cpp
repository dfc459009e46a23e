/*
 * Takes the timeline page through a whole visit: sign in, load today, pick yesterday, return and
 * run a to-do. Clicks go through the QML page to AppModel and its services, which talk to a
 * service listening inside the test; the test then reads the outcome from the models and from what
 * the development service recorded. Loading is asynchronous, so most steps wait for a condition
 * before the next one. At the end the page is destroyed first, then the model is shut down while
 * its services still exist.
 */
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Composition/AppServices.h"
#include "Defaults/MemoryUserDefaults.h"
#include "DevService.h"
#include "DevServiceApp.h"
#include "FakeService.h"
#include "Notifications/FakeNotificationCenter.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Secrets/FakeSecretStore.h"
#include "Components/ViewClock.h"
#include "Terminal/TerminalOpener.h"
#include "Timeline/TimelinePageModel.h"
#include "TimelineStore/TimelineStore.h"
#include "Updates/FakeUpdateDriver.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <ctime>

namespace marl {
namespace {

// The timeline page on the application's real services, signed in against the development
// service on 127.0.0.1, as `./marl run --dev` shows it.
class TimelineDevService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tzset() makes the C library take up the new TZ, so that local days agree with the UTC
        // day used for yesterday below.
        qputenv("TZ", "UTC");
        tzset();
        ASSERT_TRUE(service.listen());
        // The options point at the fixture's own fakes, so the AppServices built from them must
        // not outlive the fixture.
        options = test::devServiceOptions(service.baseUrl(), {&secrets, &browser, &terminal, &notifications, &loginItem, &driver});
        options.defaults = &defaults;
        options.clock = &clock;
        ViewClock::use(&clock);
    }
    // Runs before the fixture's members are destroyed, so the views are never left with a dead
    // clock.
    void TearDown() override { ViewClock::use(nullptr); }

    // Many items can share one object name, so this returns all that are shown, or an empty list.
    // isVisible() is also false when a parent is hidden, but it takes no account of scrolling.
    std::vector<QQuickItem *> visible(test::QmlHarness &ui, const QString &name)
    {
        std::vector<QQuickItem *> out;
        for (QObject *o : ui.objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (item && item->isVisible())
                out.push_back(item);
        }
        return out;
    }

    VirtualClock clock{QDateTime::currentDateTimeUtc()};
    FakeService service;
    DevService dev{service, [](const QString &) {}};
    MemoryUserDefaults defaults;
    FakeSecretStore secrets;
    FakeUrlOpener browser;
    test::NoTerminalOpener terminal;
    FakeNotificationCenter notifications;
    FakeLoginItem loginItem;
    FakeUpdateDriver *driver = nullptr;
    AppServicesOptions options;
};

TEST_F(TimelineDevService, OpensAtTheEndPicksADayAndRunsAToDo)
{
    // Declared before the model and therefore destroyed after it.
    AppServices services(options);
    AppModel model(services.dependencies(), services.takeUpdater());
    // The page below is loaded without being handed a model, so the instance is set beforehand.
    AppModel::setInstance(&model);
    QCoro::waitFor(model.start());
    const QString email = QStringLiteral("dev@example.com");
    QCoro::waitFor(model.sendEmailCode(email));
    // The code comes straight from the development service, and is read only once the sending has
    // finished.
    QCoro::waitFor(model.verifyEmailCode(email, dev.lastCode(email).value_or(QString())));
    ASSERT_TRUE(model.accountState().isSignedIn());
    model.setPage(AppPage::timeline);

    {
        // The harness lives in this inner scope, so the QML tree is gone before the instance is
        // cleared and the model quits.
        test::QmlHarness ui;
        ASSERT_TRUE(ui.load(QStringLiteral("Timeline/TimelinePage.qml"), {}, QSize(860, 700)));
        auto *page = qvariant_cast<TimelinePageModel *>(ui.root()->property("pageModel"));
        ASSERT_TRUE(page);
        ASSERT_TRUE(ui.waitFor([&] { return page->feed()->count() == 7; }, std::chrono::seconds(10)));
        // The page lands on the day's last row.
        ASSERT_TRUE(ui.waitFor([&] {
            for (QQuickItem *row : visible(ui, QStringLiteral("timeline.logRow"))) {
                if (row->property("last").toBool())
                    return true;
            }
            return false;
        }));
        QQuickItem *feed = ui.item(QStringLiteral("timeline.feed"));
        // A row can count as visible while scrolled out of sight, so the feed itself is asked too.
        // A contentY above 0 rules out a feed that shows its end merely because it has not
        // scrolled.
        ASSERT_TRUE(ui.waitFor([&] { return feed->property("endVisible").toBool() && feed->property("contentY").toReal() > 0; }));
        ui.grab(QStringLiteral("timeline-dev-service"));

        // Yesterday, picked in the grid, is loaded.
        ASSERT_TRUE(ui.click(QStringLiteral("timeline.dayButton")));
        const QString yesterday = dev.timeline().yesterday(QTimeZone::utc());
        // Once the markers are in, the day buttons stay as they are.
        const auto cellOf = [&](const QString &key) -> QQuickItem * {
            // Searches afresh on each call, so no pointer to a button from before the markers
            // arrived is kept.
            for (QQuickItem *day : visible(ui, QStringLiteral("timeline.day"))) {
                if (day->property("key") == key)
                    return day;
            }
            return nullptr;
        };
        // A day missing from the markers reads as false, so this waits until yesterday is present
        // and marked.
        ASSERT_TRUE(ui.waitFor([&] { return model.timeline().markers().value(yesterday, false); }, std::chrono::seconds(10)));
        ASSERT_TRUE(ui.waitFor([&] { return ui.property(QStringLiteral("timeline.pickerLayer"), "opacity").toReal() == 1; }));
        ui.settle();
        ASSERT_TRUE(cellOf(yesterday));
        ASSERT_TRUE(ui.click(cellOf(yesterday)));
        // The chosen day has changed by the time the click returns; its rows arrive later, hence
        // the wait that follows.
        EXPECT_EQ(model.timeline().day(), yesterday);
        ASSERT_TRUE(ui.waitFor([&] { return page->feed()->indexOf(QStringLiteral("activity:a-review")) >= 0; },
                               std::chrono::seconds(10)));
        EXPECT_EQ(page->dayLabel(), "Yesterday");

        // Back to today; tapping a ready to-do sends its run.
        ASSERT_TRUE(ui.waitFor([&] { return ui.property(QStringLiteral("timeline.pickerLayer"), "opacity").toReal() == 0; }));
        // The picker has faded out completely by now, so this click opens it anew.
        ASSERT_TRUE(ui.click(QStringLiteral("timeline.dayButton")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.property(QStringLiteral("timeline.pickerLayer"), "opacity").toReal() == 1; }));
        ASSERT_TRUE(ui.click(QStringLiteral("timeline.today")));
        ASSERT_TRUE(ui.waitFor([&] { return page->feed()->count() == 7; }, std::chrono::seconds(10)));
        // Leaves the end of the feed, since the to-do is looked for from the top.
        QMetaObject::invokeMethod(feed, "toTop");
        QQuickItem *check = nullptr;
        ASSERT_TRUE(ui.waitFor([&] {
            for (QQuickItem *c : visible(ui, QStringLiteral("timeline.todoCheck"))) {
                if (c->parentItem()->property("todoId") == QLatin1String("t-checklist"))
                    check = c;
            }
            return check != nullptr;
        }));
        ASSERT_TRUE(ui.click(check));
        // Comparing the whole list means that a second run, or a run of another to-do, would not
        // match. The wait after it makes sure that the model has finished with the request too.
        ASSERT_TRUE(ui.waitFor([&] { return dev.timeline().runs() == QStringList{"t-checklist"}; }, std::chrono::seconds(10)));
        ASSERT_TRUE(ui.waitFor([&] { return model.timeline().todoBusy().isEmpty(); }, std::chrono::seconds(10)));
    }
    AppModel::setInstance(nullptr);
    // Waits for the shutdown to finish before the model and its services go out of scope.
    QCoro::waitFor(model.prepareToQuit(true));
}

} // namespace
} // namespace marl
