/*
 * Shows one imported conversation and resumes it. setEntryId() copies the matching session out of
 * AppModel, load() fetches its preview and resume() opens it; the last two run as static
 * coroutines that write back through a guarded pointer. Both report failures through the same
 * m_issue, which each clears when it starts. The entry has to be found first, since load() and
 * resume() do nothing without it.
 */
#include "ProjectHistoryViews/HistoryReaderModel.h"

#include "AppModel/AppModel.h"
#include "Models/ProjectCatalog.h"
#include "ProjectHistoryViews/HistoryTexts.h"

namespace marl {

HistoryReaderModel::HistoryReaderModel(QObject *parent) : HistoryReaderModel(AppModel::instance(), parent) {}

HistoryReaderModel::HistoryReaderModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    for (auto signal : {&AppModel::snapshotChanged, &AppModel::localChanged, &AppModel::linkChanged,
                        &AppModel::historyResumeIDChanged, &AppModel::updateBlocksWorkChanged})
        connect(model, signal, this, &HistoryReaderModel::changed);
}

HistoryReaderModel::~HistoryReaderModel()
{
    // Leaving drops both operations, whereas close() stops just the resume.
    if (m_loading)
        m_loading->cancel();
    if (m_resuming)
        m_resuming->cancel();
}

void HistoryReaderModel::setEntryId(const QString &id)
{
    // entryId() also returns an id that matched nothing, so setting that id again does not repeat
    // the search.
    if (id == entryId())
        return;
    m_entryId = id;
    m_entry.reset();
    if (m_model) {
        for (const ImportedSession &s : m_model->importedSessions()) {
            if (s.id() == id) {
                // A copy, so later changes to the model's list do not alter the conversation being
                // read.
                m_entry = s;
                break;
            }
        }
    }
    emit entryChanged();
}

void HistoryReaderModel::setOwner(const QString &owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    emit entryChanged();
}

QString HistoryReaderModel::provider() const
{
    return m_entry ? rawValue(m_entry->provider) : QString();
}

QString HistoryReaderModel::providerName() const
{
    return m_entry ? displayName(m_entry->provider) : QString();
}

QString HistoryReaderModel::title() const
{
    return m_entry ? m_entry->title : QString();
}

QString HistoryReaderModel::folder() const
{
    return m_entry && m_model ? ProjectCatalog::displayPath(m_entry->project, m_model->home()) : QString();
}

QVariantList HistoryReaderModel::messages() const
{
    QVariantList rows;
    if (!m_preview || !m_entry)
        return rows;
    for (const HistoryPreview::Message &m : m_preview->messages)
        rows.append(QVariantMap{{QStringLiteral("speaker"), HistoryTexts::speaker(m.role, m_entry->provider)},
                                {QStringLiteral("text"), m.text},
                                {QStringLiteral("markdown"), m.role == QLatin1String("assistant")}});
    return rows;
}

QString HistoryReaderModel::primaryLabel() const
{
    if (!m_entry || !m_model)
        return QStringLiteral("Resume session");
    const auto &config = m_model->local().config;
    // Without a config there is no device id, and the live session is looked up with nullopt.
    const auto device = config ? std::optional<QString>(config->deviceId()) : std::nullopt;
    return m_entry->liveSession(m_model->snapshot(), device) ? QStringLiteral("Open live session")
                                                              : QStringLiteral("Resume session");
}

bool HistoryReaderModel::primaryEnabled() const
{
    if (!m_entry || !m_model)
        return false;
    return !m_model->historyResumeID() && m_model->link().kind == LinkState::Kind::connected
           && !m_model->updateBlocksWork();
}

void HistoryReaderModel::load()
{
    if (!m_entry)
        return;
    // The running load is cancelled before its source is replaced; its coroutine then finds its
    // own token cancelled and leaves the newer load's state alone. A preview already loaded stays
    // in place meanwhile.
    if (m_loading)
        m_loading->cancel();
    m_loading = std::make_unique<CancelSource>();
    m_issue.reset();
    emit changed();
    runLoad(this, m_model, *m_entry, m_owner, m_loading->token(), m_attempt);
}

void HistoryReaderModel::retry()
{
    // Must precede load(), which hands the new number to runLoad(); a result from attempt 0 no
    // longer fits once m_attempt is 1.
    ++m_attempt;
    load();
}

QCoro::Task<void> HistoryReaderModel::runLoad(QPointer<HistoryReaderModel> self, QPointer<AppModel> model,
                                              ImportedSession entry, QString owner, CancelToken token, int attempt)
{
    if (!model)
        co_return;
    const auto preview = co_await model->readHistory(entry, owner, token);
    // Three reasons to drop a result: the reader is gone, this load was cancelled, or a retry has
    // begun since.
    if (!self || token.isCancelled() || self->m_attempt != attempt)
        co_return;
    if (preview) {
        self->m_preview = *preview;
        emit self->previewChanged();
    } else if (!preview.error().isCancelled()) {
        self->m_issue = preview.error().message();
    }
    emit self->changed();
}

void HistoryReaderModel::resume()
{
    // m_resuming doubles as the running flag, so a second press while one resume is pending does
    // nothing.
    if (!m_entry || m_resuming || !primaryEnabled())
        return;
    m_issue.reset();
    m_resuming = std::make_unique<CancelSource>();
    emit changed();
    runResume(this, m_model, *m_entry, m_resuming->token());
}

QCoro::Task<void> HistoryReaderModel::runResume(QPointer<HistoryReaderModel> self, QPointer<AppModel> model,
                                                ImportedSession entry, CancelToken token)
{
    if (!model)
        co_return;
    const auto resumed = co_await model->resumeHistory(entry, token);
    if (!self)
        co_return;
    // Cleared on success, failure and cancellation alike, and before the signals, so that handlers
    // read resuming() as false. No attempt number is needed, as resume() lets just one run at a
    // time.
    self->m_resuming.reset();
    if (resumed) {
        emit self->changed();
        emit self->finished();
        co_return;
    }
    const QString message = resumed.error().message();
    // An error without a message leaves m_issue empty, as resume() set it.
    if (!message.isEmpty())
        self->m_issue = message;
    emit self->changed();
}

void HistoryReaderModel::close()
{
    // m_resuming stays set until runResume() returns and resets it, so resuming() remains true for
    // that time.
    if (m_resuming)
        m_resuming->cancel();
}

} // namespace marl
