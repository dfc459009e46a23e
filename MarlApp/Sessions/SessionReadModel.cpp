#include "Sessions/SessionReadModel.h"

#include "AppModel/AppModel.h"
#include "Runtime/Clock.h"
#include "Sessions/SessionTranscriptModel.h"

namespace marl {

SessionReadModel::SessionReadModel(QObject *parent) : SessionReadModel(AppModel::instance(), parent) {}

SessionReadModel::SessionReadModel(AppModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_transcript(new SessionTranscriptModel(model, this))
{
    m_transcript->setViewOnly(true);
    connect(model, &AppModel::snapshotChanged, this, [this] {
        const bool hadSession = m_session.has_value();
        resolveSession();
        if (!hadSession && m_session)
            restart();
        emit changed();
    });
    for (auto signal : {&AppModel::sessionNavigationChanged, &AppModel::copyingSessionKeyChanged,
                        &AppModel::conversationChanged, &AppModel::localChanged, &AppModel::previewModeChanged})
        connect(model, signal, this, &SessionReadModel::changed);
}

SessionReadModel::~SessionReadModel()
{
    stop();
}

void SessionReadModel::setConversationKey(const QString &key)
{
    if (key == m_key)
        return;
    stop();
    m_key = key;
    m_session.reset();
    m_state.reset();
    m_error.reset();
    m_retry = 0;
    m_transcript->setConversation(std::nullopt);
    resolveSession();
    restart();
    emit changed();
}

void SessionReadModel::setAllowsControl(bool allows)
{
    if (allows == m_allowsControl)
        return;
    m_allowsControl = allows;
    emit changed();
}

void SessionReadModel::setProjectPath(const QString &path)
{
    const std::optional<QString> value = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    if (value == m_projectPath)
        return;
    m_projectPath = value;
    emit changed();
}

void SessionReadModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        restart();
    else
        stop();
    emit changed();
}

void SessionReadModel::resolveSession()
{
    if (!m_model)
        return;
    for (const MacSession &s : m_model->snapshot().sessions) {
        if (s.conversationKey() == m_key) {
            m_session = s;
            return;
        }
    }
    // A session that left the snapshot keeps its last known value; the host decides whether to show it.
}

void SessionReadModel::stop()
{
    if (m_loading) {
        m_loading->cancel();
        m_loading.reset();
    }
}

void SessionReadModel::componentComplete()
{
    m_complete = true;
    restart();
}

void SessionReadModel::restart()
{
    stop();
    if (!m_complete || !m_active || !m_session || !m_model)
        return;
    m_loading = std::make_unique<CancelSource>();
    load(QPointer<SessionReadModel>(this), m_loading->token());
}

void SessionReadModel::retry()
{
    ++m_retry;
    restart();
    emit changed();
}

QCoro::Task<void> SessionReadModel::load(QPointer<SessionReadModel> self, CancelToken token)
{
    using namespace std::chrono_literals;
    while (true) {
        if (!self || !self->m_model || token.isCancelled())
            co_return;
        QPointer<AppModel> model = self->m_model;
        const MacSession session = *self->m_session;
        Result<AssistantConversationState> read = co_await model->backend().readSession(session);
        // A load that was cancelled meanwhile never overwrites newer state.
        if (!self || !model || token.isCancelled())
            co_return;
        if (!read) {
            self->fail(read.error());
            co_return;
        }
        self->store(std::move(*read));
        if (!co_await sleepFor(model->clock(), reloadInterval, token))
            co_return;
    }
}

void SessionReadModel::store(AssistantConversationState state)
{
    m_state = std::move(state);
    m_error.reset();
    m_transcript->setConversation(m_state);
    emit changed();
}

void SessionReadModel::fail(const Error &error)
{
    if (error.isCancelled())
        return;
    // A session that may no longer be read shows no stale messages.
    if (const BackendError *backend = error.backend();
        backend && (backend->status == 401 || backend->status == 403 || backend->status == 404)) {
        m_state.reset();
        m_transcript->setConversation(std::nullopt);
    }
    m_error = error.message();
    emit changed();
}

bool SessionReadModel::showsViewOnlyNote() const
{
    return m_allowsControl && m_session && m_session->state() == MacSessionState::viewOnly;
}

bool SessionReadModel::copyOffered() const
{
    return showsViewOnlyNote() && m_model && m_model->canContinueAsCopy(*m_session)
           && !m_model->hasOtherActiveSession(*m_session);
}

bool SessionReadModel::copyEnabled() const
{
    return copyOffered() && !m_model->copyingSessionKey() && !m_model->sessionNavigation().opening;
}

bool SessionReadModel::showsContinueChat() const
{
    return m_allowsControl && m_session && m_model && m_session->state() != MacSessionState::viewOnly
           && !m_model->hasOtherActiveSession(*m_session);
}

bool SessionReadModel::continueChatEnabled() const
{
    return showsContinueChat() && !m_model->sessionNavigation().opening;
}

void SessionReadModel::continueAsCopy()
{
    if (copyEnabled())
        m_model->continueAsCopy(*m_session);
}

void SessionReadModel::continueChat()
{
    if (continueChatEnabled())
        m_model->open(*m_session, true, m_projectPath);
}

} // namespace marl
