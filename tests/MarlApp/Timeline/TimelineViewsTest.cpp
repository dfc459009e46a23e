/*
 * Loads the timeline page, or in one case a bare component, into a test window and checks what is
 * shown, focused, exposed to accessibility and asked of the fake service. The harness finds items
 * by name, while the store, service, clock and appearance come from the base fixture and are
 * changed by the tests to drive the page. Content arrives and fades in over time, so a test loads
 * first, waits for the row or card it needs, lets fades finish, and then asserts or takes a
 * screenshot. Failed lookups give null, which several tests use as the sign that an item is not
 * shown.
 */
#include "AccessibleTree.h"
#include "QmlHarness.h"
#include "TimelineFixture.h"
#include "Components/SymbolIcon.h"
#include "Timeline/ActivityText.h"
#include "Timeline/TimelineRefreshFrames.h"
#include "ImportMarlPlugin.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace marl;
using namespace marl::timeline_test;
using namespace std::chrono_literals;

namespace {

// Adds the window and the item lookups to the timeline fixture. GoogleTest builds a new object for
// each test, so no page, focus or expanded row carries over from one test to the next.
class TimelineViews : public TimelineFixture
{
protected:
    // Drops the harness, and the page with it, while the base fixture's store, service and clock
    // still exist.
    ~TimelineViews() override { harness.reset(); }

    // Valid until the destructor's body has run, because the harness is made together with the
    // fixture and is not replaced.
    test::QmlHarness &ui() { return *harness; }
    // Returns false when the QML does not load. Callers assert on the result, because page() and
    // feed() need a loaded root. The fixture settles before the window does, so the window's pass
    // comes after the data's.
    bool loadPage(QSize size = QSize(860, 760))
    {
        if (!ui().load(QStringLiteral("Timeline/TimelinePage.qml"), {}, size))
            return false;
        settle();
        ui().settle();
        return true;
    }
    // Read from the root on each call rather than kept. The cast gives null if the property holds
    // another type, and callers use the result unchecked, so it belongs after a successful
    // loadPage().
    TimelinePageModel *page() { return qvariant_cast<TimelinePageModel *>(ui().root()->property("pageModel")); }
    QQuickItem *feed() { return ui().item(QStringLiteral("timeline.feed")); }

    // An item counts as visible here when it and all its visual ancestors are, whatever its
    // opacity: one faded to 0 but not hidden is still returned. Objects that are not items are
    // left out. The search covers the whole window, so a count taken from it spans all rows.
    std::vector<QQuickItem *> visible(const QString &name)
    {
        std::vector<QQuickItem *> out;
        for (QObject *o : ui().objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (item && item->isVisible())
                out.push_back(item);
        }
        return out;
    }
    // The row of an activity or log group by its row data's id.
    QQuickItem *rowOf(const QString &name, const QString &id)
    {
        // Activities use plain ids such as "a-standup", while log groups put their kind in front,
        // as in "food:r-lunch". A row the view has not built, or has scrolled away and dropped,
        // gives null, so callers scroll or wait first.
        for (QQuickItem *item : visible(name)) {
            if (item->property("row").toMap().value("id") == id)
                return item;
        }
        return nullptr;
    }
    // Climbs from each match through its visual parents until it meets the given item, which may
    // be the match itself. A hidden match is passed over, so null means "not shown in this row". A
    // null parent also gives null, since the climb stops before comparing it, and so nested calls
    // need one check at the end.
    QQuickItem *child(QQuickItem *within, const QString &name)
    {
        for (QObject *o : ui().objects(name)) {
            auto *item = qobject_cast<QQuickItem *>(o);
            for (QQuickItem *p = item; p; p = p->parentItem()) {
                if (p == within && item->isVisible())
                    return item;
            }
        }
        return nullptr;
    }
    void scrollTo(qreal contentY)
    {
        feed()->setProperty("contentY", contentY);
        ui().settle();
    }
    // The page opens at its last row, so tests about the upper rows call this before looking them
    // up. Settling afterwards gives the view time to build the rows that came into sight.
    void scrollToTop() { QMetaObject::invokeMethod(feed(), "toTop"); ui().settle(); }
    // Waits until every fade (rows opening, pickers coming and going) has run its course.
    void fadesDone()
    {
        // Names of the items whose opacity is animated. A newly fading part has to be added here,
        // or the wait below can end in the middle of its fade.
        static const char *const fading[] = {"timeline.notePart",   "timeline.sharePart",        "timeline.evidenceList",
                                             "timeline.foodDetail", "timeline.monthPickerLayer", "timeline.pickerLayer",
                                             "timeline.weeks"};
        // A fade starts moving with the next frame.
        QTest::qWait(40);
        // An opacity of exactly 0 or 1 counts as finished. A fade that has not begun looks the
        // same, hence the pause above. Running out of time is recorded as a failure but does not
        // stop the test.
        EXPECT_TRUE(ui().waitFor([&] {
            for (const char *name : fading) {
                for (QObject *o : ui().objects(QString::fromLatin1(name))) {
                    const qreal opacity = o->property("opacity").toReal();
                    if (opacity > 0 && opacity < 1)
                        return false;
                }
            }
            return true;
        }));
        ui().settle();
    }

    // Initialised after the base fixture, so the objects the page works with exist before the
    // window does.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

} // namespace

TEST_F(TimelineViews, TheDayOpensAtItsLastRowInLightAndDark)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    // The model having rows does not mean that the view has built them, so the wait is for the row
    // itself.
    ASSERT_TRUE(ui().waitFor([&] { return rowOf("timeline.logRow", "workout:w-0") != nullptr; }));
    ui().settle();
    // The end is checked twice: once as the view sees it, and once as the model has been told.
    EXPECT_TRUE(feed()->property("endVisible").toBool());
    EXPECT_TRUE(page()->atEnd());
    EXPECT_EQ(ui().property("timeline.dayLabel", "text").toString(), "Today");
    ui().grab(QStringLiteral("timeline-end-light"));

    // The rail: the first row's starts at its marker, the last row's ends there.
    scrollToTop();
    QQuickItem *first = rowOf("timeline.logRow", "workout:w-run");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->property("first").toBool());
    EXPECT_EQ(child(first, "timeline.rail")->y(), 9);
    ui().grab(QStringLiteral("timeline-top-light"));

    // The appearance changes under the loaded page, without a reload, so the colours have to
    // follow while the page is running.
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("timeline-top-dark"));
    QMetaObject::invokeMethod(feed(), "toEnd");
    ui().settle();
    // Looked up after the scroll, because the view drops rows that leave the window and earlier
    // row pointers may no longer be valid.
    QQuickItem *last = rowOf("timeline.logRow", "workout:w-0");
    ASSERT_TRUE(last);
    EXPECT_EQ(child(last, "timeline.rail")->height(), 9);
    ui().grab(QStringLiteral("timeline-end-dark"));
}

TEST_F(TimelineViews, ExpandedRowsShowTheirNotesFactsAndFigures)
{
    // The extra height keeps the rows used below on screen together, so their pointers can be held
    // across several clicks without scrolling.
    ASSERT_TRUE(loadPage(QSize(860, 1500)));
    ASSERT_TRUE(ui().waitFor([&] { return rowOf("timeline.activityRow", "a-standup") != nullptr; }));
    scrollToTop();
    QQuickItem *standup = rowOf("timeline.activityRow", "a-standup");
    // Collapsed: the to-do lines only.
    EXPECT_EQ(child(standup, "timeline.notePart"), nullptr);
    EXPECT_NE(child(standup, "timeline.todoLines"), nullptr);
    QAccessibleInterface *standupButton = QAccessible::queryAccessibleInterface(child(standup, "timeline.activityButton"));
    ASSERT_NE(standupButton, nullptr);
    // Expandable says that the row can open, and collapsed says that it is shut now. A reader
    // needs both to announce the button properly.
    EXPECT_TRUE(standupButton->state().expandable);
    EXPECT_TRUE(standupButton->state().collapsed);
    EXPECT_FALSE(standupButton->state().expanded);
    ASSERT_TRUE(ui().click(child(standup, "timeline.activityButton")));
    fadesDone();
    // The store holds a single optional id, so opening another row replaces this one, which is
    // what closes it further down.
    EXPECT_EQ(store.expandedActivity(), std::optional<QString>("a-standup"));
    // state() returns a fresh value on each call, so the same interface has to report the change
    // after the click.
    EXPECT_TRUE(standupButton->state().expanded);
    EXPECT_FALSE(standupButton->state().collapsed);
    // The 24 characters are the opening words including the space after "move", so the rest of the
    // summary can change freely.
    EXPECT_EQ(child(standup, "timeline.noteSummary")->property("plainText").toString().left(24), "The team agreed to move ");
    ASSERT_NE(child(standup, "timeline.evidenceFold"), nullptr);
    // Opening the row shows the fold but leaves the quotes shut, so they take a click of their
    // own.
    EXPECT_EQ(child(standup, "timeline.evidenceList"), nullptr);
    ASSERT_TRUE(ui().click(child(standup, "timeline.evidenceFold")));
    fadesDone();
    EXPECT_EQ(visible("timeline.quote").size(), 2u);
    ui().grab(QStringLiteral("timeline-note-light"));

    // Another row expands, this one collapses; expanding it again starts with the quotes folded.
    QQuickItem *landlord = rowOf("timeline.activityRow", "a-landlord");
    ASSERT_TRUE(ui().click(child(landlord, "timeline.activityButton")));
    fadesDone();
    EXPECT_EQ(child(standup, "timeline.notePart"), nullptr);
    // Counted over the whole window, so a fact still showing in another row would break the number
    // as well.
    EXPECT_EQ(visible("timeline.fact").size(), 2u);
    EXPECT_EQ(child(landlord, "timeline.stepDue")->property("plainText").toString(), "Due Friday");
    // This row has no quotes to fold and shows its observed line by itself. It has no writing
    // notice either, unlike the row in WritingNoteWhileTheServiceWrites.
    EXPECT_EQ(child(landlord, "timeline.evidenceFold"), nullptr);
    EXPECT_NE(child(landlord, "timeline.observedAlone"), nullptr);
    EXPECT_EQ(child(landlord, "timeline.writingNote"), nullptr);
    ui().grab(QStringLiteral("timeline-facts-light"));
    ASSERT_TRUE(ui().click(child(standup, "timeline.activityButton")));
    fadesDone();
    EXPECT_EQ(child(standup, "timeline.evidenceList"), nullptr);

    // Too small for a note: no share button; the food group opens to its figures.
    QQuickItem *coffee = rowOf("timeline.activityRow", "a-coffee");
    ASSERT_TRUE(ui().click(child(coffee, "timeline.activityButton")));
    QQuickItem *lunch = rowOf("timeline.logRow", "food:r-lunch");
    ASSERT_TRUE(ui().click(child(lunch, "timeline.foodButton")));
    // One wait covers both clicks, since it looks at every fading item in the window and not at a
    // single row.
    fadesDone();
    EXPECT_EQ(child(coffee, "timeline.shareButton"), nullptr);
    EXPECT_NE(child(lunch, "timeline.foodUnconfirmed"), nullptr);
    // Checks the formatting too: a thousands separator, and the half kept as one decimal.
    EXPECT_EQ(child(lunch, "timeline.foodKcalTotal")->property("plainText").toString(), "1,234.5 kcal total");
    // Compares just the start of the line, so the figures after the time are not checked here.
    EXPECT_TRUE(child(lunch, "timeline.foodTotal")->property("plainText").toString().startsWith("By 12:30"));
    ui().grab(QStringLiteral("timeline-food-light"));
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("timeline-food-dark"));
}

TEST_F(TimelineViews, WritingNoteWhileTheServiceWrites)
{
    // Set before loadPage(), so that the page's first requests already get these answers. One
    // activity, an empty log and no to-dos make a feed of exactly one row, on which the check for
    // a missing rail depends.
    service.script = [](const FakeTimelineService::Request &r) -> std::optional<Result<QByteArray>> {
        // Refreshing is true and the activity has a detail but no note, which is the state that
        // shows the writing notice. The headline contains tags and is far longer than one line; a
        // short one would not be cut, and the truncation checks below would fail.
        if (r.path == QLatin1String("timeline/activities"))
            return QByteArray(R"({"data":{"refreshing":true,"activities":[{"id":"x","headline":"Design critique of the <i>onboarding</i> cards, the empty states and every settings page, which went on for a long while",
                "firstHeardAt":"2026-03-02T16:00:00Z","lastHeardAt":"2026-03-02T16:40:00Z","participants":[],
                "details":["Cards need more contrast"]}]}})");
        if (r.path == QLatin1String("logs/day"))
            return QByteArray(R"({"data":{}})");
        if (r.path == QLatin1String("todos"))
            return QByteArray(R"({"data":[]})");
        // No scripted answer for any other path.
        return std::nullopt;
    };
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return rowOf("timeline.activityRow", "x") != nullptr; }));
    QQuickItem *row = rowOf("timeline.activityRow", "x");
    // A feed of one row has no rail, only the marker, drawn in ink as the last row's.
    EXPECT_EQ(child(row, "timeline.rail"), nullptr);
    // If the marker is missing, the outer lookup gets null and gives null, so the assertion below
    // covers both items.
    QQuickItem *glyph = child(child(row, "timeline.marker"), "timeline.rowGlyph");
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->property("color").value<QColor>(), QColor(0x29, 0x3C, 0x4C));
    // The headline is text, not markup: one cut line collapsed, all of it expanded.
    QQuickItem *title = child(row, "timeline.activityTitle");
    EXPECT_TRUE(title->property("text").toString().contains("<i>onboarding</i>"));
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_TRUE(title->property("truncated").toBool());
    ASSERT_TRUE(ui().click(child(row, "timeline.activityButton")));
    fadesDone();
    // Reads the same title item again: opening the row lets its text wrap in place.
    EXPECT_GT(title->property("lineCount").toInt(), 1);
    EXPECT_FALSE(title->property("truncated").toBool());
    EXPECT_NE(child(row, "timeline.writingNote"), nullptr);
    // One fact for the one entry under "details" in the scripted answer.
    EXPECT_EQ(visible("timeline.fact").size(), 1u);
    ui().grab(QStringLiteral("timeline-writing-light"));
}

TEST_F(TimelineViews, ToDoLinesTickAndRun)
{
    ASSERT_TRUE(loadPage(QSize(860, 1500)));
    ASSERT_TRUE(ui().waitFor([&] { return rowOf("timeline.activityRow", "a-standup") != nullptr; }));
    scrollToTop();
    QQuickItem *clockText = nullptr;
    // The clock text may appear after the row does, so the wait looks for it afresh on each try
    // and keeps the item it finds.
    ASSERT_TRUE(ui().waitFor([&] {
        const auto clocks = visible("timeline.todoLiveClock");
        clockText = clocks.empty() ? nullptr : clocks.front();
        return clockText != nullptr;
    }));
    EXPECT_EQ(clockText->property("text").toString(), QStringLiteral("\u00B7 1:35"));
    // The text follows the fixture's clock, not real time: 1:35 plus one second gives 1:36. The
    // second step shows that the text keeps ticking and does not change just once.
    clock.advance(1s);
    ui().settle();
    EXPECT_EQ(clockText->property("text").toString(), QStringLiteral("\u00B7 1:36"));
    clock.advance(1s);
    ui().settle();
    EXPECT_EQ(clockText->property("text").toString(), QStringLiteral("\u00B7 1:37"));
    // The counts before the tap: one to-do running, one waiting and one stop mark. The check after
    // the tap builds on the first of these.
    EXPECT_EQ(visible("timeline.todoLiveRing").size(), 1u);
    EXPECT_EQ(visible("timeline.todoWaitingRing").size(), 1u);
    EXPECT_EQ(visible("timeline.todoStopMark").size(), 1u);

    // A tap on a ready to-do asks for its run; the ring shows at once.
    QQuickItem *checklist = nullptr;
    // The check mark does not carry the id itself; its visual parent, the to-do's line, does.
    for (QQuickItem *check : visible("timeline.todoCheck")) {
        if (check->parentItem()->property("todoId") == QLatin1String("t-checklist"))
            checklist = check;
    }
    ASSERT_TRUE(checklist);
    ASSERT_TRUE(ui().click(checklist));
    // The whole list is compared, so a tap that asked for the run twice, or for another to-do,
    // would fail.
    ASSERT_TRUE(ui().waitFor([&] { return service.dev.runs() == QStringList{"t-checklist"}; }));
    settle();
    ui().settle();
    // The one that was already running plus the one just tapped.
    EXPECT_EQ(visible("timeline.todoLiveRing").size(), 2u);
    EXPECT_EQ(visible("timeline.looseHeader").size(), 1u);
    ui().grab(QStringLiteral("timeline-todos-light"));
}

TEST_F(TimelineViews, EveryDayStatus)
{
    const QByteArray qml = R"(
import QtQuick
import Marl
Rectangle {
    width: 720
    height: column.height + 40
    color: Quiet.canvas
    Column {
        id: column
        x: 24
        y: 20
        width: 672
        spacing: 12
        Repeater {
            model: [
                ["loading", "", ""],
                ["building", "Your day is being put together. Moments appear here as you talk.", "Updated 5:40\u202FPM"],
                ["archived", "Everything from this day is archived.", "Open Settings \u2192 Archive in Marl on your phone to restore an activity."],
                ["starting", "Marl is listening. Your first moments show up here after a few minutes of talking.", ""],
                ["off", "Turn on listening to start your timeline.", "Start listening in the Marl app on your phone."],
                ["quiet", "Nothing was heard this day.", ""],
                ["unavailable", "Couldn\u2019t load your timeline.", "Press Ctrl+R to try again."],
                ["upcoming", "This day hasn\u2019t happened yet.", ""],
                ["activities", "", ""]
            ]
            delegate: TimelineDayStatusView {
                required property var modelData
                width: 672
                dayState: modelData[0]
                title: modelData[1]
                detail: modelData[2]
            }
        }
    }
}
)";
    ASSERT_TRUE(ui().loadData(qml));
    const auto bars = visible("timeline.skeletonBar");
    // Nine states are shown, yet there are just three bars in all, so a state drawing bars it
    // should not have would be caught here.
    ASSERT_EQ(bars.size(), 3u);
    const qreal width = bars[0]->parentItem()->width();
    // The widths are shares of the parent's width: in a parent 600 wide the bars would be 432, 336
    // and 384. They are compared by index, so the order in which they are found matters. The
    // tolerance absorbs floating-point error.
    EXPECT_NEAR(bars[0]->width(), width * 0.72, 0.01);
    EXPECT_NEAR(bars[1]->width(), width * 0.56, 0.01);
    EXPECT_NEAR(bars[2]->width(), width * 0.64, 0.01);
    // Nine states less the two without a title, "loading" and "activities", leaves seven.
    EXPECT_EQ(visible("timeline.dayStatusCopy").size(), 7u);
    const auto spines = visible("timeline.dayStatusSpine");
    EXPECT_EQ(spines.front()->y(), 11.5);
    // The spine starts 11.5 down and reaches exactly to the bottom: in a parent 60 high it would
    // be 48.5 long.
    EXPECT_EQ(spines.front()->y() + spines.front()->height(), spines.front()->parentItem()->height());
    ui().grab(QStringLiteral("timeline-day-status-light"));
    appearance.set(Appearance::dark);
    ui().settle();
    ui().grab(QStringLiteral("timeline-day-status-dark"));
}

TEST_F(TimelineViews, TheDatePickerAndTheMonthPicker)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    // "Choose day" opens the picker on Return as on Space and a click.
    ui().item(QStringLiteral("timeline.dayButton"))->forceActiveFocus(Qt::TabFocusReason);
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return store.calendarOpen(); }));
    store.setCalendarOpen(false);
    // The card can outlast the store's flag while it fades. Without this wait, the check after the
    // next click could be met by the old card and not by a newly opened one.
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.pickerCard")) == nullptr; }));
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.dayButton")));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.pickerCard")) != nullptr; }));
    fadesDone();
    settle();
    ui().settle();
    EXPECT_EQ(ui().property("timeline.monthTitleText", "text").toString(), "March 2026");
    // Six rows are the most a month can need: 31 days may fall as one day, four full weeks and two
    // days more.
    EXPECT_EQ(visible("timeline.week").size(), 6u);
    // A reader meets a dialog, not a button over the whole window.
    QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("timeline.pickerCard")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Day picker"));
    // Goes through the whole window's tree and not just the dialog's part, as the backdrop is not
    // expected under the card.
    for (const test::AccessibleNode &node : test::accessibleTree(ui().window()))
        EXPECT_NE(node.iface->object(), ui().item(QStringLiteral("timeline.pickerBackdrop"))) << "the backdrop is in the tree";
    QQuickItem *today = nullptr;
    QQuickItem *yesterday = nullptr;
    // Each day cell carries its date as year-month-day text, so a day is found by date and not by
    // its place in the grid. Today is 2 March 2026 in this fixture.
    for (QQuickItem *day : visible("timeline.day")) {
        if (day->property("key") == QLatin1String("2026-03-02"))
            today = day;
        if (day->property("key") == QLatin1String("2026-03-01"))
            yesterday = day;
    }
    ASSERT_TRUE(today && yesterday);
    EXPECT_TRUE(child(yesterday, "timeline.dayDot") != nullptr);
    ui().grab(QStringLiteral("timeline-date-picker-light"));

    // The month picker over the card: Escape closes it alone, Return confirms.
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.monthTitle")));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.monthCard")) != nullptr; }));
    fadesDone();
    ui().grab(QStringLiteral("timeline-month-picker-light"));
    ui().keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.monthCard")) == nullptr; }));
    // With both pickers open, the first Escape goes to the upper one, and the day picker stays
    // open beneath it.
    EXPECT_TRUE(store.calendarOpen());

    ASSERT_TRUE(ui().click(QStringLiteral("timeline.monthTitle")));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.monthCard")) != nullptr; }));
    // The month is matched by its text, so wheel rows with other values, such as years, are passed
    // over.
    for (QQuickItem *wheelRow : visible("timeline.wheelRow")) {
        if (wheelRow->property("modelData") == QLatin1String("May")) {
            ASSERT_TRUE(ui().click(wheelRow));
        }
    }
    auto *chooser = qvariant_cast<QObject *>(ui().property("timeline.monthPicker", "chooser"));
    ASSERT_TRUE(chooser);
    // The name follows the wheels before anything is confirmed: the month is now May, and the year
    // is the one it opened with.
    EXPECT_EQ(chooser->property("confirmAccessibleName").toString(), "Confirm May 2026");
    ui().keyClick(Qt::Key_Return);
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.monthCard")) == nullptr; }));
    EXPECT_EQ(ui().property("timeline.monthTitleText", "text").toString(), "May 2026");

    // Escape now closes the date picker.
    appearance.set(Appearance::dark);
    // One month back from May, which the month picker has just set, gives April.
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.previousMonth")));
    fadesDone();
    EXPECT_EQ(ui().property("timeline.monthTitleText", "text").toString(), "April 2026");
    ui().grab(QStringLiteral("timeline-date-picker-dark"));
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.monthTitle")));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.monthCard")) != nullptr; }));
    fadesDone();
    ui().grab(QStringLiteral("timeline-month-picker-dark"));
    ui().keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.monthCard")) == nullptr; }));
    ui().keyClick(Qt::Key_Escape);
    // The store's flag must drop with the key press itself, while the card is given time to fade
    // before it has to be gone.
    EXPECT_FALSE(store.calendarOpen());
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.pickerCard")) == nullptr; }));
}

// The backdrop is no Tab stop and the day grid is one: the arrows walk the days, across into the
// neighbouring month, and Return picks the day reached.
TEST_F(TimelineViews, TheDayGridIsOneTabStopWalkedByArrows)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.dayButton")));
    ASSERT_TRUE(ui().waitFor([&] { return !visible("timeline.day").empty(); }));
    fadesDone();
    // Gives an empty string when nothing has focus or the focused item has no key, so a non-empty
    // result tells that the focus is on a day.
    const auto focusedKey = [&] {
        QQuickItem *focused = ui().window()->activeFocusItem();
        return focused ? focused->property("key").toString() : QString();
    };
    // Focus moves into the grid after the picker opens and not necessarily by the time its days
    // show, so it is waited for.
    ASSERT_TRUE(ui().waitFor([&] { return focusedKey() == QLatin1String("2026-03-02"); })) << "the chosen day takes the keys";

    // One whole round of Tab, from the month title back to it.
    QQuickItem *title = ui().item(QStringLiteral("timeline.monthTitle"));
    QQuickItem *backdrop = ui().item(QStringLiteral("timeline.pickerBackdrop"));
    QQuickItem *picker = ui().item(QStringLiteral("timeline.datePicker"));
    ASSERT_NE(picker, nullptr);
    title->forceActiveFocus(Qt::TabFocusReason);
    QStringList dayStops;
    bool backdropStop = false;
    QStringList outside;
    // An item is not its own ancestor, so focus resting on the picker item itself would be noted
    // as outside too.
    const auto noteOutside = [&] {
        QQuickItem *focused = ui().window()->activeFocusItem();
        if (focused && !picker->isAncestorOf(focused))
            outside.append(focused->objectName());
    };
    // The limit ends the loop if Tab never gets back to the title, and the check after the loop
    // tells the two endings apart. The title is tested before anything is noted, so it is not
    // counted among the stops.
    for (int i = 0; i < 300; ++i) {
        ui().keyClick(Qt::Key_Tab);
        if (ui().window()->activeFocusItem() == title)
            break;
        noteOutside();
        backdropStop = backdropStop || ui().window()->activeFocusItem() == backdrop;
        if (!focusedKey().isEmpty())
            dayStops.append(focusedKey());
    }
    EXPECT_EQ(ui().window()->activeFocusItem(), title);
    EXPECT_FALSE(backdropStop);
    // Six weeks of seven days make 42 cells, and a full round may stop at just one of them, the
    // chosen day.
    EXPECT_EQ(dayStops, QStringList{QStringLiteral("2026-03-02")});
    // Shift+Tab goes round the other way, and neither way leaves the open picker.
    for (int i = 0; i < 300; ++i) {
        ui().keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
        if (ui().window()->activeFocusItem() == title)
            break;
        noteOutside();
    }
    EXPECT_EQ(ui().window()->activeFocusItem(), title);
    EXPECT_EQ(outside, QStringList()) << "Tab left the open picker";
    EXPECT_TRUE(store.calendarOpen());

    title->forceActiveFocus(Qt::TabFocusReason);
    // Two other stops lie between the title and the grid, so the third Tab lands on the day. A
    // control added or removed there changes this count.
    ui().keyClick(Qt::Key_Tab);
    ui().keyClick(Qt::Key_Tab);
    ui().keyClick(Qt::Key_Tab);
    ASSERT_EQ(focusedKey(), QStringLiteral("2026-03-02"));
    struct Step {
        Qt::Key key;
        const char *lands;
    };
    // Each step starts where the last one landed, so their order matters. Left and Right move one
    // day, Up and Down seven: 2, 3, 10, 9 and 2 March, then seven days back from 2 March is 23
    // February, as February 2026 has 28 days.
    for (const Step &step : {Step{Qt::Key_Right, "2026-03-03"}, Step{Qt::Key_Down, "2026-03-10"}, Step{Qt::Key_Left, "2026-03-09"},
                             Step{Qt::Key_Up, "2026-03-02"}, Step{Qt::Key_Up, "2026-02-23"}}) {
        SCOPED_TRACE(step.lands);
        ui().keyClick(step.key);
        // Waits because a step may also change the month on show, as the last one does. A failure
        // ends the test, since the later steps would start from the wrong day.
        ASSERT_TRUE(ui().waitFor([&] { return focusedKey() == QLatin1String(step.lands); })) << focusedKey().toStdString();
    }
    EXPECT_EQ(ui().property("timeline.monthTitleText", "text").toString(), "February 2026");
    fadesDone();
    ui().grab(QStringLiteral("timeline-date-picker-keys"));
    // The walked day stays the grid's one stop.
    ui().keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    // Leaving the grid and coming back must return to 23 February and not to 2 March, which is
    // still the chosen day at this point.
    ui().keyClick(Qt::Key_Tab);
    EXPECT_EQ(focusedKey(), QStringLiteral("2026-02-23"));
    ui().keyClick(Qt::Key_Return);
    EXPECT_EQ(store.day(), "2026-02-23");
    EXPECT_FALSE(store.calendarOpen());
}

TEST_F(TimelineViews, PickingADayLoadsIt)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.dayButton")));
    ASSERT_TRUE(ui().waitFor([&] { return !visible("timeline.day").empty(); }));
    fadesDone();
    // Swiping the grid to the left shows the next month; a day of the neighbouring month selects it.
    QQuickItem *grid = ui().item(QStringLiteral("timeline.monthGrid"));
    // Starts right of the centre, which leaves room for the leftward swipe, and is mapped to the
    // scene because the drag is sent to the window and not to the grid.
    const QPoint start = grid->mapToScene(QPointF(grid->width() / 2 + 60, 120)).toPoint();
    // Ten moves of 8 to the left and 1 down end 80 left of the start and 10 below it. That end
    // point is then added a second time, so the last move covers no distance.
    QList<QPoint> swipe{start};
    for (int i = 1; i <= 10; ++i)
        swipe.append(start - QPoint(i * 8, -i));
    swipe.append(start - QPoint(80, -10));
    test::mouseDrag(ui().window(), swipe);
    ui().settle();
    EXPECT_EQ(ui().property("timeline.monthTitleText", "text").toString(), "April 2026");
    fadesDone();
    QQuickItem *march30 = nullptr;
    // April is on show, so 30 March is one of the leading days that fill its first week.
    for (QQuickItem *day : visible("timeline.day")) {
        if (day->property("key") == QLatin1String("2026-03-30"))
            march30 = day;
    }
    ASSERT_TRUE(march30);
    ASSERT_TRUE(ui().click(march30));
    EXPECT_EQ(store.day(), "2026-03-30");
    EXPECT_FALSE(store.calendarOpen());
    settle();
    ui().settle();
    // 30 March lies after the fixture's today, 2 March, so the page shows a status in place of
    // rows.
    EXPECT_EQ(page()->dayStatus(), "upcoming");
    ASSERT_TRUE(ui().waitFor([&] { return visible("timeline.dayStatusCopy").size() == 1; }));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.pickerCard")) == nullptr; }));
    ui().grab(QStringLiteral("timeline-upcoming-light"));
}

TEST_F(TimelineViews, TheRefreshLineMovesOnlyWithMotion)
{
    ASSERT_TRUE(loadPage());
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    auto *frames = qobject_cast<TimelineRefreshFrames *>(ui().object(QStringLiteral("timeline.refreshFrames")));
    ASSERT_TRUE(frames);
    // Nothing is being refreshed yet, so no frames may be asked for.
    EXPECT_FALSE(frames->scheduled());
    store.pull();
    ui().settle();
    EXPECT_TRUE(page()->reviewing());
    EXPECT_TRUE(frames->scheduled());
    // The offset is worked out from the fixture's clock, so moving the clock by 160 ms is enough
    // to shift it without any real waiting. Any change will do; the distance is not checked.
    const qreal before = frames->offset();
    clock.advance(160ms);
    EXPECT_NE(frames->offset(), before);
    fadesDone();
    ui().grab(QStringLiteral("timeline-refreshing-light"));

    // Another page shown over the timeline: the line stops ticking, and moves on when it is back.
    auto *rootItem = qobject_cast<QQuickItem *>(ui().root());
    ASSERT_TRUE(rootItem);
    rootItem->setVisible(false);
    ui().settle();
    // The refresh is still going on, as the restart below shows, so it is the hidden page that
    // stops the frames.
    EXPECT_FALSE(frames->scheduled());
    rootItem->setVisible(true);
    ui().settle();
    EXPECT_TRUE(frames->scheduled());

    // Reduced motion stops the frames during the refresh and shows a still line instead, so the
    // refresh can still be seen.
    appearance.setReduceMotion(true);
    ui().settle();
    EXPECT_FALSE(frames->scheduled());
    EXPECT_TRUE(ui().item(QStringLiteral("timeline.refreshStill"))->isVisible());
    ui().grab(QStringLiteral("timeline-refreshing-still-light"));
}

TEST_F(TimelineViews, ContextMenuSharesOrArchives)
{
    ASSERT_TRUE(loadPage(QSize(860, 1500)));
    ASSERT_TRUE(ui().waitFor([&] { return rowOf("timeline.activityRow", "a-coffee") != nullptr; }));
    scrollToTop();
    QQuickItem *coffee = rowOf("timeline.activityRow", "a-coffee");
    ASSERT_TRUE(ui().click(child(coffee, "timeline.activityButton"), Qt::RightButton));
    ASSERT_TRUE(ui().waitFor([&] { return ui().item(QStringLiteral("timeline.archive")) != nullptr; }));
    // This row offers no sharing when expanded either, so its menu has the archive entry but no
    // share entry.
    EXPECT_TRUE(visible("timeline.contextShare").empty());
    ui().grab(QStringLiteral("timeline-menu-light"));
    ASSERT_TRUE(ui().click(QStringLiteral("timeline.archive")));
    // The row's leaving is what the user sees, so it is waited for first. Settling then gives the
    // request time to finish before the service's own record is read.
    ASSERT_TRUE(ui().waitFor([&] { return rowOf("timeline.activityRow", "a-coffee") == nullptr; }));
    settle();
    EXPECT_TRUE(service.dev.archived().contains("a-coffee"));

    // A row with a note keeps "Share" in its menu; the menu key opens it too.
    QQuickItem *standup = rowOf("timeline.activityRow", "a-standup");
    QQuickItem *button = child(standup, "timeline.activityButton");
    // Key presses go to the focused item, so the button needs focus for the menu key to open this
    // row's menu.
    button->forceActiveFocus();
    ui().keyClick(Qt::Key_Menu);
    ASSERT_TRUE(ui().waitFor([&] { return !visible("timeline.contextShare").empty(); }));
    ui().keyClick(Qt::Key_Escape);
}

TEST_F(TimelineViews, EverySymbolOfTheTimelineIsBundled)
{
    QStringList names{"square.and.arrow.up", "archivebox", "xmark.circle", "checkmark.circle", "checkmark.circle.fill",
                      "play.circle", "exclamationmark.circle", "circle", "checkmark"};
    // The symbol names come from the same function that picks an activity's icon. A category added
    // there needs adding here too, or a missing symbol for it goes unnoticed. Categories that
    // share a symbol are simply checked more than once.
    for (const char *category : {"workout", "meal", "coffee", "hardware", "meeting", "design", "coding", "walk", "travel",
                                 "shopping", "reading", "call", "focus", "break", "social", "errand", "health", "other"})
        names.append(ActivityText::icon(QString(), QString::fromLatin1(category)));
    // Text that fits none of the categories, with no category given, must still lead to a bundled
    // symbol.
    names.append(ActivityText::icon(QStringLiteral("Something else entirely"), std::nullopt));
    for (const QString &name : names) {
        const auto icon = SymbolIcon::iconFor(name);
        ASSERT_TRUE(icon) << name.toStdString();
        EXPECT_FALSE(SymbolIcon::svgFor(name, Qt::black).isEmpty()) << name.toStdString();
    }
}


// The rows Tab reaches come out from under the fixed header and from below the window's edge.
TEST_F(TimelineViews, TabKeepsEveryRowInViewBelowTheHeader)
{
    // A low window, so that the rows do not all fit and Tab has to scroll the feed to keep them in
    // view.
    ASSERT_TRUE(loadPage(QSize(860, 500)));
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    scrollToTop();
    const qreal header = ui().root()->property("headerHeight").toReal();
    QStringList hidden;
    int inFeed = 0;
    for (int i = 0; i < 60; ++i) {
        ui().keyClick(Qt::Key_Tab);
        ui().settle();
        QQuickItem *focus = ui().window()->activeFocusItem();
        // Stops outside the feed, such as the header's button, have no scrolling to be checked.
        if (!focus || !feed()->isAncestorOf(focus))
            continue;
        ++inFeed;
        const QRectF box = focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
        // A stop must lie between the header's lower edge and the window's bottom, with half a
        // pixel to spare at each end. With a header of 100, a top at 99.6 passes and one at 99.4
        // is noted. The 500.5 goes with the window height given above, so the two change together.
        if (box.top() < header - 0.5 || box.bottom() > 500.5)
            hidden << QStringLiteral("stop %1 at %2..%3").arg(i).arg(box.top()).arg(box.bottom());
        if (inFeed == 6)
            ui().grab(QStringLiteral("timeline-keyboard"));
    }
    // Keeps the test from passing because no row was ever reached. It also means that the
    // screenshot at the sixth stop was taken.
    EXPECT_GT(inFeed, 5);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join('\n').toStdString();
}

// Tab reads the page as it is laid out: the header's day button, then the day's rows from the
// top down, each row's controls from left to right, then the loose to-dos below the rows.
TEST_F(TimelineViews, TabGoesFromTheHeaderDownTheRows)
{
    ASSERT_TRUE(loadPage(QSize(860, 500)));
    ASSERT_TRUE(ui().waitFor([&] { return page()->hasRows(); }));
    scrollToTop();
    // Positions measured in the content item do not shift when the feed scrolls, so stops noted at
    // different scroll offsets can be compared with each other.
    auto *content = feed()->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(content, nullptr);
    // Rows scrolled past are dropped by the view: each stop is noted as the focus reaches it.
    struct Stop {
        QString name;
        bool inFeed = false;
        QPointF at; // in the feed's content
    };
    QList<Stop> stops;
    // The first Tab into the page reaches the header, drawn over the feed but read before it.
    ui().keyClick(Qt::Key_Tab);
    ASSERT_NE(ui().window()->activeFocusItem(), nullptr);
    EXPECT_EQ(ui().window()->activeFocusItem()->objectName(), QStringLiteral("timeline.dayButton"));
    // Fixes the starting point, so the walk below begins at the button even if the expectation
    // above has failed.
    ui().item(QStringLiteral("timeline.dayButton"))->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 80; ++i) {
        ui().keyClick(Qt::Key_Tab);
        ui().settle();
        QQuickItem *focus = ui().window()->activeFocusItem();
        ASSERT_NE(focus, nullptr);
        // Back at the button, the round is complete. The button itself is not added, so the list
        // holds what lies between two visits to it.
        if (focus->objectName() == QLatin1String("timeline.dayButton"))
            break;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focus);
        stops.append({iface ? iface->text(QAccessible::Name) : QString(), feed()->isAncestorOf(focus),
                      focus->mapToItem(content, QPointF(0, 0))});
    }
    ASSERT_GT(stops.size(), 6);
    // Without the break, every pass adds one stop and the list ends at exactly 80.
    ASSERT_LT(stops.size(), 80) << "Tab never came back to the day button";

    // Lies above and to the left of the content's origin, so the first stop is not taken as out of
    // order.
    QPointF last(-1, -1);
    QStringList outOfOrder;
    for (const Stop &stop : stops) {
        EXPECT_TRUE(stop.inFeed) << "after the header only the rows: " << stop.name.toStdString();
        // A row's controls share its line; the next row starts below.
        const bool sameLine = std::abs(stop.at.y() - last.y()) < 4;
        // Within 4 of the last stop's height counts as the same line, where x may not fall;
        // otherwise y may not. From y 40, a stop at 42 must not be further left, while one at 90
        // may start at any x.
        if (sameLine ? stop.at.x() < last.x() : stop.at.y() < last.y())
            outOfOrder << QStringLiteral("%1 at %2,%3").arg(stop.name).arg(stop.at.x()).arg(stop.at.y());
        last = stop.at;
    }
    EXPECT_TRUE(outOfOrder.isEmpty()) << outOfOrder.join(QStringLiteral("; ")).toStdString();
    // Compares the accessible name, so the first stop must have one as well as come from the right
    // row.
    EXPECT_TRUE(stops.first().name.startsWith(QStringLiteral("Oatmeal"))) << stops.first().name.toStdString();
}
