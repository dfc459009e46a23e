#include "Meetings/Meeting.h"
#include "Meetings/MeetingTranscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marl {
namespace {

using namespace MeetingTranscript;

MeetingWord word(QString text, double start, double end, std::optional<qint64> speaker = std::nullopt)
{
    return MeetingWord{std::move(text), start, end, speaker};
}

MeetingLine line(QString id, MeetingTrack track, double start, double end, QString text,
                 std::optional<qint64> speakerID = std::nullopt, std::optional<qint64> speakerPart = std::nullopt)
{
    return MeetingLine{std::move(id), track, start, end, std::move(text), speakerID, speakerPart};
}

QStringList texts(const QList<MeetingLine> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l.text;
    return out;
}

TEST(MeetingTranscriptLines, SplitsAtPausesAndVoicesAndPlacesLinesOnTheMeeting)
{
    EXPECT_TRUE(lines({}, MeetingTrack::me, 0, 0).isEmpty());
    EXPECT_TRUE(lines({word(QStringLiteral(" "), 0, 1), word(QString(), 1, 2)}, MeetingTrack::me, 0, 0).isEmpty());

    const auto result = lines({word(QStringLiteral("Hello"), 0.5, 0.9), word(QStringLiteral(" "), 1, 5),
                               word(QStringLiteral(","), 0.9, 1.0), word(QStringLiteral("world"), 2.19, 2.5),
                               word(QStringLiteral("again"), 3.7, 4.0)},
                              MeetingTrack::them, 7, 100);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], line(QStringLiteral("them-7-0"), MeetingTrack::them, 100.5, 102.5, QStringLiteral("Hello, world")));
    EXPECT_EQ(result[1].id, QStringLiteral("them-7-1")); // 1.2 s after "world" ends
    EXPECT_EQ(result[1].text, QStringLiteral("again"));

    const auto voices = lines({word(QStringLiteral("a"), 0, 1, 0), word(QStringLiteral("b"), 1, 2, 0),
                               word(QStringLiteral("c"), 2, 3)},
                              MeetingTrack::them, 3, 0);
    ASSERT_EQ(voices.size(), 2);
    EXPECT_EQ(voices[0].speakerID, 0);
    EXPECT_EQ(voices[0].speakerPart, 3);
    EXPECT_EQ(voices[1].speakerID, std::nullopt);
    EXPECT_EQ(voices[1].speakerPart, std::nullopt);

    const auto backwards = lines({word(QStringLiteral("x"), 5, 4)}, MeetingTrack::me, 0, 1);
    ASSERT_EQ(backwards.size(), 1);
    EXPECT_EQ(backwards[0].start, 6);
    EXPECT_EQ(backwards[0].end, 6);
}

TEST(MeetingTranscriptLines, LongLinesEndAtASentenceOrAtTheHardLimit)
{
    QList<MeetingWord> plain;
    for (int i = 0; i < 100; ++i)
        plain << word(QStringLiteral("abcdefg"), i, i + 0.5); // 8 counted each
    const auto cut = lines(plain, MeetingTrack::me, 0, 0);
    ASSERT_GE(cut.size(), 2);
    EXPECT_EQ(cut[0].text.count(QStringLiteral("abcdefg")), 88);

    QList<MeetingWord> sentence;
    for (int i = 0; i < 27; ++i)
        sentence << word(QStringLiteral("abcdefg"), i, i + 0.5); // 216
    sentence << word(QStringLiteral("done."), 27, 27.5);         // 222: ends the line
    sentence << word(QStringLiteral("next"), 28, 28.5);
    const auto ended = lines(sentence, MeetingTrack::me, 0, 0);
    ASSERT_EQ(ended.size(), 2);
    EXPECT_TRUE(ended[0].text.endsWith(QStringLiteral("done.")));

    QList<MeetingWord> early;
    for (int i = 0; i < 26; ++i)
        early << word(QStringLiteral("abcdefg"), i, i + 0.5); // 208
    early << word(QStringLiteral("done."), 26, 26.5);         // 214: too short to end
    early << word(QStringLiteral("next"), 27, 27.5);
    EXPECT_EQ(lines(early, MeetingTrack::me, 0, 0).size(), 1);

    // The untrimmed text counts: " yes " adds 6.
    QList<MeetingWord> padded;
    for (int i = 0; i < 36; ++i)
        padded << word(QStringLiteral(" yes "), i, i + 0.5); // 216
    padded << word(QStringLiteral("ok."), 36, 36.5);           // 220
    padded << word(QStringLiteral("more"), 37, 37.5);
    EXPECT_EQ(lines(padded, MeetingTrack::me, 0, 0).size(), 2);
}

TEST(MeetingTranscriptWords, LowercasesAndSplitsAtPunctuation)
{
    EXPECT_EQ(words(QStringLiteral("Don't e-mail me!")),
              (QStringList{QStringLiteral("don't"), QStringLiteral("e"), QStringLiteral("mail"), QStringLiteral("me")}));
    EXPECT_EQ(words(QStringLiteral("it\u2019s 42 \u00C9T\u00C9")),
              (QStringList{QStringLiteral("it"), QStringLiteral("s"), QStringLiteral("42"), QStringLiteral("\u00E9t\u00E9")}));
    EXPECT_TRUE(words(QStringLiteral("\u2026")).isEmpty());
}

TEST(MeetingTranscriptMerged, DropsMicrophoneEchoesAndSorts)
{
    EXPECT_TRUE(merged({}).isEmpty());
    const auto call = line(QStringLiteral("them-0-0"), MeetingTrack::them, 10, 12, QStringLiteral("Yes. One two three"));
    const auto echo = line(QStringLiteral("me-0-0"), MeetingTrack::me, 13, 14, QStringLiteral("yes yes"));
    const auto single = line(QStringLiteral("me-0-1"), MeetingTrack::me, 11, 12, QStringLiteral("yes"));
    const auto mostly = line(QStringLiteral("me-0-2"), MeetingTrack::me, 12, 13, QStringLiteral("one two three four five"));
    const auto some = line(QStringLiteral("me-0-3"), MeetingTrack::me, 12, 13, QStringLiteral("one two four five six"));
    const auto far = line(QStringLiteral("me-0-4"), MeetingTrack::me, 14.5, 15, QStringLiteral("one two"));
    const auto punctuation = line(QStringLiteral("me-0-5"), MeetingTrack::me, 11, 11, QStringLiteral("\u2026"));
    const auto out = merged({echo, single, mostly, some, far, punctuation, call});
    QStringList ids;
    for (const auto &l : out)
        ids << l.id;
    // 14.5 - 2 = 12.5 > 12: the far line does not overlap, so it stays.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("them-0-0"), QStringLiteral("me-0-1"), QStringLiteral("me-0-5"),
                                QStringLiteral("me-0-3"), QStringLiteral("me-0-4")}));

    const auto edge = line(QStringLiteral("me-1-0"), MeetingTrack::me, 6, 8, QStringLiteral("one two"));
    EXPECT_TRUE(merged({edge, call}).size() == 1) << "a call line starting 2 s after the end still overlaps";

    const auto a = line(QStringLiteral("me-10-0"), MeetingTrack::me, 1, 2, QStringLiteral("x"));
    const auto b = line(QStringLiteral("me-2-0"), MeetingTrack::me, 1, 2, QStringLiteral("y"));
    const auto c = line(QStringLiteral("them-9-0"), MeetingTrack::them, 1, 2, QStringLiteral("z"));
    EXPECT_EQ(texts(merged({b, a, c})), (QStringList{QStringLiteral("z"), QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(MeetingTranscriptTurns, GroupsOneVoiceWithinAMinute)
{
    const auto me1 = line(QStringLiteral("a"), MeetingTrack::me, 0, 10, QStringLiteral("one"));
    const auto me2 = line(QStringLiteral("b"), MeetingTrack::me, 69, 70, QStringLiteral("two"));
    const auto me3 = line(QStringLiteral("c"), MeetingTrack::me, 70, 71, QStringLiteral("three"));
    auto t = turns({me1, me2});
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].text, QStringLiteral("one two"));
    EXPECT_EQ(t[0].id, QStringLiteral("a"));
    EXPECT_EQ(turns({me1, me3}).size(), 2);

    const auto them = line(QStringLiteral("t"), MeetingTrack::them, 11, 12, QStringLiteral("hi"));
    EXPECT_EQ(turns({me1, them, me2}).size(), 3);

    const auto s1 = line(QStringLiteral("s1"), MeetingTrack::them, 0, 1, QStringLiteral("x"), 0, 1);
    const auto s2 = line(QStringLiteral("s2"), MeetingTrack::them, 1, 2, QStringLiteral("y"), 0, 2);
    EXPECT_EQ(turns({s1, s2}).size(), 2);
    EXPECT_TRUE(turns({}).isEmpty());
}

TEST(MeetingTranscriptText, ClockPlainTextAndMarkdown)
{
    const std::pair<double, const char *> clocks[] = {{0, "0:00"},      {59.9, "0:59"},       {61, "1:01"},
                                                      {3599, "59:59"}, {3600, "1:00:00"}, {36000.5, "10:00:00"},
                                                      {-5, "0:00"},       {std::nan(""), "0:00"},
                                                      {-1e300, "0:00"},   {1e300, "277777777:46:40"},
                                                      {std::numeric_limits<double>::infinity(), "277777777:46:40"}};
    for (const auto &[seconds, expected] : clocks)
        EXPECT_EQ(clock(seconds), QString::fromLatin1(expected)) << seconds;

    const auto speakerFn = [](MeetingTrack t) { return speaker(t); };
    EXPECT_EQ(text({}, speakerFn), QString());
    const auto me = line(QStringLiteral("a"), MeetingTrack::me, 5, 6, QStringLiteral("Hello"));
    const auto them = line(QStringLiteral("b"), MeetingTrack::them, 65, 66, QStringLiteral("Hi"), 0, 4);
    const auto half = line(QStringLiteral("c"), MeetingTrack::them, 3700, 3701, QStringLiteral("Late"), 2, std::nullopt);
    EXPECT_EQ(text({me, them, half}, speakerFn),
              QStringLiteral("[0:05] You: Hello\n\n[1:05] Speaker 1 (clip 5): Hi\n\n[1:01:40] Others: Late"));

    MeetingNotes notes{QStringLiteral("  Sum  "), {QStringLiteral(" a "), QStringLiteral(" ")}, {}, {QStringLiteral("do")}};
    EXPECT_EQ(markdown(notes),
              QStringLiteral("## Summary\n\nSum\n\n## Key points\n\n- a\n\n## Action items\n\n- do"));
    EXPECT_EQ(markdown(MeetingNotes{QStringLiteral(" "), {QStringLiteral(" ")}, {}, {}}), QString());

    Meeting meeting = Meeting::create(QStringLiteral("m"), QDateTime::currentDateTimeUtc(), QStringLiteral("Plan"));
    meeting.duration = 75;
    EXPECT_EQ(markdown(meeting, QStringLiteral("4 March")), QStringLiteral("# Plan\n\n4 March \u00B7 1:15\n"));
    meeting.notes = MeetingNotes{QString(), {QStringLiteral("  ")}, {}, {}};
    meeting.lines = {me};
    EXPECT_EQ(markdown(meeting, QStringLiteral("d")),
              QStringLiteral("# Plan\n\nd \u00B7 1:15\n\n\n\n## Transcript\n\n[0:05] You: Hello\n"));
    meeting.source = Meeting::Source::imported;
    EXPECT_TRUE(markdown(meeting, QStringLiteral("d")).endsWith(QStringLiteral("Speaker: Hello\n")));
}

} // namespace
} // namespace marl
