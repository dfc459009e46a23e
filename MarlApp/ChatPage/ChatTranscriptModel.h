#pragma once

#include "Chat/MarlChatMessage.h"
#include "Components/KeyListModel.h"
#include "Runtime/Clock.h"
#include "Workspace/MarlComputerTaskFeed.h"

#include <QHash>
#include <QPointer>
#include <QList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace marl {

// The open chat's messages for the transcript's list, one row per message id: a poll that keeps a
// message keeps its row (and its delegate), and a row changes only when what its bubble shows
// changes. While only the text of replies grows (a stream), the new text is applied at most once
// per `streamInterval` on the clock; anything else (a new message, a status change) applies at once.
class ChatTranscriptModel final : public KeyListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString lastId READ lastId NOTIFY lastIdChanged)

public:
    enum Role {
        PartsRole = KeyListModel::KeyRole + 1,
        SpeakerRole, // "You" or "Marl", as a reader names the message
        SpokenRole,  // the message's words without their Markdown, for a reader
    };

    explicit ChatTranscriptModel(Clock &clock, QObject *parent = nullptr);
    ~ChatTranscriptModel() override;

    void update(const QList<MarlChatMessage> &messages, const QHash<QString, MarlComputerTaskFeed> &feeds);
    // Applies what is waiting now (the chat changed, the page left).
    void flush();

    QString lastId() const { return m_lastId; }
    // The last message's parts (none in an empty chat).
    Q_INVOKABLE QVariantMap lastParts() const { return m_parts.value(m_lastId); }
    const QList<MarlChatMessage> &shown() const { return m_shown; }
    int rowUpdates() const { return m_rowUpdates; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The bubble's parts as the QML delegate reads them.
    static QVariantMap parts(const MarlChatMessage &message, const QHash<QString, MarlComputerTaskFeed> &feeds);

    static constexpr std::chrono::milliseconds streamInterval{50};

signals:
    void lastIdChanged();
    // The last message's text changed as shown (a streamed chunk reached the bubble).
    void lastTextChanged();

private:
    bool onlyTextsGrew(const QList<MarlChatMessage> &messages) const;
    void apply();
    bool applyStreamed();

    Clock &m_clock;
    QList<MarlChatMessage> m_shown;
    QHash<QString, QVariantMap> m_parts;
    // The spoken words by message id, worked out when a reader first asks.
    mutable QHash<QString, QString> m_spoken;
    QList<MarlChatMessage> m_pending;
    QHash<QString, MarlComputerTaskFeed> m_pendingFeeds;
    QHash<QString, MarlComputerTaskFeed> m_appliedFeeds;
    // What waits differs from what is shown only in the texts of streaming replies.
    bool m_pendingStreamed = false;
    quint64 m_timer = 0;
    QString m_lastId;
    int m_rowUpdates = 0;
};

} // namespace marl
