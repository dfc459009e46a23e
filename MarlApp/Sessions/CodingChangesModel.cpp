/*
 * Loads the turns of one session and the diff of one of them through the backend client, and can
 * first ask the service to restore the files. load() takes the m_loading guard and starts run(), a
 * coroutine that sends up to three requests in order: the restore, the list of turns, then the
 * chosen turn. finish() stores the outcome, releases the guard and emits changed(). A load
 * cancelled by close() never reaches finish(), so close() releases the guard itself, using the
 * generation counters to tell its own load from a later one.
 */
#include "Sessions/CodingChangesModel.h"

#include "AppModel/AppModel.h"
#include "Environment/BackendClient.h"

namespace marl {

namespace {

// A task that is already finished. load() is not a coroutine, so it needs one to return when it
// starts nothing.
QCoro::Task<void> nothing()
{
    co_return;
}

const QString sessionAction = QStringLiteral("mac_session_action");

} // namespace

CodingChangesModel::CodingChangesModel(QObject *parent) : CodingChangesModel(AppModel::instance(), parent) {}

CodingChangesModel::CodingChangesModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    if (model)
        connect(model, &AppModel::snapshotChanged, this, &CodingChangesModel::resolve);
}

// A running load holds this object only through a QPointer, so it stops at its next check, while
// the outcome of a restore is still recorded.
CodingChangesModel::~CodingChangesModel()
{
    m_opening.cancel();
}

void CodingChangesModel::setConversationKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    resolve();
}

// The key is taken from the session too, so later snapshots keep refreshing it through resolve().
void CodingChangesModel::setSession(const MacSession &session)
{
    m_key = session.conversationKey();
    m_session = session;
    emit sessionChanged();
}

// A session that leaves the snapshot keeps its last known form: the sheet stays about it.
void CodingChangesModel::resolve()
{
    if (!m_model || m_key.isEmpty())
        return;
    for (const MacSession &s : m_model->snapshot().sessions) {
        if (s.conversationKey() == m_key) {
            // Without the comparison, a snapshot that leaves this session as it was would still
            // emit sessionChanged().
            if (m_session != s) {
                m_session = s;
                emit sessionChanged();
            }
            return;
        }
    }
}

// Null when nothing is selected and also when the review does not list the selected id. The
// pointer leads into m_review, so it must not be kept past finish().
const CodingChangesReview::Turn *CodingChangesModel::selectedTurn() const
{
    return m_review ? m_review->turn(m_selected) : nullptr;
}

QStringList CodingChangesModel::turnLabels() const
{
    QStringList labels;
    if (!m_review)
        return labels;
    for (qsizetype i = 0; i < m_review->turns.size(); ++i)
        labels.append(CodingChangesReview::label(i, m_review->turns.at(i)));
    return labels;
}

// The position counts within m_review->turns, so it matches turnLabels() and the index pick()
// takes.
int CodingChangesModel::selectedIndex() const
{
    if (!m_review || !m_selected)
        return -1;
    for (qsizetype i = 0; i < m_review->turns.size(); ++i) {
        if (m_review->turns.at(i).requestId == *m_selected)
            return int(i);
    }
    return -1;
}

QString CodingChangesModel::notReadyText() const
{
    const auto *turn = selectedTurn();
    return turn && !turn->ready ? CodingChangesReview::notReadyText(*turn) : QString();
}

bool CodingChangesModel::showsDiff() const
{
    // Only an absent diff counts as none here; an empty one still shows.
    if (!m_review || m_review->turns.isEmpty() || !m_review->diff)
        return false;
    const auto *turn = selectedTurn();
    // A selection the review does not list does not hide the diff; a listed turn that is not ready
    // does.
    return !turn || turn->ready;
}

bool CodingChangesModel::recoveredNote() const
{
    const auto *turn = selectedTurn();
    return showsDiff() && turn && turn->recovered;
}

void CodingChangesModel::setSelected(std::optional<QString> selected)
{
    if (selected == m_selected)
        return;
    m_selected = std::move(selected);
    emit changed();
}

// Review and error are replaced together, so a failure also drops the previous review, while
// m_selected stays. The guard is released before changed() goes out, so a handler can already
// start the next load.
void CodingChangesModel::finish(std::optional<CodingChangesReview> review, std::optional<QString> error)
{
    m_review = std::move(review);
    m_error = std::move(error);
    m_loading = false;
    emit changed();
}

// Unjoined parts of mac/sessions/device/provider/id/changes; run() appends "restore" for the
// restore, and request() has them checked and joined.
QStringList CodingChangesModel::segments(const MacSession &session)
{
    return {QStringLiteral("mac"), QStringLiteral("sessions"), session.deviceId(), rawValue(session.provider()),
            session.id(), QStringLiteral("changes")};
}

QCoro::Task<void> CodingChangesModel::load(bool restore, CancelToken token)
{
    if (m_loading || !m_model || !m_session)
        return nothing();
    m_loading = true;
    // Only the error goes at once. The previous review stays readable until finish() replaces it.
    m_error.reset();
    ++m_generation;
    emit changed();
    // Without a selected turn a restore is a plain reload.
    return run(this, m_model, *m_session, restore ? m_selected : std::nullopt, std::move(token));
}

// Static, with its arguments held by value, because the coroutine can outlive both the call and
// the model object. After each wait self must be checked before it is used.
QCoro::Task<void> CodingChangesModel::run(QPointer<CodingChangesModel> self, QPointer<AppModel> model,
                                          MacSession session, std::optional<QString> restoring, CancelToken token)
{
    const QStringList path = segments(session);
    const QString get = QStringLiteral("GET");
    const QMap<QString, QString> noQuery;
    if (restoring) {
        // Taken before the wait, so that recordRestore() can drop the outcome if the context has
        // changed by the time the reply arrives.
        const QUuid context = model->analyticsContext();
        QStringList restorePath = path;
        restorePath.append(QStringLiteral("restore"));
        QJsonObject body;
        body.insert(QStringLiteral("requestId"), *restoring);
        const Result<QByteArray> restored =
            co_await request(model, QStringLiteral("POST"), restorePath, noQuery, body, restoreLimit);
        // The outcome counts even when the sheet has closed meanwhile.
        recordRestore(model, context, restored.has_value());
        if (!self)
            co_return;
        if (!restored) {
            self->finish(std::nullopt, restored.error().message());
            co_return;
        }
    }

    const Result<QByteArray> first = co_await request(model, get, path, noQuery, std::nullopt, readLimit);
    // Returns without finish() on purpose: close() has released the guard, and after a quick
    // reopening a newer load may hold it.
    if (!self || token.isCancelled())
        co_return;
    if (!first) {
        self->finish(std::nullopt, first.error().message());
        co_return;
    }
    Result<CodingChangesReview> review = CodingChangesReview::decode(*first);
    if (!review) {
        self->finish(std::nullopt, review.error().message());
        co_return;
    }

    // The selection is read after the reply, so a turn picked during the first request is
    // honoured. An id that is no longer listed falls back to the first turn. The pointer leads
    // into review, which must not be moved while chosen is still needed.
    const CodingChangesReview::Turn *chosen = review->turn(self->m_selected);
    if (!chosen && !review->turns.isEmpty())
        chosen = &review->turns.first();
    self->setSelected(chosen ? std::optional<QString>(chosen->requestId) : std::nullopt);
    // With no turns, or a turn that is not ready, the first reply is the result and no second
    // request is sent.
    if (!chosen || !chosen->ready) {
        self->finish(std::move(*review), std::nullopt);
        co_return;
    }

    // The second reply replaces the first as a whole, its list of turns included.
    QMap<QString, QString> query;
    query.insert(QStringLiteral("requestId"), chosen->requestId);
    const Result<QByteArray> second = co_await request(model, get, path, query, std::nullopt, readLimit);
    if (!self || token.isCancelled())
        co_return;
    if (!second) {
        self->finish(std::nullopt, second.error().message());
        co_return;
    }
    Result<CodingChangesReview> shown = CodingChangesReview::decode(*second);
    if (!shown) {
        self->finish(std::nullopt, shown.error().message());
        co_return;
    }
    self->finish(std::move(*shown), std::nullopt);
}

// Nothing is sent for a path the client would refuse: the segment rule first, then the client's
// own check of the whole path.
QCoro::Task<Result<QByteArray>> CodingChangesModel::request(QPointer<AppModel> model, QString method,
                                                            QStringList segments, QMap<QString, QString> query,
                                                            std::optional<QJsonObject> body,
                                                            std::chrono::milliseconds timeout)
{
    const Result<QString> path = BackendClient::path(segments);
    if (!path)
        co_return fail(path.error());
    if (!BackendClient::isValidPath(*path))
        co_return failUser(BackendClient::invalidRequest);
    if (!model)
        co_return failCancelled();
    co_return co_await model->backend().send(std::move(method), *path, std::move(query), std::move(body), timeout);
}

// A restore that request() refused before sending is recorded as failed too.
void CodingChangesModel::recordRestore(AppModel *model, const QUuid &context, bool completed)
{
    if (!model || model->analyticsContext() != context)
        return;
    model->capture(sessionAction, {{QStringLiteral("action"), QStringLiteral("restore_files")},
                                   {QStringLiteral("outcome"), completed ? QStringLiteral("completed") : QStringLiteral("failed")}});
}

void CodingChangesModel::open()
{
    // close() leaves the source cancelled, so a load started with its token would apply nothing;
    // reopening needs a fresh one.
    if (m_opening.isCancelled())
        m_opening = CancelSource();
    const bool starts = !m_loading;
    load(false, m_opening.token());
    // The generation is noted only if this call started a load that is still running. A load
    // already under way belongs to someone else, and close() must not release its guard.
    if (starts && m_loading)
        m_openingGeneration = m_generation;
}

void CodingChangesModel::close()
{
    m_opening.cancel();
    // A cancelled load applies nothing, so the guard it held is released here.
    if (m_loading && m_generation == m_openingGeneration) {
        m_loading = false;
        emit changed();
    }
    if (m_confirm) {
        m_confirm = false;
        emit changed();
    }
}

// Uses a token that close() does not cancel, so the result is applied even after the sheet has
// closed.
void CodingChangesModel::refresh()
{
    load(false);
}

void CodingChangesModel::pick(int index)
{
    // With three turns, 0 to 2 pass; -1 and 3 are ignored.
    if (!m_review || index < 0 || index >= m_review->turns.size())
        return;
    const QString id = m_review->turns.at(index).requestId;
    if (m_selected == id)
        return;
    setSelected(id);
    if (!m_loading)
        load(false);
}

void CodingChangesModel::askToRestore()
{
    if (m_loading || !canRestore() || m_confirm)
        return;
    m_confirm = true;
    emit changed();
}

void CodingChangesModel::cancelRestore()
{
    if (!m_confirm)
        return;
    m_confirm = false;
    emit changed();
}

void CodingChangesModel::confirmRestore()
{
    // This only takes the question off the screen; the load that follows sends the restore for the
    // selected turn.
    cancelRestore();
    load(true);
}

} // namespace marl
