/*
 * Drives the timeline page, its to-do lines and its pickers through their public methods and
 * checks what a view would read from them. Each test acts on the page or the store, lets the fake
 * service's replies land with settle(), then compares feed rows, signals, notices or recorded
 * requests. Checks placed before settle() are deliberate: they pin what shows before a reply.
 * Page, store and service share the fixture's clock, so polls and running clocks move only with
 * clock.advance().
 */
#include "Desktop/EmailComposer.h"
#include "TimelineFixture.h"
#include "Timeline/TimelinePickerModels.h"
#include "Timeline/TimelineTodoLine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>

using namespace marl;
using namespace marl::timeline_test;
using namespace std::chrono_literals;

namespace {

class TimelinePageModelTest : public TimelineFixture
{
protected:
    // The page shown in a visible window, its first load answered.
    std::unique_ptr<TimelinePageModel> openPage()
    {
        auto page = std::make_unique<TimelinePageModel>(&model, nullptr);
        page->appear();
        settle();
        return page;
    }

    // The feed is reached through a non-const accessor, so the cast lets the helper take a const
    // page; it only reads.
    static QStringList ids(const TimelinePageModel &page) { return const_cast<TimelinePageModel &>(page).feed()->ids(); }
    static QVariantMap row(TimelinePageModel &page, const QString &id)
    {
        // A missing row gives an empty map, so the expectations on its values fail with a readable
        // message instead of reading past the list.
        const int at = page.feed()->indexOf(id);
        return at < 0 ? QVariantMap() : page.feed()->entries().at(at).row;
    }
    static bool expanded(TimelinePageModel &page, const QString &id)
    {
        // A missing row reads as collapsed, the same as a present one that is closed.
        const int at = page.feed()->indexOf(id);
        return at >= 0 && page.feed()->entries().at(at).expanded;
    }
};

// Counts every change a view of the feed would see.
struct FeedChanges {
    // The spies count from construction on, so make this after the load whose changes should not
    // be counted.
    explicit FeedChanges(QAbstractItemModel *model)
        : data(model, &QAbstractItemModel::dataChanged), inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved), moved(model, &QAbstractItemModel::rowsMoved),
          reset(model, &QAbstractItemModel::modelReset)
    {
    }
    // One model operation may show up in several signals; the sum is zero only if none was sent at
    // all, a reset included.
    int total() const { return int(data.count() + inserted.count() + removed.count() + moved.count() + reset.count()); }
    QSignalSpy data, inserted, removed, moved, reset;
};

} // namespace

TEST_F(TimelinePageModelTest, TheFixtureDayInTimeOrderWithItsTexts)
{
    auto page = openPage();
    EXPECT_TRUE(store.polling());
    EXPECT_EQ(ids(*page), (QStringList{"log:workout:w-run", "log:food:r-breakfast", "activity:a-standup",
                                       "activity:a-landlord", "log:food:r-lunch", "activity:a-coffee",
                                       "log:workout:w-0"}));
    EXPECT_EQ(page->dayLabel(), "Today");
    EXPECT_EQ(page->dayAccessibleName(), "Monday, March 2, 2026. Choose day");
    EXPECT_EQ(page->dateDetail(), "Monday, Mar 2");
    EXPECT_EQ(page->dayStatus(), "activities");

    const QVariantMap standup = row(*page, "activity:a-standup");
    EXPECT_EQ(standup.value("title"), "Morning stand-up with the design team");
    EXPECT_TRUE(standup.value("clock").toString().contains("9:02")) << standup.value("clock").toString().toStdString();
    EXPECT_TRUE(standup.value("clock").toString().contains("9:31"));
    // The spoken name is built from the title and the clock text, joined by a comma, so it must
    // change with either of them.
    EXPECT_EQ(standup.value("accessibleName"), standup.value("title").toString() + ", " + standup.value("clock").toString());
    EXPECT_EQ(standup.value("icon"), "person.3");
    EXPECT_EQ(standup.value("note"), "written");
    EXPECT_EQ(standup.value("people"), "With Priya, Tom, and Ana");
    EXPECT_EQ(standup.value("decisions").toStringList(), QStringList{"Ship on Thursday instead of Tuesday"});
    EXPECT_EQ(standup.value("todoIds").toStringList(), (QStringList{"t-checklist", "t-deck"}));
    const QVariantList quotes = standup.value("evidence").toList();
    // Stops the test here if a quote is missing, as the next line indexes the second one.
    ASSERT_EQ(quotes.size(), 2);
    EXPECT_EQ(quotes[1].toMap().value("quote"), "Thursday works for QA.");

    // Not written: the blank participant and detail go, two details stay, the step has its due label;
    // quotes that are only blanks leave no fold.
    const QVariantMap landlord = row(*page, "activity:a-landlord");
    EXPECT_EQ(landlord.value("note"), "notWritten");
    EXPECT_EQ(landlord.value("people"), "With Sam");
    EXPECT_EQ(landlord.value("facts").toStringList(),
              (QStringList{"The rent stays the same for another year", "The heating gets serviced in October"}));
    EXPECT_EQ(landlord.value("step"), "Send the signed lease back");
    EXPECT_EQ(landlord.value("due"), "Due Friday");
    EXPECT_TRUE(landlord.value("evidence").toList().isEmpty());
    // Only Mac tasks are to-do lines; the e-mail is not.
    EXPECT_EQ(landlord.value("todoIds").toStringList(), QStringList{"t-pdf"});
    EXPECT_EQ(row(*page, "activity:a-coffee").value("note"), "tooSmall");

    // Logs: totals for food groups only, figures in US English, a warning for an unconfirmed amount.
    const QVariantMap lunch = row(*page, "log:food:r-lunch");
    EXPECT_TRUE(lunch.value("several").toBool());
    EXPECT_TRUE(lunch.value("open").toBool());
    // The thousands comma and decimal point are fixed by the expectation, so the system's locale
    // must not reach these texts.
    EXPECT_EQ(lunch.value("kcalTotal"), "1,234.5 kcal total");
    EXPECT_TRUE(lunch.value("total").toString().startsWith("By 12:30"));
    const QVariantList entries = lunch.value("entries").toList();
    ASSERT_EQ(entries.size(), 2);
    // Figures are read by position: index 1 is rounded to three decimals, index 3 shows a dash in
    // place of a number.
    EXPECT_EQ(entries[0].toMap().value("figures").toList()[1].toMap().value("value"), "12.346");
    EXPECT_EQ(entries[0].toMap().value("figures").toList()[3].toMap().value("value"), QStringLiteral("\u2014"));
    EXPECT_FALSE(entries[1].toMap().value("settled").toBool());
    EXPECT_EQ(row(*page, "log:food:r-breakfast").value("entries").toList()[0].toMap().value("header"), "nutrition");
    EXPECT_TRUE(row(*page, "log:workout:w-run").value("total").toString().isEmpty());
    EXPECT_FALSE(row(*page, "log:workout:w-run").value("names").toBool());
    EXPECT_TRUE(row(*page, "log:workout:w-0").value("names").toBool());

    // Loose to-dos are those no activity row lists: t-checklist sits under the stand-up and
    // t-table under the coffee, so neither appears here.
    EXPECT_EQ(page->looseTodoIds(), (QStringList{"t-backup", "t-invoice", "t-plants", "t-call"}));
    EXPECT_EQ(row(*page, "activity:a-coffee").value("todoIds").toStringList(),
              (QStringList{"t-table", "t-playlist", "t-trip"}));
}

TEST_F(TimelinePageModelTest, BadTextsFromTheServiceShowAsFallbacks)
{
    // Replaces the three loads of a day; any other request falls through to the development
    // timeline by returning nullopt.
    service.script = [](const FakeTimelineService::Request &r) -> std::optional<Result<QByteArray>> {
        if (r.path == QLatin1String("timeline/activities")) {
            // In the raw string the backslash and n reach the JSON parser as an escape, so the
            // headline is made of blanks and a line break only.
            return QByteArray(R"({"data":{"activities":[{"id":"x","headline":"  \n ","firstHeardAt":"2026-03-02T09:00:00Z",
                "lastHeardAt":"2026-03-02T09:30:00Z","participants":[],"details":[],"note":{"summary":"<b>Bold</b> plans"},
                "evidence":[{"id":"e","at":"soon","text":"quoted"}]}]}})");
        }
        if (r.path == QLatin1String("logs/day"))
            return QByteArray(R"({"data":{"food":{"items":[{"id":"f","name":"Toast","eaten_at":"whenever","kcal":90}]}}})");
        if (r.path == QLatin1String("todos"))
            return QByteArray(R"({"data":[]})");
        return std::nullopt;
    };
    auto page = openPage();
    const QVariantMap blank = row(*page, "activity:x");
    EXPECT_EQ(blank.value("title"), "Activity");
    EXPECT_TRUE(blank.value("accessibleName").toString().startsWith("Activity, "));
    // Markup from the service is passed on as it came, as plain characters; the model neither
    // strips nor escapes it.
    EXPECT_EQ(blank.value("summary"), "<b>Bold</b> plans");
    EXPECT_EQ(blank.value("evidence").toList()[0].toMap().value("time"), "Time unavailable");
    const QVariantMap toast = row(*page, "log:food:f");
    // The unreadable eating time costs only the clock text. The row stays, and its total still
    // counts the 90 kcal behind a dash for the time.
    EXPECT_EQ(toast.value("clock"), QStringLiteral("\u2014"));
    EXPECT_TRUE(toast.value("total").toString().startsWith(QStringLiteral("By \u2014 \u00B7 90\u00A0kcal")));
}

TEST_F(TimelinePageModelTest, OneActivityIsExpandedAtATime)
{
    auto page = openPage();
    // No settle() between the two toggles: the second must close the first within the store, not
    // through a later feed update.
    page->toggleActivity("a-standup");
    page->toggleActivity("a-landlord");
    EXPECT_EQ(store.expandedActivity(), std::optional<QString>("a-landlord"));
    settle();
    EXPECT_FALSE(expanded(*page, "activity:a-standup"));
    EXPECT_TRUE(expanded(*page, "activity:a-landlord"));
    const QVariantMap expand{{"action", "expand_activity"}};
    // Opening is recorded, and the closing of a-standup that came with the second toggle is not,
    // so two toggles give two equal entries.
    EXPECT_EQ(actions(), (QList<QVariantMap>{expand, expand}));

    // Toggling the open row closes it without an entry, so the count stays at two.
    page->toggleActivity("a-landlord");
    EXPECT_EQ(store.expandedActivity(), std::nullopt);
    EXPECT_EQ(actions().size(), 2);

    // Food groups the same way, on their own field.
    page->toggleActivity("a-coffee");
    page->toggleLog("food:r-lunch");
    page->toggleLog("food:r-breakfast");
    EXPECT_EQ(store.expandedLog(), std::optional<QString>("food:r-breakfast"));
    EXPECT_EQ(store.expandedActivity(), std::optional<QString>("a-coffee"));
    page->toggleLog("food:r-breakfast");
    // Two entries from before, then a-coffee, the lunch and the breakfast make five; closing the
    // breakfast adds none.
    EXPECT_EQ(actions().size(), 5);
    EXPECT_EQ(actions().last(), (QVariantMap{{"action", "expand_log"}}));
}

TEST_F(TimelinePageModelTest, ArchivingTakesTheRowAwayAndCollapses)
{
    auto page = openPage();
    page->toggleActivity("a-standup");
    page->archive("a-standup");
    // Checked before settle(), so the collapse comes with the tap and does not wait for the reply.
    EXPECT_EQ(store.expandedActivity(), std::nullopt);
    settle();
    EXPECT_EQ(page->feed()->indexOf("activity:a-standup"), -1);
    EXPECT_TRUE(service.dev.archived().contains("a-standup"));
    // The to-dos of an archived activity go with it.
    EXPECT_FALSE(page->looseTodoIds().contains("t-checklist"));

    // The open row is not the archived one here: archiving a-coffee still collapses a-landlord.
    page->toggleActivity("a-landlord");
    page->archive("a-coffee");
    EXPECT_EQ(store.expandedActivity(), std::nullopt);
    settle();
    EXPECT_EQ(page->feed()->indexOf("activity:a-coffee"), -1);

    // A refused archive brings the row back with the store's notice.
    service.script = [](const FakeTimelineService::Request &r) -> std::optional<Result<QByteArray>> {
        // Only the PATCH is refused; loads still get their normal answers, so the row can come
        // back only by the archive being undone.
        if (r.method == QLatin1String("PATCH"))
            return fail(BackendError{500, std::nullopt, QStringLiteral("Down.")});
        return std::nullopt;
    };
    page->archive("a-landlord");
    settle();
    EXPECT_NE(page->feed()->indexOf("activity:a-landlord"), -1);
    EXPECT_EQ(model.noticeText(), "Could not archive activity. Try again.");
}

TEST_F(TimelinePageModelTest, PollingFollowsTheWindowAndThePage)
{
    auto page = std::make_unique<TimelinePageModel>(&model, nullptr);
    // Building the page starts nothing; appear() does, and only with a visible window.
    EXPECT_FALSE(store.polling());
    page->appear();
    EXPECT_TRUE(store.polling());
    model.setWindowVisible(false);
    EXPECT_FALSE(store.polling());
    model.setWindowVisible(true);
    EXPECT_TRUE(store.polling());

    page->setCalendarOpen(true);
    EXPECT_TRUE(store.calendarOpen());
    // Destroyed without disappear(): the page must stop the polling and close the calendar by
    // itself, or the store would go on for a page that is gone.
    page.reset();
    EXPECT_FALSE(store.polling());
    EXPECT_FALSE(store.calendarOpen());

    // A page opened while the window is hidden waits for it.
    model.setWindowVisible(false);
    page = std::make_unique<TimelinePageModel>(&model, nullptr);
    page->appear();
    EXPECT_FALSE(store.polling());
    model.setWindowVisible(true);
    EXPECT_TRUE(store.polling());
    page->disappear();
    EXPECT_FALSE(store.polling());
    // Once gone, the window no longer starts it.
    model.setWindowVisible(false);
    model.setWindowVisible(true);
    EXPECT_FALSE(store.polling());
}

TEST_F(TimelinePageModelTest, APollThatChangesNothingTouchesNoRow)
{
    auto page = openPage();
    // Taken after the first load, so the later comparison proves that a whole-day reload did
    // happen and the quiet signals are not just a lack of polls.
    const int loads = service.count("GET", "timeline/activities");
    FeedChanges changes(page->feed());
    QSignalSpy texts(page.get(), &TimelinePageModel::dayTextsChanged);
    QSignalSpy status(page.get(), &TimelinePageModel::dayStatusChanged);
    // Six steps of 5 s make 30 s, the interval after which the poll reloads the whole day and not
    // the to-dos alone.
    for (int i = 0; i < 6; ++i) {
        clock.advance(5s);
        settle();
    }
    EXPECT_GT(service.count("GET", "timeline/activities"), loads);
    EXPECT_EQ(changes.total(), 0);
    EXPECT_EQ(texts.count(), 0);
    EXPECT_EQ(status.count(), 0);

    // A run changes the to-do, not the row; archiving one row removes exactly that row.
    page->check("t-checklist");
    settle();
    EXPECT_EQ(changes.total(), 0);
    EXPECT_EQ(service.dev.runs(), QStringList{"t-checklist"});
    page->archive("a-coffee");
    settle();
    EXPECT_EQ(changes.removed.count(), 1);
    // The total equals the removals, so no reset, move or data change came along with the one
    // removed row.
    EXPECT_EQ(changes.total(), 1);
}

TEST_F(TimelinePageModelTest, ScrollFollowing)
{
    auto page = std::make_unique<TimelinePageModel>(&model, nullptr);
    QSignalSpy toEnd(page.get(), &TimelinePageModel::scrollToEnd);
    QSignalSpy toTop(page.get(), &TimelinePageModel::scrollToTop);
    // Opening the page on rows it already has lands at their end; a page opened before its rows
    // arrive follows them when they do.
    page->appear();
    EXPECT_EQ(toEnd.count(), 0);
    settle();
    EXPECT_EQ(toEnd.count(), 1);
    EXPECT_EQ(page->followed(), "2026-03-02");
    // The store keeps its rows when the page goes, so the next page has them as soon as it
    // appears.
    page.reset();
    toEnd.clear();
    page = std::make_unique<TimelinePageModel>(&model, nullptr);
    QSignalSpy reopened(page.get(), &TimelinePageModel::scrollToEnd);
    page->appear();
    // No settle() before this: with rows present the scroll is asked for inside appear().
    EXPECT_EQ(reopened.count(), 1);
    // Connected after that first scroll, so this spy starts at zero and the counts below cover
    // only what follows.
    QSignalSpy again(page.get(), &TimelinePageModel::scrollToEnd);
    QSignalSpy top(page.get(), &TimelinePageModel::scrollToTop);

    // Another day: to the top at once, then to the end of its first rows.
    service.hold = true;
    store.select(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(top.count(), 1);
    // Empty until the new day's rows arrive; a value left from the old day would make the page
    // treat them as already followed.
    EXPECT_EQ(page->followed(), QString());
    settle();
    EXPECT_FALSE(page->hasRows());
    EXPECT_EQ(again.count(), 0);
    service.hold = false;
    service.release();
    settle();
    EXPECT_EQ(page->dayLabel(), "Yesterday");
    EXPECT_EQ(ids(*page), (QStringList{"activity:a-review", "log:food:r-dinner"}));
    EXPECT_EQ(again.count(), 1);

    // A new row while the end shows follows; after scrolling up, it does not; fewer rows never do.
    service.script = [](const FakeTimelineService::Request &r) -> std::optional<Result<QByteArray>> {
        if (r.path == QLatin1String("logs/day"))
            return QByteArray(R"({"data":{"food":{"items":[{"id":"f1","name":"Tea","eaten_at":"2026-03-01T20:00:00Z"},
                {"id":"f2","name":"Soup","eaten_at":"2026-03-01T19:10:00Z"}]}}})");
        return std::nullopt;
    };
    // Runs the event loop until the refresh is done, so replies must not be held here or it would
    // wait for ever.
    QCoro::waitFor(store.refresh());
    settle();
    EXPECT_EQ(again.count(), 2);
    // Stands for the view reporting that the user has scrolled away from the end.
    page->setAtEnd(false);
    service.script = [](const FakeTimelineService::Request &r) -> std::optional<Result<QByteArray>> {
        if (r.path == QLatin1String("logs/day"))
            return QByteArray(R"({"data":{"food":{"items":[{"id":"f1","name":"Tea","eaten_at":"2026-03-01T20:00:00Z"},
                {"id":"f2","name":"Soup","eaten_at":"2026-03-01T19:10:00Z"},{"id":"f3","name":"Cake","eaten_at":"2026-03-01T21:00:00Z"}]}}})");
        return std::nullopt;
    };
    QCoro::waitFor(store.refresh());
    settle();
    EXPECT_EQ(again.count(), 2);
    page->setAtEnd(true);
    // Without the script the day falls back to its own shorter feed. The end shows again, yet the
    // shrinking feed must not scroll.
    service.script = {};
    QCoro::waitFor(store.refresh());
    settle();
    EXPECT_EQ(again.count(), 2);
    EXPECT_EQ(top.count(), 1);
}

TEST_F(TimelinePageModelTest, DayStatesWithoutRows)
{
    // Set before the page opens, so the settle() inside openPage() cannot finish the first load.
    service.hold = true;
    auto page = openPage();
    EXPECT_EQ(page->dayStatus(), "loading");
    EXPECT_EQ(page->dayStatusTitle(), QString());
    service.hold = false;
    service.release();
    settle();
    EXPECT_EQ(page->dayStatus(), "activities");

    // A loaded past day without content is quiet. 9 March, a week after the clock's 2 March, is
    // upcoming instead, though it has no rows either.
    store.select(QDateTime(QDate(2026, 2, 20), QTime(12, 0), Qt::UTC));
    settle();
    EXPECT_EQ(page->dayStatus(), "quiet");
    EXPECT_EQ(page->dayStatusTitle(), "Nothing was heard this day.");
    EXPECT_EQ(page->dayLabel(), QStringLiteral("Fri, Feb 20"));

    store.select(QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC));
    settle();
    EXPECT_EQ(page->dayStatus(), "upcoming");
    EXPECT_EQ(page->dayStatusTitle(), QStringLiteral("This day hasn\u2019t happened yet."));

    // Only the activities fail while to-dos and logs still load; on a freshly selected day that
    // alone makes it unavailable.
    service.script = [](const FakeTimelineService::Request &r) -> std::optional<Result<QByteArray>> {
        if (r.path == QLatin1String("timeline/activities"))
            return fail(BackendError{503, std::nullopt, QStringLiteral("Down.")});
        return std::nullopt;
    };
    store.select(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
    settle();
    EXPECT_EQ(page->dayStatus(), "unavailable");
    EXPECT_EQ(page->dayStatusDetail(), "Press Ctrl+R to try again.");
    // The menu's refresh reviews the day while the page shows.
    service.script = {};
    model.refreshFromMenu();
    settle();
    EXPECT_EQ(service.dev.reviews(), 1);
    EXPECT_EQ(page->dayStatus(), "activities");
}

TEST_F(TimelinePageModelTest, ToDoLinesFollowTheStoreAndTheClock)
{
    auto page = openPage();
    // Goes through the steps QML takes when it creates an item: classBegin, the properties, then
    // componentComplete.
    const auto line = [&](const char *id) {
        auto l = std::make_unique<TimelineTodoLine>();
        l->classBegin();
        l->setPage(page.get());
        l->setTodoId(QString::fromLatin1(id));
        l->componentComplete();
        return l;
    };
    auto deck = line("t-deck");
    EXPECT_EQ(deck->icon(), "live");
    EXPECT_TRUE(deck->stoppable());
    EXPECT_EQ(deck->label(), "Stop: Update the onboarding slides");
    EXPECT_EQ(deck->liveText(), "Editing slide 4");
    EXPECT_EQ(deck->liveClock(), "1:35");
    // The clock text is read straight after each advance, with no settle(), so the step is applied
    // without waiting for the event loop.
    clock.advance(1s);
    EXPECT_EQ(deck->liveClock(), "1:36");
    clock.advance(1s);
    EXPECT_EQ(deck->liveClock(), "1:37");
    // Kept made while another page shows, the line stands still (each change would be a frame of
    // the window), and is brought up to now as the page shows again.
    {
        QSignalSpy changes(deck.get(), &TimelineTodoLine::changed);
        page->disappear();
        clock.advance(3s);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(deck->liveClock(), "1:37");
        // Three seconds passed unseen after 1:37, so appearing jumps to 1:40 at once; the next
        // second then gives 1:41, which shows the ticking has resumed.
        page->appear();
        EXPECT_EQ(deck->liveClock(), "1:40");
        clock.advance(1s);
        EXPECT_EQ(deck->liveClock(), "1:41");
    }

    auto checklist = line("t-checklist");
    EXPECT_EQ(checklist->icon(), "symbol");
    EXPECT_EQ(checklist->help(), "Have Marl do this");
    // Tapping runs it: the live ring shows at once, the run reply makes it stoppable.
    service.hold = true;
    checklist->check();
    EXPECT_EQ(checklist->icon(), "live");
    EXPECT_FALSE(checklist->stoppable());
    EXPECT_EQ(checklist->label(), "Working: Draft the release checklist");
    service.hold = false;
    service.release();
    settle();
    EXPECT_EQ(service.dev.runs(), QStringList{"t-checklist"});
    EXPECT_TRUE(checklist->stoppable());
    EXPECT_EQ(checklist->liveText(), "Opening the notes app");

    auto table = line("t-table");
    EXPECT_EQ(table->note(), "Done \u00B7 2m 5s");
    EXPECT_TRUE(table->struck());
    auto plants = line("t-plants");
    EXPECT_EQ(plants->label(), "You did this: Water the plants");
    EXPECT_EQ(plants->symbol(), "checkmark.circle");
    // A tap the store refuses only tells the user where to look.
    plants->check();
    EXPECT_EQ(model.noticeText(), "Open this to-do in the Marl app on your phone to see the details.");
    auto invoice = line("t-invoice");
    EXPECT_EQ(invoice->icon(), "waiting");
    EXPECT_EQ(invoice->liveText(), "Needs your input");
    EXPECT_TRUE(invoice->liveWarning());
    // An id the store does not know gives an empty line that says so, since a line may outlive its
    // to-do.
    auto gone = line("t-none");
    EXPECT_FALSE(gone->exists());
}

TEST_F(TimelinePageModelTest, SharingAnActivity)
{
    FakeEmailComposer composer;
    // The composer is set for the whole process and lives on this stack frame, so it is unset
    // again before the test returns.
    EmailComposer::use(&composer);
    auto page = openPage();
    page->emailShare("a-standup");
    ASSERT_EQ(composer.drafts.size(), 1);
    EXPECT_EQ(composer.drafts[0].subject, "Morning stand-up with the design team");
    EXPECT_TRUE(composer.drafts[0].body.contains("Decided: Ship on Thursday instead of Tuesday"));
    EXPECT_TRUE(composer.drafts[0].body.contains("- [ ] Draft the release checklist"));
    EXPECT_TRUE(page->copyShare("a-standup"));
    // Copying and mailing share one text, so a change to the share format reaches both.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), composer.drafts[0].body);
    EXPECT_FALSE(page->copyShare("missing"));
    EmailComposer::use(nullptr);
}

TEST_F(TimelinePageModelTest, DatePickerShowsTheSelectedMonthAndLoadsItsMarkers)
{
    auto page = openPage();
    // Selected before the picker exists, so the picker's month and the page's day differ until
    // open().
    store.select(QDateTime(QDate(2026, 2, 20), QTime(12, 0), Qt::UTC));
    settle();
    TimelineDatePickerModel picker;
    picker.setPage(page.get());
    // Before open() the picker stands on the month of the clock's day, not on the selected 20
    // February.
    EXPECT_EQ(picker.title(), "March 2026");
    const int before = service.count("GET", "intents/notes/activity");
    picker.open();
    settle();
    EXPECT_EQ(picker.title(), "February 2026");
    EXPECT_EQ(picker.titleAccessibleName(), "Feb 2026. Choose month and year");
    // The month first drawn, then the selected day's month, each with its neighbouring days.
    ASSERT_EQ(service.count("GET", "intents/notes/activity"), before + 2);
    const auto last = service.requests.last();
    // February 2026 starts on a Sunday and weeks start on Monday, so the grid opens with 26
    // January. Six January days, 28 of February and 1 March make 35, the five weeks checked below.
    EXPECT_EQ(last.query.value("from"), "2026-01-26");
    EXPECT_EQ(last.query.value("to"), "2026-03-01");
    EXPECT_EQ(picker.weeks().size(), 5);
    // Searches the weeks anew at each call, so it follows the month now shown; a day outside the
    // grid gives an empty map.
    const auto day = [&](const QString &key) {
        for (const QVariant &w : picker.weeks()) {
            for (const QVariant &d : w.toList()) {
                if (d.toMap().value("key") == key)
                    return d.toMap();
            }
        }
        return QVariantMap();
    };
    EXPECT_TRUE(day("2026-02-20").value("selected").toBool());
    // A day of the next month drawn in February's grid still carries its marker, which is why the
    // request reaches to 1 March.
    EXPECT_EQ(day("2026-03-01").value("accessibleName"), "Sunday, March 1, 2026, timeline activity");
    EXPECT_EQ(day("2026-02-21").value("marked"), false);

    picker.step(1);
    settle();
    EXPECT_EQ(picker.title(), "March 2026");
    EXPECT_EQ(day("2026-03-02").value("accessibleName"), "Monday, March 2, 2026, today, timeline activity");
    EXPECT_EQ(day("2026-03-02").value("textColor"), "accent");
    // A drag to the left needs 40 across, so -39 does nothing and -40 steps to the next month. A
    // height of 19 passes but 25 is refused even with 60 across, so the vertical limit does not
    // grow with the width.
    EXPECT_FALSE(picker.dragEnded(-39, 0));
    EXPECT_TRUE(picker.dragEnded(-40, 19));
    EXPECT_EQ(picker.title(), "April 2026");
    EXPECT_FALSE(picker.dragEnded(60, 25));
    // Stepping to March and dragging to April each load once; the two refused drags load nothing.
    EXPECT_EQ(service.count("GET", "intents/notes/activity"), before + 4);

    // Opened first, so that the choice has a calendar to close.
    page->setCalendarOpen(true);
    picker.choose("2026-04-04");
    EXPECT_FALSE(store.calendarOpen());
    EXPECT_EQ(store.day(), "2026-04-04");
    picker.chooseToday();
    EXPECT_EQ(store.day(), "2026-03-02");
    const QVariantMap select{{"action", "select_day"}};
    // The selection of 20 February at the top, the choice of 4 April and the return to today make
    // three.
    EXPECT_EQ(actions().count(select), 3);

    picker.confirmMonth(QDateTime(QDate(2100, 12, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(picker.title(), "December 2100");
}

TEST_F(TimelinePageModelTest, MonthPickerChoices)
{
    TimelineMonthPickerModel picker;
    picker.setValue(QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    // Months count from zero, so March is 2 and December 11, while the dates in and out of the
    // model count from one.
    EXPECT_EQ(picker.month(), 2);
    EXPECT_EQ(picker.year(), 2026);
    EXPECT_EQ(picker.years().size(), 201);
    // Index 126 is 2026 in a list that starts at 1900 and ends at 2100, which makes 201 entries.
    EXPECT_EQ(picker.yearIndex(), 126);
    EXPECT_EQ(picker.confirmAccessibleName(), "Confirm March 2026");
    EXPECT_EQ(picker.confirmed(), QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    picker.setMonth(11);
    picker.setYearIndex(200);
    EXPECT_EQ(picker.confirmAccessibleName(), "Confirm December 2100");
    EXPECT_EQ(picker.confirmed(), QDateTime(QDate(2100, 12, 1), QTime(0, 0), Qt::UTC));
    // One past the end in both lists: the values are ignored, and 2100 and December stay as they
    // were.
    picker.setYearIndex(201);
    picker.setMonth(12);
    EXPECT_EQ(picker.year(), 2100);
    EXPECT_EQ(picker.month(), 11);

    TimelineMonthPickerModel early;
    // A value before 1900 moves the start of the list back to its own year, so the index is 0 and
    // not negative; the end stays at 2100.
    early.setValue(QDateTime(QDate(1850, 6, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(early.years().first(), "1850");
    EXPECT_EQ(early.years().last(), "2100");
    EXPECT_EQ(early.yearIndex(), 0);
}
