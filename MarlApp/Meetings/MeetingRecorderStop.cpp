/*
 * Ends a recording and settles what its archive is made of. A stop moves the phase on, then a
 * detached task closes the capture, queues the last parts, has damaged tracks rebuilt from the
 * stored parts and hands the meeting over to transcription. A later audio recovery of a finished
 * meeting goes through the same rebuild. The tasks hold the recorder through a QPointer and test
 * it after a wait, because it may be destroyed while they are suspended.
 */
#include "Meetings/MeetingRecorder.h"

#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Meetings/MeetingSampleSink.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace marl {

using namespace meeting_recorder;

namespace {

// Off the main thread: only values, no recorder state.
QSet<MeetingTrack> rebuildTracks(QSet<MeetingTrack> failed, QList<MeetingPartRef> refs, double duration, QString folder)
{
    QSet<MeetingTrack> rebuilt;
    for (MeetingTrack track : allMeetingTracks) {
        if (!failed.contains(track))
            continue;
        // A failed track without parts has nothing to be rebuilt from. It stays out of the result,
        // so finishArchives() counts it as remaining.
        const bool hasParts = std::any_of(refs.cbegin(), refs.cend(), [track](const MeetingPartRef &r) { return r.track == track; });
        if (hasParts && MeetingArchive::recover(track, refs, duration, folder))
            rebuilt.insert(track);
    }
    return rebuilt;
}

} // namespace

QCoro::Task<void> MeetingRecorder::stop()
{
    return stopTask(QPointer<MeetingRecorder>(this));
}

QCoro::Task<void> MeetingRecorder::stopTask(QPointer<MeetingRecorder> self)
{
    if (!self)
        co_return;
    // During a start there is no recording to finish. The attempt is dropped, and the phase is
    // stopping only while a hardware start is still running; otherwise it is idle at once.
    if (self->m_phase == Phase::starting) {
        self->m_startAttempt.reset();
        self->setPhase(self->m_startingHardware ? Phase::stopping : Phase::idle);
    }
    // The local pointer keeps the flight alive during the wait, even if the member is reset
    // meanwhile.
    if (const FlightPtr hardware = self->m_startingHardware) {
        co_await wait(hardware->done);
        co_return;
    }
    // Does nothing unless a recording runs. A second stop() during stopping therefore falls
    // through to the wait below and ends together with the first.
    self->beginStopping();
    if (const FlightPtr finishing = self->m_finishingCapture)
        co_await wait(finishing->done);
}

void MeetingRecorder::beginStopping()
{
    if (m_phase != Phase::recording || !m_recordingID || !m_capture || !m_sink || !m_library)
        return;
    setPhase(Phase::stopping);
    // The member is emptied before the cancel, so code that runs because of it finds no ticker.
    if (const FlightPtr ticker = std::exchange(m_ticker, nullptr))
        ticker->cancel.cancel();
    // Taken now, before the task first waits, so that the task can tell afterwards whether the
    // account has changed.
    const QUuid generation = m_accountGeneration;
    const QDateTime started = m_recordingStarted.value_or(clock().now());
    const FlightPtr finishing = flight();
    // Set before the task starts: the task runs at once up to its first wait, and at its end it
    // clears the member only if it still holds this flight.
    m_finishingCapture = finishing;
    finishTask(QPointer<MeetingRecorder>(this), m_capture, m_sink, *m_recordingID, *m_library, started, generation, finishing);
}

QCoro::Task<void> MeetingRecorder::finishTask(QPointer<MeetingRecorder> self, std::shared_ptr<MeetingCapturing> capture,
                                              std::shared_ptr<MeetingSampleSink> sink, QString id, MeetingLibrary library,
                                              QDateTime started, QUuid generation, FlightPtr flight)
{
    Done done{flight};
    // After the turn that began the stop: an account change in that turn finds the stop begun.
    co_await nextTurn();
    const QSet<MeetingTrack> failed = co_await capture->stop();
    if (!self)
        co_return;
    // The files are closed: a sleep may go on (a rebuild below can finish after the wake).
    self->setDelayingSleep(false);
    // finish() must come after the capture has stopped, since samples arriving later would be
    // missing from the last parts. These are queued before the rebuild, so transcription need not
    // wait for it.
    self->enqueue(sink->finish(), id, library);
    const double taken = sink->duration();
    // With no audio taken, the wall clock decides: 90500 ms since the start gives 90.5 seconds.
    const double duration = taken > 0 ? taken : double(started.msecsTo(self->clock().now())) / 1000.0;
    co_await finishArchives(self, id, library, failed, duration);
    if (!self)
        co_return;
    // Only under the same account do the capture members still belong to this recording. After a
    // change they are left alone.
    if (self->m_accountGeneration == generation) {
        self->resetCaptureState();
        self->update(id, library, SaveTiming::now, [duration](Meeting &m) {
            m.duration = duration;
            m.phase = Meeting::Phase::transcribing;
        });
        self->capture(MacAnalyticsEvent::meetingAction, {{MacAnalyticsProperty::action, MacAnalyticsValue::stop},
                                                         {MacAnalyticsProperty::outcome, MacAnalyticsValue::completed},
                                                         {MacAnalyticsProperty::duration, MacAnalyticsValue::meetingLength(duration)}});
        // Asked once the phase is set: the last parts were queued before the rebuild and may be
        // through already.
        self->finishIfTranscribed(id);
    } else {
        // The account changed while stopping: nothing follows for this meeting.
        self->update(id, library, SaveTiming::now, [duration](Meeting &m) {
            m.duration = duration;
            m.phase = Meeting::Phase::done;
        });
    }
    // Compared first, so that a flight stored by a later stop is not dropped.
    if (self->m_finishingCapture == flight)
        self->m_finishingCapture.reset();
}

void MeetingRecorder::resetCaptureState()
{
    m_capture.reset();
    m_sink.reset();
    setRecordingID(std::nullopt);
    setRecordingStarted(std::nullopt);
    setLevels({0, 0});
    resetCallState();
    // Last, so that whoever reacts to the idle phase finds the fields above already cleared.
    setPhase(Phase::idle);
}

QCoro::Task<void> MeetingRecorder::finishArchives(QPointer<MeetingRecorder> self, QString id, MeetingLibrary library,
                                                  QSet<MeetingTrack> failed, double duration)
{
    const auto folder = library.folder(id);
    if (!folder)
        co_return;
    const auto stored = library.load(id);
    if (!stored)
        co_return;
    const QList<MeetingPartRef> refs = stored->archiveParts;
    // Parts without a failed track still go on: nothing is rebuilt, and the parts are dropped
    // below because the regular archive is complete.
    if (refs.isEmpty() && failed.isEmpty())
        co_return;
    // One rebuild per folder at a time. A second caller returns at once and does not wait for the
    // first.
    if (self->m_recoveringArchives.contains(*folder))
        co_return;
    self->m_recoveringArchives.insert(*folder);
    QFuture<QSet<MeetingTrack>> rebuilding = QtConcurrent::run(&rebuildTracks, failed, refs, duration, *folder);
    const QSet<MeetingTrack> rebuilt = co_await rebuilding;
    if (!self)
        co_return;
    // If both tracks failed and only `me` was rebuilt, `them` remains.
    const QSet<MeetingTrack> remaining = QSet<MeetingTrack>(failed).subtract(rebuilt);
    QList<MeetingPartRef> removable;
    const bool ok = self->update(id, library, SaveTiming::now, [&](Meeting &m) {
        // The rebuild used `refs`. If the list differs now, nothing becomes removable, so no part
        // file is deleted.
        if (m.archiveParts != refs) {
            // Parts arrived meanwhile: keep them all for the next recovery.
            if (!m.archiveParts.isEmpty())
                m.archiveWarning = QStringLiteral("More audio sections arrived. Retry audio recovery to include them.");
            return;
        }
        QList<MeetingPartRef> kept;
        // With `them` remaining, its parts are kept and those of `me` leave the list. A part that
        // failedParts still names leaves the list too, but its file is not deleted.
        for (const MeetingPartRef &ref : std::as_const(m.archiveParts)) {
            if (remaining.contains(ref.track))
                kept.append(ref);
            else if (!m.failedParts.contains(ref))
                removable.append(ref);
        }
        m.archiveParts = kept;
        if (!remaining.isEmpty() && !kept.isEmpty()) {
            m.archiveWarning = QStringLiteral("Part of the recording could not be saved. The available audio sections are on "
                                              "this computer. Free some disk space and retry audio recovery.");
        } else if (!remaining.isEmpty()) {
            m.archiveWarning =
                QStringLiteral("Part of the recording could not be saved. Any available recording files have been kept.");
        } else if (!rebuilt.isEmpty()) {
            m.archiveWarning = QStringLiteral("The original recording could not be saved in full. Marl recovered the available "
                                              "speech from its audio sections.");
        } else {
            m.archiveWarning.reset();
        }
    });
    // Files go only after the shortened list has been saved; otherwise the stored meeting could
    // name parts that no longer exist.
    if (ok) {
        for (const MeetingPartRef &ref : std::as_const(removable))
            library.removePart(ref, id);
        if (self->isCurrentLibrary(library))
            self->bumpRecordingRevision();
    }
    self->m_recoveringArchives.remove(*folder);
}

void MeetingRecorder::recoverAudio(const QString &id)
{
    if (!m_library)
        return;
    const auto listed = meeting(id);
    if (!listed || listed->phase != Meeting::Phase::done || listed->archiveParts.isEmpty())
        return;
    recoverTask(QPointer<MeetingRecorder>(this), id, *m_library);
}

QCoro::Task<void> MeetingRecorder::recoverTask(QPointer<MeetingRecorder> self, QString id, MeetingLibrary library)
{
    // Read from the library, not from the list, so the rebuild works from the parts as stored.
    const auto stored = library.load(id);
    if (!stored)
        co_return;
    QSet<MeetingTrack> tracks;
    for (const MeetingPartRef &ref : stored->archiveParts)
        tracks.insert(ref.track);
    if (tracks.isEmpty())
        co_return;
    // Every track with kept parts counts as damaged and is rebuilt.
    co_await finishArchives(self, id, library, tracks, stored->duration);
}

} // namespace marl
