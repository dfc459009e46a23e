/*
 * Turns shortcut keys into microphone takes and their transcripts into inserted text. Keys pass
 * through m_translator and m_machine, whose actions begin, finish or cancel the single take in
 * m_recording. A finished take with speech moves to m_finishing, where a detached coroutine awaits
 * its text and then pastes it, copies it or offers it as a recovery. The phase and the overlay are
 * derived from this state, so a change to it is followed by updatePhase() and then render().
 * discardAll() replaces m_deliveryGeneration, which makes insertions already under way give up
 * when they resume.
 */
#include "Dictation/DictationController.h"

#include "Defaults/UserDefaults.h"
#include "Dictation/DictationText.h"

#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace marl {

namespace {
using V = MacAnalyticsValue;
using P = MacAnalyticsProperty;

const QString noSpeechNotice = QStringLiteral("Marl did not hear any speech.");
const QString copiedNotice = QStringLiteral("Copied. Press Ctrl+V to paste.");
const QString focusNotice = QStringLiteral("Focus a text field, then choose Insert.");
const QString microphoneFailedNotice =
    QStringLiteral("Marl could not start the microphone. Check the input in Dictation settings.");
} // namespace

DictationController::DictationController(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    m_accessibility = m_deps.accessibilityTrusted && m_deps.accessibilityTrusted();
    // Loading never rewrites what is stored.
    if (const auto data = m_deps.defaults->data(settingsKey)) {
        // Stored data that does not decode leaves the default settings in force, and remains
        // stored until update() writes a real change.
        if (auto decoded = DictationSettings::decode(*data))
            m_settings = std::move(*decoded);
    }
    // The translator keeps its own copy of the shortcut, so update() has to set it again whenever
    // the settings change.
    m_translator.shortcut = m_settings.shortcut;
    // The callbacks hold a guarded pointer instead of this, so a call that arrives after the
    // controller is gone does nothing.
    QPointer<DictationController> self(this);
    m_deps.keys->onKey = [self](const DictationRawKey &key) {
        if (!self)
            return;
        const auto lastPost = self->m_deps.lastPost ? self->m_deps.lastPost() : std::nullopt;
        if (const auto out = self->m_translator.translate(key, lastPost))
            self->handle(out->event, out->time);
    };
    m_deps.recorder->onInterrupted = [self] {
        if (self)
            self->recorderInterrupted();
    };
    m_deps.recorder->onStartFailure = [self](DictationRecorder::Failure f) {
        if (self)
            self->recorderFailed(f);
    };
    m_deps.recorder->onFirstSamples = [self] {
        if (self)
            self->firstSamples();
    };
    if (m_deps.screenLock) {
        m_deps.screenLock->onDiscard = [self] {
            if (self)
                self->discardAll();
        };
    }
}

DictationController::~DictationController()
{
    // Delivery coroutines are not waited for here: each holds its own share of its take and ends
    // at its null check once the controller is gone.
    m_deps.keys->onKey = nullptr;
    m_deps.recorder->onInterrupted = nullptr;
    m_deps.recorder->onStartFailure = nullptr;
    m_deps.recorder->onFirstSamples = nullptr;
    if (m_deps.screenLock)
        m_deps.screenLock->onDiscard = nullptr;
    // A timer id of 0 means that none is pending, so the ids are set back to 0 when a timer fires
    // or is cancelled for good.
    if (m_noticeTimer)
        m_deps.clock->cancel(m_noticeTimer);
    if (m_showTimer)
        m_deps.clock->cancel(m_showTimer);
}

double DictationController::uptime() const
{
    // Seconds as a fraction, so 1500 becomes 1.5. handle() converts the time of the last paste in
    // the same way, which makes the two comparable.
    return double(m_deps.clock->monotonic().count()) / 1000.0;
}

QString DictationController::phaseName() const
{
    switch (m_phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::starting: return QStringLiteral("starting");
    case Phase::listening: return QStringLiteral("listening");
    case Phase::listeningHandsFree: return QStringLiteral("listeningHandsFree");
    case Phase::transcribing: return QStringLiteral("transcribing");
    }
    return {};
}

// --- life cycle ---

void DictationController::start()
{
    if (m_started)
        return;
    m_started = true;
    // With m_started already set, this call may itself start the keys. startMonitor() below then
    // finds them running and leaves them alone.
    refreshStatus();
    if (m_settings.enabled) {
        startMonitor();
    } else {
        stopMonitor();
        discardAll();
    }
    QPointer<DictationController> self(this);
    // Accessibility trust is polled: a change is noticed at the next turn, and the same turn
    // retries a key monitor that is not running.
    m_watcher = std::make_unique<Repeater>(*m_deps.clock, [self] {
        if (self)
            self->refreshStatus();
    });
    m_watcher->start(statusInterval);
}

void DictationController::shutdown()
{
    // The watcher goes first because m_started is still true here, and in that state
    // refreshStatus() would start the keys again.
    m_watcher.reset();
    stopMonitor();
    discardAll();
    m_started = false;
}

void DictationController::accountChanged(const std::optional<QString> &)
{
    // The new account is not looked at: each call drops the running take, the pending deliveries
    // and the waiting recoveries.
    discardAll();
    // The next account must not be offered the previous user's words.
    setLastTranscript(std::nullopt);
}

void DictationController::startMonitor()
{
    if (m_deps.keys->isRunning())
        return;
    // The reset happens only before a real start, so key state from an earlier run is not carried
    // over and a running monitor keeps its own.
    m_translator.reset();
    m_deps.keys->start();
}

void DictationController::stopMonitor()
{
    m_deps.keys->stop();
    m_translator.reset();
}

void DictationController::discardAll()
{
    // Insertions remember the generation they began with, and lastMomentCheck() compares it just
    // before text is placed. Replacing it therefore stops those that are still waiting for their
    // turn or for the caret to be read.
    m_deliveryGeneration = QUuid::createUuid();
    m_waitingRecoveries.clear();
    m_recovery.reset();
    m_recoveringSession.reset();
    if (m_noticeTimer)
        m_deps.clock->cancel(m_noticeTimer);
    m_noticeTimer = 0;
    m_notice.reset();
    m_blocked.reset();
    // The take is moved out before the recorder stops, so a recorder callback that arrives
    // meanwhile finds no recording and returns.
    if (auto take = std::exchange(m_recording, nullptr)) {
        stopListening();
        const QList<qint16> rest = m_deps.recorder->drain();
        take->cancel(std::span<const qint16>(rest.constData(), size_t(rest.size())));
    }
    for (auto &[id, take] : m_finishing)
        take->cancel({});
    // An empty map is also the message to deliveryTask(): its erase() then finds nothing and it
    // ends without a notice.
    m_finishing.clear();
    m_machine.reset();
    // The phase comes before the overlay here and elsewhere, because render() reads m_phase.
    updatePhase();
    render();
}

void DictationController::refreshStatus()
{
    const bool trusted = m_deps.accessibilityTrusted && m_deps.accessibilityTrusted();
    // Only the step from untrusted to trusted restarts a running monitor. The test needs the old
    // value of m_accessibility, so it has to come before the assignment below.
    if (trusted && !m_accessibility && m_deps.keys->isRunning()) {
        stopMonitor();
        startMonitor();
    }
    if (trusted != m_accessibility) {
        m_accessibility = trusted;
        emit statusChanged();
    }
    // Without a session that delivers keys, a running monitor is tried again.
    if (m_started && m_settings.enabled && !m_deps.keys->isRunning())
        m_deps.keys->start();
}

// --- settings ---

void DictationController::update(const std::function<void(DictationSettings &)> &change)
{
    // The change is made on a copy. If the result equals the current settings, nothing is stored,
    // no signal is sent and the monitor is not touched.
    DictationSettings next = m_settings;
    change(next);
    if (next == m_settings)
        return;
    // Readiness is taken before the settings are replaced, so that the comparison at the end can
    // see whether this change altered it.
    const bool wasReady = ready();
    m_settings = std::move(next);
    m_deps.defaults->setValue(settingsKey, m_settings.encode());
    m_translator.shortcut = m_settings.shortcut;
    if (m_started && m_settings.enabled) {
        // A running monitor is left as it is, so a change of language during a take does not
        // interrupt it. That take goes on with the settings begin() copied.
        startMonitor();
    } else {
        // Switching dictation off comes here, and so does a change made before start() or after
        // shutdown(). Takes and recoveries are dropped in both cases.
        stopMonitor();
        discardAll();
    }
    emit settingsChanged();
    if (wasReady != ready())
        emit statusChanged();
}

QCoro::Task<void> DictationController::setEnabled(bool enabled, QUuid context)
{
    const QUuid generation = m_deliveryGeneration;
    // The microphone counts as authorized on this desktop: no permission step.
    if (enabled)
        refreshStatus();
    const bool changed = enabled != m_settings.enabled;
    update([enabled](DictationSettings &s) { s.enabled = enabled; });
    if (changed && generation == m_deliveryGeneration && m_deps.analyticsContext() == context)
        recordNow(MacAnalyticsEvent::dictationSettingChanged, {{P::action, enabled ? V::enabled : V::disabled}});
    co_return;
}

void DictationController::setShortcut(const QString &raw)
{
    // A value that names no shortcut is ignored and the current one stays.
    if (const auto s = DictationShortcuts::fromRawValue(raw))
        setShortcut(*s);
}

void DictationController::setShortcut(DictationShortcut shortcut)
{
    // A held take is tied to the keys of the old shortcut, while tick() would look for the release
    // on the new ones. The take is therefore dropped first, along with recoveries, even if the
    // same shortcut is chosen again.
    discardAll();
    const bool changed = shortcut != m_settings.shortcut;
    update([shortcut](DictationSettings &s) { s.shortcut = shortcut; });
    if (changed)
        recordNow(MacAnalyticsEvent::dictationSettingChanged, {{P::action, V::shortcut}});
}

void DictationController::setInput(std::optional<DictationInput> input)
{
    // The recorder was started with the previous input, so a choice made during a take is ignored,
    // not postponed.
    if (m_recording)
        return;
    const bool changed = input != m_settings.input;
    // An absent input stands for the system's own choice; begin() then passes no id to the
    // recorder.
    update([&input](DictationSettings &s) { s.input = input; });
    if (changed)
        recordNow(MacAnalyticsEvent::dictationSettingChanged, {{P::action, input ? V::selectedInput : V::systemInput}});
}

void DictationController::setLanguage(const QString &code)
{
    if (!DictationLanguage::isSupported(code))
        return;
    const bool changed = code != m_settings.language;
    update([&code](DictationSettings &s) { s.language = code; });
    if (changed)
        recordNow(MacAnalyticsEvent::dictationSettingChanged, {{P::action, V::language}});
}

void DictationController::setVocabulary(const QString &text)
{
    // Unlike the setters for the shortcut, input and language, this one records no analytics
    // event.
    const QStringList terms = DictationSettings::keyterms(text);
    update([&terms](DictationSettings &s) { s.vocabulary = terms; });
}

void DictationController::copyLastTranscript()
{
    if (m_lastTranscript)
        m_deps.inserter->copy(*m_lastTranscript);
}

void DictationController::turnOnAccessibility()
{
    if (m_deps.enableAccessibility)
        m_deps.enableAccessibility();
    // Reads the trust again at once, so the status need not wait for the watcher's next turn.
    refreshStatus();
}

void DictationController::setLastTranscript(std::optional<QString> text)
{
    // Dictating the same words twice in a row sends one signal, not two.
    if (text == m_lastTranscript)
        return;
    m_lastTranscript = std::move(text);
    emit lastTranscriptChanged();
}

// --- analytics ---

void DictationController::record(MacAnalyticsEvent event, MacAnalyticsProperties properties, QUuid context)
{
    // A transcript may arrive long after its take began. If the analytics context has changed in
    // between, the event is dropped instead of being counted under the new one.
    if (m_deps.capture && m_deps.analyticsContext && m_deps.analyticsContext() == context)
        m_deps.capture(event, properties);
}

void DictationController::recordNow(MacAnalyticsEvent event, MacAnalyticsProperties properties)
{
    // No context is compared because the event belongs to this very moment; record() is for events
    // that carry the context of an earlier take.
    if (m_deps.capture)
        m_deps.capture(event, properties);
}

DictationSession::Record DictationController::recorder()
{
    QPointer<DictationController> self(this);
    return [self](MacAnalyticsEvent e, MacAnalyticsProperties p, QUuid context) {
        if (self)
            self->record(e, std::move(p), context);
    };
}

// --- keys and takes ---

void DictationController::handle(const DictationKeyMachine::Event &event, double t)
{
    using E = DictationKeyMachine::Event::Kind;
    if (event.kind == E::key && !event.escape) {
        // The keystroke of our own paste is not the user's.
        if (const auto last = m_deps.inserter->lastPaste()) {
            // A key within 0.2 s of the paste, on either side, is ignored. With a paste at 12.00,
            // a key at 12.15 is dropped and one at 12.25 reaches the machine. Escape and events of
            // other kinds skip this test.
            const double since = t - double(last->count()) / 1000.0;
            if (since > -0.2 && since < 0.2)
                return;
        }
    }
    // Escape dismisses a recovery only while nothing is being recorded; during a take it is left
    // to the key machine. The event goes on to the machine in both cases.
    if (event.kind == E::key && event.escape && !m_recording && (m_recovery || m_recoveringSession))
        dismissRecovery(true);
    // Asked before handle(), which may end the very gesture the answer is about. cancel() passes
    // the answer on to the take's analytics.
    const bool confirmed = m_machine.isConfirmedRecording(t);
    dispatch(m_machine.handle(event, t), confirmed);
}

void DictationController::dispatch(DictationKeyMachine::Action action, bool confirmed)
{
    switch (action) {
    case DictationKeyMachine::Action::none: break;
    case DictationKeyMachine::Action::start: begin(false); break;
    case DictationKeyMachine::Action::handsFree: begin(true); break;
    case DictationKeyMachine::Action::finish: finish(); break;
    case DictationKeyMachine::Action::cancel: cancel(confirmed); break;
    }
}

std::optional<DictationController::Problem> DictationController::startProblem()
{
    // The order decides which message wins when several apply: a signed-out user at a locked
    // screen is told to sign in.
    if (!allowsNewWork())
        return Problem{QStringLiteral("Marl must finish its update before you dictate."), V::unavailable};
    if (!isSignedIn())
        return Problem{QStringLiteral("Sign in to Marl to dictate."), V::signedOut};
    if (m_deps.screenLock && m_deps.screenLock->isLocked())
        return Problem{QStringLiteral("Unlock your computer to dictate."), V::locked};
    return std::nullopt;
}

void DictationController::begin(bool handsFree)
{
    if (m_recording)
        return;
    refreshStatus();
    if (const auto problem = startProblem()) {
        // For a held key the problem is only remembered. finish() shows it on release and cancel()
        // drops it, so a press that turns out to be no dictation shows no message. A hands-free
        // start has no release to wait for, so it reports now and tells the machine that nothing
        // is recording.
        if (!handsFree) {
            m_blocked = Blocked{problem->message, problem->outcome, m_deps.analyticsContext()};
            return;
        }
        m_machine.recordingEnded();
        record(MacAnalyticsEvent::dictationResult, {{P::outcome, problem->outcome}}, m_deps.analyticsContext());
        show(problem->message);
        return;
    }
    // A start that fails says so inside start(); the take then never begins.
    m_starting = handsFree;
    m_startFailed = false;
    m_deps.recorder->start(m_settings.input ? std::optional<QString>(m_settings.input->id) : std::nullopt);
    // m_starting has a value only while start() runs. That is how recorderFailed() knows it was
    // called from inside and sets m_startFailed, which ends this method before a take is made.
    m_starting.reset();
    if (std::exchange(m_startFailed, false))
        return;
    // The release is watched only if a shortcut key is seen as down now. Where isDown() cannot see
    // the key at all, a later "not down" proves nothing and would end the take too early.
    bool watches = false;
    if (!handsFree) {
        for (quint16 code : DictationShortcuts::keyCodes(m_settings.shortcut))
            watches = watches || m_deps.keys->isDown(code);
    }
    // The settings are captured by value, so the take is transcribed with the language and
    // vocabulary it began with. The function does not capture the controller and so does not
    // depend on its lifetime.
    const DictationSettings settings = m_settings;
    auto transcribe = m_deps.transcribe;
    DictationSession::Send send = [transcribe, settings](QString id, QList<qint16> samples, CancelToken token) {
        return transcribe(std::move(id), std::move(samples), settings, token);
    };
    m_recording = DictationSession::make(m_deps.analyticsContext(), m_deps.clock->now(), handsFree, watches, send);
    m_missedReleaseTicks = 0;
    updatePhase();
    if (m_noticeTimer)
        m_deps.clock->cancel(m_noticeTimer);
    m_noticeTimer = 0;
    m_notice.reset();
    if (m_showTimer)
        m_deps.clock->cancel(m_showTimer);
    m_showTimer = 0;
    if (handsFree) {
        render();
    } else {
        // The recovery panel gives way at once instead of staying up for showDelay. m_recovery
        // itself is kept, and render() brings it back when nothing ranks above it.
        if (m_recovery) {
            m_overlay = {};
            emit overlayChanged();
        }
        QPointer<DictationController> self(this);
        const std::weak_ptr<DictationSession> take = m_recording;
        // A held key gets its overlay after showDelay, so that a brief press need not flash it.
        // The weak pointer neither keeps the take alive nor lets this timer draw for a later take.
        m_showTimer = m_deps.clock->schedule(showDelay, [self, take] {
            if (!self)
                return;
            self->m_showTimer = 0;
            if (self->m_recording && self->m_recording == take.lock())
                self->render();
        });
    }
    QPointer<DictationController> self(this);
    m_pump = std::make_unique<Repeater>(*m_deps.clock, [self] {
        if (self)
            self->tick();
    });
    m_pump->start(pumpInterval);
}

bool DictationController::stopListening()
{
    m_pump.reset();
    if (m_showTimer)
        m_deps.clock->cancel(m_showTimer);
    m_showTimer = 0;
    // The result says whether the capture was interrupted. finish() acts on it, while the paths
    // that throw the take away ignore it.
    return m_deps.recorder->stop();
}

void DictationController::finish()
{
    if (!m_recording) {
        // A finish without a take follows a start that was blocked or failed while the key was
        // held. Its message was kept back until this moment.
        if (m_blocked) {
            record(MacAnalyticsEvent::dictationResult, {{P::outcome, m_blocked->outcome}}, m_blocked->context);
            const QString message = m_blocked->message;
            m_blocked.reset();
            show(message);
        }
        m_blocked.reset();
        return;
    }
    auto take = std::exchange(m_recording, nullptr);
    const bool captureInterrupted = stopListening();
    // An interruption can be reported by stop() itself or have been noted earlier by
    // recorderInterrupted(); either one sends the words to recovery.
    const bool interrupted = captureInterrupted || take->interrupted;
    // What was recorded since the last tick is still in the recorder. It has to be appended before
    // enqueueRemaining(), or the end of the sentence would be missing.
    const QList<qint16> rest = m_deps.recorder->drain();
    take->append(std::span<const qint16>(rest.constData(), size_t(rest.size())));
    take->recordCapture(true, false, recorder());
    take->enqueueRemaining();
    // A take without speech never enters m_finishing, so there is no transcript to wait for. The
    // notice tells silence from a microphone that delivered nothing.
    if (!take->heardSpeech()) {
        const bool audio = take->receivedAudio();
        record(MacAnalyticsEvent::dictationResult, {{P::outcome, audio ? V::noSpeech : V::noAudio}},
               take->analyticsContext);
        updatePhase();
        show(audio ? noSpeechNotice : QStringLiteral("The microphone wasn\u2019t ready. Try again."));
        return;
    }
    std::optional<DictationInserter::Editor> target;
    if (interrupted) {
        // One interrupted take is recovered at a time: a newer one cancels an older one that is
        // still being transcribed and takes its place.
        if (m_recoveringSession) {
            if (auto older = m_finishing.find(*m_recoveringSession); older != m_finishing.end()) {
                older->second->cancel({});
                m_finishing.erase(older);
            }
        }
        m_recoveringSession = take->id;
    } else {
        // The field is remembered now because the focus may move during transcription. deliver()
        // inserts only if the same field still has the focus at the last moment.
        target = m_deps.inserter->focusedEditor();
    }
    // The take must be registered before deliveryTask() is called. The coroutine runs at once up
    // to its first suspension, and it treats a take missing from the map as discarded.
    m_finishing[take->id] = take;
    updatePhase();
    render();
    deliveryTask(QPointer<DictationController>(this), take, interrupted, target);
}

void DictationController::cancel(bool confirmedKeyGesture)
{
    m_blocked.reset();
    if (!m_recording)
        return;
    auto take = std::exchange(m_recording, nullptr);
    stopListening();
    const QList<qint16> rest = m_deps.recorder->drain();
    take->cancel(std::span<const qint16>(rest.constData(), size_t(rest.size())));
    // The first argument tells whether the press had already counted as a real gesture, and the
    // second is true only here, for a cancelled take.
    take->recordCapture(confirmedKeyGesture, true, recorder());
    // Earlier takes may still be in m_finishing, so the phase can fall back to transcribing
    // instead of idle.
    updatePhase();
    render();
}

void DictationController::recorderInterrupted()
{
    if (!m_recording)
        return;
    m_recording->interrupted = true;
    // An unconfirmed press may still turn out to be no dictation, so only the flag is set and
    // tick() finishes the take once it is confirmed. The machine is told first, because this end
    // did not come from a key.
    if (m_machine.isConfirmedRecording(uptime())) {
        m_machine.recordingEnded();
        finish();
    }
}

void DictationController::recorderFailed(DictationRecorder::Failure failure)
{
    const Problem problem = failure == DictationRecorder::Failure::noMicrophone
                                ? Problem{QStringLiteral("No microphone is connected."), V::unavailable}
                                : Problem{microphoneFailedNotice, V::microphoneFailed};
    // A failure during begin() comes before the take exists.
    const bool handsFree = m_recording ? m_recording->handsFree : m_starting.value_or(!m_machine.isHolding());
    if (m_starting)
        m_startFailed = true;
    // The context has to be read before the take is moved out below; without a take the current
    // one is used.
    const QUuid context = m_recording ? m_recording->analyticsContext : m_deps.analyticsContext();
    m_blocked.reset();
    if (auto take = std::exchange(m_recording, nullptr)) {
        stopListening();
        const QList<qint16> rest = m_deps.recorder->drain();
        take->cancel(std::span<const qint16>(rest.constData(), size_t(rest.size())));
    }
    updatePhase();
    render();
    // The rule is that of begin(): hands-free reports now, a held key waits for its release. In
    // the second case the machine is not told, so that the release still leads to finish(), which
    // shows the message.
    if (handsFree) {
        m_machine.recordingEnded();
        record(MacAnalyticsEvent::dictationResult, {{P::outcome, problem.outcome}}, context);
        show(problem.message);
    } else {
        m_blocked = Blocked{problem.message, problem.outcome, context};
    }
}

void DictationController::firstSamples()
{
    // The take is listening from its first samples, not from the pump's next turn up to 50 ms later.
    if (!m_recording || m_recording->interrupted || m_phase != Phase::starting)
        return;
    // Draining takes the samples out of the recorder, so they are appended here and the next tick
    // carries on after them.
    const QList<qint16> samples = m_deps.recorder->drain();
    m_recording->append(std::span<const qint16>(samples.constData(), size_t(samples.size())));
    if (!m_recording->receivedAudio())
        return;
    updatePhase();
    // For a held key the overlay may not be up yet. It is then left to the show timer, which draws
    // the listening state directly.
    if (m_overlay.kind == DictationOverlayPhase::Kind::starting)
        render();
}

void DictationController::tick()
{
    if (!m_recording)
        return;
    auto take = m_recording;
    const double now = uptime();
    const bool confirmed = m_machine.isConfirmedRecording(now);
    if (take->interrupted) {
        // An interrupted take is no longer pumped. Each tick only asks whether the press has
        // become a confirmed recording and otherwise leaves the take to the keys.
        if (confirmed) {
            m_machine.recordingEnded();
            finish();
        }
        return;
    }
    const QList<qint16> samples = m_deps.recorder->drain();
    take->append(std::span<const qint16>(samples.constData(), size_t(samples.size())));
    if (confirmed)
        take->recordCapture(true, false, recorder());
    // The start time came from the same clock in begin(), so the two can be subtracted.
    const auto elapsed = std::chrono::milliseconds(take->started.msecsTo(m_deps.clock->now()));
    if (m_phase == Phase::starting) {
        if (take->receivedAudio()) {
            updatePhase();
            if (m_overlay.kind == DictationOverlayPhase::Kind::starting)
                render();
        } else if (elapsed >= noAudioLimit) {
            microphoneFailedToStart();
            return;
        }
    }
    pushLevel(m_deps.recorder->latestLevel());
    // A take that reaches the limit is finished, not thrown away, so the words spoken so far are
    // still transcribed.
    if (elapsed >= takeLimit) {
        m_machine.recordingEnded();
        finish();
        return;
    }
    // Guards against a release that never arrived as an event. Six ticks in a row without a
    // shortcut key down count as one, about 0.3 s at 50 ms a tick; a key seen down on the fifth
    // tick starts the count again at 0.
    if (take->watchesRelease && m_machine.isHolding()) {
        bool down = false;
        for (quint16 code : DictationShortcuts::keyCodes(m_settings.shortcut))
            down = down || m_deps.keys->isDown(code);
        if (down) {
            m_missedReleaseTicks = 0;
        } else if (++m_missedReleaseTicks >= 6) {
            const bool wasConfirmed = m_machine.isConfirmedRecording(now);
            // The made-up event takes the normal way through the machine, which then chooses the
            // action as it would for a real key.
            dispatch(m_machine.handle(DictationKeyMachine::Event::shortcut(false, false), now), wasConfirmed);
        }
    } else {
        m_missedReleaseTicks = 0;
    }
}

void DictationController::microphoneFailedToStart()
{
    if (!m_recording)
        return;
    // Unlike recorderFailed(), this reports at once even when the key is still held. The machine
    // is told that the recording is over, and m_blocked is cleared so that no older message
    // follows.
    m_machine.recordingEnded();
    m_blocked.reset();
    auto take = std::exchange(m_recording, nullptr);
    stopListening();
    const QList<qint16> rest = m_deps.recorder->drain();
    take->cancel(std::span<const qint16>(rest.constData(), size_t(rest.size())));
    updatePhase();
    render();
    record(MacAnalyticsEvent::dictationResult, {{P::outcome, V::microphoneFailed}}, take->analyticsContext);
    show(microphoneFailedNotice);
}

// --- phase, overlay, notices ---

void DictationController::updatePhase()
{
    // A take being recorded outranks those being transcribed: if the user starts again while
    // earlier words are pending, the phase is that of the new take.
    Phase next = Phase::idle;
    if (m_recording)
        next = !m_recording->receivedAudio() ? Phase::starting
               : m_recording->handsFree      ? Phase::listeningHandsFree
                                             : Phase::listening;
    else if (!m_finishing.empty())
        next = Phase::transcribing;
    if (next != m_phase) {
        m_phase = next;
        emit phaseChanged();
    }
}

void DictationController::render()
{
    using K = DictationOverlayPhase::Kind;
    DictationOverlayPhase next;
    // The first branch that applies wins, so the order is a ranking: a take, a notice, a recovery,
    // then hidden or transcribing. With both a notice and a recovery set, the notice is shown
    // until its timer clears it, and the recovery then returns.
    if (m_phase == Phase::starting) {
        next.kind = K::starting;
    } else if (m_recording) {
        next.kind = K::listening;
        if (m_recording->handsFree)
            next.text = QStringLiteral("Press ") + DictationShortcuts::keyName(m_settings.shortcut)
                        + QStringLiteral(" to finish \u00B7 esc to cancel");
    } else if (m_notice) {
        next.kind = K::notice;
        next.text = *m_notice;
    } else if (!m_recoveringSession && m_recovery) {
        // While an interrupted take is being transcribed, an older recovery stays out of sight and
        // the overlay shows transcribing.
        next.kind = K::recovery;
        next.text = m_recovery->text;
        next.reason = m_recovery->reason;
    } else if (!m_recoveringSession && m_finishing.empty()) {
        next.kind = K::hidden;
    } else {
        next.kind = K::transcribing;
    }
    // An unchanged overlay sends no signal and no announcement, so render() may be called after
    // any change of state without repeating itself.
    if (next == m_overlay)
        return;
    if (next.kind == K::listening && m_overlay.kind != K::listening) {
        // Clears the levels left by the previous take before the listening overlay appears.
        m_levels.fill(0.0f);
        emit levelsChanged();
    }
    // Stored before the signal goes out, because overlayKind() and overlayText() read it.
    m_overlay = next;
    emit overlayChanged();
    if (const QString text = announcement(next); !text.isEmpty())
        emit announce(text);
}

QString DictationController::reasonText(DictationOverlayPhase::RecoveryReason reason)
{
    return reason == DictationOverlayPhase::RecoveryReason::microphoneUnavailable ? QStringLiteral("Microphone unavailable")
                                                                                   : QStringLiteral("Choose where to insert");
}

QString DictationController::announcement(const DictationOverlayPhase &phase)
{
    using K = DictationOverlayPhase::Kind;
    switch (phase.kind) {
    case K::listening: return QStringLiteral("Listening");
    case K::starting: return QStringLiteral("Starting microphone");
    case K::notice: return phase.text;
    case K::recovery:
        // The words themselves are never announced.
        return reasonText(phase.reason)
               + QStringLiteral(". Your words are ready. Focus a text field, then choose Insert, or dismiss.");
    // These two are silent: the empty text makes render() skip the announcement.
    case K::hidden:
    case K::transcribing: break;
    }
    return {};
}

QString DictationController::overlayKind() const
{
    using K = DictationOverlayPhase::Kind;
    switch (m_overlay.kind) {
    case K::hidden: return QStringLiteral("hidden");
    case K::starting: return QStringLiteral("starting");
    case K::listening: return QStringLiteral("listening");
    case K::transcribing: return QStringLiteral("transcribing");
    case K::notice: return QStringLiteral("notice");
    case K::recovery: return QStringLiteral("recovery");
    }
    return {};
}

QString DictationController::overlayText() const
{
    using K = DictationOverlayPhase::Kind;
    switch (m_overlay.kind) {
    case K::starting: return QStringLiteral("Starting microphone\u2026");
    case K::transcribing: return QStringLiteral("Transcribing");
    // A held take has an empty text here; the hint about finishing and cancelling is set only for
    // hands-free takes.
    default: return m_overlay.text;
    }
}

QString DictationController::recoveryTitle() const
{
    return reasonText(m_overlay.reason);
}

void DictationController::pushLevel(float level)
{
    // One level leaves for each that enters, so the length stays constant and must not be zero.
    // The new one is clamped, so 1.3 is stored as 1.0.
    m_levels.removeFirst();
    m_levels.append(std::clamp(level, 0.0f, 1.0f));
    emit levelsChanged();
}

void DictationController::show(const QString &notice)
{
    // During a take the notice is stored but ranks below it in render(). Its time runs all the
    // same, so it can expire unseen.
    m_notice = notice;
    render();
    // A newer notice replaces the older one and gets the full duration, as the old timer would
    // otherwise clear it early.
    if (m_noticeTimer)
        m_deps.clock->cancel(m_noticeTimer);
    QPointer<DictationController> self(this);
    m_noticeTimer = m_deps.clock->schedule(noticeDuration, [self] {
        if (!self)
            return;
        self->m_noticeTimer = 0;
        self->m_notice.reset();
        self->render();
    });
}

// --- delivery and recovery ---

QCoro::Task<void> DictationController::deliveryTask(QPointer<DictationController> self,
                                                    std::shared_ptr<DictationSession> take, bool recover,
                                                    std::optional<DictationInserter::Editor> target)
{
    // The controller may be destroyed during this wait, which is why it comes in as a guarded
    // pointer and is tested before any use.
    const Result<QString> text = co_await take->text();
    if (!self)
        co_return;
    // A take no longer in the map was given up by discardAll(), by dismissRecovery() or for a
    // newer interrupted take. Its text is dropped without a word.
    if (self->m_finishing.erase(take->id) == 0)
        co_return;
    if (recover) {
        if (self->m_recoveringSession != take->id)
            co_return;
        self->m_recoveringSession.reset();
    }
    self->updatePhase();
    if (!text) {
        self->record(MacAnalyticsEvent::dictationResult,
                     {{P::outcome, DictationTranscription::analyticsFailure(text.error())}}, take->analyticsContext);
        self->show(DictationTranscription::message(text.error()));
        co_return;
    }
    self->record(MacAnalyticsEvent::dictationResult, {{P::outcome, text->isEmpty() ? V::noSpeech : V::transcribed}},
                 take->analyticsContext);
    if (!recover) {
        co_await self->deliver(*text, take->id, target, take->analyticsContext);
    } else if (text->isEmpty()) {
        self->show(noSpeechNotice);
    } else {
        self->offerRecovery(
            Recovery{take->id, *text, DictationOverlayPhase::RecoveryReason::microphoneUnavailable, take->analyticsContext, false});
    }
}

QCoro::Task<void> DictationController::deliver(QString text, QUuid id, std::optional<DictationInserter::Editor> target,
                                               QUuid context)
{
    if (text.isEmpty()) {
        show(noSpeechNotice);
        co_return;
    }
    // Kept before any check below, so the words can still be copied if they cannot be inserted.
    setLastTranscript(text);
    // Nothing is inserted or offered at a locked screen or after signing out. render() is still
    // needed to take down the transcribing overlay.
    if (!isSignedIn() || (m_deps.screenLock && m_deps.screenLock->isLocked())) {
        render();
        co_return;
    }
    if (!target) {
        offerRecovery(Recovery{id, text, DictationOverlayPhase::RecoveryReason::chooseDestination, context, false});
        co_return;
    }
    QPointer<DictationController> self(this);
    const QUuid generation = m_deliveryGeneration;
    std::function<bool()> sameField = sameFieldCheck(*target);
    const auto outcome = co_await insert(text, std::move(sameField), *target);
    // A changed generation means that everything was discarded meanwhile, so not even a recovery
    // is offered.
    if (!self || self->m_deliveryGeneration != generation)
        co_return;
    // No outcome covers both a last-moment refusal, such as a moved focus, and a failed paste. The
    // user is then asked to choose the place.
    if (!outcome) {
        if (self->isSignedIn() && !(self->m_deps.screenLock && self->m_deps.screenLock->isLocked()))
            self->offerRecovery(Recovery{id, text, DictationOverlayPhase::RecoveryReason::chooseDestination, context, false});
        else
            self->render(); // the words stay only in lastTranscript; the overlay stops transcribing
        co_return;
    }
    self->recordDelivery(*outcome, V::automatic, context);
    if (*outcome == DictationInserter::Outcome::copied)
        self->show(copiedNotice);
    else
        self->render();
}

QCoro::Task<std::optional<DictationInserter::Outcome>> DictationController::insert(QString text, std::function<bool()> when,
                                                                                  DictationInserter::Editor editor)
{
    QPointer<DictationController> self(this);
    const QUuid generation = m_deliveryGeneration;
    // Insertions run one at a time. The condition is a loop because several may wait on one waker:
    // of three, the first runs, and when it is done one of the others sets m_inserting while the
    // last waits again on a new waker.
    while (self && self->m_inserting) {
        auto waker = self->m_insertDone ? self->m_insertDone : (self->m_insertDone = Waker::make());
        co_await wait(waker);
    }
    // The generation was read before the wait, so a discard during the wait also ends insertions
    // that had not begun.
    if (!self || self->m_deliveryGeneration != generation)
        co_return std::nullopt;
    std::function<bool()> allowed = self->lastMomentCheck(generation, std::move(when));
    DictationInserter *inserter = self->m_deps.inserter;
    if (!inserter->canPost() || editor.copyOnly) {
        // Without a paste nothing else calls the check, so it is called here. For a recovery,
        // agreeing also takes it off the panel, so this must come directly before the copy and not
        // as an early test.
        if (!allowed())
            co_return std::nullopt;
        inserter->copy(text);
        co_return DictationInserter::Outcome::copied;
    }
    // Set before the first suspension, so an insertion that starts during the caret read sees it
    // and waits.
    self->m_inserting = true;
    const auto before = co_await inserter->characterBeforeCaret(editor);
    // The caret read may take a while: everything is checked again right before the clipboard is written.
    DictationInserter::Outcome outcome = DictationInserter::Outcome::failed;
    if (self)
        outcome = co_await inserter->paste(DictationText::prepared(text, before), editor, std::move(allowed));
    if (self) {
        // The flag is cleared and the waker detached before it fires. A waiter that resumes then
        // finds the way free, and one that has to wait again creates a new waker.
        self->m_inserting = false;
        if (auto waker = std::exchange(self->m_insertDone, nullptr))
            waker->fire(0);
    }
    if (outcome == DictationInserter::Outcome::failed)
        co_return std::nullopt;
    co_return outcome;
}

std::function<bool()> DictationController::lastMomentCheck(QUuid generation, std::function<bool()> when)
{
    QPointer<DictationController> self(this);
    return [self, generation, when = std::move(when)] {
        // when() comes last because it may change state: recoveryCheck() removes the recovery when
        // it agrees. It must not run if any of the other conditions has already failed.
        return self && self->m_deliveryGeneration == generation && self->isSignedIn()
               && !(self->m_deps.screenLock && self->m_deps.screenLock->isLocked()) && when();
    };
}

// The checks are made outside the coroutines: g++ 12 miscounts the references of values that a
// lambda captures inside a coroutine body.
std::function<bool()> DictationController::sameFieldCheck(DictationInserter::Editor editor)
{
    DictationInserter *inserter = m_deps.inserter;
    return [inserter, editor] { return inserter->focusedEditor() == editor; };
}

// This check is also the commit: when it agrees, the recovery has left the panel and its words
// have become the last transcript. The id makes sure that it is still the same recovery, since
// another may have moved up during the wait.
std::function<bool()> DictationController::recoveryCheck(QUuid id, DictationInserter::Editor target)
{
    QPointer<DictationController> self(this);
    return [self, id, target] {
        if (!self || !self->m_recovery || self->m_recovery->id != id || self->m_recoveringSession || self->m_recording
            || self->m_deps.inserter->focusedEditor() != target)
            return false;
        // Copied first, because advanceRecovery() replaces or clears the recovery that holds the
        // text.
        const QString words = self->m_recovery->text;
        self->advanceRecovery();
        self->setLastTranscript(words);
        self->render();
        return true;
    };
}

void DictationController::recordDelivery(DictationInserter::Outcome outcome, MacAnalyticsValue source, QUuid context)
{
    // What is not copied counts as a posted paste. A failed outcome does not get here, since
    // insert() turns it into an empty result.
    record(MacAnalyticsEvent::dictationDelivery,
           {{P::source, source}, {P::outcome, outcome == DictationInserter::Outcome::copied ? V::copied : V::pastePosted}},
           context);
}

void DictationController::offerRecovery(Recovery recovery)
{
    record(MacAnalyticsEvent::dictationDelivery,
           {{P::source, V::recovery},
            {P::outcome, V::pending},
            {P::reason, recovery.reason == DictationOverlayPhase::RecoveryReason::chooseDestination ? V::chooseDestination
                                                                                                  : V::inputLost}},
           recovery.analyticsContext);
    using R = DictationOverlayPhase::RecoveryReason;
    // An empty panel takes the new recovery. Two lost-microphone recoveries do not queue: the
    // newer replaces the older. In other combinations the new one waits, so with an unplaced text
    // on show a lost-microphone one comes after it.
    if (!m_recovery)
        m_recovery = std::move(recovery);
    else if (m_recovery->reason == R::microphoneUnavailable && recovery.reason == R::microphoneUnavailable)
        m_recovery = std::move(recovery);
    else
        m_waitingRecoveries.push_back(std::move(recovery));
    render();
}

void DictationController::advanceRecovery()
{
    if (m_waitingRecoveries.empty()) {
        m_recovery.reset();
        return;
    }
    // Waiting recoveries move up in the order in which they arrived.
    m_recovery = std::move(m_waitingRecoveries.front());
    m_waitingRecoveries.pop_front();
}

void DictationController::insertRecovery()
{
    // The inserting flag keeps a second press of Insert from placing the same words twice while
    // the first is under way.
    if (m_recording || m_recoveringSession || !m_recovery || m_recovery->inserting)
        return;
    const auto target = m_deps.inserter->focusedEditor();
    if (!target) {
        show(focusNotice);
        return;
    }
    // Set before the task is called, since it runs at once up to its first suspension. It is
    // cleared again only when the insertion fails and the recovery stays.
    m_recovery->inserting = true;
    insertRecoveryTask(QPointer<DictationController>(this), m_recovery->id, *target, m_deliveryGeneration);
}

QCoro::Task<void> DictationController::insertRecoveryTask(QPointer<DictationController> self, QUuid id,
                                                          DictationInserter::Editor target, QUuid generation)
{
    // Text and context are copied before the wait, because recoveryCheck() may have removed the
    // recovery by the time insert() returns.
    const QString text = self->m_recovery->text;
    const QUuid context = self->m_recovery->analyticsContext;
    std::function<bool()> check = self->recoveryCheck(id, target);
    const auto outcome = co_await self->insert(text, std::move(check), target);
    if (!self || self->m_deliveryGeneration != generation)
        co_return;
    if (outcome) {
        self->recordDelivery(*outcome, V::recovery, context);
        // A paste needs no render() here: recoveryCheck() has already redrawn the overlay.
        if (*outcome == DictationInserter::Outcome::copied)
            self->show(copiedNotice);
        co_return;
    }
    // The recovery may be gone although nothing was inserted, either dismissed or already taken
    // off by the check. There is then nothing left to offer again.
    if (!self->m_recovery || self->m_recovery->id != id)
        co_return;
    if ((self->m_deps.screenLock && self->m_deps.screenLock->isLocked()) || !self->isSignedIn()) {
        // The recovery is withdrawn without a dismissed event, because the user did not ask for
        // it.
        self->dismissRecovery(false);
        co_return;
    }
    // Lets the user try again with another field. The hint is left out while a take is being
    // recorded or recovered.
    self->m_recovery->inserting = false;
    if (!self->m_recording && !self->m_recoveringSession)
        self->show(focusNotice);
}

void DictationController::dismissRecovery(bool userInitiated)
{
    // Recorded before advanceRecovery() replaces the recovery whose context is needed. A take that
    // is still being transcribed is given up below without such an event.
    if (userInitiated && m_recovery)
        record(MacAnalyticsEvent::dictationDelivery, {{P::source, V::recovery}, {P::outcome, V::dismissed}},
               m_recovery->analyticsContext);
    if (m_recoveringSession) {
        if (auto take = m_finishing.find(*m_recoveringSession); take != m_finishing.end()) {
            take->second->cancel({});
            // With its entry gone, deliveryTask() ends quietly when the cancelled text arrives.
            m_finishing.erase(take);
        }
        m_recoveringSession.reset();
    }
    // Dismissing removes one recovery, not the queue: the next one waiting appears with the
    // render() below.
    advanceRecovery();
    updatePhase();
    render();
}

} // namespace marl
