/*
 * Keeps the projects page in step with AppModel by recomputing everything it draws in rebuild.
 * Model signals, a new query and a new choice all lead there; it filters the projects, settles the
 * selected one, splits the rows into running and other, and looks up the open conversation, then
 * signals only if something differs. The query and the picked path are the page's own state, while
 * the open conversation belongs to AppModel, so showConversation and back change it there. A
 * change of user clears the page's own state first.
 */
#include "Projects/ProjectsPageModel.h"

#include "AppModel/AppModel.h"
#include "Desktop/FolderChooser.h"
#include "Models/Paths.h"
#include "Models/ProjectCatalog.h"
#include "Projects/ProjectRules.h"

#include <QUrl>

#include <algorithm>

namespace marl {

ProjectsPageModel::ProjectsPageModel(QObject *parent) : ProjectsPageModel(AppModel::instance(), parent) {}

ProjectsPageModel::ProjectsPageModel(AppModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_drafts(new DraftBook(this)), m_desktopChooser(FolderChooser::shared().available())
{
    // These signals share one handler because rebuild starts from scratch and needn't know what
    // changed. The user id has its own, since it must also clear state.
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::localChanged, &AppModel::savedFoldersChanged,
                        &AppModel::importedSessionsChanged, &AppModel::sessionNavigationChanged,
                        &AppModel::projectConversationPathChanged, &AppModel::pageChanged, &AppModel::accountStateChanged,
                        &AppModel::pendingDecisionCountChanged})
        connect(model, signal, this, &ProjectsPageModel::rebuild);
    connect(model, &AppModel::userIdChanged, this, &ProjectsPageModel::userChanged);
    // Noted before any signal arrives, so that userChanged can tell a real change of user from a
    // repeated one.
    m_userId = model->userId();
    rebuild();
}

void ProjectsPageModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    rebuild();
}

void ProjectsPageModel::setSelectedPath(const QString &path)
{
    // An empty path means no choice, so "" and an unset value compare equal and clearing twice
    // signals once.
    std::optional<QString> value = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    if (value == m_selectedPath)
        return;
    m_selectedPath = std::move(value);
    emit selectedPathChanged();
    rebuild();
}

void ProjectsPageModel::choose(const QString &path)
{
    setSelectedPath(path);
}

void ProjectsPageModel::directoryAppeared()
{
    // Takes the first of all projects, not of the filtered ones; if a search hides it, rebuild
    // selects the first match instead.
    if (!m_selectedPath && !m_projects.isEmpty())
        setSelectedPath(m_projects.first().path);
}

void ProjectsPageModel::showConversation(const QString &conversationKey, const QString &path)
{
    if (!m_model)
        return;
    // Choosing the folder may rebuild and replace m_projects, so it comes before the walk over
    // that list. If no session has the key, the folder stays chosen and no conversation opens.
    setSelectedPath(path);
    for (const ProjectSummary &p : std::as_const(m_projects)) {
        if (p.path != path)
            continue;
        for (const MacSession &s : p.sessions) {
            if (s.conversationKey() == conversationKey) {
                m_model->showProjectConversation(s, path);
                return;
            }
        }
    }
}

void ProjectsPageModel::back()
{
    if (!m_model)
        return;
    // The folder is picked while m_conversationPath still holds it; clearing the path in the model
    // below can lead to a rebuild that resets it.
    if (m_conversationPath)
        setSelectedPath(*m_conversationPath);
    if (m_model->projectConversationPath()) {
        m_model->setProjectConversationPath(std::nullopt);
        m_model->setOpenSessionKey(std::nullopt);
    }
}

void ProjectsPageModel::addFolders()
{
    FolderChooser::Request request;
    request.title = QStringLiteral("Choose the project folders Claude and Codex may work in.");
    request.acceptLabel = QStringLiteral("Add");
    request.multiple = true;
    // The answer may come after the page is gone, so the callback holds a guarded pointer and
    // checks it first.
    QPointer<ProjectsPageModel> self(this);
    FolderChooser::shared().choose(request, this, [self](FolderChooser::Answer answer) {
        if (!self)
            return;
        switch (answer.outcome) {
        case FolderChooser::Outcome::chosen:
            self->foldersChosen(answer.folders);
            break;
        case FolderChooser::Outcome::cancelled:
            break;
        case FolderChooser::Outcome::unavailable:
            emit self->chooserFailed();
            break;
        }
    });
}

void ProjectsPageModel::foldersChosen(const QStringList &folders)
{
    if (!m_model || folders.isEmpty())
        return;
    // The page's dialog hands over addresses.
    QStringList paths;
    for (const QString &folder : folders) {
        const QUrl url(folder);
        paths.append(url.isLocalFile() ? url.toLocalFile() : folder);
    }
    m_model->addFolders(paths);
}

void ProjectsPageModel::step(int by)
{
    // The listed order: the running folders, then the others.
    QStringList order;
    for (const QVariantList *rows : {&m_runningRows, &m_otherRows}) {
        for (const QVariant &row : *rows)
            order.append(row.toMap().value(QStringLiteral("path")).toString());
    }
    if (order.isEmpty())
        return;
    const qsizetype at = order.indexOf(selectedProject());
    // The ends don't wrap: with three rows, a step of 1 from index 2 gives 3, clamped back to 2.
    // The empty list has returned already, so the upper bound is at least 0.
    const qsizetype next = std::clamp<qsizetype>(at + by, 0, order.size() - 1);
    setSelectedPath(order[next]);
}

void ProjectsPageModel::userChanged()
{
    // A repeated signal for the same user must not throw away drafts, search and choice.
    if (!m_model || m_model->userId() == m_userId)
        return;
    m_userId = m_model->userId();
    m_drafts->clear();
    // The fields are cleared directly because the setters would each rebuild; one rebuild at the
    // end covers both.
    if (!m_query.isEmpty()) {
        m_query.clear();
        emit queryChanged();
    }
    if (m_selectedPath) {
        m_selectedPath.reset();
        emit selectedPathChanged();
    }
    rebuild();
}

QString ProjectsPageModel::runningHeader() const
{
    return QStringLiteral("Running \u00B7 ") + QString::number(m_runningCount);
}

QString ProjectsPageModel::otherHeader() const
{
    return m_runningCount > 0 ? QStringLiteral("Other folders") : QStringLiteral("Folders");
}

QString ProjectsPageModel::footer() const
{
    return ProjectRules::counted(m_filtered.size(), QStringLiteral("folder"));
}

QString ProjectsPageModel::conversationName() const
{
    if (!m_conversationPath)
        return {};
    const QString last = paths::lastComponent(*m_conversationPath);
    // A path without a last component is shown whole rather than as an empty name.
    return last.isEmpty() ? *m_conversationPath : last;
}

QVariantMap ProjectsPageModel::row(const ProjectSummary &project) const
{
    // Callers must have checked m_model, as rebuild does. The running count is a subset of the
    // live one: two live sessions, one of them busy, give "1 running" and "2 live sessions".
    const MacSnapshot &snapshot = m_model->snapshot();
    qsizetype live = 0;
    qsizetype running = 0;
    for (const MacSession &s : project.sessions) {
        if (!snapshot.isLive(s))
            continue;
        ++live;
        if (s.state() == MacSessionState::busy)
            ++running;
    }
    return {{QStringLiteral("path"), project.path},
            {QStringLiteral("name"), project.name()},
            {QStringLiteral("displayPath"), ProjectCatalog::displayPath(project.path, m_model->home())},
            {QStringLiteral("running"), running},
            {QStringLiteral("runningText"), QString::number(running) + QStringLiteral(" running")},
            {QStringLiteral("liveText"), ProjectRules::counted(live, QStringLiteral("live session"))}};
}

void ProjectsPageModel::rebuild()
{
    if (!m_model)
        return;
    // What the getters return now is kept for comparison, since the fields behind them are
    // overwritten below.
    const QString shownBefore = selectedProject();
    const QString keyBefore = conversationKey();
    const QString pathBefore = conversationPath();
    const bool hadProjects = hasProjects();
    const qsizetype filteredBefore = m_filtered.size();
    const QVariantList runningBefore = m_runningRows;
    const QVariantList otherBefore = m_otherRows;

    m_projects = m_model->projects();
    m_filtered = ProjectRules::filter(m_projects, m_query);
    // m_selectedPath itself is left alone, so a choice hidden by the search returns once the query
    // lets it through.
    m_selected = ProjectRules::selected(m_filtered, m_selectedPath);
    const MacSnapshot &snapshot = m_model->snapshot();
    m_runningRows.clear();
    m_otherRows.clear();
    for (const ProjectSummary &p : std::as_const(m_filtered)) {
        if (ProjectRules::running(p, snapshot))
            m_runningRows.append(row(p));
        else
            m_otherRows.append(row(p));
    }
    m_runningCount = m_runningRows.size();

    // Reset first, so that a conversation is held only together with a path; conversationPath()
    // dereferences the path on that assumption.
    m_conversation.reset();
    m_conversationPath = m_model->projectConversationPath();
    if (m_conversationPath)
        m_conversation = m_model->projectSession(m_model->sessionNavigation().displayed, *m_conversationPath);
    if (runningBefore != m_runningRows || otherBefore != m_otherRows)
        emit rowsChanged();
    // The running rows count here too because the headers depend on them; a change in the other
    // rows' contents alone needs only rowsChanged.
    if (shownBefore != selectedProject() || keyBefore != conversationKey() || pathBefore != conversationPath()
        || hadProjects != hasProjects() || filteredBefore != m_filtered.size() || runningBefore != m_runningRows)
        emit changed();
}

} // namespace marl
