#include "TimelineTestUtil.h"

#include "Timeline/ActivityText.h"
#include "Timeline/TimelineActivityState.h"
#include "Timeline/TimelineDayState.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace marl;
using namespace marl::test;

namespace {

QByteArray day(const QByteArray &activities, const QByteArray &extra = {})
{
    return "{\"data\":{\"activities\":[" + activities + "]" + extra + "}}";
}

const QByteArray good = R"({"id":"a1","headline":"Standup","firstHeardAt":"2024-05-07T09:00:00Z",
    "lastHeardAt":"2024-05-07T09:20:00Z","participants":["Ana",""],"details":["x"]})";

QByteArray with(const char *member)
{
    QByteArray a = good;
    a.chop(1);
    return a + "," + member + "}";
}

} // namespace

TEST(TimelineDay, TakesTheDayWholeOrNotAtAll)
{
    struct Case {
        QByteArray body;
        bool usable;
    };
    const Case cases[] = {
        {day(good), true},
        {day(good, ",\"archivedActivities\":null"), true},
        {day(good, ",\"archivedActivities\":\"x\""), false},
        {day(good, ",\"archivedActivities\":{}"), false},
        {day(good + "," + R"({"id":"a2","headline":"h","firstHeardAt":"2024-05-07T09:00:00Z","lastHeardAt":"2024-05-07T09:00:00Z","details":[]})"), false},
        {day(with("\"icon\":null")), false},
        {day(with("\"nextStep\":{\"dueLabel\":\"x\"}")), false},
        {day(with("\"evidence\":[{\"id\":\"e\",\"text\":\"t\"}]")), false},
        {day(with("\"endedAt\":null")), true},
        {day(with("\"endedAt\":5")), true},
        {day(R"({"id":"a1","headline":"h","firstHeardAt":"2024-05-07","lastHeardAt":"2024-05-07T09:00:00Z","participants":[],"details":[]})"), false},
        {day(with("\"participants\":[\"Ana\",3]")), false},
        {"[1]", false},
        {"{\"data\":{}}", false},
        {"not json", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bool(TimelineDay::decode(c.body)), c.usable) << c.body.constData();
}

TEST(TimelineDay, ReadsOptionalMembersAndNotes)
{
    const auto d = TimelineDay::decode(day(with(R"("endedAt":"later","evidence":[],"note":{"summary":"  Big
 talk ","points":[3,"","  two   words "]})"), ",\"reviewedAt\":\"yesterday\",\"refreshing\":\"yes\""));
    ASSERT_TRUE(d);
    const auto &a = d->activities.first();
    EXPECT_EQ(a.endedAt, "later");
    EXPECT_EQ(a.evidence, QList<TimelineActivity::Evidence>{});
    EXPECT_EQ(a.participants, (QStringList{"Ana", ""}));
    ASSERT_TRUE(a.note.note());
    EXPECT_EQ(a.note.note()->summary, "Big talk");
    EXPECT_EQ(a.note.note()->points, QStringList{"two words"});
    EXPECT_EQ(d->review, DayReview::none());

    const auto noteOf = [](const char *json) {
        return TimelineActivityDecoder::note(QJsonDocument::fromJson(json).object());
    };
    EXPECT_TRUE(noteOf("{\"note\":null}").isTooSmall());
    EXPECT_TRUE(noteOf("{}").isNotWritten());
    EXPECT_TRUE(noteOf("{\"note\":{\"summary\":\"   \"}}").isNotWritten());
    EXPECT_FALSE(TimelineDay::decode(day(good))->activities.first().evidence);
}

TEST(TimelineActivityState, OptimisticArchiveWaitsForAReplyThatIncludesIt)
{
    TimelineActivityState state;
    const auto a = activity("a", "2024-05-07T09:00:00Z", "2024-05-07T09:10:00Z");
    const auto b = activity("b", "2024-05-07T08:00:00Z", "2024-05-07T08:10:00Z");
    state.receive({{a, b}, {}, {}}, 0);
    EXPECT_EQ(state.activities(), (QList{b, a}));

    auto m = state.begin(a, true);
    ASSERT_TRUE(m);
    EXPECT_EQ(state.revision(), 1);
    EXPECT_FALSE(state.begin(a, false)); // still in flight
    EXPECT_EQ(state.revision(), 1);
    EXPECT_EQ(state.archived(), QList{a});

    state.finish(*m, true);
    EXPECT_EQ(state.revision(), 2);
    state.receive({{a, b}, {}, {}}, 1); // sent before the confirmation
    EXPECT_EQ(state.archived(), QList{a});
    state.receive({{a, b}, {}, {}}, 2); // the service's own placement now decides
    EXPECT_EQ(state.activities(), (QList{b, a}));
    EXPECT_TRUE(state.archived().isEmpty());

    // A failed restore puts back the confirmed archive it replaced.
    m = state.begin(a, true);
    state.finish(*m, true);
    auto restore = state.begin(a, false);
    ASSERT_TRUE(restore);
    EXPECT_EQ(state.activities(), (QList{b, a}));
    const auto before = state;
    state.finish({restore->id, restore->token + 7, std::nullopt}, false); // stale token
    EXPECT_EQ(state, before);
    state.finish(*restore, false);
    EXPECT_EQ(state.archived(), QList{a});
}

TEST(TimelineActivityState, DuplicatesFailuresAndOrder)
{
    TimelineActivityState state;
    state.fail();
    EXPECT_TRUE(state.failed());
    auto a10 = activity("a10", "2024-05-07T09:00:00Z", "2024-05-07T09:00:00Z");
    auto a2 = activity("a2", "2024-05-07T09:00:00Z", "2024-05-07T09:00:00Z");
    auto dup = a2;
    dup.headline = QStringLiteral("second copy");
    state.receive({{a2, a10, dup}, {a10}, {}}, 0);
    EXPECT_FALSE(state.failed());
    EXPECT_EQ(state.activities(), QList{a2}); // first copy wins; a10 counts as archived
    EXPECT_EQ(state.archived(), QList{a10});
    EXPECT_EQ(TimelineActivityState::sorted({a2, a10}), (QList{a10, a2}));
    state.fail();
    EXPECT_FALSE(state.failed());

    TimelineActivityState fresh;
    ASSERT_TRUE(fresh.begin(a2, true));
    EXPECT_EQ(fresh.archived(), QList{a2});
    EXPECT_FALSE(fresh.loaded());
}

TEST(TimelineDayState, FirstRuleThatAppliesAndItsCopy)
{
    using K = TimelineDayState::Kind;
    const DayReview none;
    const DayReview reviewed{QStringLiteral("2024-05-07T09:00:00Z"), true};
    const DayReview refreshing{std::nullopt, true};
    const QString today = QStringLiteral("2024-05-07");
    struct Case {
        bool loaded, failed;
        int visible, archived;
        const char *day;
        bool listening, heard;
        DayReview review;
        TimelineDayState expected;
    };
    const Case cases[] = {
        {false, false, 1, 0, "2024-06-01", false, false, none, K::activities},
        {true, false, 0, 2, "2024-06-01", false, false, none, K::archived},
        {false, false, 0, 0, "2024-06-01", false, false, none, K::loading},
        {false, true, 0, 0, "2024-06-01", false, false, none, K::unavailable},
        {true, false, 0, 0, "2024-06-01", false, false, reviewed, K::upcoming},
        {true, false, 0, 0, "2024-05-01", false, false, reviewed, K::quiet},
        {true, false, 0, 0, "2024-05-07", true, false, reviewed, TimelineDayState::building(reviewed.reviewedAt)},
        {true, false, 0, 0, "2024-05-07", true, false, refreshing, K::starting},
        {true, false, 0, 0, "2024-05-07", false, false, refreshing, TimelineDayState::building(std::nullopt)},
        {true, false, 0, 0, "2024-05-07", false, false, none, K::off},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TimelineDayState::of(c.loaded, c.failed, c.visible, c.archived, QString::fromLatin1(c.day), today,
                                       c.listening, c.heard, c.review),
                  c.expected)
            << c.day << " " << int(c.expected.kind());
    }
    useZone("UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto copy = TimelineDayState::building(reviewed.reviewedAt).copy();
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(copy && copy->detail);
    EXPECT_EQ(spaced(*copy->detail), "Updated 9:00 AM");
    EXPECT_FALSE(TimelineDayState::building(std::nullopt).copy()->detail);
    EXPECT_FALSE(TimelineDayState::building(QStringLiteral("x")).copy([](const QString &) { return QString(); })->detail);
    EXPECT_FALSE(TimelineDayState(K::loading).copy());
    EXPECT_EQ(TimelineDayState(K::unavailable).copy()->title, QStringLiteral("Couldn\u2019t load your timeline."));
}

TEST(ReviewProgress, LandedAndPending)
{
    const QDateTime requested = utc("2024-05-07T10:00:00Z");
    const auto review = [](const char *at, bool refreshing) {
        return DayReview{at ? std::optional<QString>(QString::fromLatin1(at)) : std::nullopt, refreshing};
    };
    EXPECT_TRUE(ReviewProgress::landed(QStringLiteral("2024-05-07T08:00:00Z"), review("2024-05-07T08:00:00Z", false), requested));
    EXPECT_FALSE(ReviewProgress::landed(std::nullopt, review(nullptr, true), requested));
    EXPECT_FALSE(ReviewProgress::landed(QStringLiteral("2024-05-07T08:00:00Z"), review("2024-05-07T08:00:00Z", true), requested));
    EXPECT_TRUE(ReviewProgress::landed(std::nullopt, review("2024-05-07T09:59:00Z", true), requested));
    EXPECT_FALSE(ReviewProgress::landed(std::nullopt, review("2024-05-07T09:58:59Z", true), requested));
    EXPECT_TRUE(ReviewProgress::landed(std::nullopt, review("2024-05-07T10:00:05Z", true), requested));

    for (const auto &[body, pending] : std::initializer_list<std::pair<QByteArray, bool>>{
             {R"({"data":{"status":"queued"}})", true}, {R"({"data":{"status":"running"}})", true},
             {R"({"data":{"status":"Queued"}})", false}, {R"({"data":{"status":1}})", false},
             {R"({"status":"queued"})", false}, {"nope", false}})
        EXPECT_EQ(ReviewProgress::pending(body), pending) << body.constData();
}

TEST(ActivityText, RangesTimingAndIcons)
{
    useZone("UTC");
    const auto cal = GregorianCalendar::utc();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const auto range = [&](const char *first, const char *last, const char *ended, const char *now) {
        auto a = activity("a", QString::fromLatin1(first), QString::fromLatin1(last),
                          ended ? std::optional<QString>(QString::fromLatin1(ended)) : std::nullopt);
        return spaced(ActivityText::range(a, utc(now), cal, us));
    };
    EXPECT_EQ(range("2024-05-07T09:00:00Z", "2024-05-07T09:04:00Z", nullptr, "2024-05-07T09:30:00Z"), "9:00 AM");
    EXPECT_EQ(range("2024-05-07T08:50:00Z", "2024-05-07T09:04:00Z", nullptr, "2024-05-07T09:05:00Z"), "8:50 AM\u2013now");
    EXPECT_EQ(range("2024-05-07T08:50:00Z", "2024-05-07T09:04:00Z", nullptr, "2024-05-07T09:07:00Z"), "8:50\u20139:04 AM");
    EXPECT_EQ(range("2024-05-07T09:00:00Z", "2024-05-07T09:05:00Z", nullptr, "2024-05-07T12:00:00Z"), "9:00\u20139:05 AM");
    EXPECT_EQ(range("2024-05-07T11:30:00Z", "2024-05-07T12:15:00Z", nullptr, "2024-05-07T18:00:00Z"), "11:30 AM\u201312:15 PM");
    EXPECT_EQ(range("2024-01-14T23:40:00Z", "2024-01-15T00:30:00Z", "2024-01-15T01:05:00Z", "2024-01-16T00:00:00Z"),
              "11:40 PM\u2013Jan 15, 1:05 AM");
    EXPECT_EQ(range("2024-05-07T09:00:00Z", "2024-05-07T10:00:00Z", "2024-05-07T09:30:00Z", "2024-05-08T00:00:00Z"), "9:00\u201310:00 AM");
    EXPECT_EQ(range("2024-05-07T09:00:00Z", "2024-05-07T08:00:00Z", nullptr, "2024-05-08T00:00:00Z"), "9:00 AM");
    EXPECT_EQ(ActivityText::range(activity("a", "2024-05-07T09:05:00Z", "2024-05-07T09:50:00Z"), utc("2024-05-08T00:00:00Z"), cal,
                                  QLocale(QLocale::German, QLocale::Germany)),
              "09:05\u201309:50");

    const auto bad = activity("a", "x", "y", QStringLiteral("z"));
    EXPECT_EQ(ActivityText::timing(bad, utc("2024-05-08T00:00:00Z"), cal, us),
              (ActivityText::Timing{"Time unavailable", "Time unavailable"}));
    const auto t = ActivityText::timing(activity("a", "2024-05-07T09:00:00Z", "2024-05-07T10:00:00Z", QStringLiteral("2024-05-07T09:30:00Z")),
                                        utc("2024-05-08T00:00:00Z"), cal, us);
    EXPECT_EQ(spaced(t.observed), "First heard 9:00 AM \u00B7 Last heard 10:00 AM");

    struct Icon {
        const char *headline;
        const char *category;
        const char *symbol;
    };
    for (const Icon &c : {Icon{"Tea with Ana", nullptr, "cup.and.saucer"}, Icon{"Steam room", nullptr, "quote.bubble"},
                          Icon{"Grocery run", nullptr, "cart"}, Icon{"Standup", nullptr, "person.3"},
                          Icon{"Lunch", "Meeting", "fork.knife"}, Icon{"Lunch", "meeting", "person.3"},
                          Icon{"Gym", "other", "quote.bubble"}}) {
        EXPECT_EQ(ActivityText::icon(QString::fromLatin1(c.headline),
                                     c.category ? std::optional<QString>(QString::fromLatin1(c.category)) : std::nullopt),
                  QString::fromLatin1(c.symbol))
            << c.headline;
    }
    EXPECT_EQ(ActivityText::peopleLabel({"Ana", "Bo", "Cy"}), "Ana, Bo, and Cy");
    EXPECT_EQ(ActivityText::peopleLabel({"Ana", "Bo"}), "Ana and Bo");
    EXPECT_EQ(ActivityText::plain(" a \n\tb  "), "a b");
}

TEST(ActivityText, ShareTextSections)
{
    useZone("UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto a = activity("a", "2024-05-07T09:00:00Z", "2024-05-07T09:30:00Z");
    a.headline = QString();
    a.participants = {" Ana ", "", "Bo"};
    a.note = ActivityNoteState::written({"Plan  agreed", {"one"}, {"ship"}, {"when?"}});
    MarlTodo done;
    done.title = QStringLiteral("Send notes");
    done.evidence = QStringLiteral("said so");
    done.status = MarlTodo::Status::done;
    MarlTodo blank = done;
    blank.evidence = QStringLiteral("  ");
    const auto share = ActivityText::shareText(a, {done, blank}, utc("2024-05-08T00:00:00Z"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(share.title, "Activity");
    EXPECT_EQ(spaced(share.message), "Activity\n9:00\u20139:30 AM \u00B7 with Ana and Bo\n\nPlan agreed\n\n- one\n\n"
                                     "Decided: ship\nOpen: when?\n\n- [x] Send notes");
}
