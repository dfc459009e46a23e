#pragma once

#include "Chat/MarlChatAttachment.h"
#include "Chat/MarlChatNoteReference.h"
#include "Chat/MarlChatThread.h"
#include "Runtime/Result.h"
#include "Workspace/MarlChatToolCall.h"
#include "Workspace/MarlComputerTaskFeed.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

namespace marl {

// One message of a chat thread, as the service stores it or as the store builds it locally.
struct MarlChatMessage {
    // Decoded tolerantly: once it is a JSON object, every unusable member falls back to its default.
    struct Content {
        QString text;
        QList<MarlChatSource> sources;
        QList<MarlChatAttachment> attachments; // valid ones only, at most three
        bool phoneDetails = false;             // details only the phone app shows
        QList<MarlChatToolCall> toolCalls;
        std::optional<MarlChatNoteReference> noteReference;
        QList<MarlChatNoteReference> listedNotes; // two to six, or none
        std::optional<QString> noteListSummary;
        QList<MarlChatNoteReference> noteChoices; // up to six
        std::optional<QString> voiceSession;
        std::optional<qint64> voiceTurn;
        bool voiceBackend = false;
        std::optional<QString> voiceEvent;

        static Content decode(const QJsonObject &object);

        // The distinct task references of the tool calls, in order of first appearance.
        QList<MarlComputerTaskReference> tasks() const;
        // The text the bubble shows: empty when it only restates a task card's state.
        QString displayText() const;
        // Every task settled, and a failed tool call whose task in fact completed.
        bool hasRecoveredTask(const QHash<QString, MarlComputerTaskFeed> &feeds) const;

        bool operator==(const Content &) const = default;
    };

    QString id;
    qint64 seq = 0;
    QString role; // "user" or "assistant"
    QString kind; // "text", "note", "failure" are shown
    Content content;
    std::optional<QString> status; // "complete", and locally "pending", "streaming", "interrupted"
    std::optional<QString> clientMessageId; // JSON "client_msg_id"

    // Local messages sort after every stored one.
    static constexpr qint64 localSeq = std::numeric_limits<qint64>::max();

    static Result<MarlChatMessage> decode(const QJsonValue &json);
    // A message list, all or nothing.
    static Result<QList<MarlChatMessage>> decodeList(const QJsonValue &json);

    // The saved notes a finished reply offers to open.
    QList<MarlChatNoteReference> savedNotesToOpen() const;

    // The list the user sees: hidden kinds and voice echoes dropped, stably sorted by seq.
    static QList<MarlChatMessage> visible(const QList<MarlChatMessage> &messages);

    bool isLocal() const { return seq == localSeq; }

    bool operator==(const MarlChatMessage &) const = default;
};

} // namespace marl
