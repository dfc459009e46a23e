/*
 * Takes audio parts from the capture to stored transcript lines, one part at a time. enqueue()
 * saves each part and lists it in failedParts before any upload, so that list really means "not
 * transcribed yet" and survives a restart. queue() adds jobs, and a single worker sends them
 * through transcribe() and hands each result to finish(). When a meeting has no jobs left,
 * finishIfTranscribed() closes it, may delete its audio and starts the notes. m_jobs and m_worker
 * are shared by all of this: whoever cancels the worker must also put the queue in order.
 */
#include "Meetings/MeetingRecorder.h"

#include "Dictation/DictationAudio.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Meetings/MeetingTranscript.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace marl {

using namespace meeting_recorder;

namespace {

// Off the main thread: the part's upload bytes, or nothing when its file is missing, unreadable
// or empty.
std::optional<QByteArray> readPart(MeetingLibrary library, MeetingPartRef ref, QString meeting)
{
    // Library and reference are copies, since this runs on a pool thread while the recorder goes
    // on.
    const auto samples = library.loadPart(ref, meeting);
    if (!samples || samples->empty())
        return std::nullopt;
    return DictationAudio::pcm16Data(*samples);
}

// Errors that did not come from the backend are not retried here. With a backend error, 503 is
// tried again and 404 ends the part's attempts at once.
bool retryable(const Error &error)
{
    const BackendError *backend = error.backend();
    return backend && (backend->status == 0 || backend->status == 429 || backend->status >= 500);
}

// Has to match the start of the ids that MeetingTranscript::lines() gives, because finish() finds
// a part's earlier lines by it. The closing dash keeps part 1 apart from part 10.
QString linePrefix(MeetingTrack track, qint64 index)
{
    return rawValue(track) + QLatin1Char('-') + QString::number(index) + QLatin1Char('-');
}

} // namespace

// The library comes from the capture and may differ from the current one after an account change.
// The parts are then still saved where they belong, but not queued.
void MeetingRecorder::enqueue(QList<std::pair<MeetingTrack, MeetingAudioSplitter::Part>> parts, const QString &meetingID,
                              const MeetingLibrary &library)
{
    if (parts.isEmpty())
        return;
    const bool sameLibrary = m_library && m_library->directory() == library.directory();
    const bool current = sameLibrary && m_recordingID == meetingID;
    // Parts arriving after their meeting was deleted are dropped here instead of creating files
    // for it again.
    const bool exists = (sameLibrary && meeting(meetingID)) || library.load(meetingID);
    if (!exists)
        return;
    QList<MeetingPartRef> refs;
    for (const auto &[track, part] : std::as_const(parts)) {
        const MeetingPartRef ref{track, part.index, part.start};
        // The file is written before the meeting refers to it, so a listed part has its audio on
        // disk.
        if (!library.savePart(part.samples, ref, meetingID)) {
            update(meetingID, library, SaveTiming::now, [](Meeting &m) { m.interrupted = true; });
            if (current)
                setWarning(saveMessage());
            // The rest of the batch goes too: a later part without the one before would leave a gap.
            break;
        }
        refs.append(ref);
    }
    if (refs.isEmpty())
        return;
    // Listed as failed before the first upload. If the program ends now, the parts can still be
    // found and retried; finish() takes them off the list.
    const bool ok = update(meetingID, library, SaveTiming::now, [&refs](Meeting &m) {
        for (const MeetingPartRef &ref : refs) {
            if (!m.failedParts.contains(ref))
                m.failedParts.append(ref);
        }
        // An unset choice does not count as true, so such a meeting gets no archive parts.
        if (m.keepsAudio == true) {
            for (const MeetingPartRef &ref : refs) {
                if (!m.archiveParts.contains(ref))
                    m.archiveParts.append(ref);
            }
        }
    });
    // Parts of a meeting no longer being recorded wait for the user's retry.
    if (ok && current)
        queue(refs, meetingID, library);
}

// Jobs take the language and key terms as they are now; later changes to the settings do not reach
// parts already queued.
void MeetingRecorder::queue(const QList<MeetingPartRef> &refs, const QString &meetingID, const MeetingLibrary &library)
{
    const DictationSettings settings = transcriptionSettings();
    QStringList terms = settings.vocabulary;
    // Attendee names join the vocabulary so that they are offered to the transcription as key
    // terms too.
    if (const auto listed = meeting(meetingID))
        terms += listed->attendees;
    const QStringList keyterms = DictationSettings::keyterms(terms);
    for (const MeetingPartRef &ref : refs) {
        // Also true for the part being sent, since work() leaves a job in the list until its
        // result is back. A retry therefore cannot send it twice.
        const bool queued = std::any_of(m_jobs.cbegin(), m_jobs.cend(), [&](const Job &job) { return job.matches(meetingID, ref); });
        if (queued)
            continue;
        m_jobs.append(Job{QUuid::createUuid(), meetingID, library, ref.track, ref.index, ref.start, settings.language, keyterms});
    }
    setWaitingParts(int(m_jobs.size()));
    runWorker();
}

// At most one worker runs. It is stored before work() is called, because the coroutine starts at
// once and compares itself with m_worker at its end.
void MeetingRecorder::runWorker()
{
    if (m_worker || m_jobs.isEmpty())
        return;
    const FlightPtr worker = flight();
    m_worker = worker;
    work(QPointer<MeetingRecorder>(this), worker);
}

QCoro::Task<void> MeetingRecorder::work(QPointer<MeetingRecorder> self, FlightPtr flight)
{
    Done done{flight};
    while (!flight->cancelled() && self && !self->m_jobs.isEmpty()) {
        // The meeting being recorded goes first, its parts in the order they came.
        if (self->m_recordingID) {
            const QString recording = *self->m_recordingID;
            for (qsizetype i = 0; i < self->m_jobs.size(); ++i) {
                if (self->m_jobs[i].meetingID == recording) {
                    // Only the first match moves. With jobs A1, R1, R2 and R being recorded, R1
                    // goes to the front, and after it R2, both ahead of A1.
                    if (i > 0)
                        self->m_jobs.move(i, 0);
                    break;
                }
            }
        }
        // A copy, because the list can change during the await.
        const Job job = self->m_jobs.first();
        const PartResult result = co_await transcribe(self->m_transcribe, job, self->retryWaits, self->m_clock,
                                                      flight->cancel.token());
        // Cancelled: whoever cancelled owns the queue now.
        if (flight->cancelled() || !self)
            co_return;
        const qsizetype before = self->m_jobs.size();
        // Matched by job id and not by part, so the same part queued anew is not removed by an old
        // result.
        self->m_jobs.removeIf([&job](const Job &j) { return j.id == job.id; });
        if (self->m_jobs.size() == before)
            continue; // the job left the queue while in flight
        self->setWaitingParts(int(self->m_jobs.size()));
        // The job has left the list by now; otherwise finishIfTranscribed() would still see it and
        // never close the meeting.
        self->finish(job, result);
    }
    // A worker started in the meantime owns m_worker and must not be cleared.
    if (self && !flight->cancelled() && self->m_worker == flight)
        self->m_worker.reset();
}

// Tries once plus once for each wait: with three waits, the fourth failure is returned. Errors
// that retryable() refuses are returned at once.
QCoro::Task<MeetingRecorder::PartResult> MeetingRecorder::transcribe(Transcribe send, Job job, QList<std::chrono::milliseconds> waits,
                                                                     Clock *clock, CancelToken token)
{
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(&readPart, job.library, job.ref(), job.meetingID);
    const std::optional<QByteArray> audio = co_await reading;
    if (!audio)
        co_return std::unexpected(std::variant<MissingPart, Error>(MissingPart{}));
    // The same id on every attempt, so the service can tell a repeat.
    const QString requestId = QStringLiteral("mac-meeting:") + job.meetingID + QLatin1Char(':') + rawValue(job.track) +
                              QLatin1Char(':') + QString::number(job.index);
    // The last component of the library's directory serves as the owner, so a part is sent for the
    // library it came from, whichever account is current.
    const QString owner = QFileInfo(job.library.directory()).fileName();
    // Speakers are told apart only on the call's track; words from the other track carry no
    // speaker.
    const bool diarize = job.track == MeetingTrack::them;
    for (qsizetype attempt = 0;; ++attempt) {
        if (token.isCancelled())
            co_return std::unexpected(std::variant<MissingPart, Error>(Error::cancelled()));
        const auto words = co_await send(requestId, *audio, job.language, job.keyterms, owner, diarize, token);
        if (words) {
            QList<MeetingWord> out;
            out.reserve(words->size());
            for (const BackendClient::TranscriptWord &w : *words) {
                const double start = w.start.value_or(0);
                // A word without an end gets its start as the end, and one without a start begins
                // at 0. An end-less word at 4.2 runs from 4.2 to 4.2.
                MeetingWord word{w.text, start, w.end.value_or(start), std::nullopt};
                if (diarize)
                    word.speaker = w.speaker;
                out.append(word);
            }
            co_return out;
        }
        if (!retryable(words.error()) || attempt >= waits.size())
            co_return std::unexpected(std::variant<MissingPart, Error>(words.error()));
        co_await sleepFor(*clock, waits[attempt], token);
        if (token.isCancelled())
            co_return std::unexpected(std::variant<MissingPart, Error>(Error::cancelled()));
    }
}

// Three outcomes: words are stored and the part is settled, an unreadable part is given up, and a
// service error leaves the part in failedParts for a retry.
void MeetingRecorder::finish(const Job &job, const PartResult &result)
{
    const MeetingPartRef ref = job.ref();
    if (result) {
        const QList<MeetingLine> lines = MeetingTranscript::lines(*result, job.track, job.index, job.start);
        const QString prefix = linePrefix(job.track, job.index);
        bool keep = false;
        const bool ok = update(job.meetingID, job.library, SaveTiming::now, [&](Meeting &m) {
            // Read inside the update, so it reflects the meeting as it is being changed.
            keep = m.archiveParts.contains(ref);
            // A part transcribed again replaces its earlier lines; "me-1-" leaves "me-10-" alone.
            m.lines.removeIf([&prefix](const MeetingLine &line) { return line.id.startsWith(prefix); });
            m.lines += lines;
            m.failedParts.removeAll(ref);
        });
        // A part kept for the archive rebuild keeps its file.
        if (ok && !keep)
            job.library.removePart(ref, job.meetingID);
    } else if (std::holds_alternative<MissingPart>(result.error())) {
        // Retrying cannot bring back a missing file, so the part leaves the list. The interrupted
        // mark stops finishIfTranscribed() from deleting the remaining audio.
        update(job.meetingID, job.library, SaveTiming::now, [&ref](Meeting &m) {
            m.interrupted = true;
            m.failedParts.removeAll(ref);
        });
        setWarning(QStringLiteral("Part of this meeting\u2019s audio could not be read. The recording has been kept."));
    } else if (isCurrentLibrary(job.library)) {
        setWarning(message(std::get<Error>(result.error())));
    }
    finishIfTranscribed(job.meetingID);
}

// Safe to call after every part: it acts only once recording has ended, no job is left and the
// phase is still transcribing.
void MeetingRecorder::finishIfTranscribed(const QString &meetingID)
{
    if (m_recordingID == meetingID)
        return;
    if (std::any_of(m_jobs.cbegin(), m_jobs.cend(), [&](const Job &job) { return job.meetingID == meetingID; }))
        return;
    const auto m = meeting(meetingID);
    if (!m || m->phase != Meeting::Phase::transcribing)
        return;
    // Must come before the two calls below, since deleteRecording() and writeNotes() both refuse a
    // meeting that is not done.
    if (!update(meetingID, std::nullopt, SaveTiming::now, [](Meeting &stored) { stored.phase = Meeting::Phase::done; }))
        return;
    if (releaseFreeMemory)
        releaseFreeMemory();
    const MacAnalyticsValue outcome = !m->failedParts.isEmpty() ? MacAnalyticsValue::failed
                                      : m->hasWords()           ? MacAnalyticsValue::completed
                                                                : MacAnalyticsValue::noSpeech;
    action(MacAnalyticsValue::transcribe, outcome);
    // The choice stored with the meeting wins over the present setting. Audio is deleted only if
    // nothing was interrupted and no part is waiting.
    const bool keep = m->keepsAudio.value_or(m_keepRecordings);
    if (!keep && !m->interrupted && m->failedParts.isEmpty())
        deleteRecording(meetingID, false);
    writeNotes(meetingID, false);
}

void MeetingRecorder::retryFailedParts(const QString &id)
{
    if (!m_library)
        return;
    const auto m = meeting(id);
    if (!m || m->failedParts.isEmpty())
        return;
    setWarning(std::nullopt);
    // The phase goes back first, because finishIfTranscribed() closes only a meeting that is
    // transcribing.
    const bool ok = update(id, std::nullopt, SaveTiming::now, [](Meeting &stored) { stored.phase = Meeting::Phase::transcribing; });
    if (!ok)
        return;
    queue(m->failedParts, id, *m_library);
    action(MacAnalyticsValue::retry, MacAnalyticsValue::started);
}

void MeetingRecorder::persistQueuedJobs()
{
    // Cleared before cancelling; the worker sees the cancelled flight after its await and leaves
    // the queue alone.
    if (const FlightPtr worker = std::exchange(m_worker, nullptr))
        worker->cancel.cancel();
    QStringList ids;
    for (const Job &job : std::as_const(m_jobs)) {
        if (!ids.contains(job.meetingID))
            ids.append(job.meetingID);
    }
    m_jobs.clear();
    setWaitingParts(0);
    // What survives of each part is its file and its place in failedParts.
    for (const QString &id : std::as_const(ids)) {
        update(id, std::nullopt, SaveTiming::now, [](Meeting &m) {
            // Nothing will be transcribing any more. Marked done with its failed parts still
            // listed, the meeting can be retried. Other phases are left as they are.
            if (m.phase == Meeting::Phase::transcribing)
                m.phase = Meeting::Phase::done;
        });
    }
    flushSaves();
}

void MeetingRecorder::dropJobs(const QString &meetingID)
{
    // The job being sent is the first one, so the worker is cancelled only if that job belongs to
    // this meeting. Otherwise it continues undisturbed.
    if (!m_jobs.isEmpty() && m_jobs.first().meetingID == meetingID) {
        if (const FlightPtr worker = std::exchange(m_worker, nullptr))
            worker->cancel.cancel();
    }
    m_jobs.removeIf([&meetingID](const Job &job) { return job.meetingID == meetingID; });
    setWaitingParts(int(m_jobs.size()));
    // Starts a new worker for the remaining jobs if the old one was cancelled; does nothing if one
    // is running.
    runWorker();
}

} // namespace marl
