/*
 * Drives the chat page: it holds the page's view state, derives what is shown from the app model
 * and the chat store, and passes the user's actions on to them. Changes in the app, the store or
 * the workspace inspection arrive as the page's own changed signal, whose handler points the
 * inspection at the current task and stops a terminal that may no longer run. Message text takes a
 * separate path straight to the transcript model. Two cancellable loops poll for messages and task
 * activity, each restarted when its key changes.
 */
#include "ChatPage/ChatPageModel.h"

#include "AppModel/AppModel.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageRules.h"
#include "ChatPage/ChatWorkspaceTerminal.h"
#include "Workspace/WorkspaceTerminalSession.h"
#include "ChatViews/ChatMarkdown.h"
#include "ChatViews/ChatPasteboard.h"
#include "Home/HomeTexts.h"
#include "Components/ViewClock.h"
#include "Workspace/WorkspaceAPI.h"

#include <QClipboard>
#include <QGuiApplication>

namespace marl {

namespace {

// Reports whether the value really changed, and the setters emit only then. The handler of changed
// calls setters itself, so without this test it would set itself off without end.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ChatPageModel::ChatPageModel(QObject *parent) : ChatPageModel(nullptr, nullptr, parent) {}

ChatPageModel::ChatPageModel(std::unique_ptr<ChatTerminalTargets> targets, std::unique_ptr<ChatTerminal> terminal,
                             QObject *parent)
    : QObject(parent), m_targets(std::move(targets)), m_terminal(std::move(terminal)),
      m_transcript(new ChatTranscriptModel(ViewClock::current(), this)),
      m_inspection(new WorkspaceInspection(ViewClock::current(), {}, this))
{
    // Both arguments may be null, and the page then builds its own. A terminal passed in gets no
    // session, so m_session and its two connections belong only to the case below.
    if (!m_targets)
        m_targets = std::make_unique<WorkspaceTerminalTargets>(m_inspection);
    if (!m_terminal) {
        m_session = new WorkspaceTerminalSession(ViewClock::current(), {}, {}, this);
        m_terminal = std::make_unique<WorkspaceTerminal>(m_session);
        connect(m_session, &WorkspaceTerminalSession::visibleChanged, this, &ChatPageModel::changed);
        connect(m_session, &WorkspaceTerminalSession::targetChanged, this, &ChatPageModel::changed);
    }
    AppModel &m = model();
    MarlChatStore &chat = store();
    // Recorded before any signal is connected, so selectionChanged() can tell a real move from a
    // repeat of the chat already open.
    m_selectedID = chat.selectedID();

    for (auto signal : {&AppModel::userIdChanged, &AppModel::hasUserChanged, &AppModel::userDisplayNameChanged,
                        &AppModel::snapshotChanged, &AppModel::linkChanged, &AppModel::pendingDecisionCountChanged,
                        &AppModel::previewModeChanged, &AppModel::localChanged})
        connect(&m, signal, this, &ChatPageModel::changed);
    connect(&m, &AppModel::userIdChanged, this, &ChatPageModel::restartMessagePoll);
    connect(&m, &AppModel::userIdChanged, this, &ChatPageModel::restartActivityPoll);
    // The store says `changed` after each of its fields (sending, loading, history, draft and the
    // messages among them) and once for a chat being opened, so the page works its rules out once
    // for each. A streamed piece of text reaches the transcript alone: nothing else the page shows
    // (its workspace, terminal, rules) follows from a reply's words, and working them out for each
    // piece cost more the longer the chat.
    connect(&chat, &MarlChatStore::changed, this, &ChatPageModel::changed);
    connect(&chat, &MarlChatStore::messagesChanged, this, &ChatPageModel::refreshTranscript);
    connect(&chat, &MarlChatStore::taskFeedsChanged, this, &ChatPageModel::refreshTranscript);
    connect(&chat, &MarlChatStore::selectedIDChanged, this, &ChatPageModel::selectionChanged);
    for (auto signal : {&WorkspaceInspection::scopeChanged, &WorkspaceInspection::accessChanged,
                        &WorkspaceInspection::taskChanged, &WorkspaceInspection::errorChanged})
        connect(m_inspection, signal, this, &ChatPageModel::changed);
    // Every change may move the inspected task, the terminal's standing or the drop overlay.
    connect(this, &ChatPageModel::changed, this, [this] {
        // follow() comes first, so the inspection has been given the present scope before the
        // terminal is judged. Clearing a drop flag that was set emits changed again and runs this
        // handler nested; the second pass finds the flag false and ends there.
        follow();
        checkTerminal();
        if (!store().canAttach()) {
            setDroppingAttachments(false);
            setDroppingIntoEditor(false);
        }
    });
    connect(m_transcript, &ChatTranscriptModel::lastIdChanged, this, [this] {
        if (m_followingReply)
            emit scrollToTail();
    });
    // Growing text scrolls only while a reply is being sent, so a later edit of the last message
    // by a refresh doesn't move the page. A new last message, handled above, scrolls whenever the
    // reply is followed.
    connect(m_transcript, &ChatTranscriptModel::lastTextChanged, this, [this] {
        if (m_followingReply && store().sending())
            emit scrollToTail();
    });

    // The connections above report later changes only, so the present messages are loaded and the
    // polls started by hand.
    m_transcript->update(chat.messages(), chat.taskFeeds());
    restartMessagePoll();
    restartActivityPoll();
    follow();
}

ChatPageModel::~ChatPageModel()
{
    // The loops are coroutines that may be suspended now. Cancelling lets them end at their next
    // check instead of going on for a page that is gone.
    if (m_messageJob)
        m_messageJob->cancel();
    if (m_activityJob)
        m_activityJob->cancel();
    m_inspection->unfollow();
    // No shell outlives the page.
    m_terminal->stop();
}

AppModel &ChatPageModel::model() const
{
    // Dereferenced without a check, so an AppModel instance must exist whenever the page is used.
    return *AppModel::instance();
}

MarlChatStore &ChatPageModel::store() const
{
    return *model().chat();
}

// ---- view state ----

void ChatPageModel::setActive(bool value)
{
    // Only the activity poll depends on m_active; the message poll goes on as long as the page is
    // shown.
    if (assign(m_active, value)) {
        restartActivityPoll();
        emit changed();
    }
}

void ChatPageModel::setShown(bool value)
{
    if (!assign(m_shown, value))
        return;
    // The job must be reset as well as cancelled. When the page is shown again the user key is
    // usually the same, and restartMessagePoll() would take a remaining job for a running loop and
    // start none.
    if (!m_shown && m_messageJob) {
        m_messageJob->cancel();
        m_messageJob.reset();
    }
    restartMessagePoll();
    restartActivityPoll();
    emit shownChanged();
}

void ChatPageModel::setPageWidth(double value)
{
    if (assign(m_width, value))
        emit changed();
}

void ChatPageModel::setPageHeight(double value)
{
    if (assign(m_height, value))
        emit changed();
}

void ChatPageModel::setComposing(bool value)
{
    if (assign(m_composing, value))
        emit composingChanged();
}

void ChatPageModel::setFollowingReply(bool value)
{
    if (assign(m_followingReply, value))
        emit changed();
}

void ChatPageModel::setShowingInfo(bool value)
{
    if (assign(m_showingInfo, value))
        emit changed();
}

void ChatPageModel::setShowingMac(bool value)
{
    if (assign(m_showingMac, value))
        emit changed();
}

void ChatPageModel::setShowingHistory(bool value)
{
    if (assign(m_showingHistory, value))
        emit changed();
}

void ChatPageModel::setDroppingAttachments(bool value)
{
    if (assign(m_droppingAttachments, value))
        emit changed();
}

void ChatPageModel::setDroppingIntoEditor(bool value)
{
    if (assign(m_droppingIntoEditor, value))
        emit changed();
}

void ChatPageModel::setShowingWorkspace(bool value)
{
    if (assign(m_showingWorkspace, value))
        emit changed();
}

// ---- derived ----

QString ChatPageModel::greeting() const
{
    const AppModel &m = model();
    const int hour = ViewClock::current().now().toLocalTime().time().hour();
    return chatPage::greeting(hour, m.hasUser(), m.userDisplayName());
}

bool ChatPageModel::empty() const
{
    const MarlChatStore &chat = store();
    // Waits for the history to be ready, so a chat whose messages are still on their way isn't
    // presented as empty.
    return chat.messages().isEmpty() && !chat.loadingMessages() && chat.historyReady();
}

bool ChatPageModel::compactConnections() const
{
    return chatPage::compactConnections(m_width, m_showingWorkspace, m_showingHistory);
}

bool ChatPageModel::inspectorColumnShown() const
{
    return chatPage::inspectorColumnShown(m_width, m_showingWorkspace, hasWorkspace());
}

bool ChatPageModel::inspectorPopoverShown() const
{
    return chatPage::inspectorPopoverShown(m_width, m_showingWorkspace) && hasWorkspace();
}

QString ChatPageModel::workspaceProject() const
{
    return chatWorkspace::project(inspectionView(), workspaceScope(), model().snapshot());
}

bool ChatPageModel::drawerShown() const
{
    const auto target = terminalTarget();
    // Tests that target has a value before comparing, since two empty optionals are equal. A
    // terminal opened for another task stays out of the drawer even while it is visible.
    return m_terminal->visible() && target && m_terminal->target() == target;
}

bool ChatPageModel::overLimit() const
{
    return chatPage::exceedsMessageLimit(store().draft());
}

bool ChatPageModel::sendEnabled() const
{
    // Stays enabled during sending because the same control then stops the reply, through
    // sendOrStop().
    return store().sending() || store().canSend();
}

bool ChatPageModel::dropOverlayShown() const
{
    return store().canAttach() && (m_droppingAttachments || m_droppingIntoEditor);
}

QString ChatPageModel::linkColor() const
{
    return homeText::linkColor(model().link().kind);
}

bool ChatPageModel::linkPulses() const
{
    return homeText::linkPulses(model().link().kind);
}

int ChatPageModel::pendingDecisions() const
{
    return model().pendingDecisionCount();
}

// ---- workspace ----

std::optional<MarlComputerTaskReference> ChatPageModel::workspaceReference() const
{
    return chatWorkspace::reference(store().messages(), m_workspaceChoice);
}

std::optional<WorkspaceInspection::Scope> ChatPageModel::workspaceScope() const
{
    const AppModel &m = model();
    const std::optional<QString> user = m.hasUser() ? std::optional<QString>(m.userId()) : std::nullopt;
    return chatWorkspace::scope(user, store().selectedID(), workspaceReference());
}

std::optional<ChatTerminalTarget> ChatPageModel::terminalTarget() const
{
    const AppModel &m = model();
    // Without a target in preview mode the drawer stays closed and openTerminal() refuses whatever
    // it is given.
    if (m.previewMode())
        return std::nullopt;
    return m_targets->confirmed(workspaceScope(), inspectionView(), m.thisDeviceId(), m.snapshot());
}

bool ChatPageModel::terminalMustStop() const
{
    const auto target = m_terminal->target();
    const AppModel &m = model();
    // Asks about the target the terminal was opened with, not the one the page would offer now.
    // With no target this is false.
    const bool local = target && m_targets->remainsLocal(*target, workspaceScope(), m.thisDeviceId(), m.snapshot());
    return chatWorkspace::terminalMustStop(target, inspectionView(), local);
}

void ChatPageModel::checkTerminal()
{
    if (terminalMustStop())
        m_terminal->stop();
}

void ChatPageModel::openTerminal(const ChatTerminalTarget &target)
{
    // The target may be out of date by the time it gets here, for instance when restartTerminal()
    // passes on an earlier one, so it must still equal the one confirmed now.
    if (terminalTarget() != target)
        return;
    setComposing(false);
    QPointer<ChatPageModel> self(this);
    // The terminal receives a check it can call later, not a decision made now. Only the target is
    // captured; user, selected chat, messages and confirmation are read afresh on each call. The
    // weak pointer covers a call made after the page is gone, which answers false.
    m_terminal->open(target, [self, target] {
        if (!self || !AppModel::instance())
            return false;
        const AppModel &m = self->model();
        chatWorkspace::Authorisation now;
        if (m.hasUser())
            now.userId = m.userId();
        now.selectedID = self->store().selectedID();
        now.messages = self->store().messages();
        now.confirmedNow = self->m_targets->confirmed(target.scope, self->inspectionView(), m.thisDeviceId(), m.snapshot());
        return chatWorkspace::authorised(target, now);
    });
    emit changed();
}

void ChatPageModel::toggleTerminal()
{
    if (m_terminal->visible()) {
        // Closing the drawer only hides the terminal. Stopping it is left to checkTerminal(),
        // restartTerminal() and the destructor.
        m_terminal->hide();
        emit changed();
        return;
    }
    if (const auto target = terminalTarget())
        openTerminal(*target);
}

void ChatPageModel::restartTerminal()
{
    // Copied before stop(), so reopening doesn't depend on what the terminal remembers afterwards.
    // If the page no longer confirms this target, the terminal stays stopped.
    const auto target = m_terminal->target();
    m_terminal->stop();
    if (target)
        openTerminal(*target);
}

QString ChatPageModel::terminalFolder() const
{
    const auto target = m_terminal->target();
    return target ? target->folder : QString();
}

void ChatPageModel::follow()
{
    // Built from current values on each call, as this runs on every changed signal and the scope,
    // the snapshot or the panel may have moved since the last one.
    const WorkspaceInspection::ViewContext context{workspaceScope(), WorkspaceInspection::Access(model().snapshot()),
                                                   m_active, m_showingWorkspace};
    m_inspection->follow(context, WorkspaceAPI(model().backend()));
}

void ChatPageModel::openWorkspace(const QString &kind, const QString &taskId, const QString &provider)
{
    // Set before the panel opens, because setShowingWorkspace() emits changed at once and follow()
    // then reads this choice. With the panel already open that setter emits nothing, and the emit
    // at the end announces the new choice.
    m_workspaceChoice = MarlComputerTaskReference{kind, taskId, provider};
    setShowingWorkspace(true);
    model().capture(QStringLiteral("mac_workspace_action"),
                    {{QStringLiteral("action"), QStringLiteral("open")}, {QStringLiteral("outcome"), QStringLiteral("selected")}});
    emit changed();
}

bool ChatPageModel::isCurrentWorkspace(const QString &kind, const QString &taskId, const QString &provider) const
{
    return workspaceReference() == MarlComputerTaskReference{kind, taskId, provider};
}

// ---- chat ----

void ChatPageModel::selectionChanged()
{
    // The store may announce the same id again; without this test that would close the workspace
    // panel and drop the user's choice.
    if (store().selectedID() == m_selectedID)
        return;
    m_selectedID = store().selectedID();
    m_workspaceChoice.reset();
    // These fields are set directly, not through their setters, so that nobody is told of a
    // half-reset page.
    m_showingWorkspace = false;
    m_followingReply = true;
    m_droppingAttachments = false;
    m_droppingIntoEditor = false;
    m_transcript->update(store().messages(), store().taskFeeds());
    restartActivityPoll();
    // While the store is opening the chat its own changed signal follows and is passed on by the
    // page, so emitting here too would work out the rules twice.
    if (!store().openingSelection())
        emit changed();
    emit scrollToTail();
}

void ChatPageModel::refreshTranscript()
{
    m_transcript->update(store().messages(), store().taskFeeds());
}

void ChatPageModel::newChat()
{
    if (store().sending())
        return;
    store().newChat();
}

void ChatPageModel::submit()
{
    if (!store().canSend())
        return;
    // Must come before send(), so that the new message already finds the page following and
    // scrolls it to the end.
    setFollowingReply(true);
    store().send();
}

void ChatPageModel::sendOrStop()
{
    if (store().sending()) {
        store().stop();
        return;
    }
    submit();
}

void ChatPageModel::retry()
{
    MarlChatStore &chat = store();
    // The last test also guards the dereference below, as retryBody() may be empty.
    if (!chat.allowsNewWork() || !chat.canRetry() || !chat.retryBody())
        return;
    chat.begin(*chat.retryBody(), true);
}

void ChatPageModel::discard()
{
    store().discardFailedReply();
}

void ChatPageModel::refreshConversation()
{
    // Refused while messages are loading, as in loadEarlier(), so the user can't start a second
    // load on top of the first.
    if (store().sending() || store().loadingMessages())
        return;
    store().refreshMessages(false);
}

void ChatPageModel::loadEarlier()
{
    if (store().loadingMessages())
        return;
    store().refreshMessages(true);
}

void ChatPageModel::reloadThreads()
{
    store().refreshThreads(false);
}

void ChatPageModel::moreThreads()
{
    store().refreshThreads(true);
}

void ChatPageModel::selectThread(const QString &id)
{
    if (store().sending())
        return;
    store().selectThread(id, false);
}

void ChatPageModel::openSearch()
{
    setComposing(false);
    model().setShowingChatSearch(true);
}

QString ChatPageModel::activateLink(const QString &link)
{
    // An address that fails strict parsing never reaches the link rules. The returned word tells
    // the caller what was done, and "ignored" covers both a malformed link and one the rules
    // decline.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("ignored");
    switch (chatPage::linkAction(url)) {
    case chatPage::LinkAction::showMac:
        setShowingMac(true);
        return QStringLiteral("mac");
    case chatPage::LinkAction::openExternally:
        model().openLink(url);
        return QStringLiteral("external");
    case chatPage::LinkAction::ignore:
        break;
    }
    return QStringLiteral("ignored");
}

void ChatPageModel::copyReply(const QString &messageId)
{
    // An id that matches no message leaves the clipboard as it was.
    for (const MarlChatMessage &message : store().messages()) {
        if (message.id == messageId) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(message.content.text);
            return;
        }
    }
}

bool ChatPageModel::attachFiles(const QList<QUrl> &files)
{
    QList<MarlChatAttachment::Source> sources;
    // Addresses that aren't local files are dropped without failing the rest: two files and one
    // web address give two sources.
    for (const QUrl &file : files)
        if (file.isLocalFile())
            sources.append(MarlChatAttachment::File{file});
    return attachSources(sources);
}

bool ChatPageModel::takePaste(ChatPasteboard *pasteboard)
{
    if (!pasteboard || !attachSources(pasteboard->sources()))
        return false;
    // Marked only after the store has been given the sources, so a refused paste is left untaken.
    pasteboard->setTaken(true);
    return true;
}

bool ChatPageModel::attachSources(const QList<MarlChatAttachment::Source> &sources)
{
    MarlChatStore &chat = store();
    if (!chatPage::takesPastedAttachments(!sources.isEmpty(), chat.owner().has_value(), chat.historyReady(),
                                          chat.sending(), chat.preparingAttachments()))
        return false;
    chat.addAttachments(sources, chat.attachmentContext());
    return true;
}

QVariantMap ChatPageModel::beginChoosing()
{
    // The map returned here must come back through chosen() with the files. An empty map means
    // that attaching isn't possible now, and chosen() does nothing with it.
    if (!store().canAttach())
        return {};
    return store().beginAttaching();
}

void ChatPageModel::chosen(const QList<QUrl> &files, const QVariantMap &context)
{
    if (context.isEmpty() || files.isEmpty())
        return;
    store().addFiles(files, context);
}

// ---- timed work ----

void ChatPageModel::restartMessagePoll()
{
    const QString key = model().hasUser() ? model().userId() : QString();
    // A running loop for the same user is left alone, so repeated calls don't start its wait over.
    // A change of user alters the key, and the old loop is cancelled before a new one starts.
    if (!m_shown || (m_messageJob && key == m_messagePollKey))
        return;
    m_messagePollKey = key;
    if (m_messageJob)
        m_messageJob->cancel();
    m_messageJob = std::make_shared<CancelSource>();
    messageLoop(QPointer<ChatPageModel>(this), m_messageJob->token());
}

void ChatPageModel::restartActivityPoll()
{
    // User "u1" with chat "c7" gives "u1/c7/active" while the page is active and shown, and
    // "u1/c7/inactive" otherwise, so a change of any of these ends the old loop.
    const QString key = (model().hasUser() ? model().userId() : QString()) + QLatin1Char('/') + store().selectedID()
        + QLatin1Char('/') + (m_active && m_shown ? QStringLiteral("active") : QStringLiteral("inactive"));
    if (m_activityJob && key == m_activityPollKey)
        return;
    m_activityPollKey = key;
    if (m_activityJob)
        m_activityJob->cancel();
    // An inactive page gets a job and a key too, but no loop. Becoming active changes the key,
    // which lets the next call past the test above.
    m_activityJob = std::make_shared<CancelSource>();
    if (m_active && m_shown)
        activityLoop(QPointer<ChatPageModel>(this), m_activityJob->token());
}

QCoro::Task<void> ChatPageModel::messageLoop(QPointer<ChatPageModel> self, CancelToken token)
{
    // The page is alive here, as the coroutine runs straight from the caller up to its first wait.
    // After each co_await the page or the store may be gone, so the weak pointers are tested again
    // before use.
    QPointer<MarlChatStore> chat(&self->store());
    co_await chat->refreshThreads(false);
    while (self && chat && !token.isCancelled()) {
        co_await chat->pollMessages();
        // A list that failed to load is asked again with the open chat, not only by "Try again".
        if (chat && chat->listError() && !token.isCancelled())
            co_await chat->pollThreads();
        if (!self || token.isCancelled())
            co_return;
        if (!co_await sleepFor(ViewClock::current(), messagePoll, token))
            co_return;
    }
}

QCoro::Task<void> ChatPageModel::activityLoop(QPointer<ChatPageModel> self, CancelToken token)
{
    QPointer<MarlChatStore> chat(&self->store());
    while (self && chat && !token.isCancelled()) {
        // This refresh takes the token itself, unlike pollMessages(), and the loop still tests it
        // afterwards before it sleeps.
        co_await chat->refreshTaskActivity(std::nullopt, token);
        if (!self || token.isCancelled())
            co_return;
        if (!co_await sleepFor(ViewClock::current(), activityPoll, token))
            co_return;
    }
}

QString ChatPageModel::spokenText(const QString &markdown) const
{
    return ChatMarkdown::plainText(markdown);
}

} // namespace marl
