/*
 * Turns the samples of one take into text. append() collects and cuts them, enqueue() keeps the
 * parts with speech, pump() hands them one at a time to an upload, and completed() stores each
 * result and starts the next. text() walks the parts in order and waits for each result, so
 * enqueueRemaining() has to come before it: text() ends once it has passed the last part known at
 * that moment. cancel() and the destructor stop the upload and wake the waiters. The second half
 * sends a single part with retries and turns its failures into messages and analytics values.
 */
#include "Dictation/DictationSession.h"

#include "Dictation/DictationAudio.h"
#include "Dictation/DictationText.h"

using namespace std::chrono_literals;

namespace marl {

// The session has to be owned by a shared_ptr, because pump() and text() reach it through
// weak_from_this(). Without such an owner that pointer is empty, and finished uploads would find
// no session to report to.
std::shared_ptr<DictationSession> DictationSession::make(QUuid analyticsContext, QDateTime started, bool handsFree,
                                                         bool watchesRelease, Send send)
{
    return std::make_shared<DictationSession>(analyticsContext, std::move(started), handsFree, watchesRelease,
                                              std::move(send));
}

// The names in the initialisers mean the parameters, not the members. A hands-free take ends up
// with watchesRelease false whatever the caller passed.
DictationSession::DictationSession(QUuid analyticsContext, QDateTime started, bool handsFree, bool watchesRelease,
                                   Send send)
    : id(QUuid::createUuid()),
      analyticsContext(analyticsContext),
      started(std::move(started)),
      handsFree(handsFree),
      watchesRelease(!handsFree && watchesRelease),
      m_send(std::move(send))
{
}

DictationSession::~DictationSession()
{
    // A text() still waiting ends as cancelled rather than staying suspended.
    m_cancelled = true;
    // An upload in flight holds only a weak pointer to the session, so the token is its sole way
    // to learn that the take is over.
    m_cancel.cancel();
    wakeWaiters();
}

QString DictationSession::requestId(qsizetype number) const
{
    return QStringLiteral("mac-dictation:%1:%2").arg(id.toString(QUuid::WithoutBraces).toLower()).arg(number);
}

void DictationSession::append(std::span<const qint16> samples)
{
    if (samples.empty() || m_cancelled)
        return;
    // Set for silence too, whereas m_heardSpeech waits until enqueue() accepts a part.
    m_receivedAudio = true;
    m_pending.append(QList<qint16>(samples.begin(), samples.end()));
    // One drain can complete several parts, hence the loop. The cut counts samples from the front;
    // what follows it stays in m_pending and opens the next part.
    while (const auto cut = DictationAudio::splitPoint(std::span<const qint16>(m_pending.constData(), m_pending.size()))) {
        enqueue(m_pending.first(*cut));
        m_pending.remove(0, *cut);
    }
}

void DictationSession::enqueueRemaining()
{
    // The swap leaves m_pending empty, so calling this twice cannot queue the same samples again.
    QList<qint16> rest;
    rest.swap(m_pending);
    enqueue(std::move(rest));
}

void DictationSession::enqueue(QList<qint16> part)
{
    if (m_cancelled || part.size() < DictationAudio::minimumSamples
        || !DictationAudio::hasSpeech(std::span<const qint16>(part.constData(), part.size())))
        return;
    m_heardSpeech = true;
    // The number is the count of parts kept so far, as dropped ones are never stored. If the
    // second of three cuts is silent, the other two get numbers 0 and 1.
    m_parts.push_back(Part{requestId(qsizetype(m_parts.size())), std::move(part), std::nullopt});
    pump();
}

void DictationSession::pump()
{
    if (m_uploading || m_cancelled || m_next >= m_parts.size())
        return;
    // Set before the upload begins, since the coroutine runs at once and may finish before
    // upload() returns. completed() then clears the flag and calls pump() for the next part.
    m_uploading = true;
    const size_t index = m_next++;
    // The samples are no longer needed here once they are handed to the upload.
    QList<qint16> samples;
    samples.swap(m_parts[index].samples);
    upload(weak_from_this(), index, m_send, m_parts[index].requestId, std::move(samples), m_cancel.token());
}

// Static and with its arguments by value, so the coroutine owns all it needs if the session goes
// away while the send is suspended.
QCoro::Task<void> DictationSession::upload(std::weak_ptr<DictationSession> self, size_t index, Send send,
                                           QString requestId, QList<qint16> samples, CancelToken token)
{
    if (token.isCancelled())
        co_return;
    Result<QString> result = co_await send(std::move(requestId), std::move(samples), token);
    if (const auto session = self.lock())
        session->completed(index, std::move(result));
}

void DictationSession::completed(size_t index, Result<QString> result)
{
    m_uploading = false;
    if (m_cancelled)
        return;
    // The result is stored before the waiters wake, because text() looks for it as soon as it
    // resumes. A failed part does not hold up the queue: pump() still sends the next one.
    m_parts[index].result = std::move(result);
    wakeWaiters();
    pump();
}

void DictationSession::wakeWaiters()
{
    // The list is taken out first, so a text() that resumes and registers a new waker does not
    // alter the list being walked.
    auto waiters = std::exchange(m_waiters, {});
    for (const auto &waker : waiters)
        waker->fire(0);
}

QCoro::Task<Result<QString>> DictationSession::text()
{
    const std::weak_ptr<DictationSession> weak = weak_from_this();
    QStringList texts;
    size_t i = 0;
    while (true) {
        auto self = weak.lock();
        if (!self || self->m_cancelled)
            co_return failCancelled();
        // The size is read anew on each pass, so parts queued during a wait are included. A take
        // without parts skips the waiting and joins an empty list.
        if (i >= self->m_parts.size())
            break;
        if (!self->m_parts[i].result) {
            auto waker = Waker::make();
            self->m_waiters.push_back(waker);
            // The strong reference is dropped before suspending; otherwise a waiting text() would
            // keep the session alive and its destructor could not end the wait.
            self.reset();
            co_await wait(waker);
            // A wake can also mean cancellation or destruction, so the loop checks everything
            // again for the same index.
            continue;
        }
        const Result<QString> &result = *self->m_parts[i].result;
        if (!result)
            co_return fail(Error(result.error()));
        texts.append(*result);
        ++i;
    }
    co_return DictationText::join(texts);
}

void DictationSession::cancel(std::span<const qint16> discarding)
{
    if (!discarding.empty())
        m_receivedAudio = true;
    m_cancelled = true;
    m_cancel.cancel();
    m_pending.clear();
    wakeWaiters();
}

void DictationSession::recordCapture(bool gestureConfirmed, bool cancelled, const Record &record)
{
    // The start is reported at most once, and only when the gesture is confirmed and audio has
    // arrived. The cancelled outcome below needs no audio, and it follows the start if one call
    // reports both.
    if (gestureConfirmed && m_receivedAudio && !m_reportedStart) {
        m_reportedStart = true;
        record(MacAnalyticsEvent::dictationStarted,
               {{MacAnalyticsProperty::mode, handsFree ? MacAnalyticsValue::handsFree : MacAnalyticsValue::hold}},
               analyticsContext);
    }
    if (gestureConfirmed && cancelled)
        record(MacAnalyticsEvent::dictationResult, {{MacAnalyticsProperty::outcome, MacAnalyticsValue::cancelled}},
               analyticsContext);
}

namespace DictationTranscription {

namespace {
bool retryable(const Error &error)
{
    // An error that carries no BackendError is final. With one, 503 is tried again and 400 is not.
    const BackendError *backend = error.backend();
    return backend && (backend->status == 0 || backend->status == 429 || backend->status > 499);
}
} // namespace

QCoro::Task<Result<QString>> transcribe(Attempt attempt, Clock &clock, CancelToken token)
{
    const std::chrono::milliseconds waits[] = {700ms, 2000ms};
    for (int sent = 1;; ++sent) {
        if (token.isCancelled())
            co_return failCancelled();
        auto words = co_await attempt(token);
        if (words) {
            QStringList texts;
            for (const auto &word : *words)
                texts.append(word.text);
            co_return DictationText::join(texts);
        }
        // This test also keeps the index below in range: send 1 is followed by waits[0], send 2 by
        // waits[1], and send 3 returns here.
        if (sent >= 3 || !retryable(words.error()))
            co_return fail(Error(words.error()));
        const bool waited = co_await sleepFor(clock, waits[sent - 1], token);
        if (!waited)
            co_return failCancelled();
    }
}

namespace {
QCoro::Task<Result<QList<BackendClient::TranscriptWord>>> sendOnce(const BackendClient *backend, QString requestId,
                                                                   QByteArray pcm16, QString language,
                                                                   QStringList keyterms, CancelToken token)
{
    auto words = co_await backend->transcribe(std::move(requestId), std::move(pcm16), std::move(language),
                                              std::move(keyterms), std::nullopt, false, token);
    co_return words;
}

// Built outside the coroutine: g++ 12 miscounts the references of values a lambda captures
// inside a coroutine body.
Attempt attemptFor(const BackendClient &backend, QString requestId, QByteArray pcm16, DictationSettings settings)
{
    // Only a pointer is kept, so the client has to outlive all the retries.
    const BackendClient *client = &backend;
    // The values are copied rather than moved because the attempt can run up to three times, each
    // time with the same request id and samples.
    return [client, requestId, pcm16, settings](CancelToken t) {
        return sendOnce(client, requestId, pcm16, settings.language, settings.vocabulary, t);
    };
}
} // namespace

QCoro::Task<Result<QString>> transcribe(const BackendClient &backend, QString requestId, QList<qint16> samples,
                                        DictationSettings settings, Clock &clock, CancelToken token)
{
    const QByteArray pcm16 = DictationAudio::pcm16Data(std::span<const qint16>(samples.constData(), samples.size()));
    Attempt attempt = attemptFor(backend, std::move(requestId), pcm16, std::move(settings));
    auto text = co_await transcribe(std::move(attempt), clock, token);
    co_return text;
}

QString message(const Error &error)
{
    if (const BackendError *backend = error.backend()) {
        switch (backend->status) {
        case 0: return QStringLiteral("Marl could not reach the server. Your words were not typed.");
        case 429: return QStringLiteral("Too many dictations. Wait a moment, then try again.");
        case 401: return QStringLiteral("Sign in to Marl again to dictate.");
        default: break;
        }
    }
    return QStringLiteral("Marl could not transcribe that. Try again.");
}

// Sorts by the same three statuses as message(), so the reported value matches the text shown. A
// status added to one belongs in the other.
MacAnalyticsValue analyticsFailure(const Error &error)
{
    if (const BackendError *backend = error.backend()) {
        switch (backend->status) {
        case 0: return MacAnalyticsValue::offline;
        case 429: return MacAnalyticsValue::rateLimited;
        case 401: return MacAnalyticsValue::signedOut;
        default: break;
        }
    }
    return MacAnalyticsValue::failed;
}

} // namespace DictationTranscription

} // namespace marl
