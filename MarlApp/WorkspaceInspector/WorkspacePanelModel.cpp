/*
 * Gathers the app snapshot, the selected chat and one workspace inspection into texts, maps and
 * flags for the workspace panel's view, and turns its presses into task actions, editor launches
 * and Git reviews. Every watched signal ends in sync(), which compares scope, decision, Git
 * request and device readiness with the values of the last pass, adjusts the view state, restarts
 * the Git loop when the request moved, and emits changed(). The accessors keep almost nothing of
 * their own: they work their answer out again from the inspection, the snapshot and m_view when
 * called. Display values mostly pass through shownTask(), so they go blank together when the
 * authorisation or the device is lost. Work that finishes later holds a QPointer to the panel and
 * tests it before touching any state.
 */
#include "WorkspaceInspector/WorkspacePanelModel.h"

#include "Analytics/MacAnalyticsValue.h"
#include "AppModel/AppModel.h"
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "Defaults/UserDefaults.h"
#include "Models/AssistantProvider.h"
#include "Workspace/WorkspaceJson.h"
#include "WorkspaceInspector/WorkspaceEditors.h"
#include "WorkspaceInspector/WorkspaceGitLoop.h"

#include <QDir>
#include <QPointer>
#include <QFileInfo>

namespace marl {

namespace rules = workspacepanel;
using workspace::capitalizedWords;

namespace {

// Separates the parts of a caption, as in the agent rows and the recorded checks.
const QString dot = QStringLiteral(" \u00B7 ");

// Agent rows carry this key to the view, which hands it back to toggleExpanded() and
// openSession(). It is compared whole and not split again, so a slash inside a session identifier
// does no harm.
QString participantKey(const WorkspaceParticipant &p) { return p.provider + QLatin1Char('/') + p.sessionId; }

// The last folder name of a path. Cleaning first drops a trailing slash, so "/home/a/proj/" gives
// "proj" and not an empty name; the root "/" has no file name and is returned as it is.
QString lastComponent(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? clean : name;
}

// Exact, lower-case identifiers. An agent of another provider is still listed, with its "known"
// flag false.
bool knownProvider(const QString &provider)
{
    return provider == QLatin1String("claude") || provider == QLatin1String("codex") || provider == QLatin1String("grok");
}

void capture(AppModel &app, const MacAnalyticsValue &action, const MacAnalyticsValue &outcome)
{
    app.capture(QStringLiteral("mac_workspace_action"),
                {{QStringLiteral("action"), action.rawValue()}, {QStringLiteral("outcome"), outcome.rawValue()}});
}

} // namespace

// Empty sources make the constructor below fill in each one from the application.
WorkspacePanelModel::WorkspacePanelModel(QObject *parent) : WorkspacePanelModel(Sources{}, parent) {}

WorkspacePanelModel::WorkspacePanelModel(Sources sources, QObject *parent) : QObject(parent), m_sources(std::move(sources))
{
    // A source the caller supplied is kept; an unset one gets a default. The defaults look the
    // application up at each call rather than holding on to its chat, so a missing chat reads as
    // no thread and no messages.
    if (!m_sources.selectedThread)
        m_sources.selectedThread = [] {
            const AppModel *app = AppModel::instance();
            return app && app->chat() ? app->chat()->selectedID() : QString();
        };
    if (!m_sources.messages)
        m_sources.messages = [] {
            const AppModel *app = AppModel::instance();
            return app && app->chat() ? app->chat()->messages() : QList<MarlChatMessage>();
        };
    if (!m_sources.api)
        m_sources.api = [] { return WorkspaceAPI(AppModel::instance()->backend()); };
    // A lambda without captures, so the coroutine has nothing to lose if this function object goes
    // away while the refresh is suspended.
    if (!m_sources.refreshApp)
        m_sources.refreshApp = []() -> QCoro::Task<void> {
            if (AppModel *app = AppModel::instance())
                co_await app->refresh();
        };
    if (!m_sources.revealer)
        m_sources.revealer = []() -> FolderRevealer & { return FolderRevealer::shared(); };

    // app() dereferences the application model, so that model has to exist before a panel is
    // built.
    AppModel &m = app();
    // Each of these feeds context(), deviceReady() or the editor menu, so a change in any one can
    // alter what the panel may show.
    for (auto signal : {&AppModel::userIdChanged, &AppModel::hasUserChanged, &AppModel::snapshotChanged,
                        &AppModel::previewModeChanged, &AppModel::localChanged})
        connect(&m, signal, this, &WorkspacePanelModel::update);
    if (MarlChatStore *chat = m.chat()) {
        connect(chat, &MarlChatStore::selectedIDChanged, this, &WorkspacePanelModel::update);
        // A streamed piece of a reply's text changes no task; re-reading the panel for each one
        // listed the application folders for its editor menu every time.
        connect(chat, &MarlChatStore::messagesChanged, this, [this, chat] {
            if (!chat->streamingText())
                update();
        });
    }
}

// The Git loop may still be running when the panel goes. Cancelling its source tells it to stop,
// and its hooks hold a QPointer, so a late result finds no panel to write to.
WorkspacePanelModel::~WorkspacePanelModel()
{
    *m_alive = false;
    if (m_gitJob)
        m_gitJob->cancel();
}

AppModel &WorkspacePanelModel::app() const { return *AppModel::instance(); }

// Binds the panel to a chat page: the page supplies the inspection, the expected scope and the way
// to close. A null page detaches everything, and setting the same page again does nothing, so the
// view state survives.
void WorkspacePanelModel::setPage(ChatPageModel *page)
{
    if (m_page == page)
        return;
    m_page = page;
    if (page) {
        // The two hooks stay in the panel and may be called after the page is destroyed; the
        // guarded pointer then gives no scope and makes closing do nothing.
        const QPointer<ChatPageModel> p(page);
        attach(page->inspection(), [p] { return p ? p->workspaceScope() : std::nullopt; },
               [p] {
                   if (p)
                       p->setShowingWorkspace(false);
               });
        // Connected after attach(), which empties m_connections; connected earlier, it would be
        // dropped at once. Being in that list, it also goes when the next page is attached.
        m_connections.append(connect(page, &ChatPageModel::changed, this, &WorkspacePanelModel::update));
    } else {
        attach(nullptr, {}, {});
    }
    emit pageChanged();
}

// Switches the panel to another inspection, or to none. It may also be called without a page, as
// long as the caller supplies the scope and the close hook itself.
void WorkspacePanelModel::attach(WorkspaceInspection *inspection, std::function<std::optional<Scope>()> expectedScope,
                                 std::function<void()> close)
{
    // The old connections go first, so a signal of the previous inspection can no longer trigger a
    // pass over the new one's state.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_inspection = inspection;
    m_expectedScope = std::move(expectedScope);
    m_close = std::move(close);
    if (inspection) {
        for (auto signal : {&WorkspaceInspection::accessChanged, &WorkspaceInspection::scopeChanged,
                            &WorkspaceInspection::taskChanged, &WorkspaceInspection::errorChanged,
                            &WorkspaceInspection::loadingChanged, &WorkspaceInspection::submittingChanged,
                            &WorkspaceInspection::unconfirmedChanged, &WorkspaceInspection::generationChanged})
            m_connections.append(connect(inspection, signal, this, &WorkspacePanelModel::update));
    }
    // Makes the next sync() a first look: it compares nothing with the previous inspection's
    // values and starts the Git loop afresh, even if the new request happens to equal the old one.
    m_seen = false;
    resetViewState();
    update();
    emit pageChanged();
}

void WorkspacePanelModel::update() { sync(); }

// ---- derived values ----

rules::Context WorkspacePanelModel::context() const
{
    rules::Context c;
    if (m_inspection) {
        c.inspectionScope = m_inspection->scope();
        c.inspectionAccess = m_inspection->access();
    }
    c.expectedScope = m_expectedScope ? m_expectedScope() : std::nullopt;
    c.snapshot = app().snapshot();
    if (app().hasUser())
        c.userId = app().userId();
    c.selectedThread = m_sources.selectedThread();
    c.messages = m_sources.messages();
    return c;
}

// Worked out again on each call and not cached, so a step that was allowed when a menu opened can
// be refused when its item is pressed.
bool WorkspacePanelModel::authorized() const { return m_inspection && rules::authorized(context()); }

bool WorkspacePanelModel::deviceReady() const
{
    return m_inspection && rules::deviceReady(m_inspection->task(), app().snapshot());
}

// Found by the task's device identifier in the current snapshot, so the name and the connection
// state follow the snapshot and not the task.
std::optional<MacDevice> WorkspacePanelModel::device() const
{
    if (!m_inspection || !m_inspection->task())
        return std::nullopt;
    return app().snapshot().device(m_inspection->task()->deviceId);
}

// The session in which the task's workspace participant runs, as the current snapshot knows it.
// The editor actions compare it with the session they were started for, to notice that the
// workspace has moved.
std::optional<MacSession> WorkspacePanelModel::source() const
{
    if (!m_inspection || !m_inspection->task())
        return std::nullopt;
    const WorkspaceTask &task = *m_inspection->task();
    return task.session(task.workspace, app().snapshot());
}

// Describes what the Git loop should read now, or nothing without authorisation. m_refreshGit is
// part of what it is built from, so raising that counter is how a refresh asks for a new read
// while scope and task stay the same.
std::optional<WorkspacePanelModel::GitRequest> WorkspacePanelModel::currentRequest() const
{
    if (!authorized())
        return std::nullopt;
    return m_inspection->gitRequest(m_expectedScope ? m_expectedScope() : std::nullopt, app().snapshot(), m_refreshGit);
}

// The stored readback is not handed out directly: it is matched with the authorisation and request
// of this moment, as a result may have been stored before either of them changed.
std::optional<rules::GitRead> WorkspacePanelModel::currentRead() const
{
    return rules::currentRead(authorized(), currentRequest(), m_view.readback);
}

// The gate for what the panel displays of a task: an inspection with a task, a valid authorisation
// and a ready device. It returns a copy, so callers can go on using it if the inspection replaces
// its task.
std::optional<WorkspaceTask> WorkspacePanelModel::shownTask() const
{
    if (!m_inspection || !m_inspection->task() || !authorized() || !deviceReady())
        return std::nullopt;
    return m_inspection->task();
}

// A supplied list replaces the desktop's own folders entirely; an empty one counts as not
// supplied.
QStringList WorkspacePanelModel::applicationFolders() const
{
    return m_sources.applicationFolders.isEmpty() ? DesktopEntries::applicationFolders() : m_sources.applicationFolders;
}

// The identifier openFolder() stored after the last editor that opened, or empty text before the
// first.
QString WorkspacePanelModel::preferredEditor() const
{
    return UserDefaults::standard().string(WorkspaceEditors::preferenceKey).value_or(QString());
}

// ---- change handlers ----

void WorkspacePanelModel::resetViewState()
{
    // Drops the readback, open file, review, reader and typed answer together. This function
    // neither stops the Git loop nor emits a signal, so its callers go on to a sync() pass.
    // Clearing m_choosingSession also means that a file dialog still on screen comes back to
    // nothing.
    m_view = {};
    m_expanded.clear();
    m_stopping.reset();
    m_editorError.reset();
    m_refreshGit = 0;
    m_menuSession.reset();
    m_choosingSession.reset();
}

// The one place where changes are noticed. The steps depend on their order: reset on a new scope,
// build the request, apply the change rules against the last values, store the new values, then
// restart the loop. It can be called at any time, since a pass that finds nothing new leaves the
// view state and the loop alone.
void WorkspacePanelModel::sync()
{
    const std::optional<Scope> scope = m_expectedScope ? m_expectedScope() : std::nullopt;
    const std::optional<QString> decision = m_inspection && m_inspection->task() && m_inspection->task()->decision
                                                ? std::optional<QString>(m_inspection->task()->decision->id)
                                                : std::nullopt;
    const bool ready = deviceReady();
    if (m_seen && scope != m_lastScope) {
        // A new expected scope is a new panel: its view state starts afresh.
        resetViewState();
        // The stored values belong to the old scope, so the change rules below must not compare
        // against them. It also forces the loop to restart.
        m_seen = false;
    }
    // Built after the reset above, which sets m_refreshGit back to 0. Built before it, the request
    // would carry the old scope's counter.
    std::optional<GitRequest> request = currentRequest();
    if (m_seen) {
        if (decision != m_lastDecision)
            rules::decisionChanged(m_view, m_lastDecision, decision);
        if (request != m_lastRequest)
            rules::gitRequestChanged(m_view, request);
        if (ready != m_lastReady)
            rules::deviceReadyChanged(m_view, ready);
        request = currentRequest();
    }
    // For example, refreshAll() raises the counter from 0 to 1 and the request differs, so the
    // loop restarts. A new chat message that leaves the request equal lets the running loop go on.
    const bool restart = !m_seen || request != m_lastRequest;
    m_seen = true;
    m_lastScope = scope;
    m_lastDecision = decision;
    // Has to be stored before the restart, because restartGitLoop() loads m_lastRequest and not a
    // request passed to it.
    m_lastRequest = request;
    m_lastReady = ready;
    if (restart)
        restartGitLoop();
    // Sent on every pass, even when the four compared values are equal: much of what the view
    // reads, such as device names or agent titles, comes from the snapshot, which is not compared
    // here.
    emit changed();
}

// Keeps at most one loop wanted at a time: the old one is cancelled before anything else, and
// without a request no new one starts.
void WorkspacePanelModel::restartGitLoop()
{
    if (m_gitJob)
        m_gitJob->cancel();
    m_gitJob.reset();
    if (!m_lastRequest)
        return;
    // A fresh source for each loop. The cancelled one stays cancelled for the old loop's token and
    // cannot stop the new loop.
    m_gitJob = std::make_shared<CancelSource>();
    const QPointer<WorkspacePanelModel> self(this);
    rules::GitLoopHooks hooks{
        [self]() -> std::optional<GitRequest> { return self ? self->currentRequest() : std::nullopt; },
        [self](rules::Readback read) {
            if (!self)
                return;
            // Stores the result and announces it without a sync() pass, because currentRequest()
            // does not depend on the readback and so there is nothing to restart.
            self->m_view.readback = std::move(read);
            emit self->changed();
        }};
    rules::loadGit(m_lastRequest, m_sources.api(), app().clock(), std::move(hooks), m_gitJob->token());
}

// ---- frame ----

bool WorkspacePanelModel::refreshEnabled() const
{
    // Without an inspection the button stays enabled, as refreshAll() can still refresh the
    // application. A load or a submitted action in progress disables it.
    return !m_inspection || (!m_inspection->loading() && !m_inspection->submitting());
}

QString WorkspacePanelModel::taskBlock() const
{
    if (!m_inspection)
        return QStringLiteral("unavailable");
    // The rule picks one block from the state, and the switch only turns it into the name the view
    // matches on.
    const rules::Blocks b = rules::blocks(authorized(), deviceReady(), m_inspection->hasTask(), m_inspection->loading(),
                                          m_inspection->hasError());
    switch (b.task) {
    case rules::TaskBlock::sections: return QStringLiteral("sections");
    case rules::TaskBlock::loading: return QStringLiteral("loading");
    case rules::TaskBlock::unavailable: return QStringLiteral("unavailable");
    case rules::TaskBlock::nothing: break;
    }
    return QStringLiteral("nothing");
}

bool WorkspacePanelModel::errorShown() const { return m_inspection && m_inspection->hasError(); }

QString WorkspacePanelModel::errorText() const { return m_inspection ? m_inspection->errorText() : QString(); }

QString WorkspacePanelModel::verifiedText() const
{
    // Accompanies an error and says how old the task still on screen is; without an error the line
    // is left out.
    if (!errorShown())
        return {};
    const auto task = shownTask();
    return task ? rules::verifiedLine(*task) : QString();
}

QString WorkspacePanelModel::errorButton() const
{
    // The wording has to match recover(), which sends an unconfirmed action again if there is one
    // and otherwise refreshes.
    return rules::errorButton(m_inspection && m_inspection->hasUnconfirmed());
}

QVariantList WorkspacePanelModel::peerMessages() const
{
    QVariantList list;
    const auto task = shownTask();
    if (!task)
        return list;
    for (const WorkspaceTask::PeerMessage &m : task->peerMessages)
        list.append(QVariantMap{
            {QStringLiteral("id"), m.id},
            {QStringLiteral("ends"), rules::agentName(*task, m.fromStepId) + QStringLiteral(" \u2192 ")
                                         + rules::agentName(*task, m.toStepId)},
            {QStringLiteral("text"), m.text}});
    return list;
}

bool WorkspacePanelModel::controlsShown() const
{
    const auto task = shownTask();
    return task && !task->actions.isEmpty();
}

QString WorkspacePanelModel::completedText() const
{
    // The counterpart of controlsShown(): a task that still offers an action shows its controls,
    // even when its status is "completed", so the two are not shown together.
    const auto task = shownTask();
    if (!task || !task->actions.isEmpty() || task->status != QLatin1String("completed"))
        return {};
    return task->statusLabel();
}

// Refreshes in the order the data depends on: the application snapshot, then the inspection, then
// Git. Nothing waits for the result; the view learns of it through changed().
void WorkspacePanelModel::refreshAll()
{
    const QPointer<WorkspacePanelModel> self(this);
    const QPointer<WorkspaceInspection> inspection(m_inspection);
    // Everything the coroutine needs comes in as parameters, which are copied into its frame.
    // Captures would live in this temporary lambda and be gone after the first suspension.
    [](QPointer<WorkspacePanelModel> self, QPointer<WorkspaceInspection> inspection, WorkspaceAPI api,
       std::function<QCoro::Task<void>()> refreshApp) -> QCoro::Task<void> {
        co_await refreshApp();
        // This is the inspection that was attached at the press. It may have been destroyed, or
        // the panel may have moved on to another one, while the application refreshed.
        if (inspection)
            co_await inspection->refresh(api);
        if (!self)
            co_return;
        // Raised last, so the new Git request is built from the refreshed task and snapshot and
        // not from the ones they replaced.
        ++self->m_refreshGit;
        self->sync();
    }(self, inspection, m_sources.api(), m_sources.refreshApp);
}

void WorkspacePanelModel::close()
{
    if (m_close)
        m_close();
}

// What the button beside an error does. An action whose outcome is unknown is repeated exactly as
// it was kept, instead of being built anew from a task that may have changed; with none kept, the
// inspection is read again.
void WorkspacePanelModel::recover()
{
    if (!m_inspection)
        return;
    if (const auto kept = m_inspection->unconfirmed()) {
        perform(*kept);
        return;
    }
    const QPointer<WorkspaceInspection> inspection(m_inspection);
    [](QPointer<WorkspaceInspection> inspection, WorkspaceAPI api) -> QCoro::Task<void> {
        if (inspection)
            co_await inspection->refresh(api);
    }(inspection, m_sources.api());
}

// ---- project ----

QString WorkspacePanelModel::deviceName() const
{
    const auto d = device();
    return d ? d->name : QStringLiteral("Paired computer");
}

bool WorkspacePanelModel::deviceOnline() const
{
    const auto d = device();
    return d && d->connected;
}

QString WorkspacePanelModel::projectName() const
{
    const auto task = shownTask();
    return task ? lastComponent(task->project) : QString();
}

QString WorkspacePanelModel::projectPath() const
{
    const auto task = shownTask();
    return task ? task->project : QString();
}

QString WorkspacePanelModel::stopPendingText() const
{
    const auto task = shownTask();
    // An absent flag counts as no stop pending.
    return task && task->stopPending.value_or(false) ? task->statusLabel() : QString();
}

// Offered when the task's worktree resolves to a folder on this computer; a task on another paired
// device has no local folder to open.
bool WorkspacePanelModel::editorMenuShown() const
{
    const auto task = shownTask();
    return task && source() && task->localWorktree(app().thisDeviceId(), app().snapshot()).has_value();
}

// In preview mode the menu stays visible but cannot be used.
bool WorkspacePanelModel::editorMenuEnabled() const { return !app().previewMode(); }

// Reads the application entries once and reuses the list until the preferred editor, the folders
// or their contents change. The view asks for labels and items after each changed(), which would
// otherwise list the folders every time.
QList<WorkspaceEditors::Editor> WorkspacePanelModel::installedEditors() const
{
    const QString preferred = preferredEditor();
    const QStringList folders = applicationFolders();
    // A folder's time moves when an entry is added to it, removed or renamed, and its count
    // tells two changes apart that the file system's clock gives one time.
    QList<qint64> times;
    // Adds two numbers per folder, its time and its entry count. A missing folder adds -1 twice,
    // so its later creation changes the list and the editors are read again.
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        times.append(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
        times.append(info.isDir() ? qint64(QDir(folder).count()) : -1);
    }
    // All four parts of the key are compared, and the list is replaced together with its key, so
    // the stored editors belong to the stored folder times.
    if (!m_installedEditors || m_installedEditors->preferred != preferred || m_installedEditors->folders != folders
        || m_installedEditors->folderTimes != times)
        m_installedEditors = InstalledEditors{preferred, folders, times, WorkspaceEditors::installed(preferred, folders)};
    return m_installedEditors->editors;
}

QString WorkspacePanelModel::editorMenuLabel() const
{
    return WorkspaceEditors::menuLabel(WorkspaceEditors::chosen(installedEditors(), preferredEditor()));
}

QVariantList WorkspacePanelModel::editorItems() const
{
    QVariantList list;
    for (const auto &e : installedEditors())
        list.append(QVariantMap{{QStringLiteral("id"), e.id}, {QStringLiteral("label"), QStringLiteral("Open in ") + e.name}});
    return list;
}

// Where choosing an application by hand starts: the first folder in the list that exists, with a
// fixed path when none does.
QUrl WorkspacePanelModel::applicationsFolder() const
{
    for (const QString &folder : applicationFolders())
        if (QFileInfo(folder).isDir())
            return QUrl::fromLocalFile(folder);
    return QUrl::fromLocalFile(QStringLiteral("/usr/share/applications"));
}

void WorkspacePanelModel::prepareEditorMenu()
{
    // The menu opens on what is installed now, an entry edited in place or in a subfolder too.
    m_installedEditors.reset();
    // Keeps the session the menu was opened for. If the workspace moves while the menu is open,
    // openFolder() finds a different source and does nothing, rather than opening another folder
    // than the one the user saw.
    m_menuSession = source();
    emit changed();
}

// The main button's action. It reads the editors again first, so one removed since the label was
// drawn is not launched. When none is chosen it passes no identifier, which is the same call as
// showInFiles().
void WorkspacePanelModel::openPrimary()
{
    const auto session = source();
    if (!session)
        return;
    m_installedEditors.reset();
    const auto editor = WorkspaceEditors::chosen(installedEditors(), preferredEditor());
    openFolder(*session, editor ? std::optional<QString>(editor->id) : std::nullopt, std::nullopt);
}

void WorkspacePanelModel::openInEditor(const QString &editorId)
{
    // Falls back to the current source when prepareEditorMenu() has not been called since the last
    // reset.
    if (const auto session = m_menuSession ? m_menuSession : source())
        openFolder(*session, editorId, std::nullopt);
}

void WorkspacePanelModel::showInFiles()
{
    if (const auto session = m_menuSession ? m_menuSession : source())
        openFolder(*session, std::nullopt, std::nullopt);
}

// Call this before the file dialog opens. chosenApplication() ignores a file that comes without a
// remembered session.
void WorkspacePanelModel::beginChoosing() { m_choosingSession = source(); }

void WorkspacePanelModel::chosenApplication(const QUrl &entryFile)
{
    // Taken and cleared in one step, so a choice is used once, even if the file turns out to be
    // unsuitable.
    const std::optional<MacSession> session = std::exchange(m_choosingSession, std::nullopt);
    if (!session || !entryFile.isLocalFile())
        return;
    const QString path = entryFile.toLocalFile();
    const QFileInfo info(path);
    if (info.suffix() != QLatin1String("desktop"))
        return;
    // The entry's identifier is the file name without its last suffix: "org.kde.kate.desktop"
    // gives "org.kde.kate". A base name cut at the first dot would give "org" and match no known
    // editor.
    const auto entry = DesktopEntries::read(path, info.completeBaseName());
    // Only an application entry with something to run can open the folder.
    if (!entry || entry->type != QLatin1String("Application") || entry->exec.isEmpty())
        return;
    // A known editor chosen by hand is stored under its own identifier, so it is listed once.
    QString id = WorkspaceEditors::idFor(*entry);
    for (const auto &k : WorkspaceEditors::known())
        if (k.desktopIds.contains(entry->id))
            id = k.id;
    openFolder(*session, id, entry);
}

// The one way to open a worktree, used by the main button, the menu and the file dialog. No editor
// means showing the folder in the file manager; a chosen entry is passed along when it was picked
// by hand.
void WorkspacePanelModel::openFolder(const MacSession &session, const std::optional<QString> &editor,
                                     const std::optional<DesktopEntries::Entry> &chosen)
{
    // Time may have passed since the session was remembered, so everything is checked again. These
    // tests also guarantee an inspection with a task for the dereference below.
    if (!authorized() || !deviceReady() || source() != session)
        return;
    const WorkspaceTask &task = *m_inspection->task();
    const auto folder = task.localWorktree(app().thisDeviceId(), app().snapshot());
    if (!folder)
        return;
    // Taken before the editor opens and compared afterwards, so an editor event is not recorded
    // under a context that changed in the meantime.
    const QUuid analyticsContext = app().analyticsContext();
    QPointer<WorkspacePanelModel> self(this);
    // Handed on for an editor that starts and then ends straight away, which may be reported after
    // this function has returned. The sentence is dropped if the panel is gone or shows another
    // session by then.
    const auto endedAtOnce = [self, session](const QString &sentence) {
        if (!self || self->source() != session)
            return;
        self->m_editorError = sentence;
        emit self->changed();
    };
    const WorkspaceEditors::OpenResult result = WorkspaceEditors::openWorktree(
        QDir::cleanPath(folder->toLocalFile()), editor, chosen, m_sources.revealer(), applicationFolders(), endedAtOnce);
    using Kind = WorkspaceEditors::OpenResult::Kind;
    // Replaces the previous attempt's error, so a result without one clears the old message.
    m_editorError = result.error;
    switch (result.kind) {
    case Kind::revealed:
        capture(app(), MacAnalyticsValue::showInFinder, MacAnalyticsValue::completed);
        break;
    case Kind::opened:
        // An editor becomes the preference once it has opened; a failed attempt keeps the earlier
        // one. This relies on the opened result coming back for a call that named an editor.
        UserDefaults::standard().setValue(WorkspaceEditors::preferenceKey, *editor);
        if (app().analyticsContext() == analyticsContext)
            capture(app(), MacAnalyticsValue::openEditor, MacAnalyticsValue::completed);
        break;
    case Kind::failed:
        if (result.recordsFailure && app().analyticsContext() == analyticsContext)
            capture(app(), MacAnalyticsValue::openEditor, MacAnalyticsValue::failed);
        break;
    }
    emit changed();
}

// ---- source control ----

QString WorkspacePanelModel::worktreePath() const
{
    // Empty while an error is shown, since the path could then belong to a checkout that was not
    // verified.
    const auto s = source();
    if (!shownTask() || !s || !s->workspaceCwd() || errorShown())
        return {};
    return *s->workspaceCwd();
}

// Builds the source control section as one map. A key that is absent means the view leaves that
// part out, so keys are set when there is something to say. The status part and the recorded
// checks are independent: the checks come from the task and appear even when no status could be
// read.
QVariantMap WorkspacePanelModel::git() const
{
    QVariantMap g;
    const auto task = shownTask();
    if (!task)
        return g;
    const auto request = currentRequest();
    const auto read = currentRead();
    const WorkspaceGitStatus *s = read ? read->status() : nullptr;

    if (s && request) {
        const WorkspaceGitStatus &status = *s;
        const GitRequest &r = *request;
        g[QStringLiteral("hasStatus")] = true;
        // A label brings the commit it stands at as help. Without one, the missing checkout is
        // mentioned only when the status can be reviewed, and otherwise neither key is set.
        if (const auto label = status.checkoutLabel(r.location, r.checkpoint)) {
            g[QStringLiteral("checkout")] = *label;
            g[QStringLiteral("checkoutHelp")] = QStringLiteral("HEAD ") + status.head;
        } else if (status.canReview(r.checkpoint)) {
            g[QStringLiteral("checkoutMissing")] = QStringLiteral("Checkout unavailable");
        }
        const bool saved = r.location.mode == WorkspaceGitLocation::Mode::saved;
        g[QStringLiteral("saved")] = saved;
        const auto checkpoint = task->checkpoint();
        if (status.canReview(checkpoint)) {
            g[QStringLiteral("reviewable")] = true;
            if (status.files.isEmpty()) {
                g[QStringLiteral("noChanges")] = rules::noChangesText(status);
            } else {
                // The rows may cover part of the files; rows.more then holds the text for the
                // rest. That is separate from status.truncated, where the status itself does not
                // contain every file.
                const rules::FileRows rows = rules::fileRows(status);
                const auto files = WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, status);
                g[QStringLiteral("changesTitle")] = rows.title;
                QVariantList list;
                for (const auto &file : rows.shown) {
                    // The open file counts for the request it was opened under. After a new
                    // request its row is drawn closed, even before the view state has been tidied.
                    const bool expanded = m_view.inlineFile && m_view.inlineFile->request == r
                                          && m_view.inlineFile->path == file.path;
                    list.append(QVariantMap{
                        {QStringLiteral("path"), file.path},
                        {QStringLiteral("additions"), rules::additionsText(file)},
                        {QStringLiteral("deletions"), rules::deletionsText(file)},
                        {QStringLiteral("expanded"), expanded},
                        {QStringLiteral("enabled"), files && files->revision.has_value()},
                        {QStringLiteral("help"), capitalizedWords(file.status) + dot + file.path},
                        {QStringLiteral("accessibleName"), file.path + QStringLiteral(", ") + file.status}});
                }
                g[QStringLiteral("files")] = list;
                if (rows.more)
                    g[QStringLiteral("more")] = *rows.more;
                if (status.truncated)
                    g[QStringLiteral("truncated")] = QStringLiteral("This checkpoint contains additional files.");
                // The status can be reviewed but is not the checkpoint as it was recorded: what is
                // listed is the remainder, named by the revision it has now.
                if (!status.matches(r.checkpoint) && status.revision)
                    g[QStringLiteral("remaining")] =
                        QStringLiteral("Remaining changes after local commit") + dot + rules::prefix(*status.revision);
                g[QStringLiteral("commitEnabled")] = status.canCommit;
                g[QStringLiteral("commitHelp")] =
                    status.reason.value_or(QStringLiteral("Review files and create a local commit"));
            }
        } else if (checkpoint) {
            // Reached when a checkpoint exists but the status cannot be reviewed against it.
            // Without a checkpoint this part stays empty.
            g[QStringLiteral("behind")] = QStringLiteral("The worktree has changed since the reviewed revision ")
                                          + rules::prefix(checkpoint->revision) + QLatin1Char('.');
        }
        // Set whether or not there are changes to review. It can be opened when the commit lists
        // reviewed files and was made on the branch the status names for commits.
        if (const auto &c = status.lastCommit) {
            QVariantMap commit{
                {QStringLiteral("label"), QStringLiteral("Local commit ") + rules::prefix(c->commit)},
                {QStringLiteral("files"), c->paths.size() == 1 ? QStringLiteral("1 file")
                                                               : QStringLiteral("%1 files").arg(c->paths.size())},
                {QStringLiteral("enabled"), c->hasReviewedFiles() && c->branch == status.commitBranch},
                {QStringLiteral("help"), QStringLiteral("View the files committed to ") + c->branch
                                             + QStringLiteral(" at revision ") + rules::prefix(c->revision)},
                {QStringLiteral("accessibleName"), QStringLiteral("Review local commit ") + rules::prefix(c->commit)}};
            g[QStringLiteral("lastCommit")] = commit;
        }
    } else {
        // There is no usable status, and the first reason that applies wins: an inspection error,
        // then the read's own error, then why Git is unavailable for this task. With none of them
        // the read is still under way and "reading" is true.
        QString line;
        bool reading = false;
        if (errorShown())
            line = QStringLiteral("Refresh the workspace to verify its checkout.");
        else if (read && read->error())
            line = *read->error();
        else if (const auto why = task->gitAvailability(app().snapshot()).unavailable)
            line = *why;
        else
            reading = true;
        g[QStringLiteral("line")] = line;
        g[QStringLiteral("reading")] = reading;
    }

    if (const auto checkpoint = task->checkpoint()) {
        const QString rev = rules::prefix(checkpoint->revision);
        // The header names the revision when the live status differs from the checkpoint in
        // identifier or revision, so old results are not taken for results of the present files.
        // With no status there is nothing to differ from and no header.
        if (s && !(s->checkpointId == checkpoint->id && s->revision == checkpoint->revision))
            g[QStringLiteral("checksHeader")] = QStringLiteral("Recorded checks for ") + rev;
        QVariantList checks;
        // Starts true and turns false at the first check with another name, after which it stays
        // false. An empty list therefore also counts as having no project tests, just like a list
        // holding only the whitespace check.
        bool onlyWhitespace = true;
        for (const auto &check : task->checkpointChecks()) {
            onlyWhitespace = onlyWhitespace && check.name == QLatin1String("Git whitespace check");
            checks.append(QVariantMap{{QStringLiteral("text"), check.name + dot + capitalizedWords(check.status)},
                                      {QStringLiteral("passed"), check.status == QLatin1String("passed")},
                                      {QStringLiteral("help"), QStringLiteral("Recorded for revision ") + rev}});
        }
        g[QStringLiteral("checks")] = checks;
        if (onlyWhitespace)
            g[QStringLiteral("projectTests")] = QStringLiteral("Project tests") + dot + QStringLiteral("No result for ") + rev;
    }
    return g;
}

// Empty when the open file belongs to an earlier request, the same test that draws its row closed
// in git().
QString WorkspacePanelModel::inlinePath() const
{
    const auto request = currentRequest();
    return m_view.inlineFile && request && m_view.inlineFile->request == *request ? m_view.inlineFile->path : QString();
}

// What the patch view should load for the open file. Each part comes from the current request and
// status, so it returns nothing as soon as the file was opened under another request, the status
// has no revision, or the file is no longer among the changes.
std::optional<WorkspaceFileReview::DiffRequest> WorkspacePanelModel::inlineDiffRequest() const
{
    const auto request = currentRequest();
    const auto read = currentRead();
    if (!request || !read || !read->status() || !m_view.inlineFile || m_view.inlineFile->request != *request)
        return std::nullopt;
    const auto files = WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, *read->status());
    if (!files || !files->revision)
        return std::nullopt;
    const QString path = m_view.inlineFile->path;
    if (std::none_of(files->files.cbegin(), files->files.cend(), [&](const auto &f) { return f.path == path; }))
        return std::nullopt;
    return WorkspaceFileReview::DiffRequest{request->location, request->authorization, *files->revision, path,
                                            files->receipt ? std::optional<QString>(files->receipt->commit) : std::nullopt};
}

void WorkspacePanelModel::toggleFile(const QString &path)
{
    const auto request = currentRequest();
    if (!request)
        return;
    // The result has two levels: an empty result refuses the press, while a result holding no file
    // closes the open one.
    const auto next = rules::toggleFile(currentRequest(), *request, path, m_view.inlineFile);
    if (!next)
        return;
    m_view.inlineFile = *next;
    emit changed();
    // Sent after changed(), so the row is already open when its patch is asked for. Closing a file
    // asks for none.
    if (m_view.inlineFile)
        emit patchRequested(path);
}

// Takes the status the pressed control was drawn from, so the rule can compare it with the current
// read before it opens a review. The selection is stored before the signals, and whoever answers
// reviewRequested() finds it in place.
void WorkspacePanelModel::openReview(WorkspaceFileReview::Source source, const WorkspaceGitStatus &pressed)
{
    auto selection = rules::openReview(source, pressed, authorized(), currentRequest(), currentRead(), m_view.inlineFile);
    if (!selection)
        return;
    m_view.review = std::move(selection);
    capture(app(), MacAnalyticsValue::openReview, MacAnalyticsValue::selected);
    emit changed();
    emit reviewRequested();
}

void WorkspacePanelModel::openReview(const QString &source)
{
    // The view's controls are rebuilt on every change, so they were built from the stored status.
    const auto read = currentRead();
    if (!read || !read->status())
        return;
    // Any text other than "lastCommit" means the changes.
    openReview(source == QLatin1String("lastCommit") ? WorkspaceFileReview::Source::lastCommit
                                                     : WorkspaceFileReview::Source::changes,
               *read->status());
}

void WorkspacePanelModel::closeReview()
{
    if (!m_view.review)
        return;
    m_view.review.reset();
    emit changed();
}

void WorkspacePanelModel::reviewRefreshed()
{
    // The counter makes sync() see a new request, so the status is read again after the review
    // sheet has changed the repository or asked for a fresh look.
    ++m_refreshGit;
    sync();
}

// ---- agents ----

std::optional<WorkspaceParticipant> WorkspacePanelModel::participant(const QString &key) const
{
    // Looks the key up among the task's original participants of this moment; a key from a row
    // drawn earlier gives nothing if that participant is gone.
    const auto task = shownTask();
    if (!task)
        return std::nullopt;
    for (const auto &p : task->originals())
        if (participantKey(p) == key)
            return p;
    return std::nullopt;
}

// One row per original participant, holding its steps, its own session and the workers linked to
// it. Nothing is kept between calls except which rows are expanded.
QVariantList WorkspacePanelModel::agents() const
{
    QVariantList list;
    const auto task = shownTask();
    if (!task)
        return list;
    const MacSnapshot &snapshot = app().snapshot();
    const bool acting = canAct();
    for (const WorkspaceParticipant &p : task->originals()) {
        QList<WorkspaceTask::Step> steps;
        for (const auto &step : task->steps)
            if (step.provider == p.provider && step.sessionId == p.sessionId)
                steps.append(step);
        // The step that speaks for the agent in its caption. With a current step the caption has
        // three parts, provider, role and state, joined by dots; without one it is the provider
        // alone.
        const auto current = WorkspaceTask::Step::current(steps);
        QStringList caption{WorkspaceTask::providerName(p.provider)};
        if (current) {
            caption.append(capitalizedWords(current->role));
            caption.append(rules::stepState(*current));
        }
        QVariantList sessions;
        // The worker number goes back to openSession(): -1 stands for the original session, 0 and
        // up for a place in the linked workers. An entry is disabled when the snapshot has no
        // session for it.
        const auto sessionEntry = [&](const QString &title, const WorkspaceParticipant &who, int worker) {
            return QVariantMap{
                {QStringLiteral("title"), title},
                {QStringLiteral("short"), rules::prefix(who.sessionId)},
                {QStringLiteral("worker"), worker},
                {QStringLiteral("enabled"), task->session(who, snapshot).has_value()},
                {QStringLiteral("help"), QStringLiteral("Open the ") + title.toLower() + QStringLiteral(" transcript in view-only mode")}};
        };
        sessions.append(sessionEntry(QStringLiteral("Original session"), p, -1));
        const auto workers = rules::linkedWorkers(*task, p);
        for (int i = 0; i < workers.size(); ++i)
            sessions.append(sessionEntry(QStringLiteral("Linked worker"), workers[i], i));
        QVariantList stepRows;
        for (const auto &step : steps)
            stepRows.append(QVariantMap{{QStringLiteral("id"), step.id},
                                        {QStringLiteral("title"), step.title},
                                        {QStringLiteral("state"), rules::stepState(step)},
                                        {QStringLiteral("result"), step.result.value_or(QString())},
                                        {QStringLiteral("answer"), step.clarification ? step.clarification->answer : QString()},
                                        {QStringLiteral("stopOffered"), rules::offersStop(*task, step)},
                                        {QStringLiteral("stopEnabled"), acting}});
        list.append(QVariantMap{{QStringLiteral("key"), participantKey(p)},
                                {QStringLiteral("provider"), p.provider},
                                {QStringLiteral("known"), knownProvider(p.provider)},
                                {QStringLiteral("title"), task->title(p, snapshot)},
                                {QStringLiteral("caption"), caption.join(dot)},
                                {QStringLiteral("expanded"), m_expanded.contains(participantKey(p))},
                                {QStringLiteral("sessions"), sessions},
                                {QStringLiteral("steps"), stepRows}});
    }
    return list;
}

void WorkspacePanelModel::toggleExpanded(const QString &key)
{
    // remove() tells whether the key was present, so one call both closes an open row and detects
    // a closed one.
    if (!m_expanded.remove(key))
        m_expanded.insert(key);
    emit changed();
}

void WorkspacePanelModel::openSession(const QString &key, int worker)
{
    if (!authorized())
        return;
    const auto p = participant(key);
    if (!p)
        return;
    WorkspaceParticipant who = *p;
    if (worker >= 0) {
        // The number from the view is applied to a list built anew, which may have become shorter
        // since the row was drawn; a number past its end is ignored.
        const auto workers = rules::linkedWorkers(*m_inspection->task(), *p);
        if (worker >= workers.size())
            return;
        who = workers[worker];
    }
    // Can come out empty when the session has left the snapshot. The reader is then closed, and no
    // view is recorded.
    m_view.reader = m_inspection->task()->session(who, app().snapshot());
    if (m_view.reader)
        capture(app(), MacAnalyticsValue::viewSession, MacAnalyticsValue::selected);
    emit changed();
}

void WorkspacePanelModel::closeReader()
{
    m_view.reader.reset();
    emit changed();
}

// Gives the snapshot's present copy of the remembered session, so its title stays up to date. Both
// the conversation key and the folder must match; if the session disappears or the authorisation
// is lost, the reader has nothing to show.
std::optional<MacSession> WorkspacePanelModel::readerSession() const
{
    if (!m_view.reader || !authorized() || !deviceReady())
        return std::nullopt;
    for (const MacSession &s : app().snapshot().sessions)
        if (s.conversationKey() == m_view.reader->conversationKey() && s.cwd() == m_view.reader->cwd())
            return s;
    return std::nullopt;
}

QString WorkspacePanelModel::readerTitle() const
{
    const auto s = readerSession();
    return s ? s->displayTitle() : QString();
}

QString WorkspacePanelModel::readerAssistant() const
{
    const auto s = readerSession();
    return s ? WorkspaceTask::providerName(rawValue(s->provider())) : QString();
}

QString WorkspacePanelModel::readerConversationKey() const
{
    const auto s = readerSession();
    return s ? s->conversationKey() : QString();
}

// ---- controls ----

bool WorkspacePanelModel::canAct() const
{
    // Besides authorisation and device, the rule is given a submission in progress, an unconfirmed
    // action and an error, as each bears on whether another action may be started.
    return m_inspection && rules::canAct(authorized(), deviceReady(), m_inspection->submitting(),
                                         m_inspection->hasUnconfirmed(), m_inspection->hasError());
}

QVariantMap WorkspacePanelModel::controls() const
{
    QVariantMap c;
    const auto task = shownTask();
    if (!task)
        return c;
    // The service's list of actions decides what is offered, so a button follows the task and not
    // a status worked out here.
    const auto allows = [&](const char *name) { return task->actions.contains(QLatin1String(name)); };
    c[QStringLiteral("heading")] = rules::controlHeading(*task);
    c[QStringLiteral("caption")] = rules::controlCaption(*task);
    if (task->decision) {
        c[QStringLiteral("prompt")] = task->decision->prompt;
        c[QStringLiteral("answerField")] = allows("answer");
        // An empty label means that approving is not offered, where the neighbouring keys use
        // false.
        c[QStringLiteral("approve")] = allows("approve") ? rules::approveLabel(*task->decision) : QString();
        c[QStringLiteral("deny")] = allows("deny");
    }
    c[QStringLiteral("takeOver")] = allows("take_over");
    c[QStringLiteral("returnControl")] = allows("return_control");
    c[QStringLiteral("advance")] = allows("advance");
    c[QStringLiteral("stopTask")] = allows("cancel");
    return c;
}

void WorkspacePanelModel::setAnswer(const QString &value)
{
    // Stops a text field bound both ways from raising changed() again for the text it has just
    // been given.
    if (m_view.answer == value)
        return;
    m_view.answer = value;
    emit changed();
}

bool WorkspacePanelModel::sendEnabled() const
{
    const auto task = shownTask();
    // Asks for the same action act() would send for "answer", so the button is enabled exactly
    // when a press has something to send.
    return task && task->action(QStringLiteral("answer"), std::nullopt, m_view.answer).has_value();
}

void WorkspacePanelModel::act(const QString &name)
{
    const auto task = shownTask();
    if (!task)
        return;
    if (const auto action = task->action(name, std::nullopt, m_view.answer))
        perform(*action);
}

// The first half of a stop: it builds the action and keeps it for the confirmation without sending
// it. An empty step identifier means the whole task. If the task does not grant the action,
// m_stopping ends up empty and there is nothing to confirm.
void WorkspacePanelModel::requestStop(const QString &stepId)
{
    const auto task = shownTask();
    if (!task)
        return;
    m_stopping = task->action(stepId.isEmpty() ? QStringLiteral("cancel") : QStringLiteral("cancel_step"),
                              stepId.isEmpty() ? std::nullopt : std::optional<QString>(stepId));
    emit changed();
}

QString WorkspacePanelModel::stopLabel() const
{
    return m_stopping ? rules::stopConfirmLabel(*m_stopping) : QString();
}

void WorkspacePanelModel::confirmStop()
{
    // Taken out before it is sent, so a second press, or a pass started by a signal during
    // perform(), finds no stop waiting.
    const std::optional<WorkspaceAction> action = std::exchange(m_stopping, std::nullopt);
    if (action)
        perform(*action);
    emit changed();
}

void WorkspacePanelModel::dismissStop()
{
    if (!m_stopping)
        return;
    m_stopping.reset();
    emit changed();
}

// The way out for every action: answers and controls, confirmed stops and repeated unconfirmed
// actions.
void WorkspacePanelModel::perform(const WorkspaceAction &action)
{
    if (!m_inspection)
        return;
    const QPointer<WorkspacePanelModel> self(this);
    // The permission is passed as a function and not as a value, so it can be asked at the moment
    // of sending, with the authorisation and device of that time. A destroyed panel answers no.
    rules::perform(*m_inspection, action,
                   [self] { return self && rules::mayPerform(self->authorized(), self->deviceReady()); },
                   m_sources.api());
}

} // namespace marl
