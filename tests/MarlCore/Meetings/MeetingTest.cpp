#include "Meetings/Meeting.h"
#include "Meetings/MeetingEvent.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace marl {
namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(Meeting, NewRecordsAndPlaceholderTitles)
{
    qputenv("TZ", "UTC");
    const QDateTime morning(QDate(2025, 3, 4), QTime(9, 5), Qt::UTC);
    Meeting m = Meeting::create(QStringLiteral("abc"), morning);
    EXPECT_EQ(m.title, QStringLiteral("Meeting at 9:05 AM"));
    EXPECT_FALSE(m.named);
    EXPECT_EQ(m.phase, Meeting::Phase::recording);
    EXPECT_TRUE(m.capturedCall);
    EXPECT_EQ(Meeting::placeholderTitle(QDateTime(QDate(2025, 3, 4), QTime(14, 30), Qt::UTC)), QStringLiteral("Meeting at 2:30 PM"));
    EXPECT_EQ(Meeting::placeholderTitle(QDateTime(QDate(2025, 3, 4), QTime(0, 7), Qt::UTC)), QStringLiteral("Meeting at 12:07 AM"));
    const Meeting titled = Meeting::create(QStringLiteral("x"), morning, QStringLiteral(" Standup "));
    EXPECT_TRUE(titled.named);
    EXPECT_EQ(titled.title, QStringLiteral(" Standup "));

    MeetingTranscript::Turn turn{QStringLiteral("t"), MeetingTrack::them, 0, QString(), 0, 0};
    EXPECT_EQ(m.speaker(turn), QStringLiteral("Speaker 1 (clip 1)"));
    turn.speakerPart.reset();
    EXPECT_EQ(m.speaker(turn), QStringLiteral("Others"));
    m.source = Meeting::Source::imported;
    EXPECT_EQ(m.speaker(turn), QStringLiteral("Speaker"));
    EXPECT_EQ(m.speaker(MeetingTrack::me), QStringLiteral("Speaker"));
    EXPECT_EQ((MeetingPartRef{MeetingTrack::them, 12, 0}).fileName(), QStringLiteral("them-12.pcm"));

    EXPECT_TRUE((MeetingNotes{QStringLiteral("  \n"), {}, {}, {}}).isEmpty());
    EXPECT_FALSE((MeetingNotes{QString(), {QString()}, {}, {}}).isEmpty());
}

TEST(Meeting, RoundTripsItsStoredForm)
{
    Meeting m = Meeting::create(QStringLiteral("m-1"), QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7, 450), Qt::UTC), QStringLiteral("T"));
    m.accountSync = Meeting::AccountSync::synced;
    m.cloudNotes = false;
    m.duration = 12.5;
    m.phase = Meeting::Phase::transcribing;
    m.lines = {MeetingLine{QStringLiteral("me-0-0"), MeetingTrack::me, 1, 2, QStringLiteral("hi"), 3, 0},
               MeetingLine{QStringLiteral("them-0-0"), MeetingTrack::them, 1.5, 2, QStringLiteral("yo"), {}, {}}};
    m.notes = MeetingNotes{QStringLiteral("s"), {}, {QStringLiteral("d")}, {}};
    m.notesState = Meeting::NotesState::failed;
    m.notesError = QStringLiteral("e");
    m.failedParts = {MeetingPartRef{MeetingTrack::me, 2, 30}};
    m.archiveParts = {MeetingPartRef{MeetingTrack::them, 0, 0}};
    m.archiveWarning = QStringLiteral("w");
    m.keepsAudio = true;
    m.capturedCall = false;
    m.interrupted = true;
    m.source = Meeting::Source::imported;
    m.app = QStringLiteral("Call");
    m.attendees = {QStringLiteral("Ann")};

    const QJsonObject json = m.toJson();
    EXPECT_EQ(json.value(u"startedAt").toString(), QStringLiteral("2025-03-04T09:05:07Z"));
    EXPECT_FALSE(json.value(u"lines").toArray().at(1).toObject().contains(u"speakerID"));
    auto back = Meeting::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    ASSERT_TRUE(back.has_value());
    Meeting expected = m;
    expected.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7), Qt::UTC);
    EXPECT_EQ(*back, expected);

    const QJsonObject bare = Meeting::create(QStringLiteral("b"), expected.startedAt).toJson();
    for (const char *key : {"accountSync", "cloudNotes", "keepsAudio", "app", "notes", "notesError", "archiveWarning"})
        EXPECT_FALSE(bare.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(bare.value(u"lines").isArray());
}

TEST(Meeting, ReadsDamagedRecordsWithDefaults)
{
    auto minimal = Meeting::fromJson(parse(R"({"id":"a","startedAt":"2025-03-04T00:07:00Z"})"));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->named);
    EXPECT_TRUE(minimal->title.startsWith(QStringLiteral("Meeting at ")));
    EXPECT_EQ(minimal->phase, Meeting::Phase::done);
    EXPECT_EQ(minimal->notesState, Meeting::NotesState::none);
    EXPECT_TRUE(minimal->capturedCall);
    EXPECT_FALSE(minimal->interrupted);
    EXPECT_EQ(minimal->source, Meeting::Source::recorded);
    EXPECT_FALSE(minimal->accountSync || minimal->cloudNotes || minimal->keepsAudio || minimal->app);

    auto lenient = Meeting::fromJson(parse(R"({"id":"a","startedAt":"2025-03-04T00:07:00Z","phase":"paused","source":3,
        "notes":{"summary":"s","keyPoints":[],"decisions":[],"actionItems":[]},"notesState":"Ready",
        "lines":[{"id":"l","track":"me","start":0,"end":1,"text":"ok"},{"id":"m","track":"me","start":0,"end":1}],
        "failedParts":[{"track":"me","index":0,"start":0},{"track":"you","index":1,"start":0}],
        "attendees":["a",1],"accountSync":null,"cloudNotes":null})"));
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(lenient->phase, Meeting::Phase::done);
    EXPECT_EQ(lenient->source, Meeting::Source::recorded);
    EXPECT_EQ(lenient->notesState, Meeting::NotesState::ready);
    EXPECT_TRUE(lenient->lines.isEmpty());
    EXPECT_TRUE(lenient->failedParts.isEmpty());
    EXPECT_TRUE(lenient->attendees.isEmpty());

    auto noDecisions = Meeting::fromJson(parse(R"({"id":"a","startedAt":"2025-03-04T00:07:00Z",
        "notes":{"summary":"s","keyPoints":[],"actionItems":[]}})"));
    ASSERT_TRUE(noDecisions.has_value());
    EXPECT_FALSE(noDecisions->notes);
    EXPECT_EQ(noDecisions->notesState, Meeting::NotesState::none);

    for (const char *bad : {R"({"startedAt":"2025-03-04T00:07:00Z"})", R"({"id":"a"})",
                            R"({"id":"a","startedAt":"2025-03-04 00:07"})",
                            R"({"id":"a","startedAt":"2025-03-04T00:07:00Z","accountSync":"done"})",
                            R"({"id":"a","startedAt":"2025-03-04T00:07:00Z","cloudNotes":"yes"})"})
        EXPECT_FALSE(Meeting::fromJson(parse(bad)).has_value()) << bad;
}

TEST(MeetingEvent, DecodesDatesWithAndWithoutFractions)
{
    auto e = MeetingEvent::fromJson(parse(R"({"id":"1","title":"T","start":"2025-03-04T09:00:00.123Z",
        "end":"2025-03-04T10:00:00Z","callLink":null,"attendees":["a"]})"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->start.time().msec(), 123);
    EXPECT_FALSE(e->callLink);
    auto linked = MeetingEvent::fromJson(parse(R"({"id":"1","title":"T","start":"2025-03-04T09:00:00Z",
        "end":"2025-03-04T10:00:00Z","callLink":"https://call.example/x","attendees":[]})"));
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(linked->callLink, QUrl(QStringLiteral("https://call.example/x")));
    EXPECT_FALSE(MeetingEvent::fromJson(parse(R"({"id":"1","title":"T","start":"2025-03-04 09:00",
        "end":"2025-03-04T10:00:00Z","attendees":[]})")));
    EXPECT_FALSE(MeetingEvent::fromJson(parse(R"({"id":"1","title":"T","start":"2025-03-04T09:00:00Z",
        "end":"2025-03-04T10:00:00Z"})")));
}

} // namespace
} // namespace marl
