/*
 * Tests how a dictation take is cut into parts, uploaded one at a time and joined into one text,
 * and how the transcription of a recording is retried. FakeUploads holds each upload open until
 * the test answers or cancels it, so the queue can be inspected between replies. ScriptedAttempts
 * answers at once from a list, while a VirtualClock lets the retry delays pass without real
 * waiting. Coroutine results land in an optional through store(), so an empty optional means the
 * task has not finished.
 */
#include "Dictation/DictationSession.h"

#include "Runtime/VirtualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace marl {
namespace {

using Words = QList<BackendClient::TranscriptWord>;

// A steady 1000 counts as worth uploading once the part is long enough; the zeros of silent() do
// not.
QList<qint16> loud(qsizetype n) { return QList<qint16>(n, 1000); }
QList<qint16> silent(qsizetype n) { return QList<qint16>(n, 0); }
// The span borrows the list's memory. A temporary such as loud(10) lives until the end of the full
// expression, long enough for the call it is passed to but not for a span kept in a variable.
std::span<const qint16> view(const QList<qint16> &s) { return {s.constData(), size_t(s.size())}; }

// The tests call this without awaiting it. A QCoro task runs at once up to its first suspension,
// so a task with nothing to wait for has filled out before store() returns. Otherwise out is
// written later and must still exist then.
QCoro::Task<void> store(std::optional<Result<QString>> *out, QCoro::Task<Result<QString>> task)
{
    *out = co_await std::move(task);
}

// Uploads that answer when the test says so.
struct FakeUploads {
    struct Call {
        QString requestId;
        qsizetype samples = 0;
        // Shared by the suspended upload, the cancel callback and answer(), whichever fires it.
        std::shared_ptr<Waker> answer;
        // Stays empty until answer() fills it, and for good when the upload is cancelled.
        std::optional<Result<QString>> reply;
    };
    // Entries are not removed, so an index is the order of sending and stays valid while its
    // upload is suspended.
    std::deque<Call> calls;

    // The returned function keeps the address of this object, so the FakeUploads has to outlive
    // the sessions that use it. Only the number of samples is kept, not the audio.
    DictationSession::Send send()
    {
        return [this](QString id, QList<qint16> samples, CancelToken token) { return upload(this, id, samples.size(), token); };
    }
    // A coroutine copies its parameters into its own frame. Passing self and the id that way keeps
    // them usable after the lambda in send() has returned.
    static QCoro::Task<Result<QString>> upload(FakeUploads *self, QString id, qsizetype samples, CancelToken token)
    {
        auto waker = Waker::make();
        self->calls.push_back(Call{id, samples, waker, std::nullopt});
        const size_t index = self->calls.size() - 1;
        // Cancelling wakes the same wait as an answer, with code 1 instead of 0, so one co_await
        // covers both endings.
        token.onCancel([waker] { waker->fire(1); });
        const int code = co_await wait(waker);
        if (code == 1)
            co_return failCancelled();
        Result<QString> reply = *self->calls[index].reply;
        co_return reply;
    }
    // The reply is stored before the waker fires because the resumed upload dereferences it. The
    // rounds of events let that upload finish and the session send its next part before the test
    // looks.
    void answer(size_t index, Result<QString> reply)
    {
        calls[index].reply = std::move(reply);
        calls[index].answer->fire(0);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

std::shared_ptr<DictationSession> take(FakeUploads &uploads, bool handsFree = false)
{
    return DictationSession::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), handsFree, true, uploads.send());
}

TEST(DictationSession, CutsPartsAndNumbersOnlyTheUploadedOnes)
{
    FakeUploads uploads;
    auto session = take(uploads);
    // A request id is this prefix, the take's id in lower case without braces, then a colon and
    // the part number, counted from 0.
    const QString prefix = QStringLiteral("mac-dictation:") + session->id.toString(QUuid::WithoutBraces).toLower();

    // 29 s at 16000 samples a second is 464000 samples.
    session->append(view(silent(464000)));
    EXPECT_TRUE(uploads.calls.empty()); // exactly 29 s is not cut
    // With 464001 samples pending the limit is passed and a part is cut off, which is why at most
    // 464000 may be left.
    session->append(view(silent(1)));
    EXPECT_TRUE(uploads.calls.empty()); // a silent part is dropped without a number
    EXPECT_LE(session->pendingSamples(), 464000);
    EXPECT_TRUE(session->receivedAudio());
    EXPECT_FALSE(session->heardSpeech());

    session->append(view(loud(464001)));
    ASSERT_EQ(uploads.calls.size(), 1u);
    EXPECT_EQ(uploads.calls[0].requestId, prefix + QStringLiteral(":0"));
    // The cut falls between 20.025 s (320400 / 16000) and 28.975 s (463600 / 16000), not at the 29
    // s limit itself. What follows the cut stays pending for the next part.
    EXPECT_GE(uploads.calls[0].samples, 320400);
    EXPECT_LE(uploads.calls[0].samples, 463600);

    // The tail moves from the pending samples to the upload queue, so pendingSamples() drops to 0
    // although the tail has not been sent yet.
    session->enqueueRemaining();
    EXPECT_EQ(session->pendingSamples(), 0);
    EXPECT_EQ(uploads.calls.size(), 1u) << "the next part waits for the one in flight";
    uploads.answer(0, QStringLiteral("Hello"));
    ASSERT_EQ(uploads.calls.size(), 2u);
    EXPECT_EQ(uploads.calls[1].requestId, prefix + QStringLiteral(":1"));

    std::optional<Result<QString>> text;
    // Part 1 is still unanswered, so text() has to wait.
    store(&text, session->text());
    EXPECT_FALSE(text);
    // The reply starts with a comma, and joining must not put a space before it.
    uploads.answer(1, QStringLiteral(", world"));
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, QStringLiteral("Hello, world"));
}

TEST(DictationSession, ShortOrSilentEndsAreNotUploaded)
{
    FakeUploads uploads;
    auto session = take(uploads);
    // One sample short of 10 ms at 16 kHz (160 samples): loud, yet too short to upload or to count
    // as speech.
    session->append(view(loud(159)));
    session->enqueueRemaining();
    EXPECT_TRUE(uploads.calls.empty());
    EXPECT_FALSE(session->heardSpeech());
    std::optional<Result<QString>> text;
    store(&text, session->text());
    // A take with nothing to upload succeeds with an empty text, at once and without an event loop
    // round.
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, QString());
}

TEST(DictationSession, AFailedPartFailsTheTakeButLaterPartsStillUpload)
{
    FakeUploads uploads;
    auto session = take(uploads);
    // Each of these two appends passes the limit and cuts one part. What is left over, together
    // with the last 200 samples, becomes the third.
    session->append(view(loud(464001)));
    session->append(view(loud(464001)));
    session->append(view(loud(200)));
    session->enqueueRemaining();
    std::optional<Result<QString>> text;
    store(&text, session->text());
    uploads.answer(0, QStringLiteral("one"));
    // The error ends text() while the third part is still unanswered, and its status reaches the
    // caller unchanged.
    uploads.answer(1, fail(BackendError{429, std::nullopt, QStringLiteral("busy")}));
    ASSERT_TRUE(text);
    ASSERT_FALSE(*text);
    EXPECT_EQ(text->error().backend()->status, 429);
    ASSERT_EQ(uploads.calls.size(), 3u) << "the third part is still sent";
}

TEST(DictationSession, CancelAbandonsUploadsAndEndsTheText)
{
    FakeUploads uploads;
    auto session = take(uploads);
    session->append(view(loud(464001)));
    session->enqueueRemaining();
    std::optional<Result<QString>> text;
    store(&text, session->text());
    // One part is in flight and one is queued. The 10 samples passed in are not kept as pending
    // audio.
    session->cancel(view(loud(10)));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(text);
    EXPECT_TRUE(!*text && text->error().isCancelled());
    EXPECT_EQ(uploads.calls.size(), 1u) << "the waiting part is never sent";
    EXPECT_EQ(session->pendingSamples(), 0);

    // This take had no append(), so the samples handed to cancel() must by themselves mark audio
    // as received.
    auto quiet = take(uploads);
    quiet->cancel(view(loud(10)));
    EXPECT_TRUE(quiet->receivedAudio());
}

TEST(DictationSession, RecordsStartOnceAndOnlyConfirmedCancels)
{
    struct Recorded {
        MacAnalyticsEvent event;
        MacAnalyticsProperties properties;
    };
    std::vector<Recorded> recorded;
    const DictationSession::Record record = [&](MacAnalyticsEvent e, MacAnalyticsProperties p, QUuid) {
        recorded.push_back({e, std::move(p)});
    };
    FakeUploads uploads;

    auto tap = take(uploads);
    tap->append(view(loud(100)));
    // The take has audio and is cancelled, but with the first flag false neither a start nor a
    // result is recorded.
    tap->recordCapture(false, true, record);
    EXPECT_TRUE(recorded.empty());

    auto noAudio = take(uploads);
    // Here the first flag is true, but no samples ever arrived, so there is no start to record.
    noAudio->recordCapture(true, false, record);
    EXPECT_TRUE(recorded.empty());

    auto handsFree = take(uploads, true);
    EXPECT_FALSE(handsFree->watchesRelease);
    handsFree->append(view(loud(100)));
    // The first call records the start. The second adds only the cancelled result, because the
    // session remembers that its start is already recorded: two events, not three.
    handsFree->recordCapture(true, false, record);
    handsFree->recordCapture(true, true, record);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].event, MacAnalyticsEvent::dictationStarted);
    EXPECT_EQ(recorded[0].properties.at(MacAnalyticsProperty::mode), MacAnalyticsValue::handsFree);
    EXPECT_EQ(recorded[1].event, MacAnalyticsEvent::dictationResult);
    EXPECT_EQ(recorded[1].properties.at(MacAnalyticsProperty::outcome), MacAnalyticsValue::cancelled);
}

// --- transcription retries ---

struct ScriptedAttempts {
    VirtualClock *clock = nullptr;
    std::deque<Result<Words>> replies;
    std::vector<std::chrono::milliseconds> sentAt;

    DictationTranscription::Attempt attempt()
    {
        return [this](CancelToken) { return next(this); };
    }
    // Takes the next reply off the front, so a script needs at least as many replies as there will
    // be attempts; front() on an empty deque is undefined.
    static QCoro::Task<Result<Words>> next(ScriptedAttempts *self)
    {
        self->sentAt.push_back(self->clock->monotonic());
        Result<Words> reply = self->replies.front();
        self->replies.pop_front();
        co_return reply;
    }
};

// Code 0 is used for a request that got no answer from the server, as in the offline case.
Result<Words> status(int code) { return fail(BackendError{code, std::nullopt, QStringLiteral("x")}); }
Result<Words> words(std::initializer_list<const char *> texts)
{
    Words out;
    for (const char *t : texts)
        out.append(BackendClient::TranscriptWord{QString::fromUtf8(t), std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    return out;
}

TEST(DictationTranscription, RetriesTransportBusyAndServerFailuresTwice)
{
    struct Case {
        const char *name;
        std::vector<Result<Words>> replies;
        // The first attempt goes out at once, the second after 700 ms and the third 2000 ms later,
        // at 2700 ms.
        std::vector<std::chrono::milliseconds> sentAt;
        // No value means the case must fail. An empty string is a success in which no words were
        // heard.
        std::optional<QString> text;
        QString message;
        // Compared only for failing cases; those that name no outcome expect the general failure.
        MacAnalyticsValue outcome = MacAnalyticsValue::failed;
    };
    const Case cases[] = {
        {"503 twice then success", {status(503), status(503), words({"Hello", "world"})}, {0ms, 700ms, 2700ms},
         QStringLiteral("Hello world"), {}},
        {"429 three times", {status(429), status(429), status(429)}, {0ms, 700ms, 2700ms}, std::nullopt,
         QStringLiteral("Too many dictations. Wait a moment, then try again."), MacAnalyticsValue::rateLimited},
        {"offline", {status(0), status(0), status(0)}, {0ms, 700ms, 2700ms}, std::nullopt,
         QStringLiteral("Marl could not reach the server. Your words were not typed."), MacAnalyticsValue::offline},
        {"400 is not retried", {status(400)}, {0ms}, std::nullopt, QStringLiteral("Marl could not transcribe that. Try again.")},
        {"401 is not retried", {status(401)}, {0ms}, std::nullopt, QStringLiteral("Sign in to Marl again to dictate."),
         MacAnalyticsValue::signedOut},
        {"an unreadable reply is not retried", {fail(Error::user(BackendClient::unreadableReply))}, {0ms}, std::nullopt,
         QStringLiteral("Marl could not transcribe that. Try again.")},
        {"no words", {words({})}, {0ms}, QString(), {}},
    };
    for (const Case &c : cases) {
        VirtualClock clock;
        // The replies are copied into a deque because the script consumes them, while the case
        // itself is const.
        ScriptedAttempts script{&clock, {c.replies.begin(), c.replies.end()}, {}};
        std::optional<Result<QString>> result;
        // The first attempt runs inside this call, before the clock moves, which gives it the time
        // 0 ms.
        store(&result, DictationTranscription::transcribe(script.attempt(), clock, {}));
        // 5 s covers the whole schedule of 2700 ms, and a retry of a failure that must not be
        // retried would also show up in sentAt.
        clock.advance(5s);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(script.sentAt, c.sentAt) << c.name;
        if (c.text) {
            ASSERT_TRUE(*result) << c.name;
            EXPECT_EQ(**result, *c.text) << c.name;
        } else {
            ASSERT_FALSE(*result) << c.name;
            EXPECT_EQ(DictationTranscription::message(result->error()), c.message) << c.name;
            EXPECT_EQ(DictationTranscription::analyticsFailure(result->error()), c.outcome) << c.name;
        }
    }
}

TEST(DictationTranscription, ACancelledWaitEndsQuietly)
{
    VirtualClock clock;
    ScriptedAttempts script{&clock, {status(503), status(503)}, {}};
    CancelSource cancel;
    std::optional<Result<QString>> result;
    store(&result, DictationTranscription::transcribe(script.attempt(), clock, cancel.token()));
    // 300 ms lies inside the 700 ms wait after the first 503, so the cancel meets a sleeping retry
    // and not a running attempt.
    clock.advance(300ms);
    cancel.cancel();
    // Goes well past the time of the second attempt, to show that the cancelled wait does not send
    // it.
    clock.advance(5s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_TRUE(!*result && result->error().isCancelled());
    EXPECT_EQ(script.sentAt.size(), 1u);
    // message() has a sentence even for a cancelled error, so a caller that wants to stay quiet
    // has to check isCancelled() first.
    EXPECT_EQ(DictationTranscription::message(Error::cancelled()), QStringLiteral("Marl could not transcribe that. Try again."));
}

} // namespace
} // namespace marl
