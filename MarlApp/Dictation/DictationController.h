/*
 * Declares the state and entry points that carry a spoken take from a key press to text in another
 * app. Key events enter through handle(), and the key machine's actions go to dispatch(). The take
 * being recorded sits in m_recording, takes still on their way to delivery sit in m_finishing, and
 * text that needs the user's help becomes a Recovery. Views hold none of this: they read the
 * properties and redraw on the notify signals, as DictationOverlayWindow does with overlayChanged.
 * The work that outlives a call is written as coroutines, so ids, weak pointers and a generation
 * value tie each one to the state it began with.
 */
#pragma once

#include "AppModel/AppModelServices.h"
#include "Analytics/MacAnalyticsEvent.h"
#include "Analytics/MacAnalyticsValue.h"
#include "Dictation/DictationInserter.h"
#include "Dictation/DictationKeyTranslator.h"
#include "Dictation/DictationKeys.h"
#include "Dictation/DictationRecorder.h"
#include "Dictation/DictationSession.h"
#include "Dictation/DictationSettings.h"
#include "Runtime/Clock.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace marl {

class UserDefaults;

// What the dictation overlay shows.
struct DictationOverlayPhase {
    // Separate from the controller's Phase: a notice or a recovery has no Phase of its own, and
    // both listening phases share one kind here.
    enum class Kind { hidden, starting, listening, transcribing, notice, recovery };
    enum class RecoveryReason { microphoneUnavailable, chooseDestination };
    Kind kind = Kind::hidden;
    QString text;            // listening: the hint; notice: the sentence; recovery: the preview
    // Has meaning only for recovery, but the defaulted comparison includes it, so two phases that
    // differ in nothing but the reason are unequal.
    RecoveryReason reason = RecoveryReason::chooseDestination;
    bool operator==(const DictationOverlayPhase &) const = default;
};

// Owns dictation: the settings, the key monitor and machine, the microphone, every take from its
// start to its delivery, the recovery offers and the overlay's phase. Main thread only.
class DictationController : public QObject, public AppModelCompanion {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY settingsChanged)
    Q_PROPERTY(QString shortcut READ shortcutRaw NOTIFY settingsChanged)
    Q_PROPERTY(QString language READ language NOTIFY settingsChanged)
    Q_PROPERTY(QString vocabularyText READ vocabularyText NOTIFY settingsChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscriptText NOTIFY lastTranscriptChanged)
    // The overlay: "hidden", "starting", "listening", "transcribing", "notice" or "recovery".
    Q_PROPERTY(QString overlayKind READ overlayKind NOTIFY overlayChanged)
    Q_PROPERTY(QString overlayText READ overlayText NOTIFY overlayChanged)
    Q_PROPERTY(QString recoveryTitle READ recoveryTitle NOTIFY overlayChanged)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)
public:
    // Hands-free listening is its own value, so code that asks "is it listening" has to test both
    // listening and listeningHandsFree.
    enum class Phase { idle, starting, listening, listeningHandsFree, transcribing };

    // The raw pointers are borrowed: the controller deletes none of them, so whoever fills this in
    // must keep them alive as long as the controller. An empty std::function throws
    // std::bad_function_call when called.
    struct Dependencies {
        Clock *clock = nullptr;
        UserDefaults *defaults = nullptr;
        DictationKeys *keys = nullptr;
        DictationRecorder *recorder = nullptr;
        DictationInserter *inserter = nullptr;
        ScreenLock *screenLock = nullptr;
        // One part's upload with the settings the take began with.
        std::function<QCoro::Task<Result<QString>>(QString requestId, QList<qint16> samples, DictationSettings settings,
                                                   CancelToken token)>
            transcribe;
        // An X11 session with the accessibility bus on.
        std::function<bool()> accessibilityTrusted;
        // Switches the accessibility bus on ("Open Settings" of the Accessibility row).
        std::function<bool()> enableAccessibility;
        std::function<QUuid()> analyticsContext;
        std::function<void(MacAnalyticsEvent, MacAnalyticsProperties)> capture;
        // When Marl last posted synthetic input (the key monitor drops those events).
        std::function<std::optional<std::chrono::milliseconds>()> lastPost;
    };

    static inline const QString settingsKey = QStringLiteral("dictation.settings");

    explicit DictationController(Dependencies deps, QObject *parent = nullptr);
    ~DictationController() override;

    // Until the owner replaces this, the answer is false, so a controller that is not wired up
    // counts as signed out. The next hook defaults the other way and allows new work.
    std::function<bool()> isSignedIn = [] { return false; };
    std::function<bool()> allowsNewWork = [] { return true; };

    // AppModelCompanion
    void start() override;
    // Another account (or none): everything in progress goes, and so do the last words.
    void accountChanged(const std::optional<QString> &owner) override;

    void shutdown();
    void discardAll();

    // Settings
    QCoro::Task<void> setEnabled(bool enabled, QUuid analyticsContext);
    // QML can reach this overload, which takes the stored text form; the typed one below is not
    // invokable and serves C++ callers.
    Q_INVOKABLE void setShortcut(const QString &raw);
    void setShortcut(DictationShortcut shortcut);
    void setInput(std::optional<DictationInput> input);
    Q_INVOKABLE void setLanguage(const QString &code);
    Q_INVOKABLE void setVocabulary(const QString &text);
    Q_INVOKABLE void refreshStatus();
    Q_INVOKABLE void copyLastTranscript();
    Q_INVOKABLE void turnOnAccessibility();

    const DictationSettings &settings() const { return m_settings; }
    Phase phase() const { return m_phase; }
    bool accessibility() const { return m_accessibility; }
    // Both halves are needed: with dictation enabled but accessibility off this is false. The
    // enabled half changes with the settings and the other half with the status, while the
    // property notifies through statusChanged alone, so a change to either has to emit that signal
    // for bindings to follow.
    bool ready() const { return m_settings.enabled && m_accessibility; }
    // The getters that return references show the live field, so copy the value before calling
    // anything that may change it.
    const std::optional<QString> &lastTranscript() const { return m_lastTranscript; }
    const std::optional<QString> &notice() const { return m_notice; }
    const DictationOverlayPhase &overlayPhase() const { return m_overlay; }
    bool isRecording() const { return m_recording != nullptr; }
    // Wider than isRecording(): once the microphone is done, a take in m_finishing still keeps
    // this true until its entry is gone.
    bool dictating() const { return m_recording || !m_finishing.empty(); }
    const DictationKeyMachine &machine() const { return m_machine; }

    bool enabled() const { return m_settings.enabled; }
    QString shortcutRaw() const { return DictationShortcuts::rawValue(m_settings.shortcut); }
    QString language() const { return m_settings.language; }
    // Joins the list for a text field, so the words "Qt" and "QML" are shown as "Qt, QML".
    QString vocabularyText() const { return m_settings.vocabulary.join(QStringLiteral(", ")); }
    QString phaseName() const;
    // QML gets an empty string both for no transcript and for an empty one; C++ callers can tell
    // them apart with lastTranscript().
    QString lastTranscriptText() const { return m_lastTranscript.value_or(QString()); }
    // DictationOverlayWindow compares this text with "hidden" and "recovery" to hide the window
    // and to let it take clicks, so a renamed kind must change there too.
    QString overlayKind() const;
    QString overlayText() const;
    QString recoveryTitle() const;
    const QList<float> &levels() const { return m_levels; }
    // The newest microphone level; the meter keeps the last 24.
    void pushLevel(float level);
    // This and announcement() are static: their result comes from the argument and not from the
    // controller's current state.
    static QString reasonText(DictationOverlayPhase::RecoveryReason reason);
    static QString announcement(const DictationOverlayPhase &phase);
    static constexpr qsizetype levelCount = 24;

    // The key monitor's callback; `time` in seconds on the monotonic clock.
    void handle(const DictationKeyMachine::Event &event, double time);
    // The overlay's buttons.
    Q_INVOKABLE void insertRecovery();
    // The default argument lets QML call this with no argument, which counts as the user's own
    // dismissal.
    Q_INVOKABLE void dismissRecovery(bool userInitiated = true);

    // Pairs the sentence for the user with the outcome for analytics, so one check yields both. An
    // empty optional from startProblem() means nothing stands in the way.
    struct Problem {
        QString message;
        MacAnalyticsValue outcome;
    };
    std::optional<Problem> startProblem();

    // These limits carry their units in the type, while handle() takes plain seconds as a double,
    // so convert before comparing the two. The pump interval of 50 ms gives 20 ticks a second, and
    // takeLimit is ten minutes.
    static constexpr std::chrono::milliseconds noticeDuration{2600};
    static constexpr std::chrono::milliseconds showDelay{180};
    static constexpr std::chrono::milliseconds pumpInterval{50};
    static constexpr std::chrono::milliseconds statusInterval{3000};
    static constexpr std::chrono::seconds noAudioLimit{10};
    static constexpr std::chrono::seconds takeLimit{600};

signals:
    void settingsChanged();
    void phaseChanged();
    void statusChanged();
    void lastTranscriptChanged();
    void overlayChanged();
    void levelsChanged();
    // An announcement for screen readers when the overlay's phase changes.
    void announce(const QString &text);

private:
    // A text that still waits for a place to go. The id lets a suspended insertion find out
    // whether the offer it started from is still the current one.
    struct Recovery {
        QUuid id;
        QString text;
        DictationOverlayPhase::RecoveryReason reason;
        QUuid analyticsContext;
        bool inserting = false;
    };
    // Like Problem, but with the analytics context, so the outcome can be recorded later under the
    // context it arose in.
    struct Blocked {
        QString message;
        MacAnalyticsValue outcome;
        QUuid context;
    };

    double uptime() const;
    void dispatch(DictationKeyMachine::Action action, bool confirmed);
    void begin(bool handsFree);
    void finish();
    void cancel(bool confirmedKeyGesture);
    void tick();
    void firstSamples();
    bool stopListening();
    // AudioInputsRecorder reports a failed start from inside its start(), before that call
    // returns, so the state this handler reads must be in place before the recorder is started.
    void microphoneFailedToStart();
    // By the time AudioInputsRecorder reports this it has already let go of its microphone, but
    // samples it buffered can still be drained.
    void recorderInterrupted();
    void recorderFailed(DictationRecorder::Failure failure);
    void updatePhase();
    void render();
    void show(const QString &notice);
    void update(const std::function<void(DictationSettings &)> &change);
    void setLastTranscript(std::optional<QString> text);
    void record(MacAnalyticsEvent event, MacAnalyticsProperties properties, QUuid context);
    void recordNow(MacAnalyticsEvent event, MacAnalyticsProperties properties);
    DictationSession::Record recorder();
    void startMonitor();
    void stopMonitor();

    // Static with a QPointer, because the controller may be destroyed while the coroutine is
    // suspended: a member coroutine would resume on a dangling this. Check self again after each
    // co_await. The shared take stays alive by itself.
    static QCoro::Task<void> deliveryTask(QPointer<DictationController> self, std::shared_ptr<DictationSession> take,
                                          bool recover, std::optional<DictationInserter::Editor> target);
    // Parameters are taken by value because a coroutine can outlive the caller's arguments; a
    // reference could dangle after the first suspension.
    QCoro::Task<void> deliver(QString text, QUuid id, std::optional<DictationInserter::Editor> target, QUuid context);
    // Insertions run one at a time; nothing when the paste was refused at the last moment.
    QCoro::Task<std::optional<DictationInserter::Outcome>> insert(QString text, std::function<bool()> when,
                                                                  DictationInserter::Editor editor);
    // Takes the offer's id and not the offer, since m_recovery may hold another one, or none, when
    // the coroutine resumes.
    static QCoro::Task<void> insertRecoveryTask(QPointer<DictationController> self, QUuid id,
                                                DictationInserter::Editor target, QUuid generation);
    std::function<bool()> sameFieldCheck(DictationInserter::Editor editor);
    // Signed in, unlocked, not discarded since `generation`, and `when`.
    std::function<bool()> lastMomentCheck(QUuid generation, std::function<bool()> when);
    std::function<bool()> recoveryCheck(QUuid id, DictationInserter::Editor target);
    void recordDelivery(DictationInserter::Outcome outcome, MacAnalyticsValue source, QUuid context);
    void offerRecovery(Recovery recovery);
    void advanceRecovery();

    Dependencies m_deps;
    DictationSettings m_settings;
    Phase m_phase = Phase::idle;
    bool m_accessibility = false;
    std::optional<QString> m_lastTranscript;
    DictationKeyMachine m_machine;
    DictationKeyTranslator m_translator;
    // Null when nothing is recorded; isRecording() is exactly this test.
    std::shared_ptr<DictationSession> m_recording;
    // Keyed by take, so several can finish at once while a new one records. Shared ownership lets
    // an entry be erased while deliveryTask still holds its session.
    std::map<QUuid, std::shared_ptr<DictationSession>> m_finishing;
    // The single offer on show; further ones queue in m_waitingRecoveries.
    std::optional<Recovery> m_recovery;
    std::deque<Recovery> m_waitingRecoveries;
    std::optional<QUuid> m_recoveringSession;
    // A coroutine keeps a copy of this value and compares it at the last moment. A new value here
    // therefore cancels deliveries under way without having to find them.
    QUuid m_deliveryGeneration = QUuid::createUuid();
    std::optional<Blocked> m_blocked;
    std::optional<QString> m_notice;
    quint64 m_noticeTimer = 0;
    quint64 m_showTimer = 0;
    std::unique_ptr<Repeater> m_pump;
    std::unique_ptr<Repeater> m_watcher;
    int m_missedReleaseTicks = 0;
    bool m_inserting = false;
    std::shared_ptr<Waker> m_insertDone;
    bool m_started = false;
    // Three states: empty when no start is pending, otherwise false for a held key and true for
    // hands-free. Test has_value() and the value separately.
    std::optional<bool> m_starting;   // hands-free or not, while the recorder starts
    bool m_startFailed = false;
    DictationOverlayPhase m_overlay;
    // The parentheses matter: they make 24 zeros, while braces would make a list of the two
    // numbers 24 and 0.
    QList<float> m_levels = QList<float>(levelCount, 0.0f);
};

} // namespace marl
