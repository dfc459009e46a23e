#pragma once

#include "Analytics/MacAnalyticsEvent.h"
#include "Dictation/DictationSettings.h"
#include "Environment/BackendClient.h"
#include "Meetings/Meeting.h"
#include "Meetings/MeetingAudioSplitter.h"
#include "Meetings/MeetingCallTracker.h"
#include "Meetings/MeetingCallWatcher.h"
#include "Meetings/MeetingCapturing.h"
#include "Meetings/MeetingLibrary.h"
#include "Meetings/MeetingNotesWriter.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"
#include "Runtime/Waker.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace marl {

class MeetingCallPrompting;
class MeetingCallScanner;
class MeetingNotesModel;
class MeetingNotifications;
class MeetingSampleSink;
class SleepMonitor;
class UserDefaults;

// The one object that records, transcribes, stores, syncs and imports the meetings of the
// signed-in account (QML: AppModel.meetings).
//
// A recording captures two tracks (the microphone and what the computer plays); the sample sink
// cuts them into parts of about 4 to 5 seconds on the capture thread, each part is saved in the
// meeting's folder and sent to the service one at a time, and its words become transcript lines.
// A stop finishes the capture, rebuilds a damaged track archive from the kept parts, and once the
// last part is transcribed the meeting is done: its audio goes unless it is kept, notes are
// written, and meeting sync uploads it. Detected calls are offered for recording (a floating card
// or a notification), a recording started from an offer stops by itself when its call ends, files
// can be imported as meetings, and a meeting is handed to the chat as Markdown files.
//
// Main thread only. Every observed field notifies through its own signal, and through changed(),
// only when its value really changes (`meetings` compares whole records). Operations called by
// views never fail: a problem the user should see goes to `warning`, the newest replacing the
// older; a problem of one meeting stays in its record (`archiveWarning`, `notesError`).
// Asynchronous work holds the recorder by QPointer and copies `startAttempt`,
// `accountGeneration`, `offerToken`, `recordingID`, a job's id or the analytics context before
// each wait, and applies nothing once its copy no longer matches.
class MeetingRecorder final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The meeting recorder is AppModel.meetings.")
    // "idle", "starting", "recording" or "stopping".
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    // The meetings newest first, each as meetingValue() gives it.
    Q_PROPERTY(QVariantList meetings READ meetingValues NOTIFY meetingsChanged)
    // Empty when nothing is recorded.
    Q_PROPERTY(QString recordingID READ recordingIDText NOTIFY recordingIDChanged)
    // When the running capture came up (the recording clock); invalid when none.
    Q_PROPERTY(QDateTime recordingStarted READ recordingStartedValue NOTIFY recordingStartedChanged)
    Q_PROPERTY(QString selectedID READ selectedIDText WRITE setSelectedIDText NOTIFY selectedIDChanged)
    Q_PROPERTY(double meLevel READ meLevel NOTIFY levelsChanged)
    Q_PROPERTY(double themLevel READ themLevel NOTIFY levelsChanged)
    // The one message the meetings page shows; empty when none. The page may clear it.
    Q_PROPERTY(QString warning READ warningText WRITE setWarningText NOTIFY warningChanged)
    Q_PROPERTY(int waitingParts READ waitingParts NOTIFY waitingPartsChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY micMutedChanged)
    // Changes whenever audio files of a meeting appear or disappear.
    Q_PROPERTY(int recordingRevision READ recordingRevision NOTIFY recordingRevisionChanged)
    Q_PROPERTY(QString accountOwner READ accountOwnerText NOTIFY accountOwnerChanged)
    // The call offered for recording: "key", "appName", "eventTitle"; empty when none.
    Q_PROPERTY(QVariantMap offer READ offerValue NOTIFY offerChanged)
    Q_PROPERTY(QString offerToken READ offerTokenText NOTIFY offerTokenChanged)
    // The call tied to the recording seems to have ended: ask whether to stop.
    Q_PROPERTY(bool callEnded READ callEnded NOTIFY callEndedChanged)
    // True, false, or undefined while unknown.
    Q_PROPERTY(QVariant calendarConnected READ calendarConnectedValue NOTIFY calendarConnectedChanged)
    Q_PROPERTY(bool offerToRecord READ offerToRecord WRITE setOfferToRecord NOTIFY offerToRecordChanged)
    Q_PROPERTY(bool preferPopup READ preferPopup NOTIFY preferPopupChanged)
    // "popup", "notification" or "off".
    Q_PROPERTY(QString callReminder READ callReminderName WRITE setCallReminderName NOTIFY callReminderChanged)
    Q_PROPERTY(bool stopWhenCallEnds READ stopWhenCallEnds WRITE setStopWhenCallEnds NOTIFY stopWhenCallEndsChanged)
    Q_PROPERTY(bool keepRecordings READ keepRecordings WRITE setKeepRecordings NOTIFY keepRecordingsChanged)
    Q_PROPERTY(bool syncMeetings READ syncMeetings WRITE setSyncMeetings NOTIFY syncMeetingsChanged)
    // Why notes cannot be written on this computer; empty when they can.
    Q_PROPERTY(QString notesUnavailableReason READ notesUnavailableReason CONSTANT)

public:
    enum class Phase { idle, starting, recording, stopping };
    enum class CallReminder { popup, notification, off };
    // When the update operation writes a changed meeting: in 2 seconds, or before publishing it.
    enum class SaveTiming { soon, now };

    using Transcribe = std::function<QCoro::Task<Result<QList<BackendClient::TranscriptWord>>>(
        QString requestId, QByteArray pcm16, QString language, QStringList keyterms, QString owner, bool diarize,
        CancelToken token)>;
    using UploadMeeting = std::function<QCoro::Task<Result<>>(Meeting meeting, QString owner, CancelToken token)>;
    using RemoveMeeting = std::function<QCoro::Task<Result<>>(QString meetingId, QString owner)>;
    using GenerateCloudNotes =
        std::function<QCoro::Task<Result<MeetingNotes>>(Meeting meeting, QString owner, CancelToken token)>;
    using LoadCalendar = std::function<QCoro::Task<Result<BackendClient::MeetingCalendarResult>>(QString owner)>;
    using StartAudioCapture = std::function<QCoro::Task<MeetingCaptureStart>(
        std::shared_ptr<MeetingCapturing> capture, QString folder, std::optional<QByteArray> micUID, bool hearsCall)>;

    struct Analytics {
        std::function<QUuid()> context;
        std::function<void(MacAnalyticsEvent, const MacAnalyticsProperties &)> capture;
    };

    // What the recorder runs on. Everything left empty is inert: no calls detected, no
    // notifications, no sleep announced, no analytics, no on-device model.
    struct Environment {
        Clock *clock = nullptr; // the system clock when none
        std::shared_ptr<MeetingCallScanner> scanner;
        MeetingNotifications *notifications = nullptr;
        SleepMonitor *sleep = nullptr;
        MeetingNotesModel *notesModel = nullptr;
        Analytics analytics;
    };

    static inline const QString offerToRecordKey = QStringLiteral("meetings.offerToRecord");
    static inline const QString showFloatingCallPromptKey = QStringLiteral("meetings.showFloatingCallPrompt");
    static inline const QString stopWhenCallEndsKey = QStringLiteral("meetings.stopWhenCallEnds");
    static inline const QString keepRecordingsKey = QStringLiteral("meetings.keepRecordings");
    static QString syncKey(const QString &owner) { return QStringLiteral("meetings.sync.") + owner; }
    static QString deletionsKey(const QString &owner) { return QStringLiteral("meetings.deletions.") + owner; }

    static inline const QString offerNotification = QStringLiteral("meeting.offer");
    static inline const QString endedNotification = QStringLiteral("meeting.ended");
    static inline const QString stoppedNotification = QStringLiteral("meeting.stopped");

    static constexpr std::chrono::milliseconds tickInterval{100};
    static constexpr std::chrono::milliseconds saveDelay{2000};
    static constexpr double recordingLimit = 14400; // seconds: four hours
    static constexpr float soundLevel = 0.35f;
    static constexpr int firstSyncRetry = 60;
    static constexpr int lastSyncRetry = 900;
    static constexpr qsizetype maxAttendees = 40;
    static constexpr qsizetype maxTitle = 120;
    static constexpr qsizetype maxNotificationBody = 240;

    // Reads the four stored settings from `defaults`; nothing is loaded until accountChanged().
    MeetingRecorder(QString root, UserDefaults &defaults, Transcribe transcribe, Environment environment,
                    QObject *parent = nullptr);
    ~MeetingRecorder() override;

    // The transcription request of BackendClient::transcribe; the client must outlive its use.
    static Transcribe transcribeThrough(const BackendClient &backend);
    // Sends uploads, deletions, cloud notes and calendar loads through `backend`.
    void useBackend(const BackendClient &backend);

    // ---- set by the application ----
    // Design previews: nothing is loaded, saved, synced or watched.
    bool previewMode = false;
    std::function<bool()> isSignedIn = [] { return false; };
    // False while a required update holds back new work.
    std::function<bool()> allowsNewWork = [] { return true; };
    // Dictation's settings: the language, the words to spell and the microphone.
    std::function<DictationSettings()> transcriptionSettings = [] { return DictationSettings(); };
    std::function<MeetingNotesWriter::Availability()> notesAvailability;
    // Always true here: the desktop has no microphone permission.
    std::function<QCoro::Task<bool>()> requestMicrophone;
    // Whether the computer's sound can be heard (a sound server with an output answers).
    std::function<QCoro::Task<bool>()> requestSystemAudio;
    StartAudioCapture startAudioCapture;
    // Makes the capture of one recording (the sound server, the microphone and FFmpeg).
    std::function<std::shared_ptr<MeetingCapturing>()> makeCapture;
    // Once a finished recording's parts are all transcribed: hands the heap's free pages back.
    // The parts pass through the capture's and the pool's threads, and glibc keeps what each
    // thread's arena freed (several MiB a recording) unless asked.
    std::function<void()> releaseFreeMemory;
    // Makes the floating call card; none: offers go only to the page and the tray panel.
    std::function<std::unique_ptr<MeetingCallPrompting>()> makeCallPrompt;
    // The service operations; absent ones make their features do nothing.
    UploadMeeting uploadMeeting;
    RemoveMeeting removeMeeting;
    GenerateCloudNotes generateCloudNotes;
    LoadCalendar loadCalendar;
    // The waits between the five attempts at one part.
    QList<std::chrono::milliseconds> retryWaits{std::chrono::seconds(1), std::chrono::seconds(3), std::chrono::seconds(8),
                                                std::chrono::seconds(20)};

    // ---- lifecycle, called by the application ----
    void accountChanged(const std::optional<QString> &owner);
    // Starts the call watcher and the sleep observer; once.
    void start();
    // Stops a recording, ends imports, settles the queue and flushes delayed saves.
    QCoro::Task<void> prepareToQuit();
    // Writes the meeting as Markdown files for the chat; their paths, none when it could not.
    QStringList chatFiles(const QString &id);

    // ---- recording ----
    QCoro::Task<void> record(std::optional<MeetingCall> call = std::nullopt);
    QCoro::Task<void> stop();
    Q_INVOKABLE void startRecording() { record(); }
    Q_INVOKABLE void stopRecording() { stop(); }
    Q_INVOKABLE void setPaused(bool paused);
    Q_INVOKABLE void setMicMuted(bool muted);

    // ---- calls ----
    void handle(const MeetingCallWatcher::Reading &reading);
    QCoro::Task<void> acceptOffer(MacAnalyticsValue source);
    void dismissOffer(MacAnalyticsValue source);
    // `source` is an analytics value: "app", "menu_bar", "popup" or "notification".
    Q_INVOKABLE void acceptOfferFrom(const QString &source);
    Q_INVOKABLE void dismissOfferFrom(const QString &source);
    Q_INVOKABLE void keepRecordingAfterCall();
    // A meeting notification's button; acts only with the current offer token or recording id.
    void notificationAnswered(const QString &action, const QString &token);
    // The calendar event under way now; may start a calendar load.
    std::optional<MeetingEvent> currentEvent();

    // ---- meetings ----
    QCoro::Task<void> importAudio(QUrl url);
    Q_INVOKABLE void importFile(const QUrl &url) { importAudio(url); }
    Q_INVOKABLE void writeNotes(const QString &id, bool requested = true);
    Q_INVOKABLE void retryFailedParts(const QString &id);
    Q_INVOKABLE void recoverAudio(const QString &id);
    Q_INVOKABLE void rename(const QString &id, const QString &title);
    // The title as the user types it, before Return: kept in the record soon (a kill loses
    // nothing typed), counted and synced as a rename only when the field is done (rename()).
    // `named` false puts a placeholder title back as it was.
    void keepTypedTitle(const QString &id, const QString &title, bool named = true);
    // The designed delete(_:).
    Q_INVOKABLE void deleteMeeting(const QString &id);
    Q_INVOKABLE void deleteRecording(const QString &id, bool analytics = true);
    Q_INVOKABLE bool hasAudioToDelete(const QString &id) const;
    // The meeting's audio: each track's rebuilt file, else its archive, then imported copies.
    Q_INVOKABLE QStringList audioFiles(const QString &id) const;
    void syncPendingMeetings();
    // The meeting's start as the page and the exported Markdown show it.
    static QString dateText(const QDateTime &date);
    // A meeting for QML: its fields by name, dates as QDateTime, lists as lists of maps.
    static QVariantMap meetingValue(const Meeting &meeting);

    // ---- observed state ----
    Phase phase() const { return m_phase; }
    QString phaseName() const;
    const QList<Meeting> &meetings() const { return m_meetings; }
    QVariantList meetingValues() const;
    std::optional<Meeting> meeting(const QString &id) const;
    const std::optional<QString> &recordingID() const { return m_recordingID; }
    QString recordingIDText() const { return m_recordingID.value_or(QString()); }
    const std::optional<QDateTime> &recordingStarted() const { return m_recordingStarted; }
    QDateTime recordingStartedValue() const { return m_recordingStarted.value_or(QDateTime()); }
    const std::optional<QString> &selectedID() const { return m_selectedID; }
    QString selectedIDText() const { return m_selectedID.value_or(QString()); }
    void setSelectedID(std::optional<QString> id);
    void setSelectedIDText(const QString &id) { setSelectedID(id.isEmpty() ? std::nullopt : std::optional<QString>(id)); }
    std::pair<float, float> levels() const { return m_levels; }
    double meLevel() const { return m_levels.first; }
    double themLevel() const { return m_levels.second; }
    const std::optional<QString> &warning() const { return m_warning; }
    QString warningText() const { return m_warning.value_or(QString()); }
    void setWarning(std::optional<QString> text);
    void setWarningText(const QString &text) { setWarning(text.isEmpty() ? std::nullopt : std::optional<QString>(text)); }
    int waitingParts() const { return m_waitingParts; }
    bool paused() const { return m_paused; }
    bool micMuted() const { return m_micMuted; }
    int recordingRevision() const { return m_recordingRevision; }
    const std::optional<QString> &accountOwner() const { return m_accountOwner; }
    QString accountOwnerText() const { return m_accountOwner.value_or(QString()); }
    const std::optional<MeetingCall> &offer() const { return m_offer; }
    QVariantMap offerValue() const;
    const std::optional<QString> &offerToken() const { return m_offerToken; }
    QString offerTokenText() const { return m_offerToken.value_or(QString()); }
    bool callEnded() const { return m_callEnded; }
    const std::optional<bool> &calendarConnected() const { return m_calendarConnected; }
    QVariant calendarConnectedValue() const;
    const QList<MeetingEvent> &calendarEvents() const { return m_calendarEvents; }
    QString notesUnavailableReason() const;

    // ---- settings ----
    bool offerToRecord() const { return m_offerToRecord; }
    void setOfferToRecord(bool on);
    bool preferPopup() const { return m_preferPopup; }
    CallReminder callReminder() const;
    void setCallReminder(CallReminder reminder);
    QString callReminderName() const;
    void setCallReminderName(const QString &name);
    bool stopWhenCallEnds() const { return m_stopWhenCallEnds; }
    void setStopWhenCallEnds(bool on);
    bool keepRecordings() const { return m_keepRecordings; }
    void setKeepRecordings(bool on);
    bool syncMeetings() const;
    void setSyncMeetings(bool on);

    // ---- for the recorder's own parts, and tests ----
    // The one way a stored meeting changes; false when nothing was changed (or the write failed).
    bool update(const QString &id, const std::optional<MeetingLibrary> &library, SaveTiming timing,
                const std::function<void(Meeting &)> &change);
    void saveSoon(const QString &id);
    void saveNow(const QString &id);
    const std::optional<MeetingLibrary> &library() const { return m_library; }
    const QUuid &accountGeneration() const { return m_accountGeneration; }
    const MeetingCallTracker &tracker() const { return m_tracker; }
    MeetingCallWatcher &watcher() { return m_watcher; }
    QSet<QString> pendingDeletions() const;
    int syncRetrySeconds() const { return m_syncRetrySeconds; }
    bool syncRunning() const { return bool(m_syncTask); }
    bool syncRetryWaiting() const { return bool(m_syncRetry); }
    bool startingHardware() const { return bool(m_startingHardware); }
    bool finishingCapture() const { return bool(m_finishingCapture); }
    bool notesRunning(const QString &id) const { return m_notesTasks.contains(id); }
    bool preparingImport(const QString &id) const { return m_preparingImports.contains(id); }
    bool recoveringArchive(const QString &id) const;
    bool hasPendingSave(const QString &id) const { return m_saves.contains(id); }
    // The message of a failed transcription.
    static QString message(const Error &error);

signals:
    void changed();
    void phaseChanged();
    void meetingsChanged();
    void recordingIDChanged();
    void recordingStartedChanged();
    void selectedIDChanged();
    void levelsChanged();
    void warningChanged();
    void waitingPartsChanged();
    void pausedChanged();
    void micMutedChanged();
    void recordingRevisionChanged();
    void accountOwnerChanged();
    void offerChanged();
    void offerTokenChanged();
    void callEndedChanged();
    void calendarConnectedChanged();
    void calendarEventsChanged();
    void offerToRecordChanged();
    void preferPopupChanged();
    void callReminderChanged();
    void stopWhenCallEndsChanged();
    void keepRecordingsChanged();
    void syncMeetingsChanged();

private:
    // A running piece of work: its cancellation and its end, awaited by anyone who needs it.
    struct Flight {
        CancelSource cancel;
        std::shared_ptr<Waker> done = Waker::make();
        bool cancelled() const { return cancel.isCancelled(); }
    };
    using FlightPtr = std::shared_ptr<Flight>;

    struct Job {
        QUuid id;
        QString meetingID;
        MeetingLibrary library;
        MeetingTrack track = MeetingTrack::me;
        qint64 index = 0;
        double start = 0;
        QString language;
        QStringList keyterms;

        MeetingPartRef ref() const { return MeetingPartRef{track, index, start}; }
        bool matches(const QString &meeting, const MeetingPartRef &part) const
        {
            return meetingID == meeting && track == part.track && index == part.index && start == part.start;
        }
    };

    struct ImportPreparation {
        FlightPtr worker; // done once the copy and decoding have ended
        std::shared_ptr<QTemporaryDir> stage;
    };

    // A part's audio file is missing, unreadable or empty.
    struct MissingPart {};
    using PartResult = std::expected<QList<MeetingWord>, std::variant<MissingPart, Error>>;

    // What the sink hands to the main thread.
    class Relay;

    // ---- state helpers ----
    void setPhase(Phase phase);
    void setMeetings(QList<Meeting> meetings);
    void setRecordingID(std::optional<QString> id);
    void setRecordingStarted(std::optional<QDateTime> started);
    void setLevels(std::pair<float, float> levels);
    void setWaitingParts(int count);
    void setPausedValue(bool paused);
    void setMicMutedValue(bool muted);
    void bumpRecordingRevision();
    void setAccountOwner(std::optional<QString> owner);
    void setOffer(std::optional<MeetingCall> offer);
    void setOfferToken(std::optional<QString> token);
    void setCallEnded(bool ended);
    void setCalendarConnected(std::optional<bool> connected);
    void setCalendarEvents(QList<MeetingEvent> events);
    void setPreferPopup(bool on);
    int indexOf(const QString &id) const;
    bool isCurrentLibrary(const std::optional<MeetingLibrary> &library) const;
    void capture(MacAnalyticsEvent event, const MacAnalyticsProperties &properties);
    void action(MacAnalyticsValue action, MacAnalyticsValue outcome, std::optional<MacAnalyticsValue> source = std::nullopt);
    QUuid analyticsContext() const;
    Clock &clock() const { return *m_clock; }
    static FlightPtr flight() { return std::make_shared<Flight>(); }

    // ---- storage and account ----
    void reload();
    // The length of an interrupted recording: its saved audio, else its last transcript line.
    double savedLength(const Meeting &m) const;
    void persistQueuedJobs();
    void flushSaves();
    static QCoro::Task<void> saveLater(QPointer<MeetingRecorder> self, QString id, FlightPtr flight);

    // ---- starting ----
    static QCoro::Task<void> recordTask(QPointer<MeetingRecorder> self, std::optional<MeetingCall> call);
    static QCoro::Task<void> startTask(QPointer<MeetingRecorder> self, std::optional<MeetingCall> call, MeetingLibrary library,
                                       bool hearsCall, QUuid attempt, FlightPtr flight);
    static QCoro::Task<void> startCapture(QPointer<MeetingRecorder> self, std::optional<MeetingCall> call,
                                          MeetingLibrary library, bool hearsCall, QUuid attempt);
    // Plain functions: g++ 12 miscounts reference-counted captures of lambdas made in coroutines.
    std::shared_ptr<MeetingSampleSink> makeSink(const QString &id, const MeetingLibrary &library);
    void wireCapture(MeetingCapturing &capture, std::shared_ptr<MeetingSampleSink> sink, QUuid generation, const QString &id);
    void startWarning(const MeetingCaptureStart &started);
    void runTicker();
    static QCoro::Task<void> tick(QPointer<MeetingRecorder> self, FlightPtr flight);
    static QCoro::Task<void> lateCalendarMatch(QPointer<MeetingRecorder> self, FlightPtr calendar, QUuid generation,
                                               QString id, QDateTime startedAt);
    void captureWarning(QUuid generation, QString id, QString text);
    bool attemptCurrent(const QUuid &attempt) const { return m_startAttempt && *m_startAttempt == attempt; }

    // ---- stopping ----
    static QCoro::Task<void> stopTask(QPointer<MeetingRecorder> self);
    void beginStopping();
    static QCoro::Task<void> finishTask(QPointer<MeetingRecorder> self, std::shared_ptr<MeetingCapturing> capture,
                                        std::shared_ptr<MeetingSampleSink> sink, QString id, MeetingLibrary library,
                                        QDateTime started, QUuid generation, FlightPtr flight);
    void resetCaptureState();
    static QCoro::Task<void> finishArchives(QPointer<MeetingRecorder> self, QString id, MeetingLibrary library,
                                            QSet<MeetingTrack> failed, double duration);
    static QCoro::Task<void> recoverTask(QPointer<MeetingRecorder> self, QString id, MeetingLibrary library);
    void setDelayingSleep(bool on);

    // ---- transcription queue ----
    void enqueue(QList<std::pair<MeetingTrack, MeetingAudioSplitter::Part>> parts, const QString &meetingID,
                 const MeetingLibrary &library);
    void queue(const QList<MeetingPartRef> &refs, const QString &meetingID, const MeetingLibrary &library);
    void runWorker();
    static QCoro::Task<void> work(QPointer<MeetingRecorder> self, FlightPtr flight);
    static QCoro::Task<PartResult> transcribe(Transcribe send, Job job, QList<std::chrono::milliseconds> waits, Clock *clock,
                                              CancelToken token);
    void finish(const Job &job, const PartResult &result);
    void finishIfTranscribed(const QString &meetingID);
    void dropJobs(const QString &meetingID);

    // ---- calls ----
    void presentCallPrompt(const MeetingCall &call);
    void hideCallPrompt();
    void autoStop(const MeetingCallApp &app);
    static QCoro::Task<void> autoStopTask(QPointer<MeetingRecorder> self, QString id, QUuid generation, MeetingCallApp app);
    static QCoro::Task<void> acceptTask(QPointer<MeetingRecorder> self, MacAnalyticsValue source);
    void resetCallState();
    static QCoro::Task<void> calendarTask(QPointer<MeetingRecorder> self, QString owner, QUuid generation, FlightPtr flight);
    void post(const QString &identifier, const QString &category, const QString &title, const QString &body,
              const QVariantMap &extra);
    void removeNotification(const QString &identifier);
    void promptAnswered(const QString &token, bool record);

    // ---- sync ----
    void setPendingDeletions(const QSet<QString> &ids);
    static QCoro::Task<void> syncPass(QPointer<MeetingRecorder> self, QUuid generation, QString owner, UploadMeeting upload,
                                      RemoveMeeting remove, FlightPtr flight);
    static QCoro::Task<Result<>> uploadTask(Meeting snapshot, QString owner, UploadMeeting upload, FlightPtr flight);
    void scheduleSyncRetry(QUuid generation);
    static QCoro::Task<void> syncRetryTask(QPointer<MeetingRecorder> self, int seconds, QUuid generation, FlightPtr flight);

    // ---- notes ----
    static QCoro::Task<void> notesTask(QPointer<MeetingRecorder> self, bool cloud, GenerateCloudNotes service, QString owner,
                                       Meeting meeting, QList<MeetingLine> lines, QString id, bool requested,
                                       QUuid context, FlightPtr flight);

    // ---- import ----
    static QCoro::Task<void> importTask(QPointer<MeetingRecorder> self, QUrl url);
    QCoro::Task<void> cancelPreparingImportsForQuit();
    static QCoro::Task<void> quitTask(QPointer<MeetingRecorder> self);
    void sortMeetings(QList<Meeting> &list) const;

    // ---- fields: meeting list and recording state ----
    Phase m_phase = Phase::idle;
    QList<Meeting> m_meetings;
    std::optional<QString> m_recordingID;
    std::optional<QDateTime> m_recordingStarted;
    std::optional<QString> m_selectedID;
    std::pair<float, float> m_levels{0, 0};
    std::optional<QString> m_warning;
    int m_waitingParts = 0;
    bool m_paused = false;
    bool m_micMuted = false;
    int m_recordingRevision = 0;
    std::optional<QString> m_accountOwner;

    // ---- calls and calendar ----
    std::optional<MeetingCall> m_offer;
    std::optional<QString> m_offerToken;
    bool m_callEnded = false;
    std::optional<bool> m_calendarConnected;
    QList<MeetingEvent> m_calendarEvents;
    QDateTime m_nextCalendarRefresh; // invalid: the distant past
    FlightPtr m_calendarTask;
    std::unique_ptr<MeetingCallPrompting> m_callPrompt;
    MeetingCallTracker m_tracker;
    QDateTime m_lastSound;

    // ---- sync and notes ----
    FlightPtr m_activeUpload;
    FlightPtr m_syncTask;
    FlightPtr m_syncRetry;
    int m_syncRetrySeconds = firstSyncRetry;
    QSet<QString> m_cloudNotesInFlight;
    QHash<QString, FlightPtr> m_notesTasks;

    // ---- transcription ----
    Transcribe m_transcribe;
    QList<Job> m_jobs;
    FlightPtr m_worker;
    std::shared_ptr<MeetingSampleSink> m_sink;

    // ---- capture ----
    std::optional<QUuid> m_startAttempt;
    FlightPtr m_startingHardware;
    FlightPtr m_finishingCapture;
    std::shared_ptr<MeetingCapturing> m_capture;
    FlightPtr m_ticker;
    QSet<QString> m_recoveringArchives;

    // ---- import and chat files ----
    QHash<QString, ImportPreparation> m_preparingImports;
    std::unique_ptr<QTemporaryDir> m_previewChat;

    // ---- storage, account and wiring ----
    const QString m_root;
    std::optional<MeetingLibrary> m_library;
    QUuid m_accountGeneration = QUuid::createUuid();
    QHash<QString, FlightPtr> m_saves;
    bool m_started = false;
    UserDefaults &m_defaults;
    Clock *m_clock;
    Environment m_environment;
    std::shared_ptr<Relay> m_relay;
    QMetaObject::Connection m_sleepConnection;

    bool m_offerToRecord = true;
    bool m_preferPopup = true;
    bool m_stopWhenCallEnds = true;
    bool m_keepRecordings = false;

    // Declared last: its polling task is cancelled before anything it reads goes.
    MeetingCallWatcher m_watcher;
};

QString rawValue(MeetingRecorder::Phase phase);
QString rawValue(MeetingRecorder::CallReminder reminder);
template<>
std::optional<MeetingRecorder::CallReminder> fromRaw<MeetingRecorder::CallReminder>(const QString &raw);

} // namespace marl
