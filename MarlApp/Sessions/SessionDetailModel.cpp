/*
 * Mirrors one session, chosen by conversation key, out of the application model for a detail pane.
 * A new key or a change signal from that model leads to rebuild, which copies the session, its
 * pending decision ids and the current conversation into members the getters read. live tells
 * whether that conversation belongs to this key, and sendEnabled, shelfDecisions and stop depend
 * on it. Drafts live in a DraftBook, a page or a local string, in that order of preference.
 */
#include "Sessions/SessionDetailModel.h"

#include "AppModel/AppModel.h"
#include "Desktop/FolderRevealer.h"
#include "Models/AssistantProvider.h"
#include "Models/ProjectCatalog.h"
#include "Runtime/Text.h"

#include <QCoroTask>

namespace marl {

SessionDetailModel::SessionDetailModel(QObject *parent) : SessionDetailModel(AppModel::instance(), parent) {}

SessionDetailModel::SessionDetailModel(AppModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_shelf(new KeyListModel(this)), m_inbox(new KeyListModel(this))
{
    // Nothing is rebuilt here, so no session is present until a key is set or one of these signals
    // fires.
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::sessionNavigationChanged,
                        &AppModel::pendingDecisionCountChanged, &AppModel::localChanged, &AppModel::conversationChanged})
        connect(model, signal, this, &SessionDetailModel::rebuild);
}

void SessionDetailModel::setConversationKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    rebuild();
    // A book or page looks drafts up by m_key, so a new key can show another text without any
    // edit; rebuild does not emit this signal.
    emit draftChanged();
    emit sendEnabledChanged();
}

void SessionDetailModel::setProjectPath(const QString &path)
{
    // An empty path is stored as absent, so tryAgain passes no path instead of an empty one.
    m_projectPath = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    emit changed();
}

void SessionDetailModel::rebuild()
{
    // Cleared first, so a key that matches nothing leaves no earlier session behind. If the model
    // is gone, m_conversation keeps its last copy, and live covers that by checking m_model.
    m_session.reset();
    m_decisions.clear();
    if (m_model) {
        m_conversation = m_model->conversation();
        for (const MacSession &s : m_model->snapshot().sessions) {
            if (s.conversationKey() == m_key) {
                m_session = s;
                break;
            }
        }
        if (m_session) {
            for (const PendingDecision &d : m_model->pendingDecisions()) {
                // The session id alone is not enough for a match; device and provider must agree
                // too.
                if (d.deviceId == m_session->deviceId() && d.provider == m_session->provider()
                    && d.sessionId == m_session->id())
                    m_decisions.append(d.id());
            }
        }
    }
    // shelfDecisions goes through live, so it needs the session and conversation copied above.
    // Both row lists are filled before changed is emitted, so its handlers see them up to date.
    m_shelf->setKeys(shelfDecisions());
    m_inbox->setKeys(m_decisions);
    emit changed();
    emit sendEnabledChanged();
}

QString SessionDetailModel::title() const
{
    return m_session ? m_session->displayTitle() : QString();
}

QString SessionDetailModel::subtitle() const
{
    if (!m_session)
        return {};
    QStringList parts{displayName(m_session->provider()),
                      ProjectCatalog::displayPath(m_session->cwd(), m_model ? m_model->home() : QString())};
    if (m_session->model())
        parts.append(*m_session->model());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString SessionDetailModel::provider() const
{
    return m_session ? rawValue(m_session->provider()) : QString();
}

QString SessionDetailModel::assistantName() const
{
    return displayName(m_session ? m_session->provider() : AssistantProvider::claude);
}

bool SessionDetailModel::live() const
{
    if (!m_session || !m_model || m_session->state() == MacSessionState::viewOnly)
        return false;
    // The model's conversation may belong to another session, so the keys have to match.
    return m_conversation.sessionKey == m_key;
}

QString SessionDetailModel::state() const
{
    if (!m_session)
        return {};
    // The busy flag can only add to the snapshot: when it is false, the snapshot's own state is
    // returned, which may still be busy.
    if (live() && m_conversation.busy)
        return rawValue(MacSessionState::busy);
    return rawValue(m_session->state());
}

bool SessionDetailModel::awaitingReply() const
{
    return live() && !m_conversation.decisions.isEmpty();
}

QString SessionDetailModel::trustHint() const
{
    if (!m_session || !m_session->workspaceNeedsTrust() || !m_session->workspaceCwd())
        return {};
    return QStringLiteral("Run Claude in this folder on your computer to approve it. Then send your instruction in this session.\n")
           + *m_session->workspaceCwd();
}

bool SessionDetailModel::canReveal() const
{
    if (!m_session || !m_model)
        return false;
    const auto device = m_model->thisDevice();
    return device && device->id == m_session->deviceId();
}

bool SessionDetailModel::opening() const
{
    if (!m_model)
        return false;
    const auto &attempt = m_model->sessionNavigation().opening;
    return attempt && attempt->key == m_key;
}

// The order of the checks sets the priority. A live conversation wins over everything, and
// isReading wins over pending decisions. A session the snapshot calls live is shown for reading
// only with no decisions pending and no opening under way; with decisions it becomes "inbox", and
// while opening without any it becomes "waiting".
QString SessionDetailModel::body() const
{
    if (!m_session || !m_model)
        return QStringLiteral("waiting");
    if (live())
        return QStringLiteral("live");
    if (m_model->sessionNavigation().isReading)
        return QStringLiteral("read");
    if (m_model->snapshot().isLive(*m_session) && m_decisions.isEmpty() && !opening())
        return QStringLiteral("read");
    if (!m_decisions.isEmpty())
        return QStringLiteral("inbox");
    return QStringLiteral("waiting");
}

QString SessionDetailModel::waitingText() const
{
    if (m_model && m_model->sessionNavigation().error)
        return *m_model->sessionNavigation().error;
    return QStringLiteral("This session is disconnected.");
}

void SessionDetailModel::setPage(SessionsPageModel *page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit draftChanged();
    emit sendEnabledChanged();
}

void SessionDetailModel::setDrafts(DraftBook *drafts)
{
    if (drafts == m_drafts)
        return;
    m_drafts = drafts;
    emit draftChanged();
    emit sendEnabledChanged();
}

QString SessionDetailModel::draft() const
{
    // setDraft must try the keepers in this same order, or text would be written to one and read
    // from another. Both are QPointers, so a destroyed keeper counts as absent.
    if (m_drafts)
        return m_drafts->draft(m_key);
    return m_page ? m_page->draft(m_key) : m_draft;
}

void SessionDetailModel::setDraft(const QString &text)
{
    // Unchanged text emits nothing, so a field that writes back what draftChanged gave it cannot
    // start a loop.
    if (text == draft())
        return;
    if (m_drafts)
        m_drafts->setDraft(m_key, text);
    else if (m_page)
        m_page->setDraft(m_key, text);
    else
        m_draft = text;
    emit draftChanged();
    emit sendEnabledChanged();
}

bool SessionDetailModel::canSend() const
{
    return live() && m_conversation.canSend();
}

bool SessionDetailModel::sendEnabled() const
{
    return canSend() && !text::trimmed(draft()).isEmpty();
}

QString SessionDetailModel::placeholder(const AssistantConversationState &state, AssistantProvider provider)
{
    // Work in progress asks the user to wait only while the terminal is not bound; busy, bound and
    // ready together still offer a follow-up.
    if (state.busy && !state.terminal.bound)
        return QStringLiteral("Wait for the current task to finish");
    if (!state.terminal.ready)
        return QStringLiteral("This session is not ready");
    return QStringLiteral("Send a follow-up to ") + displayName(provider);
}

QString SessionDetailModel::placeholder() const
{
    return m_session ? placeholder(m_conversation, m_session->provider()) : QString();
}

QStringList SessionDetailModel::shelfDecisions() const
{
    QStringList ids;
    if (live()) {
        for (const TerminalDecision &d : m_conversation.decisions)
            ids.append(d.id);
    }
    return ids;
}

bool SessionDetailModel::stopVisible() const
{
    return live() && m_conversation.busy;
}

bool SessionDetailModel::stopping() const
{
    return live() && m_conversation.stopping;
}

QString SessionDetailModel::stopLabel() const
{
    return stopping() ? QStringLiteral("Stopping\u2026") : QStringLiteral("Stop");
}

bool SessionDetailModel::send()
{
    if (!m_model)
        return false;
    // The application model's result decides, not sendEnabled. Clearing through setDraft empties
    // whichever keeper holds the text and emits both draft signals.
    const bool sent = m_model->send(draft(), m_key);
    if (sent)
        setDraft(QString());
    return sent;
}

// Once stopping is true, further presses send no second cancel.
void SessionDetailModel::stop()
{
    // The socket says by its next state whether the stop went out.
    if (m_model && stopVisible() && !stopping())
        m_model->socket().cancel();
}

void SessionDetailModel::tryAgain()
{
    if (m_model && m_session)
        m_model->open(*m_session, false, m_projectPath);
}

bool SessionDetailModel::reveal()
{
    if (!canReveal())
        return false;
    const QString folder = m_session->workspaceCwd().value_or(m_session->cwd());
    // The && keeps reveal from running on a folder that revealable turned down.
    return FolderRevealer::revealable(folder) && FolderRevealer::shared().reveal(folder);
}

void SessionDetailModel::viewChanges()
{
    // Changes nothing in this object; it only reports the press, and only for a session with a
    // workspaceCwd.
    if (m_model && hasChanges())
        m_model->capture(QStringLiteral("mac_session_action"),
                         {{QStringLiteral("action"), QStringLiteral("view_changes")},
                          {QStringLiteral("outcome"), QStringLiteral("selected")}});
}

} // namespace marl
