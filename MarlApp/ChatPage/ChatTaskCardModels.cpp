/*
 * Feeds two kinds of task card in the chat. The computer-task card keeps no task data: it reads
 * the chat store's feed afresh for each property and sends the user's actions back to the store.
 * The workspace card reads a WorkspaceInspection, either the page's, when the page is on the same
 * task, or its own, which it then polls itself. Its restart() decides which applies whenever the
 * user, chat, page or reference changes, and shows() holds back data that belongs to another scope
 * or access. Both cards tell their views to read again through one changed signal.
 */
#include "ChatPage/ChatTaskCardModels.h"

#include "AppModel/AppModel.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "Models/AssistantProvider.h"
#include "Components/ViewClock.h"
#include "Workspace/WorkspaceAPI.h"

#include <QLocale>

namespace marl {

namespace {

// "2 min", "1 h", "35 s": how long ago the last good read was.
QString elapsed(const QDateTime &since, const QDateTime &now)
{
    // A time ahead of the clock counts as zero rather than giving a negative age. The divisions
    // below round down, so 119 seconds is "1 min" and 7199 is "1 h".
    const qint64 seconds = std::max<qint64>(0, since.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 d").arg(seconds / 86400);
}

} // namespace

// ---- computer task ----

ComputerTaskCardModel::ComputerTaskCardModel(QObject *parent) : QObject(parent)
{
    MarlChatStore &chat = store();
    // The signals are passed on without checking which task they concern, so a change to one task
    // makes every card of this type read again.
    for (auto signal : {&MarlChatStore::taskFeedsChanged, &MarlChatStore::taskControlBusyChanged,
                        &MarlChatStore::taskControlErrorsChanged})
        connect(&chat, signal, this, &ComputerTaskCardModel::changed);
}

// Dereferences both pointers unchecked, and the constructor already calls it, so the app model and
// its chat store must exist before a card is made.
MarlChatStore &ComputerTaskCardModel::store() const
{
    return *AppModel::instance()->chat();
}

// A task the store does not know yet gives a default feed rather than a failure. The result is a
// copy, so a caller can hold it while the store moves on.
MarlComputerTaskFeed ComputerTaskCardModel::feed() const
{
    return store().taskFeeds().value(reference().id());
}

// A missing key becomes nullopt, which keeps "no error" apart from an error with empty text. The
// busy flag is one for the whole store, so a command sent from one card also disables refresh and
// the controls on the others.
chatPage::TaskCardRows ComputerTaskCardModel::cardRows() const
{
    const auto &errors = store().taskControlErrors();
    const auto error = errors.constFind(reference().id());
    return chatPage::taskCardRows(reference(), feed(),
                                  error == errors.cend() ? std::nullopt : std::optional<QString>(*error),
                                  store().taskControlBusy());
}

// Flattens the card's rows into a map for the view. Optional texts become empty strings there;
// hasLatest is passed separately so that a newest item without text can still be told from no item
// at all.
QVariantMap ComputerTaskCardModel::rows() const
{
    using Mark = chatPage::TaskCardRows::Mark;
    using Time = chatPage::TaskCardRows::FooterTime;
    const chatPage::TaskCardRows r = cardRows();
    const MarlComputerTaskFeed f = feed();
    QString footer;
    switch (r.footerTime) {
    case Time::none: break;
    // Both dereferences rely on taskCardRows(), which picks finishedAt only when the snapshot and
    // its update time exist. The feed read here must therefore be the same one the rows were made
    // from.
    case Time::finishedAt:
        footer = QLocale().toString(f.snapshot->updatedAt()->toLocalTime().time(), QLocale::ShortFormat);
        break;
    // The age is worked out when the map is built, so 150 seconds gives "Last update 2 min ago"
    // until the rows are read again.
    case Time::lastUpdate:
        footer = QStringLiteral("Last update ") + elapsed(f.checkedAt, ViewClock::current().now()) + QStringLiteral(" ago");
        break;
    case Time::checking: footer = QStringLiteral("Checking for updates\u2026"); break;
    case Time::automatic: footer = QStringLiteral("Updates automatically"); break;
    }
    const auto text = [](const std::optional<QString> &value) { return value.value_or(QString()); };
    return {
        {QStringLiteral("mark"), r.mark == Mark::spinner ? QStringLiteral("spinner")
                                 : r.mark == Mark::done  ? QStringLiteral("done")
                                                         : QStringLiteral("clock")},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("label"), r.label},
        {QStringLiteral("refreshEnabled"), r.refreshEnabled},
        {QStringLiteral("readError"), text(r.readError)},
        {QStringLiteral("decision"), text(r.decisionSummary)},
        {QStringLiteral("controls"), r.controls},
        {QStringLiteral("pauseReason"), text(r.pauseReason)},
        {QStringLiteral("deny"), r.deny},
        {QStringLiteral("approve"), r.approve},
        {QStringLiteral("resume"), r.resume},
        {QStringLiteral("stop"), r.stop},
        {QStringLiteral("controlsEnabled"), r.controlsEnabled},
        {QStringLiteral("busy"), store().taskControlBusy()},
        {QStringLiteral("controlError"), text(r.controlError)},
        {QStringLiteral("hasLatest"), r.latest.has_value()},
        {QStringLiteral("latest"), text(r.latest)},
        {QStringLiteral("waiting"), text(r.waiting)},
        {QStringLiteral("footer"), r.footer},
        {QStringLiteral("footerText"), footer},
        {QStringLiteral("activityButton"), r.activityButton},
        {QStringLiteral("truncated"), r.truncatedNote},
    };
}

QVariantList ComputerTaskCardModel::items() const
{
    QVariantList out;
    const MarlComputerTaskFeed f = feed();
    // Without a snapshot there is no provider to word the items by, so the list is empty.
    if (!f.snapshot)
        return out;
    for (const auto &item : f.snapshot->items)
        out.append(QVariantMap{{QStringLiteral("id"), item.id},
                               {QStringLiteral("label"), f.snapshot->displayLabel(item)},
                               {QStringLiteral("text"), item.displayText(f.snapshot->provider)}});
    return out;
}

void ComputerTaskCardModel::refresh()
{
    store().refreshTaskActivity(reference());
}

// Takes the approval id from the feed at the moment of the call instead of from the view. If the
// decision has gone by then, nothing is sent.
void ComputerTaskCardModel::decide(bool approve)
{
    const MarlComputerTaskFeed f = feed();
    const auto controls = f.snapshot ? f.snapshot->controls() : std::nullopt;
    if (!controls || !controls->decision)
        return;
    store().controlTask(reference(),
                        MarlComputerTaskAction::decision(controls->decision->approvalId,
                                                         approve ? MarlComputerTaskAction::Choice::approve
                                                                 : MarlComputerTaskAction::Choice::deny));
}

void ComputerTaskCardModel::resume()
{
    store().controlTask(reference(), MarlComputerTaskAction::resume());
}

void ComputerTaskCardModel::stop()
{
    store().controlTask(reference(), MarlComputerTaskAction::cancel());
}

void ComputerTaskCardModel::toggleExpanded()
{
    m_expanded = !m_expanded;
    // Opening is recorded and closing is not.
    if (m_expanded)
        AppModel::instance()->capture(QStringLiteral("mac_chat_action"),
                                      {{QStringLiteral("action"), QStringLiteral("open_task_activity")}});
    emit changed();
}

// ---- workspace task ----

WorkspaceTaskCardModel::WorkspaceTaskCardModel(QObject *parent)
    : QObject(parent), m_local(new WorkspaceInspection(ViewClock::current(), {}, this))
{
    // Everything that can change the scope, the access or the shared state leads to restart(),
    // which does the comparing. The model's signals are connected here, the page's in setPage().
    AppModel &m = model();
    for (auto signal : {&AppModel::userIdChanged, &AppModel::hasUserChanged, &AppModel::snapshotChanged})
        connect(&m, signal, this, &WorkspaceTaskCardModel::restart);
    // A streamed piece of a reply's text changes no task.
    connect(m.chat(), &MarlChatStore::messagesChanged, this, [this, chat = QPointer<MarlChatStore>(m.chat())] {
        if (chat && !chat->streamingText())
            restart();
    });
    connect(m.chat(), &MarlChatStore::selectedIDChanged, this, &WorkspaceTaskCardModel::restart);
    connect(this, &WorkspaceTaskCardModel::referenceChanged, this, &WorkspaceTaskCardModel::restart);
    // These go to changed and not to restart(): a finished read needs a redraw, and restart()
    // itself selects and clears on m_local, which must not lead back into it.
    for (auto signal : {&WorkspaceInspection::scopeChanged, &WorkspaceInspection::accessChanged,
                        &WorkspaceInspection::taskChanged, &WorkspaceInspection::errorChanged,
                        &WorkspaceInspection::loadingChanged, &WorkspaceInspection::submittingChanged})
        connect(m_local, signal, this, &WorkspaceTaskCardModel::changed);
}

WorkspaceTaskCardModel::~WorkspaceTaskCardModel()
{
    // Ends the polling loop, which may be asleep or waiting for a reply when the card goes away.
    if (m_job)
        m_job->cancel();
}

AppModel &WorkspaceTaskCardModel::model() const
{
    return *AppModel::instance();
}

void WorkspaceTaskCardModel::setPage(ChatPageModel *page)
{
    if (m_page == page)
        return;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page) {
        // The page's change can alter both whether the task is shared and whether the page is
        // active, and restart() depends on the two.
        connect(m_page, &ChatPageModel::changed, this, &WorkspaceTaskCardModel::restart);
        WorkspaceInspection *pageInspection = m_page->inspection();
        for (auto signal : {&WorkspaceInspection::scopeChanged, &WorkspaceInspection::accessChanged,
                            &WorkspaceInspection::taskChanged, &WorkspaceInspection::errorChanged,
                            &WorkspaceInspection::loadingChanged, &WorkspaceInspection::submittingChanged})
            connect(pageInspection, signal, this, &WorkspaceTaskCardModel::changed);
    }
    // Reaches restart() through the constructor's connection, so a new page takes effect at once.
    emit referenceChanged();
}

// True while the page's own workspace is this card's task. The card then shows the page's
// inspection and gives its own no scope, so the same task is not polled twice.
bool WorkspaceTaskCardModel::shared() const
{
    return m_page && m_page->isCurrentWorkspace(m_kind, m_taskId, m_provider);
}

// The answer can switch between two objects as the page moves to another task, so take it anew for
// each use and do not keep the reference across a suspension.
WorkspaceInspection &WorkspaceTaskCardModel::inspection() const
{
    return shared() ? *m_page->inspection() : *m_local;
}

// Gives a scope only while a message of the open chat names exactly this task, with kind, id and
// provider all compared. Signed out, or after moving to a chat without the task, there is none,
// and the card falls back to its plain title with refresh disabled.
std::optional<WorkspaceInspection::Scope> WorkspaceTaskCardModel::scope() const
{
    const AppModel &m = model();
    if (!m.hasUser())
        return std::nullopt;
    const MarlComputerTaskReference reference{m_kind, m_taskId, m_provider};
    for (const MarlChatMessage &message : m.chat()->messages())
        if (message.content.tasks().contains(reference))
            return WorkspaceInspection::Scope{m.userId(), m.chat()->selectedID(), m_taskId};
    return std::nullopt;
}

// The gate for everything the card displays. The inspection must hold this very scope and the
// access of the current snapshot; after a change of user, chat or access, the old task and its
// error stay hidden until the inspection has been selected again.
bool WorkspaceTaskCardModel::shows() const
{
    const auto mine = scope();
    const WorkspaceInspection &in = inspection();
    return mine && in.scope() == mine && in.access() && *in.access() == WorkspaceInspection::Access(model().snapshot());
}

std::optional<WorkspaceTask> WorkspaceTaskCardModel::shownTask() const
{
    return shows() ? inspection().task() : std::nullopt;
}

std::optional<QString> WorkspaceTaskCardModel::shownError() const
{
    return shows() ? inspection().error() : std::nullopt;
}

workspaceCard::Header WorkspaceTaskCardModel::header() const
{
    return workspaceCard::header(shownTask(), shownError().has_value());
}

// An error outranks success: a task that had succeeded is still shown as a warning when its last
// read failed.
QString WorkspaceTaskCardModel::headerTone() const
{
    if (shownError())
        return QStringLiteral("warning");
    return header().succeeded ? QStringLiteral("success") : QStringLiteral("secondary");
}

QString WorkspaceTaskCardModel::title() const
{
    const auto task = shownTask();
    return task ? task->goal : QStringLiteral("Workspace task");
}

// Needs both an error and a task, that is, an earlier good read to fall back on. A task at
// revision 7 then gives "Last verified revision 7".
QString WorkspaceTaskCardModel::revisionLine() const
{
    const auto task = shownTask();
    if (!shownError() || !task)
        return {};
    return QStringLiteral("Last verified revision ") + QString::number(task->revision);
}

QVariantList WorkspaceTaskCardModel::credits() const
{
    QVariantList out;
    const auto task = shownTask();
    // After an error the task is only the last verified one, so the credits are left out and the
    // revision line stands in their place.
    if (!task || shownError())
        return out;
    for (const workspaceCard::Attribution &credit : workspaceCard::attributions(*task, ViewClock::current().now())) {
        // A provider outside the enum still gets its name and role, but is marked as having no
        // glyph.
        const bool known = fromRaw<AssistantProvider>(credit.participant.provider).has_value();
        out.append(QVariantMap{{QStringLiteral("stepId"), credit.stepId},
                               {QStringLiteral("provider"), credit.participant.provider},
                               {QStringLiteral("glyph"), known},
                               {QStringLiteral("name"), WorkspaceTask::providerName(credit.participant.provider)},
                               {QStringLiteral("role"), credit.role}});
    }
    return out;
}

QString WorkspaceTaskCardModel::detailText() const
{
    const auto task = shownTask();
    if (!task || shownError())
        return {};
    return workspaceCard::detail(*task, model().snapshot(), ViewClock::current().now()).value_or(QString());
}

QString WorkspaceTaskCardModel::actionText() const
{
    const auto task = shownTask();
    // Asks for a response only on a task read without error, since a decision from an old read may
    // no longer be open.
    if (!shownError() && task && task->userDecision(ViewClock::current().now()))
        return QStringLiteral("Respond");
    return QStringLiteral("Open workspace");
}

bool WorkspaceTaskCardModel::refreshEnabled() const
{
    const WorkspaceInspection &in = inspection();
    return scope().has_value() && !in.loading() && !in.submitting();
}

// Selects the current scope and access first, so that the read is made for them and shows()
// accepts the result. It acts on whichever inspection the card displays, and the call returns
// without waiting for the read to finish.
void WorkspaceTaskCardModel::refresh()
{
    const auto mine = scope();
    if (!mine)
        return;
    WorkspaceInspection &in = inspection();
    in.select(mine, WorkspaceInspection::Access(model().snapshot()));
    in.refresh(WorkspaceAPI(model().backend()));
}

// Compares the new context with the last one. When they are equal it only asks for a redraw,
// leaving the running loop and its pause alone; otherwise each page change or app snapshot would
// clear the task and read it again.
void WorkspaceTaskCardModel::restart()
{
    const bool foreground = !m_page || m_page->active();
    const WorkspaceInspection::ViewContext context{shared() ? std::nullopt : scope(),
                                                   WorkspaceInspection::Access(model().snapshot()), foreground, false};
    if (m_context == context) {
        emit changed();
        return;
    }
    // Stored before m_local is touched, so that a nested call sees the new context and stops at
    // the comparison above. The old job is then cancelled before the new one is made, which keeps
    // two loops from polling side by side.
    m_context = context;
    if (m_job)
        m_job->cancel();
    m_job = std::make_shared<CancelSource>();
    m_local->select(context.scope, context.access);
    // An inactive page still has its scope selected but starts no loop. When it becomes active the
    // context differs, and the task is read at once.
    if (context.scope) {
        m_local->clearForRevalidation();
        if (context.foreground)
            loop(QPointer<WorkspaceTaskCardModel>(this), m_job->token());
    }
    emit changed();
}

// Static and holding a QPointer because the card can be destroyed while this is suspended, when a
// plain this would dangle. Both the pointer and the token are checked again after the read, before
// self is used. Reading comes before the pause, so a new scope does not wait a full pause for its
// first result.
QCoro::Task<void> WorkspaceTaskCardModel::loop(QPointer<WorkspaceTaskCardModel> self, CancelToken token)
{
    while (self && !token.isCancelled()) {
        co_await self->m_local->refresh(WorkspaceAPI(self->model().backend()), token);
        if (!self || token.isCancelled())
            co_return;
        if (!co_await sleepFor(ViewClock::current(), WorkspaceInspection::slowPause, token))
            co_return;
    }
}

} // namespace marl
