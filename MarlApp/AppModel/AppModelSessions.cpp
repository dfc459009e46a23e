// Device actions, decisions and answers, opening sessions, project sessions, saved folders,
// follow-ups and copies.
#include "AppModel/AppModel.h"

#include "Models/AssistantConnectionStatus.h"
#include "Models/MacSnapshotDecoder.h"
#include "Models/ProjectCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace marl {

using namespace std::chrono_literals;

// ---- devices ----

QCoro::Task<void> AppModel::updateDevice(QString action, std::optional<QString> success,
                                         std::function<QCoro::Task<Result<MacSnapshot>>()> request)
{
    // Shared path of the device actions: the context and the account generation are taken first,
    // the request runs, and its snapshot or error is applied if the account is still the same.
    const QUuid context = m_deps.analytics->context();
    if (!user())
        co_return;
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    const auto reply = co_await request();
    // A reply for an earlier account is dropped whole: no snapshot, event or notice.
    if (!self || self->m_accountGeneration != generation)
        co_return;
    const QVariantMap completed{{QStringLiteral("action"), action}, {QStringLiteral("outcome"), QStringLiteral("completed")}};
    const QVariantMap failed{{QStringLiteral("action"), action}, {QStringLiteral("outcome"), QStringLiteral("failed")}};
    if (reply) {
        // The snapshot goes in before the notice, so the list already shows the change when the
        // user reads that it was made.
        applySnapshot(*reply);
        capture(QStringLiteral("mac_device_action"), completed, context);
        if (success)
            setNotice(AppModelNotice::make(AppModelNotice::Tone::success, *success));
    } else {
        capture(QStringLiteral("mac_device_action"), failed, context);
        warn(reply.error().message());
    }
    // Done after a failure as well as a success, so the link state is worked out again in both
    // cases.
    computeLink();
}

namespace {

// The requests are made outside the coroutine bodies (g++ 12 and lambda captures there).
std::function<QCoro::Task<Result<MacSnapshot>>()> connectionRequest(AppModelBackend *backend, QString id, bool enabled)
{
    // The id is captured by value, so the request does not depend on the caller's argument still
    // existing when updateDevice invokes it.
    return [backend, id, enabled] { return backend->setConnection(id, enabled); };
}
std::function<QCoro::Task<Result<MacSnapshot>>()> archiveRequest(AppModelBackend *backend, QString id)
{
    return [backend, id] { return backend->archiveDevice(id); };
}
std::function<QCoro::Task<Result<MacSnapshot>>()> removeRequest(AppModelBackend *backend, QString id)
{
    return [backend, id] { return backend->removeDevice(id); };
}

} // namespace

// Without a device id there is nothing to switch, and a finished task is returned. No success
// sentence is passed, so only a failure produces a message.
QCoro::Task<void> AppModel::setThisMacEnabled(bool enabled)
{
    const auto id = thisDeviceId();
    if (!id)
        return updateDoneTask();
    return updateDevice(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"), std::nullopt,
                        connectionRequest(m_deps.backend, *id, enabled));
}

QCoro::Task<void> AppModel::archiveDevice(MacDevice device)
{
    // This computer cannot be archived from here.
    if (device.id == thisDeviceId())
        return updateDoneTask();
    // The sentence is shown only when the request succeeds; on failure updateDevice warns with the
    // error instead.
    return updateDevice(QStringLiteral("archive"), QStringLiteral("Computer archived. Its saved history is retained."),
                        archiveRequest(m_deps.backend, device.id));
}

QCoro::Task<void> AppModel::removeDevice(MacDevice device)
{
    return updateDevice(QStringLiteral("remove_device"), std::nullopt, removeRequest(m_deps.backend, device.id));
}

// Gives the plain functions above a task that is already finished, for the cases where they make
// no request.
QCoro::Task<void> AppModel::updateDoneTask()
{
    co_return;
}

// ---- decisions ----

QCoro::Task<void> AppModel::answer(PendingDecision decision, DecisionAnswer reply)
{
    // Answers a decision through the backend. Until the request ends the id is held in
    // m_answeringInbox, and an error is kept with that decision rather than shown as a notice.
    const QUuid context = m_deps.analytics->context();
    if (!user())
        co_return;
    const QString id = decision.id();
    // A second press while the first answer is on its way is ignored, so one decision is not
    // answered twice.
    if (m_answeringInbox.contains(id))
        co_return;
    const auto listed = pendingDecisions();
    // The decision may have been settled elsewhere since it was drawn; only one still in the
    // pending list is sent on.
    if (std::none_of(listed.cbegin(), listed.cend(), [&](const PendingDecision &d) { return d.id() == id; }))
        co_return;
    if (!reply.isValid(decision.decision))
        co_return;
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    // Marked as busy, with its old error cleared, before the wait, so a retry does not show the
    // last failure beside the running request.
    setAnswering(id, true);
    setInboxError(id, std::nullopt);
    const auto result = co_await m_deps.backend->answer(decision, reply);
    if (!self || self->m_accountGeneration != generation)
        co_return;
    if (result) {
        applySnapshot(*result);
        capture(QStringLiteral("mac_session_action"),
                {{QStringLiteral("action"), QStringLiteral("answer")}, {QStringLiteral("outcome"), QStringLiteral("accepted")}},
                context);
        // Counted only after the backend accepted the answer, and saved at once.
        m_deps.stats->addApprovalAnswered();
        m_deps.stats->save();
        emit statsChanged();
    } else {
        capture(QStringLiteral("mac_session_action"),
                {{QStringLiteral("action"), QStringLiteral("answer")}, {QStringLiteral("outcome"), QStringLiteral("failed")}},
                context);
        setInboxError(id, result.error().message());
    }
    setAnswering(id, false);
}

// The socket gives no reply to wait for here, so a sent answer is recorded as requested, not
// accepted, and counted at the moment of sending.
void AppModel::answer(const TerminalDecision &decision, const DecisionAnswer &reply)
{
    const bool sent = m_deps.socket->answer(decision, reply);
    m_deps.analytics->capture(QStringLiteral("mac_session_action"),
                              {{QStringLiteral("action"), QStringLiteral("answer")},
                               {QStringLiteral("outcome"), sent ? QStringLiteral("requested") : QStringLiteral("failed")}});
    if (sent) {
        m_deps.stats->addApprovalAnswered();
        m_deps.stats->save();
        emit statsChanged();
    }
}

void AppModel::review(const PendingDecision &decision)
{
    for (const MacSession &s : std::as_const(m_snapshot.sessions)) {
        // Device, session id and provider must agree together; a match on the session id alone is
        // not taken as the same session.
        if (s.deviceId() == decision.deviceId && s.id() == decision.sessionId && s.provider() == decision.provider) {
            setPage(AppPage::sessions);
            setOpenSessionKey(s.conversationKey());
            return;
        }
    }
    warn(QStringLiteral("That session is no longer listed."));
}

// ---- opening sessions ----

bool AppModel::hasOtherActiveSession(const MacSession &session) const
{
    // Tells open() whether taking this session would disturb another. A socket already on this
    // conversation means no; a socket busy with a different one means yes.
    const AssistantConversationState state = m_deps.socket->state();
    const QString key = session.conversationKey();
    if (state.sessionKey == key)
        return false;
    if (state.busy)
        return true;
    // The socket may be idle while the snapshot still lists work. Example: opening Claude session
    // A while a selected Claude session B is busy gives true; if B is not selected, it does not
    // count.
    return std::any_of(m_snapshot.sessions.cbegin(), m_snapshot.sessions.cend(), [&](const MacSession &other) {
        return other.conversationKey() != key && m_snapshot.isSelected(other) && other.state() == MacSessionState::busy
               && (other.provider() == session.provider() || other.provider() == state.selectedProvider);
    });
}

QString AppModel::sessionChangeMessage(const Error &error, const std::optional<QString> &excluding) const
{
    // Only a terminal_busy error is reworded to name the session in the way; other errors keep
    // their own message.
    const BackendError *backend = error.backend();
    if (!backend || backend->code != QStringLiteral("terminal_busy"))
        return error.message();
    const AssistantConversationState state = m_deps.socket->state();
    const std::optional<QString> holder = state.busy ? state.sessionKey : std::nullopt;
    std::optional<MacSession> blocker;
    for (const MacSession &s : m_snapshot.sessions) {
        // The conversation the socket is busy with is the first candidate. Without a key in
        // excluding, the comparison is true for any session, so none is left out.
        if (holder && s.conversationKey() == *holder && s.conversationKey() != excluding) {
            blocker = s;
            break;
        }
    }
    // Next choice: a selected, busy session of the socket's current provider. If that fails as
    // well, the message is built from an empty blocker.
    if (!blocker) {
        for (const MacSession &s : m_snapshot.sessions) {
            if (s.conversationKey() != excluding && s.provider() == state.selectedProvider && m_snapshot.isSelected(s)
                && s.state() == MacSessionState::busy) {
                blocker = s;
                break;
            }
        }
    }
    return MacSession::changeBlockedMessage(blocker);
}

// Finds the session only while the projects page is shown. The result is empty when the key, the
// project's device or a matching session is missing.
std::optional<MacSession> AppModel::projectSession(const std::optional<QString> &key, const QString &path) const
{
    if (m_page != AppPage::projects || !key)
        return std::nullopt;
    const auto device = projectDevice();
    if (!device)
        return std::nullopt;
    for (const MacSession &s : m_snapshot.sessions) {
        // Only the session's folder is normalized here, so path has to arrive in normalized form
        // or nothing matches.
        if (s.deviceId() != device->id || s.conversationKey() != *key || ProjectCatalog::normalize(s.cwd()) != path)
            continue;
        const auto decisions = pendingDecisions();
        const bool deciding = std::any_of(decisions.cbegin(), decisions.cend(), [&](const PendingDecision &d) {
            return d.deviceId == s.deviceId() && d.provider == s.provider() && d.sessionId == s.id();
        });
        // A session that is no longer live still counts while a decision waits on it. The first
        // match settles the outcome; the search does not go on after it.
        if (m_snapshot.isLive(s) || deciding)
            return s;
        return std::nullopt;
    }
    return std::nullopt;
}

void AppModel::showProjectConversation(const MacSession &session, const QString &path)
{
    // Looked up again in the current snapshot, so the page is left unchanged when the session
    // cannot be shown in this project.
    const auto found = projectSession(session.conversationKey(), path);
    if (!found)
        return;
    // open() later compares its inProject argument with this path, so it has to belong to the
    // conversation set on the next line.
    setProjectConversationPath(path);
    setNavigation(SessionNavigation::reading(found->conversationKey()));
}

// Returns true when the session is shown, either for reading or attached to the socket. Only the
// way through the attempt asks the backend to select it and waits for the socket.
QCoro::Task<bool> AppModel::open(MacSession session, bool requireControl, std::optional<QString> inProject)
{
    const QUuid context = m_deps.analytics->context();
    if (!user())
        co_return false;
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    const QString key = session.conversationKey();
    // Inside a project the page does not change, and the call is valid only for the conversation
    // on display there. If the user has moved to another one, it does nothing.
    if (inProject) {
        if (m_projectConversationPath != inProject)
            co_return false;
        const auto shown = projectSession(m_navigation.displayed, *m_projectConversationPath);
        if (!shown || shown->conversationKey() != key)
            co_return false;
    } else {
        setPage(AppPage::sessions);
    }
    // A view-only session takes no messages from here, so it is opened for reading, or refused
    // when the caller needs control.
    if (session.state() == MacSessionState::viewOnly) {
        if (requireControl) {
            setNotice(AppModelNotice::make(AppModelNotice::Tone::info,
                                           QStringLiteral("This Claude session receives messages in its own terminal.")));
            co_return false;
        }
        setNavigation(SessionNavigation::reading(key));
        co_return true;
    }
    // Reading is enough for an offline session, and it avoids taking the terminal from another one
    // at work. With requireControl the selection is tried anyway.
    if (!requireControl && (session.state() == MacSessionState::offline || hasOtherActiveSession(session))) {
        setNavigation(SessionNavigation::reading(key));
        co_return true;
    }
    // The fresh id tells two attempts at the same conversation apart, so an older one can see that
    // it was overtaken.
    const SessionNavigation::Attempt attempt{key, QUuid::createUuid()};
    {
        // Changes are made on a copy and handed to setNavigation, so the setter receives the new
        // state whole.
        SessionNavigation navigation = m_navigation;
        navigation.begin(attempt);
        setNavigation(std::move(navigation));
    }
    const QVariantMap failed{{QStringLiteral("action"), QStringLiteral("open_session")}, {QStringLiteral("outcome"), QStringLiteral("failed")}};
    bool result = false;
    bool stale = false;
    // A session the snapshot already shows as selected needs no request and goes straight on to
    // the socket.
    if (!m_snapshot.isSelected(session)) {
        const auto selected = co_await m_deps.backend->select(session);
        if (!self)
            co_return false;
        // Stale when the account changed or a later open() took over m_navigation.opening. The
        // reply is then not applied.
        stale = m_accountGeneration != generation || m_navigation.opening != attempt;
        if (!stale && selected) {
            applySnapshot(*selected);
        } else if (!stale) {
            const BackendError *backend = selected.error().backend();
            // The service knew of a busy terminal that the check above did not see. Without
            // requireControl the session falls back to reading, which counts as opened.
            if (!requireControl && backend && backend->status == 409 && backend->code == QStringLiteral("terminal_busy")) {
                setNavigation(SessionNavigation::reading(key));
                co_return true;
            }
            const QString message = sessionChangeMessage(selected.error(), key);
            SessionNavigation navigation = m_navigation;
            navigation.finish(attempt, message);
            setNavigation(std::move(navigation));
            capture(QStringLiteral("mac_session_action"), failed, context);
            warn(message);
            co_return false;
        }
    }
    if (!stale) {
        SessionNavigation navigation = m_navigation;
        const bool accepted = navigation.accept(attempt);
        setNavigation(std::move(navigation));
        if (accepted) {
            // The provider is set before the wait, because the socket must be on the right
            // assistant before it can hold this conversation.
            m_deps.socket->setProvider(session.provider());
            const bool attached = co_await m_deps.socket->waitForSession(key, 12s, {});
            if (!self)
                co_return false;
            // Up to twelve seconds have passed, so the account and the attempt are checked again;
            // an overtaken attempt reports nothing and returns false.
            if (m_accountGeneration == generation && m_navigation.opening == attempt) {
                if (!attached) {
                    const QString sentence = QStringLiteral("Marl could not connect to this session.");
                    SessionNavigation after = m_navigation;
                    after.finish(attempt, sentence);
                    setNavigation(std::move(after));
                    warn(sentence);
                }
                capture(QStringLiteral("mac_session_action"),
                        {{QStringLiteral("action"), QStringLiteral("open_session")},
                         {QStringLiteral("outcome"), attached ? QStringLiteral("selected") : QStringLiteral("pending")}},
                        context);
                result = attached;
            }
        }
    }
    // Stale attempts arrive here too. The call names its own attempt and carries no message, so a
    // failure sentence is given only in the branches above.
    SessionNavigation navigation = m_navigation;
    navigation.finish(attempt, std::nullopt);
    setNavigation(std::move(navigation));
    co_return result;
}

// ---- follow-ups and copies ----

bool AppModel::send(const QString &text, const QString &key)
{
    bool sent = false;
    // The conversation on display must also be the one the socket holds. Example: the user reads B
    // while the socket is on A; a send for B then fails instead of landing in A.
    if (m_navigation.displayed == key && m_deps.socket->state().sessionKey == key)
        sent = m_deps.socket->send(text).has_value();
    m_deps.analytics->capture(QStringLiteral("mac_session_action"),
                              {{QStringLiteral("action"), QStringLiteral("send")},
                               {QStringLiteral("outcome"), sent ? QStringLiteral("requested") : QStringLiteral("failed")}});
    if (sent) {
        // Statistics count only text that went out, while the event above is recorded for both
        // outcomes.
        m_deps.stats->addTaskSent();
        m_deps.stats->markActive(m_clock.now());
        m_deps.stats->save();
        emit statsChanged();
    }
    return sent;
}

bool AppModel::canContinueAsCopy(const MacSession &session) const
{
    // Only for Claude sessions that are view-only and belong to this computer, since the connector
    // makes the copy here.
    return !m_previewMode && session.provider() == AssistantProvider::claude && session.state() == MacSessionState::viewOnly
           && m_local.config && m_local.config->deviceId() == session.deviceId();
}

QCoro::Task<void> AppModel::continueAsCopy(MacSession session)
{
    // One copy at a time, whichever session it is for; the key is held until the copy is found or
    // given up.
    if (!user() || !canContinueAsCopy(session) || m_copyingSessionKey)
        co_return;
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    setCopyingSessionKey(session.conversationKey());
    const auto copied = co_await m_deps.connector->copyClaudeSession(session.id());
    if (!self)
        co_return;
    if (!copied) {
        if (!copied.error().isCancelled() && m_accountGeneration == generation)
            warn(copied.error().message());
    } else {
        // The new session takes a while to be listed. There are ten refreshes, counter 0 to 9,
        // with half a second between them, so the pauses add up to about 4.5 seconds.
        for (int counter = 0;; ++counter) {
            co_await refresh();
            if (!self || self->m_accountGeneration != generation)
                co_return;
            std::optional<MacSession> copy;
            for (const MacSession &s : std::as_const(m_snapshot.sessions)) {
                if (s.deviceId() == session.deviceId() && s.provider() == AssistantProvider::claude && s.id() == *copied) {
                    copy = s;
                    break;
                }
            }
            if (copy) {
                // Control is required, as the copy is made to be written to. After the break the
                // model may be gone, which is why self is tested again below the loop.
                co_await open(*copy, true, std::nullopt);
                break;
            }
            // Giving up is not an error: the copy exists, only its listing is late, so the notice
            // is informational.
            if (counter == 9) {
                setNotice(AppModelNotice::make(AppModelNotice::Tone::info,
                                               QStringLiteral("The copy started on this computer. Open it from Sessions when it appears.")));
                break;
            }
            co_await sleepFor(m_clock, 500ms, m_lifetime.token());
            if (!self)
                co_return;
        }
    }
    // After a change of account the key is left alone, since it may then belong to a copy of the
    // new account.
    if (self && self->m_accountGeneration == generation)
        self->setCopyingSessionKey(std::nullopt);
}

// ---- Claude terminal sessions, project sessions, saved folders ----

bool AppModel::canConnectClaudeSession() const
{
    if (m_previewMode || updateBlocksWork() || m_setup.running)
        return false;
    const auto claude = m_installs.find(AssistantProvider::claude);
    if (claude == m_installs.end() || !claude->second.executable)
        return false;
    // Only a device known to be switched off is refused here; one not yet listed passes on to the
    // link checks below.
    const auto device = thisDevice();
    if (device && !device->connectionEnabled)
        return false;
    if (!user() || m_link.kind != LinkState::Kind::connected || !m_local.connected() || m_snapshotError)
        return false;
    // Claude Code's status on this computer must be "not connected": only connected sessions
    // (live or view-only) count, a stale one left in the list does not.
    const AssistantConnectionStatus claudeStatus(AssistantProvider::claude, thisDeviceId(), m_snapshot.sessions, true);
    return std::holds_alternative<AssistantConnectionStatus::NotConnected>(claudeStatus.value);
}

QCoro::Task<void> AppModel::connectClaudeSession(QString folder)
{
    // Checked again at the moment of the call, because the state may have changed since the action
    // was offered. The configuration is tested too, as its device id is read below.
    if (!canConnectClaudeSession() || !m_local.config)
        co_return;
    const auto claude = m_installs.find(AssistantProvider::claude);
    if (claude == m_installs.end() || !claude->second.executable)
        co_return;
    // A launch still waiting for its session blocks another, so a second press does not open a
    // second terminal.
    if (std::holds_alternative<ClaudeSessionLaunch::Waiting>(m_claudeSessionLaunch.phase))
        co_return;
    // The same id goes into the pending launch and to the connector, so a failure below is charged
    // to this launch.
    const QUuid id = QUuid::createUuid();
    ClaudeSessionLaunch launch;
    // The launch carries a deadline ninety seconds from now, taken from the model's clock.
    launch.pending = ClaudeSessionLaunch::Pending{id, m_local.config->deviceId(), m_clock.now().addSecs(90)};
    launch.phase = ClaudeSessionLaunch::Waiting{};
    // The waiting state is set before the terminal opens, so the launch is already on record when
    // the connector's result comes back.
    setClaudeSessionLaunch(std::move(launch));
    const QUuid context = m_deps.analytics->context();
    const QVariantMap requested{{QStringLiteral("action"), QStringLiteral("launch_terminal")},
                                {QStringLiteral("outcome"), QStringLiteral("requested")}};
    const QVariantMap failed{{QStringLiteral("action"), QStringLiteral("launch_terminal")},
                             {QStringLiteral("outcome"), QStringLiteral("failed")}};
    const auto opened = m_deps.connector->openClaudeSession(folder, *claude->second.executable, id);
    // Success only means that the terminal was opened. The phase stays at waiting and the event
    // says requested, not completed.
    if (opened) {
        capture(QStringLiteral("mac_project_action"), requested, context);
    } else {
        ClaudeSessionLaunch after = m_claudeSessionLaunch;
        after.fail(id, opened.error().message());
        setClaudeSessionLaunch(std::move(after));
        capture(QStringLiteral("mac_project_action"), failed, context);
    }
}

QCoro::Task<void> AppModel::createProjectSession(AssistantProvider provider, ProjectSummary project, bool isolated,
                                                 CancelToken token)
{
    // Also refused while m_activity is set, so a second session cannot be requested during the
    // first.
    if (token.isCancelled() || m_page != AppPage::projects || m_activity)
        co_return;
    const auto device = projectDevice();
    if (m_link.kind != LinkState::Kind::connected || !device)
        co_return;
    const QString deviceId = device->id;
    const auto listed = projects();
    // The project given may be out of date, so its path must still be listed, known to the
    // connector and present as a folder.
    const bool known = std::any_of(listed.cbegin(), listed.cend(), [&](const ProjectSummary &p) {
        return p.path == project.path && p.knownToConnector();
    });
    if (!known || !project.folderExists())
        co_return;
    // An isolated session needs this computer to report the coding_workspace feature; without it
    // the call ends silently.
    if (isolated) {
        const auto here = thisDevice();
        if (!here || !here->features.contains(QStringLiteral("coding_workspace")))
            co_return;
    }
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    const QUuid context = m_deps.analytics->context();
    const QString mode = isolated ? QStringLiteral("isolated") : QStringLiteral("standard");
    setActivity(QStringLiteral("Opening ") + displayName(provider) + QStringLiteral(" in ") + project.name()
                + QStringLiteral("\u2026"));
    QJsonObject body{{QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()},
                     {QStringLiteral("deviceId"), deviceId},
                     {QStringLiteral("provider"), rawValue(provider)},
                     {QStringLiteral("cwd"), project.path}};
    // The key is added only for an isolated session; a standard request does not carry it at all.
    if (isolated)
        body.insert(QStringLiteral("isolated"), true);
    // An isolated start gets 110 seconds instead of 40. The token is not passed on, so cancelling
    // does not stop the request; it only changes what happens with the reply.
    const auto reply = co_await m_deps.backend->startSession(body, isolated ? 110s : 40s);
    if (!self || self->m_accountGeneration != generation)
        co_return;
    std::optional<QString> failure;
    if (!reply) {
        if (!token.isCancelled())
            failure = reply.error().message();
    } else {
        applySnapshot(*reply);
        // The snapshot is applied in any case, but the view moves only if the user is still on the
        // projects page, has not cancelled, and this computer's configured id equals the project's
        // device.
        const bool stillHere = !token.isCancelled() && m_page == AppPage::projects && m_local.config
                               && m_local.config->deviceId() == deviceId;
        if (stillHere) {
            std::optional<MacSession> found;
            for (const MacSession &s : reply->sessions) {
                // The new session is recognised by selection, provider, device and folder. For an
                // isolated one it must also have a workspace folder, or a standard session in the
                // same project could be taken for it.
                if (reply->isSelected(s) && s.provider() == provider && s.deviceId() == deviceId
                    && ProjectCatalog::normalize(s.cwd()) == project.path && (!isolated || s.workspaceCwd())) {
                    found = s;
                    break;
                }
            }
            if (found) {
                showProjectConversation(*found, project.path);
                capture(QStringLiteral("mac_project_action"),
                        {{QStringLiteral("action"), QStringLiteral("create_session")},
                         {QStringLiteral("outcome"), QStringLiteral("completed")}, {QStringLiteral("mode"), mode}},
                        context);
            } else {
                // The service accepted the request but the session is not in its reply, so the
                // text asks for a refresh before another try, which could start a second one.
                failure = QStringLiteral("The new session is not listed in this project yet. Refresh sessions before trying again.");
            }
        }
    }
    if (failure) {
        warn(*failure);
        capture(QStringLiteral("mac_project_action"),
                {{QStringLiteral("action"), QStringLiteral("create_session")}, {QStringLiteral("outcome"), QStringLiteral("failed")},
                 {QStringLiteral("mode"), mode}},
                context);
    }
    // Reached after cancelling and after a failure too, so m_activity does not go on blocking the
    // next request.
    setActivity(std::nullopt);
}

void AppModel::addFolders(const QStringList &folders)
{
    // Works on a copy and compares at the end, so empty or already saved folders cause neither an
    // event nor a write. Adding /a twice saves it once.
    QStringList list = m_savedFolders;
    for (const QString &folder : folders) {
        const QString path = ProjectCatalog::normalize(folder);
        if (!path.isEmpty() && !list.contains(path))
            list.append(path);
    }
    if (list == m_savedFolders)
        return;
    m_deps.analytics->capture(QStringLiteral("mac_project_action"),
                              {{QStringLiteral("action"), QStringLiteral("add_folder")},
                               {QStringLiteral("outcome"), QStringLiteral("completed")}});
    setSavedFolders(list);
}

void AppModel::removeSavedFolder(const QString &path)
{
    QStringList projects;
    for (const ImportedSession &s : std::as_const(m_importedSessions)) {
        // Folders are compared in normalized form, but the spelling stored with the session is
        // what goes into the request. Two spellings of one folder are both collected.
        if (ProjectCatalog::normalize(s.project) == path && !projects.contains(s.project))
            projects.append(s.project);
    }
    // Without imported sessions only the saved list changes, which needs no connector and no
    // signed-in user.
    if (projects.isEmpty()) {
        if (!m_savedFolders.contains(path))
            return;
        m_deps.analytics->capture(QStringLiteral("mac_project_action"),
                                  {{QStringLiteral("action"), QStringLiteral("remove_folder")},
                                   {QStringLiteral("outcome"), QStringLiteral("completed")}});
        QStringList list = m_savedFolders;
        list.removeAll(path);
        setSavedFolders(list);
        return;
    }
    if (m_historyBusy || !user())
        return;
    // Set before the request starts, so an import or another removal is refused until
    // removeHistoryFor clears it.
    setHistoryBusy(true);
    changeHistoryRevision();
    // Not waited for. The owner and generation are handed over as they are now, so a change of
    // account during the request can be noticed.
    removeHistoryFor(path, projects, user()->id, m_accountGeneration);
}

QCoro::Task<void> AppModel::removeHistoryFor(QString path, QStringList projects, QString owner, QUuid generation)
{
    QPointer<AppModel> self(this);
    HistoryRequest request;
    request.action = HistoryRequest::Action::remove;
    request.owner = owner;
    request.projects = projects;
    const auto catalog = co_await m_deps.connector->history(request);
    if (!self || self->m_accountGeneration != generation)
        co_return;
    // The folder leaves the saved list only after its history was removed; on failure both stay
    // and the user can try again.
    if (catalog) {
        setImportedSessions(catalog->entries);
        m_deps.analytics->capture(QStringLiteral("mac_project_action"),
                                  {{QStringLiteral("action"), QStringLiteral("remove_folder")},
                                   {QStringLiteral("outcome"), QStringLiteral("completed")}});
        // Read after the wait, so folders saved in the meantime are kept.
        QStringList list = m_savedFolders;
        list.removeAll(path);
        setSavedFolders(list);
    } else {
        warn(catalog.error().message());
    }
    setHistoryBusy(false);
}

} // namespace marl
