/*
 * Filters the model's imported sessions down to one folder and keeps the result as ready-made
 * rows. A new path or a change of the imported sessions leads to rebuild(), which replaces the
 * rows and signals only when they differ.
 */
#include "ProjectHistoryViews/ProjectHistorySectionModel.h"

#include "AppModel/AppModel.h"
#include "Models/ProjectCatalog.h"
#include "ProjectHistoryViews/HistoryTexts.h"

namespace marl {

ProjectHistorySectionModel::ProjectHistorySectionModel(QObject *parent)
    : ProjectHistorySectionModel(AppModel::instance(), parent)
{
}

ProjectHistorySectionModel::ProjectHistorySectionModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(model, &AppModel::importedSessionsChanged, this, &ProjectHistorySectionModel::rebuild);
}

void ProjectHistorySectionModel::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    rebuild();
}

void ProjectHistorySectionModel::rebuild()
{
    if (!m_model)
        return;
    QVariantList entries;
    if (!m_path.isEmpty()) {
        for (const ImportedSession &s : m_model->importedSessions()) {
            // Just the session's folder is normalised here, so m_path must already be in
            // normalised form to match.
            if (ProjectCatalog::normalize(s.project) != m_path)
                continue;
            entries.append(QVariantMap{{QStringLiteral("id"), s.id()},
                                       {QStringLiteral("provider"), rawValue(s.provider)},
                                       {QStringLiteral("title"), s.title},
                                       {QStringLiteral("date"), HistoryTexts::modifiedText(s)}});
        }
    }
    // Compares the rows by value, so a change that concerns other folders does not make the view
    // draw its list again.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

} // namespace marl
