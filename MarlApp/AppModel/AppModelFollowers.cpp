// What the model follows in its neighbours: the chat's device, the meeting recorder, the
// conversation, keep-awake, and the notifications for finished sessions, decisions and a lost connection.
#include "AppModel/AppModel.h"

#include "Chat/MarlChatStore.h"
#include "Models/AssistantProvider.h"
#include "Models/ProjectCatalog.h"
#include "Runtime/Text.h"

#include <algorithm>

namespace marl {

namespace {

// The last folder name of a path, with trailing slashes dropped first: "/home/ana/marl/" gives
// "marl". The size check keeps a lone "/" from being emptied by the loop; its last component is
// still empty, which noteDecisions tests for before adding the project to a message.
QString lastPathComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

// The first 240 characters as a reader counts them, so no character is ever split.
QString cut(const QString &body)
{
    return text::graphemePrefix(body, 240);
}

} // namespace

// The chat sends this computer's device id as the connector's configuration records it.
void AppModel::installChatDevice()
{
    // The callback is stored in the chat store, so it holds a guarded pointer and answers with no
    // device once the model is gone.
    QPointer<AppModel> self(this);
    m_deps.chat->currentDeviceID = [self]() -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return self->thisDeviceId();
    };
}

// The recorder asks who is signed in; the shell's menu, tray badge and quit read its phase and
// offer through the model; the menu's record command and the meeting notifications reach it here.
void AppModel::followMeetings()
{
    MeetingRecorder *recorder = m_deps.meetings;
    QPointer<AppModel> self(this);
    recorder->isSignedIn = [self] { return self && self->user().has_value(); };
    // Either signal copies both values, so the phase and the offer are refreshed together
    // whichever one changed.
    const auto mirror = [this, recorder] {
        setMeetingsPhase(recorder->phaseName());
        setMeetingOfferPresent(recorder->offer().has_value());
    };
    connect(recorder, &MeetingRecorder::phaseChanged, this, mirror);
    connect(recorder, &MeetingRecorder::offerChanged, this, mirror);
    // Run once by hand, because the connections report only later changes and the recorder may
    // already have a phase or an offer.
    mirror();
    connect(this, &AppModel::meetingRecordingToggleRequested, recorder, [recorder] {
        // The phase is read again when the command runs.
        const MeetingRecorder::Phase phase = recorder->phase();
        // Starting counts as recording: a second request that arrives while a recording is still
        // starting stops it instead of asking for another.
        if (phase == MeetingRecorder::Phase::recording || phase == MeetingRecorder::Phase::starting)
            recorder->stop();
        else
            recorder->record();
    });
    connect(this, &AppModel::meetingNotificationAnswered, recorder, &MeetingRecorder::notificationAnswered);
}

void AppModel::followConversation()
{
    QPointer<AppModel> self(this);
    // The handler passes no state along; conversation() reads it from the socket whenever it is
    // asked.
    m_deps.socket->setStateHandler([self] {
        if (self)
            emit self->conversationChanged();
    });
}

// Called by applySnapshot for a key that was busy in the last snapshot and no longer is. The
// session may also have disappeared or moved to some other state, so it is looked up again and
// only a ready one is announced.
void AppModel::postFinished(const QString &conversationKey)
{
    const auto it = std::find_if(m_snapshot.sessions.cbegin(), m_snapshot.sessions.cend(),
                                 [&](const MacSession &s) { return s.conversationKey() == conversationKey; });
    if (it == m_snapshot.sessions.cend() || it->state() != MacSessionState::ready)
        return;
    // Without an applicationActive callback the application counts as inactive, so the
    // notification is not held back.
    const bool active = m_deps.applicationActive && m_deps.applicationActive();
    // Nothing is posted when the user is already looking at the conversation: the application is
    // active, this key is displayed, and it shows either on the sessions page or in the open
    // project as this very session.
    if (active && m_navigation.displayed == conversationKey) {
        const bool onSessions = m_page == AppPage::sessions;
        bool inProject = false;
        if (m_projectConversationPath) {
            const auto shown = projectSession(conversationKey, *m_projectConversationPath);
            inProject = shown && *shown == *it;
        }
        if (onSessions || inProject)
            return;
    }
    if (!m_deps.notifier->available())
        return;
    // The time in seconds is part of the id, so a session that finishes again later gets a new
    // notification id.
    const QString id = QStringLiteral("done-") + conversationKey + u'-'
                       + QString::number(m_clock.now().toSecsSinceEpoch());
    const QString body = it->displayTitle() + QStringLiteral(" \u00B7 ") + ProjectCatalog::displayPath(it->cwd(), m_deps.home);
    m_deps.notifier->post(id, displayName(it->provider()) + QStringLiteral(" finished"), cut(body), QStringLiteral("sessions"));
}

// Fed by both applySnapshot and socketEvent. The shared set of known ids means a decision that
// arrives by both routes under one id is announced once.
void AppModel::noteDecisions(const QList<PendingDecision> &decisions)
{
    for (const auto &d : decisions) {
        const QString id = d.id();
        if (m_knownDecisions.contains(id))
            continue;
        // Recorded before the notifier is checked, so a decision first seen while notifications
        // are unavailable is not announced later as if it were new.
        m_knownDecisions.insert(id);
        std::optional<QString> project;
        for (const auto &s : m_snapshot.sessions) {
            // The device has to match as well as the session id; with no match the message simply
            // goes out without a project name.
            if (s.id() == d.sessionId && s.deviceId() == d.deviceId) {
                project = lastPathComponent(s.cwd());
                break;
            }
        }
        if (!m_deps.notifier->available())
            continue;
        QString body = d.decision.title;
        if (project && !project->isEmpty())
            body += QStringLiteral(" \u00B7 ") + *project;
        m_deps.notifier->post(QStringLiteral("decision-") + id, displayName(d.provider) + QStringLiteral(" needs your OK"),
                             cut(body), QStringLiteral("sessions"));
    }
    // Keeps the set from growing without end. Once it holds 501 ids it is emptied and refilled
    // from the list in hand, so the decisions just handled are not announced again by the next
    // call.
    if (m_knownDecisions.size() > 500) {
        m_knownDecisions.clear();
        for (const auto &d : decisions)
            m_knownDecisions.insert(d.id());
    }
}

void AppModel::socketEvent(const AssistantServerEvent &event)
{
    const auto *state = std::get_if<AssistantServerEvent::StatePayload>(&event.payload);
    if (!state)
        return;
    const auto parts = splitSessionKey(state->sessionKey);
    if (!parts)
        return;
    // The payload's decisions do not say where they belong; device, provider and session come from
    // the key, and noteDecisions needs them to find the project.
    const auto &[deviceId, provider, sessionId] = *parts;
    QList<PendingDecision> decisions;
    for (const auto &d : state->decisions)
        decisions.append(PendingDecision{deviceId, provider, sessionId, d});
    noteDecisions(decisions);
    syncDecisionCount();
}

// Runs near the end of each signed-in refresh, so the time without a connection is measured only
// at those moments. A connected link clears both the start time and the warned flag, which allows
// one warning per outage.
void AppModel::watchConnection()
{
    if (!m_onboardingComplete || !m_accountState.isSignedIn())
        return;
    using K = LinkState::Kind;
    if (m_link.kind == K::connected) {
        m_disconnectedSince.reset();
        m_warnedDisconnected = false;
        return;
    }
    // Returning here leaves the start time as it was, so an outage already being timed keeps its
    // first moment.
    if (automaticallyReconnecting() || m_automaticConnection.kind == AutomaticMacConnection::Kind::paused
        || (m_link.kind != K::stopped && m_link.kind != K::connecting && m_link.kind != K::signInAgain))
        return;
    const QDateTime now = m_clock.now();
    if (!m_disconnectedSince)
        m_disconnectedSince = now;
    // Strictly more than three minutes: first seen at 12:00:00, a refresh at 12:03:00 stays quiet
    // and one at 12:03:05 warns.
    if (!m_warnedDisconnected && m_disconnectedSince->msecsTo(now) > 180 * 1000) {
        // Set whether or not the notifier is available, so the warning is tried once per outage.
        m_warnedDisconnected = true;
        if (m_deps.notifier->available()) {
            m_deps.notifier->post(QStringLiteral("disconnected"), QStringLiteral("Marl lost its connection"),
                                 QStringLiteral("Claude and Codex on this computer cannot be reached. Open Marl to reconnect."),
                                 std::nullopt);
        }
    }
}

void AppModel::awakeEnded(const AwakeEnd &end)
{
    const QString sentence = explanation(end.reason);
    if (m_deps.notifier->available()) {
        m_deps.notifier->post(QStringLiteral("awake-") + text::decimal(double(end.at)),
                             QStringLiteral("Lid-closed mode ended"), cut(sentence), QStringLiteral("awake"));
    }
    // Shown in the application even when no notification could be posted, and with the sentence
    // uncut.
    warn(sentence);
}

AwakePagePhase AppModel::awakeDisplayPhase() const
{
    // Previews return before the controller is touched; their phase comes from
    // setAwakePreviewPhase.
    if (m_previewMode)
        return m_awakePreviewPhase;
    const AppModelAwake &awake = *m_deps.awake;
    // All six are read before deciding.
    const AwakeMode mode = awake.settings().mode;
    const HelperState helper = awake.helperState();
    const bool holding = awake.holding();
    const bool working = awake.working();
    const std::optional<QString> lastError = awake.lastError();
    const AwakePlanState plan = awake.plan();
    return AwakePagePhase::derive(mode, helper, holding, working, lastError, plan);
}

AwakeSettings AppModel::awakeDisplaySettings() const
{
    return m_previewMode ? m_awakePreviewSettings : m_deps.awake->settings();
}

// Compares what is displayed now with what was last announced, and signals only the parts that
// differ; awakeStateChanged goes out every time.
void AppModel::followAwake()
{
    const AwakePagePhase phase = awakeDisplayPhase();
    const AwakeSettings settings = awakeDisplaySettings();
    const bool phaseChanged = phase != m_shownAwakePhase;
    const bool settingsChanged = settings != m_shownAwakeSettings;
    // Stored before any signal is emitted, so a handler that leads back here compares against the
    // new values and does not announce the same change twice.
    m_shownAwakePhase = phase;
    m_shownAwakeSettings = settings;
    if (phaseChanged)
        emit awakeDisplayPhaseChanged();
    if (settingsChanged)
        emit awakeDisplaySettingsChanged();
    emit awakeStateChanged();
    setAwakeActive(phase.kind == AwakePagePhase::Kind::active);
    // A preview has no controller state to ask, so holding is taken from the phase.
    setAwakeHolding(m_previewMode ? phase.kind == AwakePagePhase::Kind::active : m_deps.awake->holding());
}

void AppModel::setAwakePreviewPhase(AwakePagePhase phase)
{
    if (phase == m_awakePreviewPhase)
        return;
    m_awakePreviewPhase = std::move(phase);
    followAwake();
}

void AppModel::setAwakePreviewSettings(AwakeSettings settings)
{
    if (settings == m_awakePreviewSettings)
        return;
    m_awakePreviewSettings = std::move(settings);
    followAwake();
}

void AppModel::setAwakeSelectedMode(AwakeMode mode)
{
    if (mode == m_awakeSelectedMode)
        return;
    m_awakeSelectedMode = mode;
    // Mode and duration share this one signal, so a listener has to read both.
    emit awakeSelectionChanged();
}

void AppModel::setAwakeSelectedDuration(double seconds)
{
    if (seconds == m_awakeSelectedDuration)
        return;
    m_awakeSelectedDuration = seconds;
    emit awakeSelectionChanged();
}

void AppModel::turnOffAwake()
{
    if (m_previewMode) {
        // Edited as a copy: setAwakePreviewSettings compares with the member, so changing the
        // member directly would look like no change and followAwake would not run.
        AwakeSettings settings = m_awakePreviewSettings;
        settings.mode = AwakeMode::off;
        setAwakePreviewSettings(settings);
        setAwakePreviewPhase(AwakePagePhase::off());
        return;
    }
    m_deps.awake->turnOff();
}

} // namespace marl
