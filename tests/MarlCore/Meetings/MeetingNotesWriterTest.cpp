#include "Meetings/MeetingNotesWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <deque>
#include <functional>

namespace marl {
namespace {

using namespace MeetingNotesWriter;

// A model that answers from a script and keeps every request.
class ScriptedModel final : public MeetingNotesModel {
public:
    using Answer = std::expected<GeneratedMeetingNotes, GenerationError>;

    Availability availability() const override { return ready; }
    Answer generate(const Request &request) override
    {
        requests.append(request);
        if (onCall)
            onCall(requests.size());
        if (!queued.empty()) {
            Answer next = queued.front();
            queued.pop_front();
            return next;
        }
        return answer(request.prompt);
    }
    QStringList prompts() const
    {
        QStringList out;
        for (const Request &r : requests)
            out.append(r.prompt);
        return out;
    }

    Availability ready = Availability::available();
    std::deque<Answer> queued; // answered first, in order
    std::function<Answer(const QString &)> answer = [](const QString &) {
        return Answer(GeneratedMeetingNotes{QStringLiteral("Title"), QStringLiteral("Summary"), {QStringLiteral("point")}, {}, {}});
    };
    std::function<void(qsizetype)> onCall;
    QList<Request> requests;
};

MeetingLine said(MeetingTrack track, int index, const QString &text)
{
    return MeetingLine{QStringLiteral("%1-%2-0").arg(rawValue(track)).arg(index), track, index * 5.0, index * 5.0 + 4, text, {}, {}};
}

// Turns alternating between the two tracks, each `size` characters.
QList<MeetingLine> transcript(int turns, int size)
{
    QList<MeetingLine> lines;
    for (int i = 0; i < turns; ++i)
        lines.append(said(i % 2 ? MeetingTrack::them : MeetingTrack::me, i, QString(size, QLatin1Char('a' + i % 26))));
    return lines;
}

TEST(MeetingNotesWriter, AShortTranscriptIsOneCall)
{
    ScriptedModel model;
    MeetingLine diarized = said(MeetingTrack::them, 2, QStringLiteral("fine"));
    diarized.speakerID = 0;
    diarized.speakerPart = 4;
    const QList<MeetingLine> lines{said(MeetingTrack::me, 0, QStringLiteral("hello")), said(MeetingTrack::them, 1, QStringLiteral("hi")),
                                   diarized};
    const auto written = write(&model, lines);
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(model.requests.size(), 1);
    EXPECT_EQ(model.requests[0].prompt,
              QStringLiteral("Write notes for this meeting.\n\nTranscript:\nYou: hello\nOthers: hi\nSpeaker 1 (clip 5): fine"));
    EXPECT_EQ(model.requests[0].instructions, instructions());
    EXPECT_EQ(instructions().size(), 346);
    EXPECT_DOUBLE_EQ(model.requests[0].temperature, 0.2);
    EXPECT_TRUE(model.requests[0].includeSchemaInPrompt);
    const QJsonObject properties = model.requests[0].schema.value(u"properties").toObject();
    EXPECT_EQ(properties.value(u"actionItems").toObject().value(u"maxItems").toInt(), 10);
    EXPECT_EQ(properties.value(u"keyPoints").toObject().value(u"maxItems").toInt(), 8);
    EXPECT_EQ(written->title, QStringLiteral("Title"));
    EXPECT_EQ(written->notes.summary, QStringLiteral("Summary"));
}

TEST(MeetingNotesWriter, ThreePiecesThenOneFinalPassWithPooledLists)
{
    ScriptedModel model;
    int part = 0;
    model.answer = [&part](const QString &prompt) {
        GeneratedMeetingNotes notes;
        if (prompt.startsWith(QStringLiteral("Write notes for part"))) {
            ++part;
            notes.summary = QStringLiteral("s%1").arg(part);
            notes.keyPoints = {QStringLiteral("k%1a").arg(part), QStringLiteral("k%1b").arg(part)};
            notes.decisions = {QStringLiteral("Decide %1").arg(part), QStringLiteral("shared  DECISION")};
            notes.actionItems = {QStringLiteral("Do %1").arg(part)};
        } else {
            notes.title = QStringLiteral("Whole");
            notes.summary = QStringLiteral(" The whole. ");
            notes.decisions = {QStringLiteral("Shared decision."), QStringLiteral("Final")};
            notes.actionItems = {QStringLiteral("do 1")};
        }
        return ScriptedModel::Answer(notes);
    };
    // Three turns of 5,000 characters: three pieces at 6,000.
    const auto written = write(&model, transcript(3, 4992));
    ASSERT_TRUE(written.has_value());
    const QStringList prompts = model.prompts();
    ASSERT_EQ(prompts.size(), 4);
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Write notes for part 1 of 3 of one meeting.\n\nTranscript:\nYou: aaa")));
    EXPECT_TRUE(prompts[1].startsWith(QStringLiteral("Write notes for part 2 of 3 of one meeting.\n\nTranscript:\nOthers: bbb")));
    EXPECT_TRUE(prompts[2].startsWith(QStringLiteral("Write notes for part 3 of 3 of one meeting.")));
    EXPECT_EQ(prompts[3], QStringLiteral("These are notes from consecutive parts of one meeting. Write the notes for the whole meeting.\n\n"
                                         "Part 1: s1\n- k1a\n- k1b\nPart 2: s2\n- k2a\n- k2b\nPart 3: s3\n- k3a\n- k3b"));
    EXPECT_EQ(written->notes.summary, QStringLiteral("The whole."));
    // The parts' items come first; a repeat differing in case, spacing or punctuation is dropped.
    EXPECT_EQ(written->notes.decisions, (QStringList{QStringLiteral("Decide 1"), QStringLiteral("shared  DECISION"),
                                                     QStringLiteral("Decide 2"), QStringLiteral("Decide 3"), QStringLiteral("Final")}));
    EXPECT_EQ(written->notes.actionItems, (QStringList{QStringLiteral("Do 1"), QStringLiteral("Do 2"), QStringLiteral("Do 3")}));
}

TEST(MeetingNotesWriter, CombiningPassesWhenThePartNotesDoNotFit)
{
    ScriptedModel model;
    int combines = 0;
    model.answer = [&combines](const QString &prompt) {
        GeneratedMeetingNotes notes;
        if (prompt.startsWith(QStringLiteral("Write notes for part")))
            notes.summary = QString(2500, QLatin1Char('p')); // three of these do not fit 6,000
        else if (prompt.startsWith(QStringLiteral("These are notes from consecutive parts of one meeting. Combine them.")))
            notes.summary = QStringLiteral("combined %1").arg(++combines);
        else
            notes.summary = QStringLiteral("final");
        return ScriptedModel::Answer(notes);
    };
    const auto written = write(&model, transcript(3, 4992));
    ASSERT_TRUE(written.has_value());
    const QStringList prompts = model.prompts();
    // Three parts, two combining groups (two part notes fit one group, the third another), then the final pass.
    ASSERT_EQ(prompts.size(), 6);
    EXPECT_EQ(combines, 2);
    EXPECT_EQ(prompts[5], QStringLiteral("These are notes from consecutive parts of one meeting. Write the notes for the whole meeting.\n\n"
                                         "combined 1\n\ncombined 2\n"));
    EXPECT_EQ(written->notes.summary, QStringLiteral("final"));
}

TEST(MeetingNotesWriter, OverflowsHalveThePieceSizeTwice)
{
    ScriptedModel model;
    model.queued = {std::unexpected(GenerationError::exceededContextWindowSize), std::unexpected(GenerationError::exceededContextWindowSize)};
    const auto written = write(&model, transcript(4, 1000));
    ASSERT_TRUE(written.has_value());
    // 6,000 (one call, overflow), 3,000 (first part, overflow), then 1,500: a piece a turn.
    const QStringList prompts = model.prompts();
    ASSERT_GE(prompts.size(), 3);
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("Write notes for this meeting.")));
    EXPECT_TRUE(prompts[1].startsWith(QStringLiteral("Write notes for part 1 of 2 of one meeting.")));
    EXPECT_TRUE(prompts[2].startsWith(QStringLiteral("Write notes for part 1 of 4 of one meeting.")));
    EXPECT_EQ(prompts.size(), 2 + 4 + 1);

    ScriptedModel always;
    always.answer = [](const QString &) { return ScriptedModel::Answer(std::unexpected(GenerationError::exceededContextWindowSize)); };
    const auto failed = write(&always, transcript(4, 1000));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(always.requests.size(), 3);
    EXPECT_EQ(message(failed.error()), QStringLiteral("Marl could not write notes for this meeting. Try again."));
}

TEST(MeetingNotesWriter, TheCombiningLoopEnds)
{
    // Combined notes that never shrink: every pass would give as many groups again.
    ScriptedModel model;
    model.answer = [](const QString &) {
        GeneratedMeetingNotes notes;
        notes.summary = QString(3500, QLatin1Char('x'));
        return ScriptedModel::Answer(notes);
    };
    const auto written = write(&model, transcript(3, 4992));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(message(written.error()), QStringLiteral("Marl could not write notes for this meeting. Try again."));
    EXPECT_EQ(model.requests.size(), 3 + 3); // the parts, then one combining pass

    // No text at all fails at once.
    ScriptedModel idle;
    const auto empty = write(&idle, QList<MeetingLine>{});
    ASSERT_FALSE(empty.has_value());
    EXPECT_TRUE(idle.requests.isEmpty());
}

TEST(MeetingNotesWriter, CancellingStopsBeforeTheNextPart)
{
    CancelSource cancel;
    ScriptedModel model;
    model.onCall = [&cancel](qsizetype) { cancel.cancel(); };
    const auto written = write(&model, transcript(3, 4992), cancel.token());
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(std::get<Error>(written.error()).isCancelled());
    EXPECT_EQ(model.requests.size(), 1);
}

TEST(MeetingNotesWriter, Cleaning)
{
    struct Case {
        const char *name;
        QString title;
        std::optional<QString> cleaned;
    };
    const Case cases[] = {
        {"only quotes, stops and spaces", QStringLiteral(" \"\u201C. \u201D\" "), std::nullopt},
        {"curly quotes and a stop before the closing one", QStringLiteral("\u201CBudget review.\u201D"), QStringLiteral("Budget review")},
        {"a stop inside stays", QStringLiteral("v2.1 launch"), QStringLiteral("v2.1 launch")},
        {"cut at 80", QString(100, QLatin1Char('t')), QString(80, QLatin1Char('t'))},
    };
    for (const Case &c : cases) {
        GeneratedMeetingNotes notes;
        notes.title = c.title;
        EXPECT_EQ(written(notes, {}, {}).title, c.cleaned) << c.name;
    }
    GeneratedMeetingNotes notes;
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("item %1").arg(i));
    notes.keyPoints = many;
    const Written w = written(notes, many, many);
    EXPECT_EQ(w.notes.keyPoints.size(), 8);
    EXPECT_EQ(w.notes.decisions.size(), 12);
    EXPECT_EQ(w.notes.actionItems.size(), 15);
}

TEST(MeetingNotesWriter, AvailabilityAndMessages)
{
    EXPECT_EQ(availability(nullptr).unavailableReason,
              QStringLiteral("This computer can\u2019t write notes on the device. You can still ask Marl about the meeting."));
    const auto entry = write(nullptr, transcript(2, 10));
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(message(entry.error()), noModelReason());

    ScriptedModel notReady;
    notReady.ready = Availability::unavailable(QStringLiteral("The model is still downloading."));
    const auto refused = write(&notReady, transcript(2, 10));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(message(refused.error()), QStringLiteral("The model is still downloading."));
    EXPECT_TRUE(notReady.requests.isEmpty());

    struct Case {
        Failure failure;
        QString text;
    };
    const QString generic = QStringLiteral("Marl could not write notes for this meeting. Try again.");
    const QString declined = QStringLiteral("The on-device model declined to write notes for this meeting. You can still ask Marl about it.");
    const QString busy = QStringLiteral("The on-device model is busy. Try again in a moment.");
    const Case cases[] = {
        {Error::user(QStringLiteral("Said so.")), QStringLiteral("Said so.")},
        {Error::cancelled(), generic},
        {GenerationError::assetsUnavailable, QStringLiteral("The on-device model is not ready on this computer yet. Try again later.")},
        {GenerationError::guardrailViolation, declined},
        {GenerationError::refusal, declined},
        {GenerationError::unsupportedLanguageOrLocale,
         QStringLiteral("The on-device model does not support this meeting\u2019s language yet. You can still ask Marl about it.")},
        {GenerationError::rateLimited, busy},
        {GenerationError::concurrentRequests, busy},
        {GenerationError::decodingFailure, generic},
    };
    for (const Case &c : cases)
        EXPECT_EQ(message(c.failure), c.text);
}

} // namespace
} // namespace marl
