// Quitting, required updates, the main window, and history import and resume.
#include "AppModel/AppModel.h"

#include "Logging/Logging.h"
#include "Runtime/Assign.h"


#include <algorithm>

namespace marl {

using namespace std::chrono_literals;

namespace {
// Fallback text for a failed lock or sleep step whose service gives no note of its own;
// prepareToQuit uses it through value_or.
const QString restoreFailed = QStringLiteral("Marl could not finish restoring this computer. Try quitting again.");
}

// Runs in two halves. The first stops the connector, locks the computer and restores sleep, and
// may fail, in which case it undoes what it can and returns false. The second closes down the
// remaining services and has no failure result. On success m_preparingToQuit stays true.
QCoro::Task<bool> AppModel::prepareToQuit(bool showFailure)
{
    // A finished update preparation has already done these steps, so the quit that follows passes
    // straight through. updateInstallFailed clears the flag.
    if (m_preparedForUpdate)
        co_return true;
    // The model can be destroyed during a wait. The pointer then turns null, so it is tested after
    // a co_await before members are touched again.
    QPointer<AppModel> self(this);
    m_preparingToQuit = true;
    // Taken before the setup is stopped, so the failure path can still tell that one was under
    // way.
    const bool wasStarting = m_automaticConnection.kind == AutomaticMacConnection::Kind::starting;
    stopAutomaticSetup();
    co_await waitForStoppedSetup();
    if (!self)
        co_return false;

    // Read before stop(), because afterwards the state no longer tells whether there was a
    // connection to bring back. In preview mode it stays false and the connector is left alone.
    bool wasRunning = false;
    std::optional<QString> failure;
    bool mayRestart = false;
    if (!m_previewMode) {
        wasRunning = m_deps.connector->readState().running;
        const auto stopped = co_await m_deps.connector->stop();
        if (!self)
            co_return false;
        if (!stopped)
            failure = stopped.error().message();
    }
    if (!failure) {
        // Set only once the connector has stopped. If stop() itself failed, this stays false and
        // the failure path does not try to start it again.
        mayRestart = true;
        const bool locked = co_await m_deps.lifecycle->unlockPrepareToQuit();
        if (!self)
            co_return false;
        if (!locked)
            failure = m_deps.lifecycle->unlockNote().value_or(restoreFailed);
    }
    // Runs only when the lock step succeeded, so the text shown is that of the first step that
    // failed.
    if (!failure) {
        const bool asleep = co_await m_deps.lifecycle->awakePrepareToQuit();
        if (!self)
            co_return false;
        if (!asleep)
            failure = m_deps.lifecycle->awakeLastError().value_or(restoreFailed);
    }
    // The quit is called off here. The flag is cleared first, and a setup that was interrupted
    // while starting goes back to ready, unless it is paused by now.
    if (failure) {
        m_preparingToQuit = false;
        if (wasStarting && m_automaticConnection.kind != AutomaticMacConnection::Kind::paused)
            setAutomaticConnection(AutomaticMacConnection::of(AutomaticMacConnection::Kind::ready));
        QString text = *failure;
        // Example: the connector ran and stopped, then locking failed, so it is started again. If
        // that start fails too, its sentence is added after the first reason instead of replacing
        // it.
        if (mayRestart && wasRunning) {
            const auto restarted = co_await m_deps.connector->start(std::nullopt);
            if (!self)
                co_return false;
            if (!restarted)
                text += QStringLiteral(" Marl could not reconnect this computer. Open Settings to reconnect.");
        }
        // The warning is given even when showFailure is false; prepareRequiredUpdate then takes
        // its blocker text from m_notice.
        warn(text);
        if (showFailure)
            showMainWindow();
        co_return false;
    }

    // Nothing from here on can call off the quit. The setup is stopped a second time because other
    // code could run during the waits above.
    stopAutomaticSetup();
    if (m_poll)
        m_poll->cancel();
    m_deps.lifecycle->resetChat();
    m_deps.stats->save();
    co_await m_deps.lifecycle->stopComputerControl();
    if (!self)
        co_return false;
    m_deps.lifecycle->shutdownDictation();
    co_await m_deps.lifecycle->meetingsPrepareToQuit();
    if (!self)
        co_return false;
    // Last: nothing that asks for a token runs any more.
    co_await m_deps.auth->keepSession();
    co_return true;
}

// Same work as prepareToQuit but without a way back: a failed step is logged and the next one
// still runs, and nothing is restarted or shown to the user.
QCoro::Task<void> AppModel::prepareForSessionEnd()
{
    if (m_preparedForUpdate)
        co_return;
    QPointer<AppModel> self(this);
    // Not cleared again in this method, since the end of the session is not called off.
    m_preparingToQuit = true;
    stopAutomaticSetup();
    // The computer first: a logout does not wait for the connector, and cannot be called off.
    const bool locked = co_await m_deps.lifecycle->unlockPrepareToQuit();
    if (!self)
        co_return;
    if (!locked)
        qCWarning(logApp, "the session ends with this computer still unlocked by Marl");
    const bool asleep = co_await m_deps.lifecycle->awakePrepareToQuit();
    if (!self)
        co_return;
    if (!asleep)
        qCWarning(logApp, "the session ends before normal sleep was confirmed");
    // Waiting for the setup comes after the lock and sleep steps here, whereas prepareToQuit does
    // it first. A slow setup therefore cannot delay locking the computer.
    co_await waitForStoppedSetup();
    if (!self)
        co_return;
    if (!m_previewMode) {
        const auto stopped = co_await m_deps.connector->stop();
        if (!self)
            co_return;
        if (!stopped)
            qCWarning(logApp, "the connection did not stop before the session ended: %s", qUtf8Printable(stopped.error().message()));
    }
    if (m_poll)
        m_poll->cancel();
    m_deps.lifecycle->resetChat();
    m_deps.stats->save();
    co_await m_deps.lifecycle->stopComputerControl();
    if (!self)
        co_return;
    m_deps.lifecycle->shutdownDictation();
    co_await m_deps.lifecycle->meetingsPrepareToQuit();
    // Kept as the last step, as in prepareToQuit, and skipped when the model went away while the
    // meetings were closing.
    if (self)
        co_await m_deps.auth->keepSession();
}

// Contains no wait. The co_return only makes it a coroutine, so that callers get a task like those
// of the neighbouring methods.
QCoro::Task<void> AppModel::requireUpdate()
{
    m_deps.analytics->capture(QStringLiteral("mac_update_action"),
                              {{QStringLiteral("action"), QStringLiteral("required")},
                               {QStringLiteral("outcome"), QStringLiteral("started")}});
    stopAutomaticSetup();
    m_deps.connector->requireUpdate();
    co_return;
}

// Returns false both when work is still under way and when the preparation failed; the blocker
// text tells the two apart. While one of the checks below holds, nothing has been stopped yet.
QCoro::Task<bool> AppModel::prepareRequiredUpdate()
{
    AppModelLifecycle &work = *m_deps.lifecycle;
    std::optional<QString> blocker;
    // The first match wins. With a chat reply on its way and dictation running, the user reads
    // about the chat first and about dictation on a later attempt.
    if (work.chatSending())
        blocker = QStringLiteral("Waiting for your chat response to finish.");
    else if (work.chatPreparingAttachments())
        blocker = QStringLiteral("Waiting for your attachments to finish preparing.");
    else if (work.dictating())
        blocker = QStringLiteral("Finish dictation before restarting Marl.");
    else if (work.meetingRecording())
        blocker = QStringLiteral("Stop the meeting recording before Marl restarts.");
    else if (work.computerTaskActive())
        blocker = QStringLiteral("Waiting for the active computer task to finish.");
    if (blocker) {
        setUpdateBlocker(*blocker);
        co_return false;
    }
    QPointer<AppModel> self(this);
    // Shown while prepareToQuit waits. It is replaced below on failure and stays in place on
    // success, until updateInstallFailed empties it.
    setUpdateBlocker(QStringLiteral("Waiting for the connection to close and this computer to be restored."));
    const bool prepared = co_await prepareToQuit(false);
    if (!self)
        co_return false;
    if (prepared) {
        // From now on prepareToQuit and prepareForSessionEnd return at once, so the shutdown does
        // not run twice.
        m_preparedForUpdate = true;
        co_return true;
    }
    // prepareToQuit has just warned with the reason, so the current notice is repeated as the
    // blocker; the fixed sentence covers the case of no notice.
    setUpdateBlocker(m_notice ? m_notice->text : QStringLiteral("Marl could not finish restoring this computer."));
    co_return false;
}

// Undoes prepareRequiredUpdate after an install that did not go through. Without a finished
// preparation there is nothing to undo and it returns at once.
QCoro::Task<void> AppModel::updateInstallFailed()
{
    if (!m_preparedForUpdate)
        co_return;
    // Back to work: the services the preparation stopped start again.
    m_preparedForUpdate = false;
    m_preparingToQuit = false;
    setUpdateBlocker({});
    QPointer<AppModel> self(this);
    // Only a signed-in account outside preview mode gets its connector back. A failed start just
    // warns, and the companions and polling below start regardless.
    if (!m_previewMode && m_accountState.isSignedIn()) {
        const auto started = co_await m_deps.connector->start(std::nullopt);
        if (!self)
            co_return;
        if (!started)
            warn(started.error().message() + QStringLiteral(" Marl could not reconnect this computer. Open Settings to reconnect."));
    }
    for (AppModelCompanion *companion : std::as_const(m_deps.companions)) {
        if (companion)
            companion->start();
    }
    startPolling();
}

// The files are made before the page changes, so a meeting that cannot be prepared leaves the user
// where they were. The early return while a reply is on its way records no event; the other two
// outcomes do.
void AppModel::askMarl(const QString &meetingId)
{
    AppModelLifecycle &work = *m_deps.lifecycle;
    if (work.chatSending()) {
        setNotice(AppModelNotice::make(AppModelNotice::Tone::info,
                                       QStringLiteral("Wait for Marl\u2019s reply to finish, then ask about the meeting.")));
        return;
    }
    const QStringList files = work.meetingChatFiles(meetingId);
    const bool prepared = !files.isEmpty();
    if (!prepared) {
        warn(QStringLiteral("Marl could not prepare this meeting for chat."));
    } else {
        setPage(AppPage::home);
        work.newChatAttaching(files);
    }
    m_deps.analytics->capture(QStringLiteral("mac_meeting_action"),
                              {{QStringLiteral("action"), QStringLiteral("ask_marl")},
                               {QStringLiteral("outcome"), prepared ? QStringLiteral("completed") : QStringLiteral("failed")}});
}

// ---- history ----

QCoro::Task<Result<HistoryCatalog>> AppModel::importHistory(QStringList projects, QString owner)
{
    // Taken before the wait, so the event recorded afterwards belongs to the context in which the
    // user started the import.
    const QUuid context = m_deps.analytics->context();
    // The owner must be the user signed in now, and m_historyBusy lets one import or removal run
    // at a time. A refusal looks like a cancellation, so it carries no message.
    if (m_previewMode || !user() || user()->id != owner || projects.isEmpty() || m_historyBusy)
        co_return failCancelled();
    QPointer<AppModel> self(this);
    setHistoryBusy(true);
    changeHistoryRevision();
    const QUuid generation = m_accountGeneration;
    // The request names a project once and in a fixed order: /b, /a, /b becomes /a, /b.
    projects.sort();
    projects.removeDuplicates();
    HistoryRequest request;
    request.action = HistoryRequest::Action::import;
    request.owner = owner;
    request.projects = projects;
    auto catalog = co_await m_deps.connector->history(request);
    // A different generation means the account changed during the import. The catalog then belongs
    // to the earlier account and must not reach this one's list.
    if (!self || self->m_accountGeneration != generation)
        co_return failCancelled();
    setHistoryBusy(false);
    const QVariantMap outcome{{QStringLiteral("action"), QStringLiteral("import_history")},
                              {QStringLiteral("outcome"), catalog ? QStringLiteral("completed") : QStringLiteral("failed")}};
    if (!catalog) {
        // A cancelled import is neither a success nor a failure, so no event is recorded for it.
        if (!catalog.error().isCancelled())
            capture(QStringLiteral("mac_project_action"), outcome, context);
        co_return Result<HistoryCatalog>(catalog);
    }
    setImportedSessions(catalog->entries);
    capture(QStringLiteral("mac_project_action"), outcome, context);
    co_return Result<HistoryCatalog>(catalog);
}

// Wraps resumeImportedSession with the analytics event. A cancelled result or a destroyed model
// passes through without one.
QCoro::Task<Result<>> AppModel::resumeHistory(ImportedSession session, CancelToken token)
{
    const QUuid context = m_deps.analytics->context();
    QPointer<AppModel> self(this);
    auto result = co_await resumeImportedSession(session, token);
    if (!self || (!result && result.error().isCancelled()))
        co_return Result<>(result);
    capture(QStringLiteral("mac_project_action"),
            {{QStringLiteral("action"), QStringLiteral("resume_history")},
             {QStringLiteral("outcome"), result ? QStringLiteral("completed") : QStringLiteral("failed")}},
            context);
    co_return Result<>(result);
}

// Not a coroutine: it hands on the connector's task, so cancelling through the token and its
// errors reach the caller unchanged.
QCoro::Task<Result<HistoryScan>> AppModel::scanHistory(QString owner, CancelToken token)
{
    return m_deps.connector->scanHistory(HistoryRequest::scan(owner), std::move(token));
}

QCoro::Task<Result<HistoryPreview>> AppModel::readHistory(ImportedSession session, QString owner, CancelToken token)
{
    return m_deps.connector->readHistory(
        HistoryRequest::about(HistoryRequest::Action::read, owner, session.provider, session.sessionID), std::move(token));
}

// Opens a live match; the failure sentence when it could not.
QCoro::Task<std::optional<QString>> AppModel::openForResume(MacSession session, QString failure)
{
    // open() leaves its reason in the notice, and that text is preferred. The caller's sentence
    // serves when there is no notice or the model is gone.
    QPointer<AppModel> self(this);
    const bool opened = co_await open(session, false, std::nullopt);
    if (opened)
        co_return std::nullopt;
    if (self && self->m_notice)
        co_return std::optional<QString>(self->m_notice->text);
    co_return std::optional<QString>(failure);
}

// Tries the cheapest way first: a session that is already live is opened in Marl; otherwise its
// file is located, Terminal is started with it, and the snapshot is watched until the session
// appears.
QCoro::Task<Result<>> AppModel::resumeImportedSession(ImportedSession session, CancelToken token)
{
    const QString connectFirst = QStringLiteral("Connect this computer before you resume a session.");
    const bool listed = std::any_of(m_importedSessions.cbegin(), m_importedSessions.cend(),
                                    [&](const ImportedSession &s) { return s.id() == session.id(); });
    // A running resume blocks a second one through m_historyResumeID. All these refusals share one
    // sentence, whichever condition failed.
    if (m_previewMode || !user() || !m_local.config || m_link.kind != LinkState::Kind::connected || updateBlocksWork()
        || !listed || m_historyResumeID)
        co_return failUser(connectFirst);
    QPointer<AppModel> self(this);
    const QUuid generation = m_accountGeneration;
    const QString deviceId = m_local.config->deviceId();
    const QString owner = user()->id;
    setHistoryResumeID(session.id());

    // The account or this computer's link changed, or the caller gave up.
    const auto stopped = [](AppModel *m, const QUuid &g, const QString &d, const CancelToken &t) {
        // Reads members through the pointer it is given, so self must be tested before the call. A
        // missing configuration counts as stopped, just like a different device id.
        return t.isCancelled() || m->m_accountGeneration != g || !m->m_local.config || m->m_local.config->deviceId() != d;
    };
    Result<> outcome;
    // The choice below rests on a fresh snapshot. With an old one, a session that is already live
    // could be started a second time in Terminal.
    co_await refresh();
    if (!self)
        co_return failCancelled();
    if (stopped(this, generation, deviceId, token)) {
        outcome = failCancelled();
    } else if (m_link.kind != LinkState::Kind::connected || m_snapshotError) {
        outcome = failUser(QStringLiteral("Marl could not check which sessions are live. Try again."));
    } else if (const auto live = session.liveSession(m_snapshot, deviceId)) {
        const auto failure = co_await openForResume(*live, QStringLiteral("Marl could not open this session."));
        if (!self)
            co_return failCancelled();
        if (failure)
            outcome = failUser(*failure);
    } else {
        const auto install = m_installs.find(session.provider);
        if (install == m_installs.end() || !install->second.executable) {
            outcome = failUser(QStringLiteral("Install ") + displayName(session.provider) + QStringLiteral(" to resume this session."));
        } else {
            // Copied out because the map may change during the next wait, which would leave the
            // iterator unusable.
            const QString executable = *install->second.executable;
            const auto located = co_await m_deps.connector->locateHistory(
                HistoryRequest::about(HistoryRequest::Action::locate, owner, session.provider, session.sessionID), token);
            if (!self)
                co_return failCancelled();
            if (stopped(this, generation, deviceId, token)) {
                outcome = failCancelled();
            } else if (!located) {
                outcome = fail(located.error());
            } else if (!located->available) {
                outcome = failUser(QStringLiteral(
                    "The assistant's original session file is missing. You can still read the imported messages."));
            } else if (auto opened = m_deps.connector->openHistoryResume(session, executable); !opened) {
                outcome = fail(opened.error());
            } else {
                // Set before the checks as the answer for when none of them finds the session. It
                // travels as a failure so that the caller shows the sentence; a later result
                // replaces it.
                outcome = failUser(QStringLiteral("Marl opened Terminal. Check it for a prompt. When the session connects, you can open it in Live Sessions."));
                // Thirty checks with a pause of one second before each, so about half a minute.
                // The loop only reads m_snapshot and asks for no refresh itself.
                for (int check = 0; check < 30; ++check) {
                    // Ends with the caller's cancellation or with the model, whichever comes first.
                    const CancelLink wait{token, m_lifetime.token()};
                    const bool slept = co_await sleepFor(m_clock, 1s, wait.token());
                    if (!self)
                        co_return failCancelled();
                    if (!slept || stopped(this, generation, deviceId, token)) {
                        outcome = failCancelled();
                        break;
                    }
                    const auto live = session.liveSession(m_snapshot, deviceId);
                    // A match counts only while the link is up; otherwise this check is passed
                    // over and the next one looks again.
                    if (!live || m_link.kind != LinkState::Kind::connected)
                        continue;
                    const auto failure = co_await openForResume(*live, QStringLiteral("Open this session in Terminal."));
                    if (!self)
                        co_return failCancelled();
                    outcome = failure ? Result<>(failUser(*failure)) : Result<>();
                    break;
                }
            }
        }
    }
    // After a change of account the marker is left alone, as it may by then stand for a resume of
    // the new account.
    if (m_accountGeneration == generation)
        setHistoryResumeID(std::nullopt);
    co_return Result<>(outcome);
}

} // namespace marl
