#pragma once

#include "Models/AssistantConversationState.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// The rows of one conversation as the transcript draws them, in order: the empty-state text (only
// without messages and pending decisions), the messages that are not hidden behind a pending
// decision card, the activity row while working, and the error line. Rows are updated in place, so
// a message whose text did not change is not redrawn.
//
// A host feeds it either with setConversation() (the read view does) or by setting
// followsLiveConversation, which follows the assistant socket's conversation through the model.
class SessionTranscriptModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool followsLiveConversation READ followsLiveConversation WRITE setFollowsLiveConversation NOTIFY changed)
    Q_PROPERTY(bool viewOnly READ viewOnly WRITE setViewOnly NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString activityText READ activityText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int initialRow READ initialRow NOTIFY changed)

public:
    enum Roles { KindRole = Qt::UserRole + 1, MessageIdRole, RoleRole, TextRole, DeliveryRole };
    enum class Kind { empty, message, activity, error };

    explicit SessionTranscriptModel(QObject *parent = nullptr);
    SessionTranscriptModel(AppModel *model, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // None clears the transcript; a conversation after none counts as shown anew.
    void setConversation(std::optional<AssistantConversationState> state);
    const std::optional<AssistantConversationState> &conversation() const { return m_state; }

    bool followsLiveConversation() const { return m_followsLive; }
    void setFollowsLiveConversation(bool follow);
    bool viewOnly() const { return m_viewOnly; }
    void setViewOnly(bool viewOnly);

    bool present() const { return m_state.has_value(); }
    // The messages that have rows.
    const QList<AssistantMessage> &messages() const { return m_messages; }
    Kind kind(int row) const { return m_rows.at(row).kind; }
    // Busy, and no decision card stands for the work.
    bool working() const;
    // Empty unless working.
    QString activityText() const;
    // Empty unless there is neither a message nor a pending decision.
    QString emptyText() const;
    QString errorText() const;
    // The row of the conversation's last message when the transcript was first shown, -1 when that
    // message has no row (none, or hidden behind a decision card).
    int initialRow() const { return m_initialRow; }

signals:
    void changed();
    // The transcript was shown with a conversation after none: jump to initialRow without animation.
    void shown();
    // The last shown message's text changed: scroll (animated) so this row is at the bottom (the
    // activity row while working, else the last message).
    void followRequested(int row);

private:
    struct Row {
        Kind kind = Kind::message;
        AssistantMessage message; // the text of a row that is not a message is in message.text
        bool operator==(const Row &) const = default;
    };
    void followLive();
    void applyRows(const QList<Row> &rows);
    void update(qsizetype row, const Row &fresh);
    int rowOf(Kind kind, const QString &messageId = {}) const;

    QPointer<AppModel> m_model;
    bool m_followsLive = false;
    bool m_viewOnly = false;
    std::optional<AssistantConversationState> m_state;
    QList<AssistantMessage> m_messages;
    QList<Row> m_rows;
    std::optional<QString> m_lastText;
    int m_initialRow = -1;
    QMetaObject::Connection m_liveConnection;
};

} // namespace marl
