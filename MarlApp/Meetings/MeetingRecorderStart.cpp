/*
 * Starts a recording, keeps it running and applies pause, mute and late calendar details. record()
 * passes through recordTask() for permissions, startTask() for tracking the start and
 * startCapture() for the folder, the audio and the saved meeting. An attempt id marks the start in
 * progress: after each wait the code checks that the recorder still exists and that the attempt is
 * still current, as a stop or an account change may have ended it. Audio samples reach the
 * recorder through a sink and m_relay, and a ticker then refreshes levels and enforces the time
 * limit.
 */
#include "Meetings/MeetingRecorder.h"

#include "Meetings/MeetingCallPrompting.h"
#include "Meetings/MeetingNotifications.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Meetings/MeetingSampleSink.h"
#include "Runtime/PrivateFiles.h"
#include "Runtime/Text.h"
#include "Session/SleepMonitor.h"

namespace marl {

using namespace std::chrono_literals;
using namespace meeting_recorder;

// Only wraps the recorder in a guarded pointer; the coroutine must not rely on `this` after a
// wait.
QCoro::Task<void> MeetingRecorder::record(std::optional<MeetingCall> call)
{
    return recordTask(QPointer<MeetingRecorder>(this), std::move(call));
}

QCoro::Task<void> MeetingRecorder::recordTask(QPointer<MeetingRecorder> self, std::optional<MeetingCall> call)
{
    if (!self)
        co_return;
    // A start or a closing capture still under way also blocks, even if the phase already reads
    // idle.
    if (self->m_phase != Phase::idle || self->m_startingHardware || self->m_finishingCapture || self->previewMode)
        co_return;
    self->setWarning(std::nullopt);
    if (!self->allowsNewWork()) {
        self->setWarning(QStringLiteral("Marl must finish its update before you record."));
        co_return;
    }
    if (!self->isSignedIn() || !self->m_library) {
        self->setWarning(QStringLiteral("Sign in to Marl to record meetings."));
        co_return;
    }
    self->hideCallPrompt();
    // Set before the first wait, so a second call during the permission requests returns at the
    // check above.
    self->setPhase(Phase::starting);
    const QUuid attempt = QUuid::createUuid();
    self->m_startAttempt = attempt;
    const QUuid context = self->analyticsContext();
    // Copied now, so the whole start stays with this library even if the account changes during a
    // wait.
    const MeetingLibrary library = *self->m_library;
    const MacAnalyticsValue source = call ? MacAnalyticsValue::callOffer : MacAnalyticsValue::manual;

    const bool microphone = co_await self->requestMicrophone();
    if (!self)
        co_return;
    if (self->attemptCurrent(attempt)) {
        // Asked even when the microphone was refused: the call alone is worth recording.
        const bool systemAudio = co_await self->requestSystemAudio();
        if (!self)
            co_return;
        if (self->attemptCurrent(attempt)) {
            // One source is enough. Only when both are refused does the start end here.
            if (!microphone && !systemAudio) {
                self->setPhase(Phase::idle);
                self->setWarning(QStringLiteral("Allow the microphone for Marl in Settings to record meetings."));
                if (self->analyticsContext() == context)
                    self->action(MacAnalyticsValue::start, MacAnalyticsValue::permissionDenied, source);
            } else {
                const FlightPtr hardware = flight();
                // Stored before startTask() runs, since that coroutine begins at once and clears
                // the field itself when it ends.
                self->m_startingHardware = hardware;
                startTask(self, call, library, systemAudio, attempt, hardware);
                co_await wait(hardware->done);
                if (!self)
                    co_return;
            }
        }
    }
    // A newer attempt keeps its id; only this attempt's own is cleared.
    if (self->attemptCurrent(attempt))
        self->m_startAttempt.reset();
}

// Wraps startCapture() so that the hardware flight is cleared and its waiters resume however the
// start ends.
QCoro::Task<void> MeetingRecorder::startTask(QPointer<MeetingRecorder> self, std::optional<MeetingCall> call,
                                             MeetingLibrary library, bool hearsCall, QUuid attempt, FlightPtr flight)
{
    Done done{flight};
    if (self && self->attemptCurrent(attempt))
        co_await startCapture(self, std::move(call), std::move(library), hearsCall, attempt);
    if (!self)
        co_return;
    if (self->m_startingHardware == flight)
        self->m_startingHardware.reset();
    // A stop arrived during the start and nothing records.
    if (self->m_phase == Phase::stopping && !self->m_recordingID)
        self->setPhase(Phase::idle);
}

// Creates everything a recording needs and undoes it on failure: the capture is stopped before the
// folder is removed, as it may still have files open there. Nothing is shown to the user until the
// meeting has been saved.
QCoro::Task<void> MeetingRecorder::startCapture(QPointer<MeetingRecorder> self, std::optional<MeetingCall> call,
                                                MeetingLibrary library, bool hearsCall, QUuid attempt)
{
    const QUuid generation = self->m_accountGeneration;
    const QUuid context = self->analyticsContext();
    const MacAnalyticsValue source = call ? MacAnalyticsValue::callOffer : MacAnalyticsValue::manual;
    // The event attached to the call comes first, then whatever the calendar shows now.
    const std::optional<MeetingEvent> event = call && call->event ? call->event : self->currentEvent();

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QDateTime startedAt = self->clock().now();
    const QString eventTitle = event ? text::trimmed(event->title) : QString();
    Meeting meeting = eventTitle.isEmpty() ? Meeting::create(id, startedAt) : Meeting::create(id, startedAt, eventTitle);
    if (self->syncMeetings())
        meeting.accountSync = Meeting::AccountSync::pending;
    // The setting is stored with the meeting, so changing it later does not alter what happens to
    // this audio.
    meeting.keepsAudio = self->m_keepRecordings;
    if (call)
        meeting.app = call->app.name;
    if (event)
        meeting.attendees = event->attendees.mid(0, maxAttendees);

    const auto folder = library.folder(id);
    // The capture is handed this path below, so the folder has to exist first.
    if (!folder || !files::ensurePrivateDirectory(*folder)) {
        self->setPhase(Phase::idle);
        self->setWarning(QStringLiteral("Marl could not create a folder for this meeting."));
        co_return;
    }

    const std::shared_ptr<MeetingSampleSink> sink = self->makeSink(id, library);
    const std::shared_ptr<MeetingCapturing> capture = self->makeCapture();
    // Connected before the capture starts, so that the first samples and warnings have somewhere
    // to go.
    self->wireCapture(*capture, sink, generation, id);
    const std::optional<DictationInput> input = self->transcriptionSettings().input;
    // Left unset when no input was chosen in the settings.
    std::optional<QByteArray> micUID;
    if (input)
        micUID = input->id.toUtf8();

    const MeetingCaptureStart started = co_await self->startAudioCapture(capture, *folder, micUID, hearsCall);
    if (!self) {
        // The recorder is gone, but this coroutine still holds the capture and has to stop it.
        co_await capture->stop();
        co_return;
    }
    if (!self->attemptCurrent(attempt)) {
        // Cancelled by a stop or an account change: whoever cancelled decides the phase.
        co_await capture->stop();
        (void)library.remove(id);
        co_return;
    }
    if (!started.microphone && !started.call) {
        co_await capture->stop();
        (void)library.remove(id);
        if (self && self->attemptCurrent(attempt)) {
            self->setPhase(Phase::idle);
            self->setWarning(QStringLiteral("Marl could not start recording. Check your microphone in Settings."));
            if (self->analyticsContext() == context)
                self->action(MacAnalyticsValue::start, MacAnalyticsValue::failed, source);
        }
        co_return;
    }
    // Known only once the capture has started, which is why the meeting is saved this late.
    meeting.capturedCall = started.call;
    if (!library.save(meeting)) {
        co_await capture->stop();
        (void)library.remove(id);
        // Checked again because stopping the capture is another wait. After a cancelled attempt
        // neither phase nor warning is this coroutine's to set.
        if (self && self->attemptCurrent(attempt)) {
            self->setPhase(Phase::idle);
            self->setWarning(QStringLiteral("Marl could not save this meeting. Check the available space on your computer."));
        }
        co_return;
    }

    // From here to the end nothing waits: the recording is up in this one turn.
    QList<Meeting> list = self->m_meetings;
    list.prepend(meeting);
    self->setMeetings(std::move(list));
    // Only when no event was found and a calendar request is still there to wait for.
    if (!event && self->m_calendarTask)
        lateCalendarMatch(self, self->m_calendarTask, generation, id, startedAt);
    // Read again, as opening the audio took time. startedAt stays the moment of the request, and
    // the limit in tick() counts from this later one.
    const QDateTime now = self->clock().now();
    self->m_capture = capture;
    self->m_sink = sink;
    self->setRecordingID(id);
    self->setRecordingStarted(now);
    self->setSelectedID(id);
    self->m_tracker.startRecording(call, now);
    self->hideCallPrompt();
    self->setOfferToken(std::nullopt);
    self->setOffer(std::nullopt);
    self->removeNotification(offerNotification);
    self->setCallEnded(false);
    self->setPausedValue(false);
    self->setMicMutedValue(false);
    // Silence is measured from here, not from the last sound of an earlier recording.
    self->m_lastSound = now;
    self->m_watcher.interval = 1500ms;
    self->setPhase(Phase::recording);
    // Sleep waits until the capture has closed its files.
    self->setDelayingSleep(true);
    self->startWarning(started);
    if (self->analyticsContext() == context)
        self->action(MacAnalyticsValue::start, MacAnalyticsValue::started, source);
    self->runTicker();
}

std::shared_ptr<MeetingSampleSink> MeetingRecorder::makeSink(const QString &id, const MeetingLibrary &library)
{
    std::shared_ptr<Relay> relay = m_relay;
    // Captures the relay and not the recorder, so a batch cut after the recorder has gone is
    // dropped instead of reaching a dead object.
    return std::make_shared<MeetingSampleSink>([relay, id, library](MeetingSampleSink::Parts parts) {
        // One main-thread call per batch, so batches arrive in the order they were cut.
        relay->post([parts = std::move(parts), id, library](MeetingRecorder &recorder) { recorder.enqueue(parts, id, library); });
    });
}

void MeetingRecorder::wireCapture(MeetingCapturing &capture, std::shared_ptr<MeetingSampleSink> sink, QUuid generation,
                                  const QString &id)
{
    std::shared_ptr<Relay> relay = m_relay;
    // Samples go straight into the sink on whatever thread delivers them; only finished batches
    // cross to the main thread.
    capture.onSamples = [sink](MeetingTrack track, std::vector<qint16> samples) { sink->append(track, samples); };
    capture.onWarning = [relay, generation, id](QString text) {
        relay->post([generation, id, text](MeetingRecorder &recorder) { recorder.captureWarning(generation, id, text); });
    };
}

// Expects at least one working source, since startCapture() has already turned away a start with
// neither.
void MeetingRecorder::startWarning(const MeetingCaptureStart &started)
{
    if (!started.call) {
        setWarning(QStringLiteral("Only your microphone is recorded. Marl could not reach this computer\u2019s sound server to "
                                  "hear the call."));
    } else if (!started.microphone) {
        setWarning(QStringLiteral("Marl can\u2019t hear your microphone yet. It keeps trying while the meeting records."));
    }
}

void MeetingRecorder::captureWarning(QUuid generation, QString id, QString text)
{
    // A posted warning can arrive after the recording ended or the account changed, and must not
    // appear on another meeting.
    if (generation != m_accountGeneration || m_recordingID != id)
        return;
    setWarning(std::move(text));
}

void MeetingRecorder::setDelayingSleep(bool on)
{
    if (m_environment.sleep)
        m_environment.sleep->setDelaying(on);
}

// The earlier ticker is cancelled first, so two never refresh the same levels.
void MeetingRecorder::runTicker()
{
    if (m_ticker)
        m_ticker->cancel.cancel();
    const FlightPtr ticker = flight();
    m_ticker = ticker;
    tick(QPointer<MeetingRecorder>(this), ticker);
}

QCoro::Task<void> MeetingRecorder::tick(QPointer<MeetingRecorder> self, FlightPtr flight)
{
    Done done{flight};
    // Taken once while the recorder is known to exist. The reference is used again after a wait,
    // so the clock must outlive the ticker.
    Clock &clock = self->clock();
    while (!flight->cancelled()) {
        if (!co_await sleepFor(clock, tickInterval, flight->cancel.token()))
            co_return;
        // Also ends when the capture has been released, so the ticker needs no separate stop.
        if (!self || flight->cancelled() || !self->m_capture)
            co_return;
        // The capture hands back the levels of the previous refresh and computes new ones.
        const auto levels = self->m_capture->refreshLevels();
        self->setLevels(levels);
        const QDateTime now = clock.now();
        // Sound on either track is enough to count.
        if (std::max(levels.first, levels.second) > soundLevel)
            self->m_lastSound = now;
        // Wall time from the start: pauses count.
        if (self->m_recordingStarted && double(self->m_recordingStarted->msecsTo(now)) / 1000.0 >= recordingLimit) {
            self->setWarning(QStringLiteral("Marl stopped the recording after four hours."));
            co_await self->stop();
            co_return;
        }
    }
}

// Fills in calendar details that were not ready when the recording began. It waits for the request
// and then matches the event against the original start time, so a later meeting in the calendar
// is not taken by mistake.
QCoro::Task<void> MeetingRecorder::lateCalendarMatch(QPointer<MeetingRecorder> self, FlightPtr calendar, QUuid generation,
                                                     QString id, QDateTime startedAt)
{
    co_await wait(calendar->done);
    // The meeting may have been deleted, or the account changed, while the calendar loaded.
    if (!self || self->m_accountGeneration != generation || !self->meeting(id))
        co_return;
    const auto event = MeetingCalls::event(self->m_calendarEvents, startedAt);
    if (!event)
        co_return;
    const MeetingEvent found = *event;
    self->update(id, self->m_library, SaveTiming::now, [&found](Meeting &m) {
        // A title the user chose during the wait stays, while the attendees are filled in either
        // way.
        if (!m.named && !found.title.isEmpty()) {
            m.title = found.title;
            m.named = true;
            if (m.accountSync == Meeting::AccountSync::synced)
                m.accountSync = Meeting::AccountSync::pending;
        }
        m.attendees = found.attendees.mid(0, maxAttendees);
    });
    self->syncPendingMeetings();
}

// Does nothing outside a running recording or when the state already matches, so repeated calls
// report no extra action.
void MeetingRecorder::setPaused(bool paused)
{
    if (m_phase != Phase::recording || !m_capture || paused == m_paused)
        return;
    setPausedValue(paused);
    m_capture->setPaused(paused);
    action(paused ? MacAnalyticsValue::pause : MacAnalyticsValue::resume, MacAnalyticsValue::completed);
}

// Follows setPaused(): the shown value changes first, then the capture is told.
void MeetingRecorder::setMicMuted(bool muted)
{
    if (m_phase != Phase::recording || !m_capture || muted == m_micMuted)
        return;
    setMicMutedValue(muted);
    m_capture->setMicMuted(muted);
    action(muted ? MacAnalyticsValue::mute : MacAnalyticsValue::unmute, MacAnalyticsValue::completed);
}

} // namespace marl
