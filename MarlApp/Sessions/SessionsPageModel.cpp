#include "Sessions/SessionsPageModel.h"

#include "AppModel/AppModel.h"
#include "Models/ProjectCatalog.h"

#include <QCoroTask>

namespace marl {

namespace {

const QString dot = QStringLiteral(" \u00B7 ");

QString lastComponent(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString name = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
    return name.isEmpty() ? path : name;
}

bool hasDecision(const QList<PendingDecision> &decisions, const MacSession &session)
{
    return std::any_of(decisions.cbegin(), decisions.cend(), [&](const PendingDecision &d) {
        return d.deviceId == session.deviceId() && d.provider == session.provider() && d.sessionId == session.id();
    });
}

} // namespace

SessionsPageModel::SessionsPageModel(QObject *parent) : SessionsPageModel(AppModel::instance(), parent) {}

SessionsPageModel::SessionsPageModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::snapshotLoadedChanged,
                        &AppModel::snapshotErrorChanged, &AppModel::sessionNavigationChanged,
                        &AppModel::answeringInboxChanged, &AppModel::inboxErrorsChanged,
                        &AppModel::pendingDecisionCountChanged})
        connect(model, signal, this, &SessionsPageModel::rebuild);
    connect(model, &AppModel::userIdChanged, this, &SessionsPageModel::userChanged);
    m_userId = model->userId();
    rebuild();
}

void SessionsPageModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    filtersChanged();
}

QString SessionsPageModel::filter() const
{
    return m_filter ? rawValue(*m_filter) : QString();
}

void SessionsPageModel::setFilter(const QString &provider)
{
    setProviderFilter(fromRaw<AssistantProvider>(provider));
}

void SessionsPageModel::setProviderFilter(std::optional<AssistantProvider> provider)
{
    if (provider == m_filter)
        return;
    m_filter = provider;
    emit filterChanged();
    filtersChanged();
}

QString SessionsPageModel::filterLabel() const
{
    return m_filter ? displayName(*m_filter) : QStringLiteral("All assistants");
}

// A new search or filter closes the open session and starts with every matching folder open.
void SessionsPageModel::filtersChanged()
{
    m_collapsedMatches.clear();
    if (m_model)
        m_model->setOpenSessionKey(std::nullopt);
    rebuild();
}

void SessionsPageModel::userChanged()
{
    if (!m_model || m_model->userId() == m_userId)
        return;
    m_userId = m_model->userId();
    m_collapsed.clear();
    m_drafts.clear();
    const bool reset = !m_query.isEmpty() || m_filter;
    m_query.clear();
    m_filter.reset();
    emit queryChanged();
    emit filterChanged();
    if (reset)
        filtersChanged();
    else
        rebuild();
}

QString SessionsPageModel::folderId(const SessionDirectory::ProjectID &id)
{
    return id.device + u'\n' + id.path;
}

void SessionsPageModel::toggleFolder(const QString &id)
{
    QSet<QString> &set = collapseSet();
    if (!set.remove(id))
        set.insert(id);
    rebuild();
}

void SessionsPageModel::openSession(const QString &key)
{
    if (!m_model)
        return;
    for (const MacSession &session : m_model->snapshot().sessions) {
        if (session.conversationKey() == key) {
            m_model->open(session, false, std::nullopt);
            return;
        }
    }
}

void SessionsPageModel::showOverview()
{
    if (m_model)
        m_model->setOpenSessionKey(std::nullopt);
    setQuery({});
    setProviderFilter(std::nullopt);
}

void SessionsPageModel::clearFilters()
{
    setQuery({});
    setProviderFilter(std::nullopt);
}

void SessionsPageModel::refresh()
{
    if (m_model)
        m_model->refresh();
}

void SessionsPageModel::review(const QString &decisionId)
{
    if (!m_model)
        return;
    for (const PendingDecision &d : m_model->pendingDecisions()) {
        if (d.id() == decisionId) {
            m_model->review(d);
            return;
        }
    }
}

void SessionsPageModel::openProjects()
{
    if (m_model)
        m_model->setPage(AppPage::projects);
}

void SessionsPageModel::setDraft(const QString &key, const QString &text)
{
    if (text.isEmpty())
        m_drafts.remove(key);
    else
        m_drafts.insert(key, text);
}

QString SessionsPageModel::overviewTitle() const
{
    return m_directory.filtering ? QStringLiteral("Session results") : QStringLiteral("Live sessions");
}

QString SessionsPageModel::overviewSubtitle() const
{
    if (m_directory.projects.isEmpty())
        return {};
    const qsizetype live = m_directory.working.size() + m_directory.ready.size() + m_directory.viewOnly.size();
    const auto counted = std::count_if(m_directory.projects.cbegin(), m_directory.projects.cend(), [](const auto &p) {
        return !p.id.path.isEmpty() && p.sessions.first().state() != MacSessionState::offline;
    });
    QString text = QString::number(live) + QStringLiteral(" live");
    if (counted > 0)
        text += dot + QString::number(counted) + (counted == 1 ? QStringLiteral(" project") : QStringLiteral(" projects"));
    return text;
}

QString SessionsPageModel::emptyState() const
{
    if (!m_directory.projects.isEmpty() || !m_model)
        return {};
    if (m_model->snapshotError())
        return QStringLiteral("error");
    if (!m_model->snapshotLoaded())
        return QStringLiteral("loading");
    if (m_directory.filtering)
        return QStringLiteral("noMatches");
    return QStringLiteral("noSessions");
}

QString SessionsPageModel::snapshotErrorText() const
{
    return m_model ? m_model->snapshotError().value_or(QString()) : QString();
}

bool SessionsPageModel::refreshBanner() const
{
    return m_model && m_model->snapshotError() && !m_directory.projects.isEmpty();
}

QVariantMap SessionsPageModel::overviewRow(const MacSession &session) const
{
    const MacSnapshot &snapshot = m_model->snapshot();
    QStringList details{displayName(session.provider())};
    if (const QString folder = lastComponent(session.cwd().trimmed()); !folder.isEmpty())
        details.append(folder);
    if (snapshot.devices.size() >= 2) {
        if (const auto device = snapshot.device(session.deviceId()))
            details.append(device->name);
    }
    const QString title = session.displayTitle();
    return {
        {QStringLiteral("key"), session.conversationKey()},
        {QStringLiteral("title"), title},
        {QStringLiteral("provider"), rawValue(session.provider())},
        {QStringLiteral("state"), rawValue(session.state())},
        {QStringLiteral("details"), details.join(dot)},
        {QStringLiteral("tooltip"), title + u'\n' + ProjectCatalog::displayPath(session.cwd(), m_model->home())},
        {QStringLiteral("accessibleLabel"), QStringLiteral("Open ") + title + QStringLiteral(", ")
                                                + displayName(session.provider()) + QStringLiteral(", ")
                                                + label(session.state())},
    };
}

void SessionsPageModel::rebuild()
{
    if (!m_model)
        return;
    const MacSnapshot &snapshot = m_model->snapshot();
    const QList<PendingDecision> pending = m_model->pendingDecisions();
    m_directory = SessionDirectory(snapshot, m_query, m_filter);

    m_selected.reset();
    if (const auto &displayed = m_model->openSessionKey()) {
        for (const MacSession &session : snapshot.sessions) {
            if (session.conversationKey() != *displayed)
                continue;
            if (snapshot.isLive(session) || snapshot.isPrevious(session) || hasDecision(pending, session))
                m_selected = session;
            break;
        }
    }

    const auto &attempt = m_model->sessionNavigation().opening;
    const std::optional<QString> opening = attempt ? std::optional<QString>(attempt->key) : std::nullopt;
    m_folders.clear();
    for (const auto &project : m_directory.projects) {
        const QString id = folderId(project.id);
        const bool expanded = !collapseSet().contains(id);
        const QString name = SessionDirectory::displayName(project.id);
        const auto device = snapshot.device(project.id.device);
        const qsizetype count = project.sessions.size();
        QVariantList rows;
        for (const MacSession &session : project.sessions) {
            const QString key = session.conversationKey();
            const QString title = session.displayTitle();
            const QString assistant = displayName(session.provider());
            rows.append(QVariantMap{
                {QStringLiteral("key"), key},
                {QStringLiteral("title"), title},
                {QStringLiteral("provider"), rawValue(session.provider())},
                {QStringLiteral("state"), rawValue(session.state())},
                {QStringLiteral("opening"), opening == key},
                {QStringLiteral("busy"), session.state() == MacSessionState::busy},
                {QStringLiteral("selected"), m_model->openSessionKey() == key},
                {QStringLiteral("accessibleLabel"), assistant + QStringLiteral(", ") + title + QStringLiteral(", ") + label(session.state())},
                {QStringLiteral("tooltip"), title + u'\n' + assistant + dot + label(session.state())},
            });
        }
        m_folders.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("expanded"), expanded},
            {QStringLiteral("count"), count},
            {QStringLiteral("dot"), !expanded && project.sessions.first().state() == MacSessionState::busy},
            {QStringLiteral("accessibleLabel"), name + QStringLiteral(", ") + QString::number(count)
                                                    + (count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"))},
            {QStringLiteral("accessibleValue"), expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed")},
            {QStringLiteral("tooltip"), device ? project.id.path + dot + device->name : project.id.path},
            {QStringLiteral("sessions"), expanded ? rows : QVariantList{}},
        });
    }

    m_inbox.clear();
    for (const PendingDecision &d : pending) {
        m_inbox.append(QVariantMap{
            {QStringLiteral("id"), d.id()},
            {QStringLiteral("title"), d.decision.title},
            {QStringLiteral("provider"), rawValue(d.provider)},
        });
    }

    m_sections.clear();
    const struct {
        const char *title;
        const QList<MacSession> *sessions;
        const char *symbol;
        const char *color;
    } table[] = {
        {"Working now", &m_directory.working, "waveform", "accent"},
        {"Ready", &m_directory.ready, "circle.fill", "success"},
        {"View only", &m_directory.viewOnly, "eye", "secondary"},
        {"Previous sessions", &m_directory.previous, "clock", "secondary"},
    };
    for (const auto &entry : table) {
        if (entry.sessions->isEmpty())
            continue;
        QVariantList rows;
        for (const MacSession &session : *entry.sessions)
            rows.append(overviewRow(session));
        m_sections.append(QVariantMap{
            {QStringLiteral("title"), QString::fromLatin1(entry.title)},
            {QStringLiteral("symbol"), QString::fromLatin1(entry.symbol)},
            {QStringLiteral("color"), QString::fromLatin1(entry.color)},
            {QStringLiteral("count"), entry.sessions->size()},
            {QStringLiteral("rows"), rows},
        });
    }
    emit changed();
}

} // namespace marl
