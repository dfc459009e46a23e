/*
 * Holds the recorder's observed state (the meeting list, settings, account and call offer) and
 * saves what changes. The setters store a value, then emit its own signal and a general one.
 * Changes to a meeting go through update, which edits a copy and writes it at once, or later by
 * way of saveSoon and saveNow. accountChanged winds up the old account's work before it switches
 * m_library and reloads the list. The coroutines that use the recorder hold a QPointer to it and
 * check it after each wait, because it may be deleted meanwhile.
 */
#include "Meetings/MeetingRecorder.h"

#include "Audio/AudioFileReader.h"
#include "Audio/SoundServer.h"
#include "Defaults/UserDefaults.h"
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingAudioCapture.h"
#include "Meetings/MeetingCallPrompting.h"
#include "Meetings/MeetingCallScanner.h"
#include "Meetings/MeetingLog.h"
#include "Meetings/MeetingNotifications.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Meetings/MeetingSampleSink.h"
#include "Meetings/SystemAudioPermission.h"
#include "Session/SleepMonitor.h"
#include "Timeline/TimelineTime.h"

#include <QLocale>

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace marl {

using namespace std::chrono_literals;
using namespace meeting_recorder;

namespace {

// Without a scanner no call is ever seen.
class NoCalls final : public MeetingCallScanner {
public:
    MeetingCallScan scan() override { return {}; }
};

// The default for requestMicrophone: it answers yes without asking anything.
QCoro::Task<bool> granted()
{
    co_return true;
}

QCoro::Task<bool> systemAudio()
{
    co_return co_await SystemAudioPermission::request(SoundServer::system());
}

// Takes its arguments by value, so the coroutine itself keeps the capture alive until start has
// finished.
QCoro::Task<MeetingCaptureStart> startCaptureOf(std::shared_ptr<MeetingCapturing> capture, QString folder,
                                                std::optional<QByteArray> micUID, bool hearsCall)
{
    co_return co_await capture->start(std::move(folder), std::move(micUID), hearsCall);
}

// An empty result lets the constructor tell a setting that has no stored value from one stored as
// false.
std::optional<bool> storedBoolean(const UserDefaults &defaults, const QString &key)
{
    return defaults.boolean(key);
}

QVariantList stringValues(const QStringList &list)
{
    QVariantList out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

// The track goes out as its raw text, the same form the other enumerations take in meetingValue.
QVariantMap partValue(const MeetingPartRef &ref)
{
    return {{QStringLiteral("track"), rawValue(ref.track)}, {QStringLiteral("index"), ref.index}, {QStringLiteral("start"), ref.start}};
}

} // namespace

// The text for each phase, which phaseName hands out. A new phase needs its own case here, or it
// reads as an empty string.
QString rawValue(MeetingRecorder::Phase phase)
{
    switch (phase) {
    case MeetingRecorder::Phase::idle: return QStringLiteral("idle");
    case MeetingRecorder::Phase::starting: return QStringLiteral("starting");
    case MeetingRecorder::Phase::recording: return QStringLiteral("recording");
    case MeetingRecorder::Phase::stopping: return QStringLiteral("stopping");
    }
    return {};
}

QString rawValue(MeetingRecorder::CallReminder reminder)
{
    switch (reminder) {
    case MeetingRecorder::CallReminder::popup: return QStringLiteral("popup");
    case MeetingRecorder::CallReminder::notification: return QStringLiteral("notification");
    case MeetingRecorder::CallReminder::off: return QStringLiteral("off");
    }
    return {};
}

// Compares with rawValue, so each spelling is written in one place. A new reminder must be added
// to this list too, or its name is not recognised.
template<>
std::optional<MeetingRecorder::CallReminder> fromRaw<MeetingRecorder::CallReminder>(const QString &raw)
{
    for (auto reminder : {MeetingRecorder::CallReminder::popup, MeetingRecorder::CallReminder::notification,
                          MeetingRecorder::CallReminder::off}) {
        if (raw == rawValue(reminder))
            return reminder;
    }
    return std::nullopt;
}

MeetingRecorder::MeetingRecorder(QString root, UserDefaults &defaults, Transcribe transcribe, Environment environment,
                                 QObject *parent)
    : QObject(parent)
    , m_transcribe(std::move(transcribe))
    , m_root(std::move(root))
    , m_defaults(defaults)
    , m_clock(environment.clock ? environment.clock : &Clock::system())
    , m_environment(std::move(environment))
    , m_relay(std::make_shared<Relay>(this))
    , m_watcher(*m_clock, m_environment.scanner ? m_environment.scanner : std::make_shared<NoCalls>())
{
    // m_clock reads environment before it is moved from, and m_watcher reads m_environment and
    // m_clock after they are set. Members are initialised in the order of their declarations, so
    // those must keep this sequence.
    m_lastSound = m_clock->now();
    // With nothing stored, offers, the popup and stopping at the end of a call are on, while
    // keeping recordings is off.
    m_offerToRecord = storedBoolean(defaults, offerToRecordKey).value_or(true);
    m_preferPopup = storedBoolean(defaults, showFloatingCallPromptKey).value_or(true);
    m_stopWhenCallEnds = storedBoolean(defaults, stopWhenCallEndsKey).value_or(true);
    m_keepRecordings = storedBoolean(defaults, keepRecordingsKey).value_or(false);

    // The function captures the model's pointer and not the recorder, so the model has to outlive
    // it.
    MeetingNotesModel *model = m_environment.notesModel;
    notesAvailability = [model] { return MeetingNotesWriter::availability(model); };
    requestMicrophone = granted;
    requestSystemAudio = systemAudio;
    startAudioCapture = startCaptureOf;
    makeCapture = [] { return std::make_shared<MeetingAudioCapture>(); };
    // Under glibc this gives free heap memory back to the system; elsewhere it does nothing.
    releaseFreeMemory = [] {
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    };
}

MeetingRecorder::~MeetingRecorder()
{
    // No late batch of parts or warning reaches a recorder that is going, and nothing it started
    // sends another request: work still waiting ends at its next check.
    m_relay->clear();
    if (m_sleepConnection)
        disconnect(m_sleepConnection);
    m_watcher.cancel();
    // A task that never ran is a null pointer here, hence the test. Cancelling does not wait for
    // the work to end.
    for (const FlightPtr &task : {m_worker, m_syncTask, m_activeUpload, m_syncRetry, m_calendarTask, m_ticker, m_startingHardware}) {
        if (task)
            task->cancel.cancel();
    }
    for (const FlightPtr &task : std::as_const(m_notesTasks))
        task->cancel.cancel();
    for (const FlightPtr &task : std::as_const(m_saves))
        task->cancel.cancel();
    for (const ImportPreparation &import : std::as_const(m_preparingImports))
        import.worker->cancel.cancel();
}

// The returned function keeps a pointer to backend, which must therefore outlive the function and
// its copies.
MeetingRecorder::Transcribe MeetingRecorder::transcribeThrough(const BackendClient &backend)
{
    const BackendClient *client = &backend;
    return [client](QString requestId, QByteArray pcm16, QString language, QStringList keyterms, QString owner, bool diarize,
                    CancelToken token) {
        return client->transcribe(std::move(requestId), std::move(pcm16), std::move(language), std::move(keyterms),
                                  std::optional<QString>(std::move(owner)), diarize, std::move(token));
    };
}

void MeetingRecorder::useBackend(const BackendClient &backend)
{
    // The four functions set here share this pointer, so the client must live as long as they can
    // be called. Calling this again replaces all four.
    const BackendClient *client = &backend;
    uploadMeeting = [client](Meeting meeting, QString owner, CancelToken token) {
        return client->saveMeeting(std::move(meeting), std::move(owner), std::move(token));
    };
    removeMeeting = [client](QString id, QString owner) { return client->deleteMeeting(std::move(id), std::move(owner)); };
    generateCloudNotes = [client](Meeting meeting, QString owner, CancelToken token) {
        return client->meetingNotes(std::move(meeting), std::move(owner), std::move(token));
    };
    loadCalendar = [client](QString owner) { return client->meetingCalendar(std::move(owner)); };
}

// ---- observed state ----

QString MeetingRecorder::phaseName() const
{
    return rawValue(m_phase);
}

// An equal value returns early, so nothing is emitted without a change. The member is set before
// the signals, so a slot reads the new phase.
void MeetingRecorder::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    emit changed();
}

void MeetingRecorder::setMeetings(QList<Meeting> meetings)
{
    // Compares the meetings by value, so a reload that finds the same records stays silent.
    if (meetings == m_meetings)
        return;
    m_meetings = std::move(meetings);
    emit meetingsChanged();
    emit changed();
}

void MeetingRecorder::setRecordingID(std::optional<QString> id)
{
    if (id == m_recordingID)
        return;
    m_recordingID = std::move(id);
    emit recordingIDChanged();
    emit changed();
}

void MeetingRecorder::setRecordingStarted(std::optional<QDateTime> started)
{
    if (started == m_recordingStarted)
        return;
    m_recordingStarted = std::move(started);
    emit recordingStartedChanged();
    emit changed();
}

void MeetingRecorder::setSelectedID(std::optional<QString> id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = std::move(id);
    emit selectedIDChanged();
    emit changed();
}

void MeetingRecorder::setLevels(std::pair<float, float> levels)
{
    // Both levels are compared exactly; a change in either one emits for the pair.
    if (levels == m_levels)
        return;
    m_levels = levels;
    emit levelsChanged();
    emit changed();
}

void MeetingRecorder::setWarning(std::optional<QString> text)
{
    if (text == m_warning)
        return;
    m_warning = std::move(text);
    emit warningChanged();
    emit changed();
}

void MeetingRecorder::setWaitingParts(int count)
{
    if (count == m_waitingParts)
        return;
    m_waitingParts = count;
    emit waitingPartsChanged();
    emit changed();
}

void MeetingRecorder::setPausedValue(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged();
    emit changed();
}

void MeetingRecorder::setMicMutedValue(bool muted)
{
    if (muted == m_micMuted)
        return;
    m_micMuted = muted;
    emit micMutedChanged();
    emit changed();
}

void MeetingRecorder::bumpRecordingRevision()
{
    // Has no early return: each call counts up, so a view bound to the number reads the recording
    // again.
    ++m_recordingRevision;
    emit recordingRevisionChanged();
    emit changed();
}

void MeetingRecorder::setAccountOwner(std::optional<QString> owner)
{
    if (owner == m_accountOwner)
        return;
    m_accountOwner = std::move(owner);
    emit accountOwnerChanged();
    // The per-account settings read differently now.
    emit syncMeetingsChanged();
    emit changed();
}

void MeetingRecorder::setOffer(std::optional<MeetingCall> offer)
{
    if (offer == m_offer)
        return;
    m_offer = std::move(offer);
    emit offerChanged();
    emit changed();
}

void MeetingRecorder::setOfferToken(std::optional<QString> token)
{
    if (token == m_offerToken)
        return;
    m_offerToken = std::move(token);
    emit offerTokenChanged();
    emit changed();
}

void MeetingRecorder::setCallEnded(bool ended)
{
    if (ended == m_callEnded)
        return;
    m_callEnded = ended;
    emit callEndedChanged();
    emit changed();
}

void MeetingRecorder::setCalendarConnected(std::optional<bool> connected)
{
    // Three states: connected, not connected, and not known, which is what accountChanged sets.
    if (connected == m_calendarConnected)
        return;
    m_calendarConnected = connected;
    emit calendarConnectedChanged();
    emit changed();
}

void MeetingRecorder::setCalendarEvents(QList<MeetingEvent> events)
{
    if (events == m_calendarEvents)
        return;
    m_calendarEvents = std::move(events);
    emit calendarEventsChanged();
    emit changed();
}

// An unknown state gives an invalid QVariant, which QML sees as undefined and can tell from false.
QVariant MeetingRecorder::calendarConnectedValue() const
{
    return m_calendarConnected ? QVariant(*m_calendarConnected) : QVariant();
}

// Empty without an offer. The eventTitle key exists only when the call has a calendar event.
QVariantMap MeetingRecorder::offerValue() const
{
    if (!m_offer)
        return {};
    QVariantMap out{{QStringLiteral("key"), m_offer->key}, {QStringLiteral("appName"), m_offer->app.name}};
    if (m_offer->event)
        out.insert(QStringLiteral("eventTitle"), m_offer->event->title);
    return out;
}

// Empty when there is no reason to give, and also when no availability function is set.
QString MeetingRecorder::notesUnavailableReason() const
{
    return notesAvailability ? notesAvailability().unavailableReason.value_or(QString()) : QString();
}

// Returns -1 for an id that is not listed. An index holds only until m_meetings changes, so it
// must not be kept across a wait.
int MeetingRecorder::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_meetings.size(); ++i) {
        if (m_meetings[i].id == id)
            return int(i);
    }
    return -1;
}

// Hands out a copy: changing it does not change the list, which is what update is for.
std::optional<Meeting> MeetingRecorder::meeting(const QString &id) const
{
    const int index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_meetings[index];
}

// Libraries count as the same when their directories match. Two absent ones match too, which lets
// update change the list while nobody is signed in.
bool MeetingRecorder::isCurrentLibrary(const std::optional<MeetingLibrary> &library) const
{
    if (!library || !m_library)
        return !library && !m_library;
    return library->directory() == m_library->directory();
}

bool MeetingRecorder::recoveringArchive(const QString &id) const
{
    // The set holds folders and not ids, so the id is first turned into its folder in the current
    // library.
    const auto folder = m_library ? m_library->folder(id) : std::nullopt;
    return folder && m_recoveringArchives.contains(*folder);
}

QUuid MeetingRecorder::analyticsContext() const
{
    // A null id when no analytics are set up.
    return m_environment.analytics.context ? m_environment.analytics.context() : QUuid();
}

void MeetingRecorder::capture(MacAnalyticsEvent event, const MacAnalyticsProperties &properties)
{
    // Without an analytics function the event is dropped, so callers need no test of their own.
    if (m_environment.analytics.capture)
        m_environment.analytics.capture(event, properties);
}

void MeetingRecorder::action(MacAnalyticsValue action, MacAnalyticsValue outcome, std::optional<MacAnalyticsValue> source)
{
    MacAnalyticsProperties properties{{MacAnalyticsProperty::action, action}, {MacAnalyticsProperty::outcome, outcome}};
    // The source is left out altogether when none is given, instead of being sent empty.
    if (source)
        properties.insert({MacAnalyticsProperty::source, *source});
    capture(MacAnalyticsEvent::meetingAction, properties);
}

// ---- settings ----

void MeetingRecorder::setPreferPopup(bool on)
{
    // Written before the comparison, so a choice equal to the default is stored as well. A user
    // who picks the popup while nothing is stored keeps it from then on.
    m_defaults.setValue(showFloatingCallPromptKey, on);
    if (on == m_preferPopup)
        return;
    m_preferPopup = on;
    emit preferPopupChanged();
    emit callReminderChanged();
    emit changed();
}

void MeetingRecorder::setOfferToRecord(bool on)
{
    m_defaults.setValue(offerToRecordKey, on);
    if (on != m_offerToRecord) {
        m_offerToRecord = on;
        emit offerToRecordChanged();
        emit callReminderChanged();
        emit changed();
    }
    // Runs even when offers were already off. It takes down an offer still on show in each of its
    // forms: the prompt, the token, the offer itself and the notification.
    if (!on) {
        hideCallPrompt();
        setOfferToken(std::nullopt);
        setOffer(std::nullopt);
        removeNotification(offerNotification);
    }
}

// Makes one choice of two stored settings. Offers off reads as off whatever the style; offers on
// reads as popup or notification by m_preferPopup.
MeetingRecorder::CallReminder MeetingRecorder::callReminder() const
{
    if (!m_offerToRecord)
        return CallReminder::off;
    return m_preferPopup ? CallReminder::popup : CallReminder::notification;
}

void MeetingRecorder::setCallReminder(CallReminder reminder)
{
    // Read before the setters below change what callReminder returns, so the comparison at the end
    // sees the earlier choice.
    const CallReminder old = callReminder();
    // Off keeps the style, so turning offers on again brings it back.
    if (reminder != CallReminder::off)
        setPreferPopup(reminder == CallReminder::popup);
    setOfferToRecord(reminder != CallReminder::off);
    // When changing from popup to notification offers stay on, so setOfferToRecord does not hide
    // the prompt and it is done here.
    if (reminder != CallReminder::popup)
        hideCallPrompt();
    if (reminder != old) {
        const MacAnalyticsValue outcome = reminder == CallReminder::popup          ? MacAnalyticsValue::popup
                                          : reminder == CallReminder::notification ? MacAnalyticsValue::notification
                                                                                   : MacAnalyticsValue::off;
        capture(MacAnalyticsEvent::meetingSettingChanged,
                {{MacAnalyticsProperty::action, MacAnalyticsValue::callReminder}, {MacAnalyticsProperty::outcome, outcome}});
    }
}

QString MeetingRecorder::callReminderName() const
{
    return rawValue(callReminder());
}

void MeetingRecorder::setCallReminderName(const QString &name)
{
    // A name that matches no reminder changes nothing.
    if (const auto reminder = fromRaw<CallReminder>(name))
        setCallReminder(*reminder);
}

void MeetingRecorder::setStopWhenCallEnds(bool on)
{
    // Stored first, even if unchanged; the signals and the analytics event below follow only a
    // real change.
    m_defaults.setValue(stopWhenCallEndsKey, on);
    if (on == m_stopWhenCallEnds)
        return;
    m_stopWhenCallEnds = on;
    emit stopWhenCallEndsChanged();
    emit changed();
    capture(MacAnalyticsEvent::meetingSettingChanged,
            {{MacAnalyticsProperty::action, MacAnalyticsValue::stopWhenCallEnds},
             {MacAnalyticsProperty::outcome, on ? MacAnalyticsValue::enabled : MacAnalyticsValue::disabled}});
}

void MeetingRecorder::setKeepRecordings(bool on)
{
    // The same order as in setStopWhenCallEnds: store, compare, then signal and capture.
    m_defaults.setValue(keepRecordingsKey, on);
    if (on == m_keepRecordings)
        return;
    m_keepRecordings = on;
    emit keepRecordingsChanged();
    emit changed();
    capture(MacAnalyticsEvent::meetingSettingChanged,
            {{MacAnalyticsProperty::action, MacAnalyticsValue::keepAudio},
             {MacAnalyticsProperty::outcome, on ? MacAnalyticsValue::enabled : MacAnalyticsValue::disabled}});
}

// ---- changing and saving meetings ----

bool MeetingRecorder::update(const QString &id, const std::optional<MeetingLibrary> &library, SaveTiming timing,
                             const std::function<void(Meeting &)> &change)
{
    // Without a library argument the current one is meant. A caller whose work began under another
    // account passes that account's library, and the change then goes to that record.
    const std::optional<MeetingLibrary> &use = library ? library : m_library;
    const int index = indexOf(id);
    if (index >= 0 && isCurrentLibrary(use)) {
        // The change is made on a copy, so a save that fails leaves the listed meeting as it was.
        // change must not alter m_meetings, because index is used again afterwards.
        Meeting copy = m_meetings[index];
        change(copy);
        // Moves the copy into the list, so the copy must not be read after this. An unchanged
        // meeting emits nothing.
        const auto publish = [&] {
            if (copy == m_meetings[index])
                return;
            m_meetings[index] = std::move(copy);
            emit meetingsChanged();
            emit changed();
        };
        // An import still being prepared is written only once it is complete.
        if (m_preparingImports.contains(id)) {
            publish();
            return true;
        }
        // The record is written before the list shows the change. On failure the warning is set
        // and false returned, with nothing published.
        if (!previewMode && timing == SaveTiming::now) {
            if (use) {
                if (!use->save(copy)) {
                    setWarning(saveMessage());
                    return false;
                }
            }
            // The copy was made from the listed meeting, so it already holds the changes the
            // delayed save was waiting to write.
            if (const FlightPtr pending = m_saves.take(id))
                pending->cancel.cancel();
        }
        publish();
        // Comes after publish, since the delayed save writes whatever the list holds when it runs.
        if (!previewMode && timing == SaveTiming::soon)
            saveSoon(id);
        return true;
    }
    // A meeting not listed, or of another account: straight to its record on disk.
    if (!use)
        return false;
    // This path ignores timing: the record is loaded, changed and saved at once, and no signal is
    // emitted. It returns false if the record cannot be loaded or saved.
    auto stored = use->load(id);
    if (!stored)
        return false;
    change(*stored);
    return bool(use->save(*stored));
}

void MeetingRecorder::saveSoon(const QString &id)
{
    // One delayed save per meeting. A further change within the delay joins the waiting save and
    // does not postpone it, so steady changes still reach the disk.
    if (m_saves.contains(id))
        return;
    const FlightPtr later = flight();
    // Entered before the coroutine starts, so that update, saveNow and flushSaves can find the
    // flight and cancel it.
    m_saves.insert(id, later);
    saveLater(QPointer<MeetingRecorder>(this), id, later);
}

QCoro::Task<void> MeetingRecorder::saveLater(QPointer<MeetingRecorder> self, QString id, FlightPtr flight)
{
    Done done{flight};
    Clock &clock = self->clock();
    const bool slept = co_await sleepFor(clock, saveDelay, flight->cancel.token());
    // The recorder may have gone during the sleep, and a save made meanwhile cancels the flight;
    // in both cases nothing is left to write here.
    if (!slept || !self || flight->cancelled())
        co_return;
    self->saveNow(id);
}

void MeetingRecorder::saveNow(const QString &id)
{
    // Removed first, so that a later change can schedule a new save. When saveLater is the caller
    // this cancels its own flight, which has nothing more to wait for.
    if (const FlightPtr pending = m_saves.take(id))
        pending->cancel.cancel();
    if (!m_library)
        return;
    const auto listed = meeting(id);
    // A meeting that has left the list since the save was scheduled is not written again.
    if (!listed)
        return;
    if (!m_library->save(*listed))
        setWarning(saveMessage());
}

void MeetingRecorder::flushSaves()
{
    // The keys are copied because take removes entries during the loop. The waiting saves are
    // written now instead of after their delay.
    const QStringList ids = m_saves.keys();
    for (const QString &id : ids) {
        if (const FlightPtr pending = m_saves.take(id))
            pending->cancel.cancel();
        if (!m_library)
            continue;
        if (const auto listed = meeting(id); listed && !m_library->save(*listed))
            setWarning(saveMessage());
    }
}

// The later of the last transcript line's end and the last audio stream's end. With lines up to
// 61.5 s and a stream starting at 2 s and lasting 70 s, the result is 72 s.
double MeetingRecorder::savedLength(const Meeting &m) const
{
    double length = 0;
    for (const MeetingLine &line : m.lines)
        length = std::max(length, line.end);
    // Files that cannot be probed count as having no streams, so the transcript alone can still
    // give a length.
    for (const QString &file : audioFiles(m.id)) {
        for (const ffmpeg::AudioStreamInfo &stream : ffmpeg::probeAudio(file).value_or(QList<ffmpeg::AudioStreamInfo>()))
            length = std::max(length, std::max(0.0, stream.start) + stream.duration);
    }
    // An infinite length becomes 0, and a finite one is held to the archive's limit.
    return std::isfinite(length) ? std::min(length, MeetingArchive::maxSeconds) : 0;
}

void MeetingRecorder::reload()
{
    if (previewMode)
        return;
    // Without an account there is no library, and the list is emptied.
    if (!m_library) {
        setMeetings({});
        return;
    }
    QList<Meeting> loaded = m_library->list();
    for (Meeting &m : loaded) {
        bool repaired = false;
        // A record still in an unfinished phase is closed as interrupted, so it does not look as
        // if it were being worked on.
        if (m.phase != Meeting::Phase::done) {
            m.interrupted = true;
            m.phase = Meeting::Phase::done;
            // A recording that never stopped never had its length written: the audio it saved tells it.
            if (m.duration <= 0)
                m.duration = savedLength(m);
            repaired = true;
        }
        // Archive parts still listed mean the archive was not completed. A warning already there
        // is kept, and one set here stops the same repair at the next reload.
        if (!m.archiveParts.isEmpty() && !m.archiveWarning) {
            m.archiveWarning = QStringLiteral("Audio recovery was interrupted. The available audio sections are on this computer.");
            repaired = true;
        }
        // Changed to failed, since no task carries over from the stored record and the state would
        // otherwise stay at writing.
        if (m.notesState == Meeting::NotesState::writing) {
            m.notesState = Meeting::NotesState::failed;
            m.notesError = QStringLiteral("Note writing was interrupted. You can try again.");
            repaired = true;
        }
        // Records that needed no repair are not written. If saving fails, the repaired meeting is
        // still listed and the warning shown.
        if (repaired && !m_library->save(m))
            setWarning(saveMessage());
    }
    setMeetings(std::move(loaded));
}

// ---- account, start and quit ----

void MeetingRecorder::accountChanged(const std::optional<QString> &owner)
{
    // Stopping begins while the owner and m_library are still the old account's. A switch is not
    // held up: the rest goes on without waiting for the recording to finish.
    if (m_phase == Phase::recording)
        beginStopping();
    if (m_syncRetry)
        m_syncRetry->cancel.cancel();
    m_syncRetrySeconds = firstSyncRetry;
    // The member is emptied before the task is cancelled, so code that runs because of the
    // cancelling finds no active upload.
    if (const FlightPtr upload = std::exchange(m_activeUpload, nullptr))
        upload->cancel.cancel();
    m_cloudNotesInFlight.clear();
    if (const FlightPtr pass = std::exchange(m_syncTask, nullptr))
        pass->cancel.cancel();
    if (const FlightPtr calendar = std::exchange(m_calendarTask, nullptr))
        calendar->cancel.cancel();
    // The calendar state belongs to the account: it returns to unknown, with no events and no
    // planned refresh time.
    setCalendarConnected(std::nullopt);
    setCalendarEvents({});
    m_nextCalendarRefresh = QDateTime();
    // A random id for each account change, so an id remembered before the switch no longer equals
    // this one.
    m_accountGeneration = QUuid::createUuid();
    m_startAttempt.reset();
    resetCaptureState();
    hideCallPrompt();
    setOfferToken(std::nullopt);
    setOffer(std::nullopt);
    removeNotification(offerNotification);
    m_tracker = MeetingCallTracker();
    for (const FlightPtr &task : std::as_const(m_notesTasks))
        task->cancel.cancel();
    m_notesTasks.clear();
    // Settled while the old account's library is still the current one.
    persistQueuedJobs();
    setAccountOwner(owner);
    // Signing out passes no owner, which leaves no library, and reload then empties the list.
    m_library = owner ? MeetingLibrary::make(m_root, *owner) : std::nullopt;
    setSelectedID(std::nullopt);
    // Cleared before reload, so that a warning reload raises about a failed save stays visible.
    setWarning(std::nullopt);
    reload();
    currentEvent();
    syncPendingMeetings();
}

void MeetingRecorder::start()
{
    // Further calls do nothing, so the watcher and the sleep connection are set up once.
    if (m_started || previewMode)
        return;
    m_started = true;
    if (makeCallPrompt)
        m_callPrompt = makeCallPrompt();
    QPointer<MeetingRecorder> self(this);
    // Watching goes on during a recording even with offers turned off, so readings still arrive
    // while it runs. The callbacks hold a QPointer and test it, as the recorder may be gone when
    // they are called.
    m_watcher.isEnabled = [self] {
        return self && self->isSignedIn() && (self->m_offerToRecord || self->m_phase == Phase::recording);
    };
    m_watcher.event = [self] { return self ? self->currentEvent() : std::nullopt; };
    m_watcher.onReading = [self](const MeetingCallWatcher::Reading &reading) {
        if (self)
            self->handle(reading);
    };
    // Started after its three callbacks are set, so the first reading already has somewhere to go.
    m_watcher.start();
    if (SleepMonitor *sleep = m_environment.sleep) {
        m_sleepConnection = connect(sleep, &SleepMonitor::willSleep, this, [this] {
            // Only a running recording stops; starting and stopping are left to finish.
            if (m_phase == Phase::recording)
                stop();
        });
    }
}

// Hands a QPointer to quitTask, so the coroutine does not depend on this object after its first
// wait.
QCoro::Task<void> MeetingRecorder::prepareToQuit()
{
    return quitTask(QPointer<MeetingRecorder>(this));
}

QCoro::Task<void> MeetingRecorder::quitTask(QPointer<MeetingRecorder> self)
{
    if (!self)
        co_return;
    // The recording stops first and the imports are settled next, so that what they change in the
    // list is there when flushSaves writes it.
    co_await self->stop();
    if (!self)
        co_return;
    co_await self->cancelPreparingImportsForQuit();
    if (!self)
        co_return;
    self->persistQueuedJobs();
    for (const FlightPtr &task : std::as_const(self->m_notesTasks))
        task->cancel.cancel();
    self->m_notesTasks.clear();
    // Comes after the notes tasks are cancelled. It is needed because a delayed save may not get
    // its turn before the program ends.
    self->flushSaves();
    if (self->m_sleepConnection)
        disconnect(self->m_sleepConnection);
    self->m_sleepConnection = {};
    self->hideCallPrompt();
    self->setOfferToken(std::nullopt);
    self->setOffer(std::nullopt);
    self->removeNotification(offerNotification);
    self->m_watcher.cancel();
    // The account work is cancelled last, after everything local has been written.
    for (const FlightPtr &task : {self->m_syncRetry, self->m_activeUpload, self->m_calendarTask, self->m_syncTask}) {
        if (task)
            task->cancel.cancel();
    }
    self->m_cloudNotesInFlight.clear();
}

// ---- texts and values ----

QString MeetingRecorder::message(const Error &error)
{
    // Three backend statuses have their own advice. Other statuses, and errors that did not come
    // from the backend, get the general sentence at the end.
    if (const BackendError *backend = error.backend()) {
        if (backend->status == 0)
            return QStringLiteral("Marl could not reach the server. Choose Try Again when you are online.");
        if (backend->status == 401)
            return QStringLiteral("Sign in to Marl again to transcribe this meeting. The audio is kept on this computer.");
        if (backend->status == 429)
            return QStringLiteral("Marl is busy transcribing. The audio is kept on this computer; choose Try Again in a minute.");
    }
    return QStringLiteral("Part of this meeting could not be transcribed. The audio is kept on this computer; choose Try Again.");
}

QString MeetingRecorder::dateText(const QDateTime &date)
{
    // The skeleton names the parts wanted (weekday, month, day, year, hour and minute); the locale
    // settles their order and whether the clock has 12 or 24 hours.
    return TimelineTime::formatSkeleton(date, QLocale(), QStringLiteral("EEEEMMMMdyjmm"));
}

// Flattens a meeting into a map for the views. Absent texts become empty strings, while absent
// yes-or-no values become an invalid QVariant, so that unknown differs from false. The transcript
// lines are not included, only hasWords.
QVariantMap MeetingRecorder::meetingValue(const Meeting &m)
{
    QVariantMap out;
    out.insert(QStringLiteral("id"), m.id);
    out.insert(QStringLiteral("title"), m.title);
    out.insert(QStringLiteral("named"), m.named);
    out.insert(QStringLiteral("startedAt"), m.startedAt);
    out.insert(QStringLiteral("duration"), m.duration);
    out.insert(QStringLiteral("phase"), rawValue(m.phase));
    out.insert(QStringLiteral("source"), rawValue(m.source));
    out.insert(QStringLiteral("notesState"), rawValue(m.notesState));
    out.insert(QStringLiteral("notesError"), m.notesError.value_or(QString()));
    // False also for notes that exist but are empty; the four note fields below are present in
    // that case all the same.
    out.insert(QStringLiteral("hasNotes"), m.notes && !m.notes->isEmpty());
    if (m.notes) {
        out.insert(QStringLiteral("summary"), m.notes->summary);
        out.insert(QStringLiteral("keyPoints"), stringValues(m.notes->keyPoints));
        out.insert(QStringLiteral("decisions"), stringValues(m.notes->decisions));
        out.insert(QStringLiteral("actionItems"), stringValues(m.notes->actionItems));
    }
    // Wrapped by hand: an unset optional has to become an invalid QVariant and not false.
    out.insert(QStringLiteral("cloudNotes"), m.cloudNotes ? QVariant(*m.cloudNotes) : QVariant());
    out.insert(QStringLiteral("accountSync"), m.accountSync ? rawValue(*m.accountSync) : QString());
    QVariantList failed;
    for (const MeetingPartRef &ref : m.failedParts)
        failed.append(partValue(ref));
    out.insert(QStringLiteral("failedParts"), failed);
    out.insert(QStringLiteral("failedPartCount"), int(m.failedParts.size()));
    out.insert(QStringLiteral("archivePartCount"), int(m.archiveParts.size()));
    out.insert(QStringLiteral("archiveWarning"), m.archiveWarning.value_or(QString()));
    out.insert(QStringLiteral("keepsAudio"), m.keepsAudio ? QVariant(*m.keepsAudio) : QVariant());
    out.insert(QStringLiteral("capturedCall"), m.capturedCall);
    out.insert(QStringLiteral("interrupted"), m.interrupted);
    out.insert(QStringLiteral("app"), m.app.value_or(QString()));
    out.insert(QStringLiteral("attendees"), stringValues(m.attendees));
    out.insert(QStringLiteral("hasWords"), m.hasWords());
    return out;
}

QVariantList MeetingRecorder::meetingValues() const
{
    // A snapshot in list order. The maps are copies, so a view has to ask again after
    // meetingsChanged.
    QVariantList out;
    out.reserve(m_meetings.size());
    for (const Meeting &m : m_meetings)
        out.append(meetingValue(m));
    return out;
}

} // namespace marl
