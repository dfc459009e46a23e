/*
 * Keeps the state of one project's page in step with AppModel and the disk. Model signals, folder
 * changes and a new path all lead to rebuild(), which finds the project by path, derives its
 * buttons, sessions and status line through ProjectRules, and compares them with the previous
 * values before signalling. The actions work on the m_project and m_offered that the last
 * rebuild() left behind. Opening a conversation is only signalled to the outside, while starting a
 * session and removing a folder go to AppModel.
 */
#include "Projects/ProjectDetailModel.h"

#include "AppModel/AppModel.h"
#include "Desktop/FolderRevealer.h"
#include "Models/ProjectCatalog.h"
#include "Projects/ProjectRules.h"

#include <QCoroTask>
#include <QFileInfo>

namespace marl {

namespace {

// The order matters: rebuild() fills m_offered in this sequence and pressAssistant() uses one
// index for both.
constexpr AssistantProvider buttonProviders[] = {AssistantProvider::claude, AssistantProvider::codex};

} // namespace

ProjectDetailModel::ProjectDetailModel(QObject *parent) : ProjectDetailModel(AppModel::instance(), parent) {}

ProjectDetailModel::ProjectDetailModel(AppModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_revealAvailable(FolderRevealer::shared().available())
{
    // These cover what rebuild() reads from the model; a new input there needs its signal in this
    // list, or the page goes stale.
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::localChanged, &AppModel::savedFoldersChanged,
                        &AppModel::importedSessionsChanged, &AppModel::linkChanged, &AppModel::activityChanged,
                        &AppModel::historyBusyChanged, &AppModel::accountStateChanged, &AppModel::userIdChanged})
        connect(model, signal, this, &ProjectDetailModel::rebuild);
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, &ProjectDetailModel::rebuild);
    // Gives the fields their first values, as no signal may arrive for a while.
    rebuild();
}

ProjectDetailModel::~ProjectDetailModel()
{
    // A session start still under way is cancelled along with the page.
    disappeared();
}

void ProjectDetailModel::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // The old path's watches go first, or changes there would keep triggering rebuilds. The check
    // is there because QFileSystemWatcher warns when given an empty list.
    if (!m_folderWatch.directories().isEmpty())
        m_folderWatch.removePaths(m_folderWatch.directories());
    // The folder itself (its removal) and its parent (its return).
    for (const QString &watched : {path, QFileInfo(path).path()}) {
        // For /work/app the two candidates are /work/app and /work; one that revealable() turns
        // down is left unwatched.
        if (FolderRevealer::revealable(watched))
            m_folderWatch.addPath(watched);
    }
    emit pathChanged();
    rebuild();
}

QString ProjectDetailModel::displayPath() const
{
    return m_project && m_model ? ProjectCatalog::displayPath(m_project->path, m_model->home()) : QString();
}

bool ProjectDetailModel::removeEnabled() const
{
    // remove() tests the same busy state again, so a call that arrives late does nothing.
    return m_model && !m_model->historyBusy();
}

QString ProjectDetailModel::historyOwner() const
{
    const auto user = m_model ? m_model->user() : std::nullopt;
    return user ? user->id : QString();
}

void ProjectDetailModel::setSelectedHistory(const QString &id)
{
    if (id == m_selectedHistory)
        return;
    m_selectedHistory = id;
    emit selectedHistoryChanged();
}

void ProjectDetailModel::pressAssistant(const QString &provider)
{
    const auto which = fromRaw<AssistantProvider>(provider);
    // An unknown provider name or a path without a project ends here.
    if (!which || !m_project)
        return;
    for (qsizetype i = 0; i < m_offered.size(); ++i) {
        // An offered session is opened instead of starting another. With nothing at index 1,
        // pressing the second provider falls through to start().
        if (buttonProviders[i] == *which && m_offered[i]) {
            emit showConversation(m_offered[i]->conversationKey());
            return;
        }
    }
    start(provider, false);
}

void ProjectDetailModel::start(const QString &provider, bool isolated)
{
    const auto which = fromRaw<AssistantProvider>(provider);
    if (!which || !m_project || !m_model)
        return;
    // One start at a time: a new one cancels its predecessor. m_starting is not cleared when a
    // start ends, so a non-null value does not mean that one is running.
    if (m_starting)
        m_starting->cancel();
    m_starting = std::make_unique<CancelSource>();
    m_model->createProjectSession(*which, *m_project, isolated, m_starting->token());
}

void ProjectDetailModel::openSession(const QString &conversationKey)
{
    emit showConversation(conversationKey);
}

void ProjectDetailModel::reveal()
{
    // Checked at the moment of the click, since the folder may have vanished after the last
    // rebuild().
    if (m_project && FolderRevealer::revealable(m_project->path))
        FolderRevealer::shared().reveal(m_project->path);
}

void ProjectDetailModel::remove()
{
    // Only a saved folder can be removed; a project known from elsewhere is left alone.
    if (m_model && m_project && m_project->saved && !m_model->historyBusy())
        m_model->removeSavedFolder(m_project->path);
}

void ProjectDetailModel::disappeared()
{
    // Does nothing when no start was ever made. The source is kept, so the destructor may come
    // through here again after the page has called it.
    if (m_starting)
        m_starting->cancel();
}

void ProjectDetailModel::rebuild()
{
    if (!m_model)
        return;
    // Copies of the old values, taken before anything is cleared; the comparison at the end
    // depends on them.
    const auto projectBefore = m_project;
    const QVariantList assistantsBefore = m_assistants;
    const QVariantList sessionsBefore = m_sessions;
    const bool shownBefore = m_isolatedShown;
    const bool enabledBefore = m_isolatedEnabled;
    const QString statusBefore = m_statusLine;
    const QString ownerBefore = historyOwner();
    const bool removableBefore = removeEnabled();
    // Starts from nothing, so a project that has left the model's list also loses its buttons,
    // sessions and status line.
    m_project.reset();
    for (const ProjectSummary &p : m_model->projects()) {
        if (p.path == m_path) {
            m_project = p;
            break;
        }
    }
    m_live.clear();
    m_offered.clear();
    m_assistants.clear();
    m_sessions.clear();
    m_isolatedShown = false;
    m_isolatedEnabled = false;
    m_statusLine.clear();
    if (m_project) {
        const MacSnapshot &snapshot = m_model->snapshot();
        // Filled by position: connected, folder present, activity present. The order has to match
        // the fields of Conditions.
        const ProjectRules::Conditions conditions{m_model->link().kind == LinkState::Kind::connected,
                                                  m_project->folderExists(), m_model->activity().has_value()};
        m_live = ProjectRules::liveSessions(*m_project, snapshot);
        for (const AssistantProvider p : buttonProviders) {
            const auto offered = ProjectRules::offeredSession(*m_project, p, snapshot);
            // Appended even when empty, which keeps the indexes in line with buttonProviders.
            m_offered.append(offered);
            // The text follows the choice pressAssistant() will make: "View " when a session is
            // offered, "New " when one would be started.
            m_assistants.append(QVariantMap{
                {QStringLiteral("provider"), rawValue(p)},
                {QStringLiteral("name"), displayName(p)},
                {QStringLiteral("actionText"), (offered ? QStringLiteral("View ") : QStringLiteral("New ")) + displayName(p)},
                {QStringLiteral("enabled"), ProjectRules::assistantEnabled(*m_project, conditions, offered.has_value())}});
        }
        // as_const keeps a Qt container from detaching, and so from being copied, in a range-for.
        for (const MacSession &s : std::as_const(m_live)) {
            m_sessions.append(QVariantMap{{QStringLiteral("key"), s.conversationKey()},
                                          {QStringLiteral("title"), s.displayTitle()},
                                          {QStringLiteral("stateLabel"), ProjectRules::stateLabel(s.state())},
                                          {QStringLiteral("provider"), rawValue(s.provider())},
                                          {QStringLiteral("help"), QStringLiteral("Open ") + s.displayTitle()}});
        }
        m_isolatedShown = ProjectRules::isolatedMenuShown(*m_project, m_model->thisDevice());
        m_isolatedEnabled = ProjectRules::isolatedMenuEnabled(conditions);
        // No status line becomes an empty string, the same value as for a missing project.
        m_statusLine = ProjectRules::statusLine(*m_project, conditions).value_or(QString());
    }
    // The rows and buttons are made from these: only a real change redraws them.
    if (projectBefore != m_project || assistantsBefore != m_assistants || sessionsBefore != m_sessions
        || shownBefore != m_isolatedShown || enabledBefore != m_isolatedEnabled || statusBefore != m_statusLine
        || ownerBefore != historyOwner() || removableBefore != removeEnabled())
        emit changed();
}

} // namespace marl
