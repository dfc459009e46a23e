#include "Sessions/SessionTranscriptModel.h"

#include "AppModel/AppModel.h"
#include "Sessions/DecisionPresentation.h"

namespace marl {

namespace {

QString deliveryName(const std::optional<AssistantMessage::Delivery> &delivery)
{
    if (!delivery)
        return {};
    return *delivery == AssistantMessage::Delivery::sending ? QStringLiteral("sending") : QStringLiteral("failed");
}

QString kindName(SessionTranscriptModel::Kind kind)
{
    switch (kind) {
    case SessionTranscriptModel::Kind::empty:
        return QStringLiteral("empty");
    case SessionTranscriptModel::Kind::message:
        return QStringLiteral("message");
    case SessionTranscriptModel::Kind::activity:
        return QStringLiteral("activity");
    case SessionTranscriptModel::Kind::error:
        return QStringLiteral("error");
    }
    return {};
}

} // namespace

SessionTranscriptModel::SessionTranscriptModel(QObject *parent) : SessionTranscriptModel(AppModel::instance(), parent) {}

SessionTranscriptModel::SessionTranscriptModel(AppModel *model, QObject *parent) : QAbstractListModel(parent), m_model(model) {}

int SessionTranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SessionTranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const bool isMessage = row.kind == Kind::message;
    switch (role) {
    case KindRole:
        return kindName(row.kind);
    case MessageIdRole:
        return isMessage ? row.message.id : QString();
    case RoleRole:
        return isMessage ? rawValue(row.message.role) : QString();
    case TextRole:
        return row.message.text;
    case DeliveryRole:
        return isMessage ? deliveryName(row.message.delivery) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionTranscriptModel::roleNames() const
{
    return {{KindRole, "kind"},
            {MessageIdRole, "messageId"},
            {RoleRole, "role"},
            {TextRole, "text"},
            {DeliveryRole, "delivery"}};
}

void SessionTranscriptModel::setFollowsLiveConversation(bool follow)
{
    if (follow == m_followsLive)
        return;
    m_followsLive = follow;
    disconnect(m_liveConnection);
    if (follow && m_model) {
        m_liveConnection = connect(m_model, &AppModel::conversationChanged, this, &SessionTranscriptModel::followLive);
        followLive();
    } else {
        emit changed();
    }
}

void SessionTranscriptModel::followLive()
{
    if (m_model)
        setConversation(m_model->conversation());
}

void SessionTranscriptModel::setViewOnly(bool viewOnly)
{
    if (viewOnly == m_viewOnly)
        return;
    m_viewOnly = viewOnly;
    emit changed();
}

void SessionTranscriptModel::setConversation(std::optional<AssistantConversationState> state)
{
    const bool wasPresent = m_state.has_value();
    m_state = std::move(state);
    m_messages = m_state ? DecisionPresentation::visibleMessages(m_state->messages, m_state->decisions)
                         : QList<AssistantMessage>();
    QList<Row> rows;
    const auto line = [&rows](Kind kind, const QString &text) {
        Row row{kind, {}};
        row.message.text = text;
        rows.append(row);
    };
    if (const QString empty = emptyText(); !empty.isEmpty())
        line(Kind::empty, empty);
    for (const AssistantMessage &m : std::as_const(m_messages))
        rows.append(Row{Kind::message, m});
    if (working())
        line(Kind::activity, activityText());
    if (const QString error = errorText(); !error.isEmpty())
        line(Kind::error, error);
    applyRows(rows);

    const std::optional<QString> last = m_messages.isEmpty() ? std::nullopt : std::optional<QString>(m_messages.last().text);
    bool firstShown = false;
    std::optional<int> follow;
    if (!m_state) {
        m_initialRow = -1;
        m_lastText.reset();
    } else if (!wasPresent) {
        // The conversation's own last message, which has no row when it is hidden.
        m_initialRow = m_state->messages.isEmpty() ? -1 : rowOf(Kind::message, m_state->messages.last().id);
        m_lastText = last;
        firstShown = true;
    } else if (last != m_lastText) {
        m_lastText = last;
        const int target = working() ? rowOf(Kind::activity) : rowOf(Kind::message, m_messages.isEmpty() ? QString() : m_messages.last().id);
        if (target >= 0)
            follow = target;
    }
    emit changed();
    if (firstShown)
        emit shown();
    if (follow)
        emit followRequested(*follow);
}

int SessionTranscriptModel::rowOf(Kind kind, const QString &messageId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows.at(i);
        if (row.kind == kind && (kind != Kind::message || row.message.id == messageId))
            return int(i);
    }
    return -1;
}

void SessionTranscriptModel::applyRows(const QList<Row> &rows)
{
    // Walk both lists by identity: rows that stay keep their place (and are updated when their
    // content changed), rows that left are removed, new ones inserted where they belong.
    const auto same = [](const Row &a, const Row &b) { return a.kind == b.kind && a.message.id == b.message.id; };
    qsizetype i = 0;
    for (qsizetype j = 0; j < rows.size(); ++j) {
        const Row &fresh = rows.at(j);
        if (i < m_rows.size() && !same(m_rows.at(i), fresh)) {
            qsizetype later = -1;
            for (qsizetype k = i + 1; k < m_rows.size(); ++k) {
                if (same(m_rows.at(k), fresh)) {
                    later = k;
                    break;
                }
            }
            if (later > 0) {
                beginRemoveRows({}, int(i), int(later - 1));
                m_rows.remove(i, later - i);
                endRemoveRows();
            }
        }
        if (i < m_rows.size() && same(m_rows.at(i), fresh)) {
            update(i, fresh);
        } else {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, fresh);
            endInsertRows();
        }
        ++i;
    }
    if (i < m_rows.size()) {
        beginRemoveRows({}, int(i), int(m_rows.size() - 1));
        m_rows.remove(i, m_rows.size() - i);
        endRemoveRows();
    }
}

void SessionTranscriptModel::update(qsizetype row, const Row &fresh)
{
    Row &kept = m_rows[row];
    if (kept == fresh)
        return;
    QList<int> roles;
    if (kept.message.role != fresh.message.role)
        roles << RoleRole;
    if (kept.message.text != fresh.message.text)
        roles << TextRole;
    if (kept.message.delivery != fresh.message.delivery)
        roles << DeliveryRole;
    kept = fresh;
    if (!roles.isEmpty())
        emit dataChanged(index(int(row)), index(int(row)), roles);
}

bool SessionTranscriptModel::working() const
{
    return m_state && m_state->busy && m_state->decisions.isEmpty();
}

QString SessionTranscriptModel::activityText() const
{
    if (!working())
        return {};
    if (m_state->tool)
        return QStringLiteral("Running ") + *m_state->tool + QStringLiteral("\u2026");
    return QStringLiteral("Working\u2026");
}

QString SessionTranscriptModel::emptyText() const
{
    if (!m_state || !m_messages.isEmpty() || !m_state->decisions.isEmpty())
        return {};
    return m_viewOnly ? QStringLiteral("No recent messages in this session.")
                      : QStringLiteral("No messages yet. Send a request below. You can also type in the terminal; Marl follows both.");
}

QString SessionTranscriptModel::errorText() const
{
    if (!m_state)
        return {};
    if (m_state->error)
        return *m_state->error;
    return m_state->stopError.value_or(QString());
}

} // namespace marl
