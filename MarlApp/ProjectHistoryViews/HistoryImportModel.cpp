/*
 * Backs the history import: one object tells whether an import can be offered and for which user,
 * the other carries a single sheet from scan through ticking to import. scan() and startImport()
 * each set their state, announce it and hand over to a static coroutine, which awaits AppModel and
 * writes the outcome back. The phase follows from m_scan and m_issue together, and m_importing
 * freezes the selection while an import runs. The owner has to be set before scan(), which passes
 * on a copy of it.
 */
#include "ProjectHistoryViews/HistoryImportModel.h"

#include "AppModel/AppModel.h"
#include "Models/Paths.h"
#include "Models/ProjectCatalog.h"
#include "ProjectHistoryViews/HistoryTexts.h"

#include <algorithm>

namespace marl {

HistoryImportModel::HistoryImportModel(QObject *parent) : HistoryImportModel(AppModel::instance(), parent) {}

HistoryImportModel::HistoryImportModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // The loop works because these signals share one member-pointer type; a signal with a
    // different signature would break the deduction of the list.
    for (auto signal : {&AppModel::accountStateChanged, &AppModel::userIdChanged, &AppModel::previewModeChanged,
                        &AppModel::historyBusyChanged})
        connect(model, signal, this, &HistoryImportModel::changed);
}

bool HistoryImportModel::available() const
{
    return m_model && m_model->user() && !m_model->previewMode() && !m_model->historyBusy();
}

QString HistoryImportModel::owner() const
{
    const auto user = m_model ? m_model->user() : std::nullopt;
    return user ? user->id : QString();
}

// ---- the sheet ----

HistoryImportSheetModel::HistoryImportSheetModel(QObject *parent) : HistoryImportSheetModel(AppModel::instance(), parent) {}

HistoryImportSheetModel::HistoryImportSheetModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(model, &AppModel::historyBusyChanged, this, &HistoryImportSheetModel::changed);
}

HistoryImportSheetModel::~HistoryImportSheetModel()
{
    // Just the scan is cancelled: runImport() holds no token and goes on without this object.
    if (m_scanning)
        m_scanning->cancel();
}

void HistoryImportSheetModel::setOwner(const QString &owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    emit ownerChanged();
}

QString HistoryImportSheetModel::phase() const
{
    // A finished scan outranks an issue, so a failed import or rescan keeps the folder list;
    // "failed" needs an issue and no scan at all.
    if (m_scan)
        return m_scan->folders.isEmpty() ? QStringLiteral("empty") : QStringLiteral("choosing");
    return m_issue ? QStringLiteral("failed") : QStringLiteral("scanning");
}

QVariantList HistoryImportSheetModel::folders() const
{
    QVariantList rows;
    if (!m_scan || !m_model)
        return rows;
    for (const HistoryFolder &f : m_scan->folders) {
        const QString last = paths::lastComponent(f.path);
        // A path whose last component comes back empty is shown whole, so no row is left without a
        // name.
        rows.append(QVariantMap{{QStringLiteral("path"), f.path},
                                {QStringLiteral("name"), last.isEmpty() ? f.path : last},
                                {QStringLiteral("displayPath"), ProjectCatalog::displayPath(f.path, m_model->home())},
                                {QStringLiteral("count"), QString::number(f.count)}});
    }
    return rows;
}

QString HistoryImportSheetModel::note() const
{
    if (m_issue || !m_scan)
        return {};
    return HistoryTexts::skippedNote(m_scan->skipped).value_or(QString());
}

bool HistoryImportSheetModel::importEnabled() const
{
    return !m_selected.isEmpty() && !m_importing && m_model && !m_model->historyBusy();
}

void HistoryImportSheetModel::scan()
{
    // Cancelled before it is replaced, so the coroutine holding the old token drops its result
    // when it resumes. An earlier m_scan is kept until a new one succeeds.
    if (m_scanning)
        m_scanning->cancel();
    m_scanning = std::make_unique<CancelSource>();
    m_issue.reset();
    emit changed();
    runScan(this, m_model, m_owner, m_scanning->token(), m_attempt);
}

void HistoryImportSheetModel::retry()
{
    // Raised before scan() copies it: after the first retry, a late result of attempt 0 meets
    // m_attempt 1 and is dropped.
    ++m_attempt;
    scan();
}

// Static, with its arguments by value, because the sheet and the caller's variables may be gone by
// the time the co_await resumes; self must be checked again after it.
QCoro::Task<void> HistoryImportSheetModel::runScan(QPointer<HistoryImportSheetModel> self, QPointer<AppModel> model,
                                                   QString owner, CancelToken token, int attempt)
{
    if (!model)
        co_return;
    const auto scanned = co_await model->scanHistory(owner, token);
    if (!self || token.isCancelled() || self->m_attempt != attempt)
        co_return;
    if (scanned) {
        self->m_scan = *scanned;
        emit self->foldersChanged();
    } else if (!scanned.error().isCancelled()) {
        self->m_issue = scanned.error().message();
    }
    emit self->changed();
}

void HistoryImportSheetModel::setChecked(const QString &path, bool checked)
{
    // Ticking a ticked folder compares true with true and emits nothing. During an import the
    // ticks stay as startImport() copied them.
    if (m_importing || checked == m_selected.contains(path))
        return;
    if (checked)
        m_selected.insert(path);
    else
        m_selected.remove(path);
    emit selectionChanged();
    emit changed();
}

QStringList HistoryImportSheetModel::selectedPaths() const
{
    // QSet has no defined order, so sorting makes the same ticks give the same list.
    QStringList paths(m_selected.cbegin(), m_selected.cend());
    paths.sort();
    return paths;
}

void HistoryImportSheetModel::startImport()
{
    if (!importEnabled())
        return;
    // Set before the coroutine starts, so importEnabled() turns down a second press.
    m_importing = true;
    m_issue.reset();
    emit changed();
    QStringList projects(m_selected.cbegin(), m_selected.cend());
    std::sort(projects.begin(), projects.end());
    runImport(this, m_model, projects, m_owner);
}

QCoro::Task<void> HistoryImportSheetModel::runImport(QPointer<HistoryImportSheetModel> self, QPointer<AppModel> model,
                                                     QStringList projects, QString owner)
{
    if (!model)
        co_return;
    const auto catalog = co_await model->importHistory(projects, owner);
    // Comes before the check of self, so the outcome is still announced after the sheet has
    // closed.
    if (catalog && model)
        model->setNotice(AppModelNotice::make(HistoryTexts::importTone(*catalog), HistoryTexts::importMessage(*catalog)));
    if (!self)
        co_return;
    if (catalog) {
        emit self->finished();
    } else {
        // A cancellation (the model refusing) has no sentence of its own.
        const QString message = catalog.error().message();
        self->m_issue = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    }
    self->m_importing = false;
    emit self->changed();
}

} // namespace marl
