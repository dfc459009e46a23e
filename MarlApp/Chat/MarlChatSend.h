#pragma once

#include "Chat/MarlChatAttachment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace marl {

// The body of one sent user message. A value: the store keeps a failed one for Retry and sends
// it again unchanged, its clientMessageId included.
struct MarlChatSend {
    struct ClientContext {
        QString platform = QStringLiteral("macos"); // a wire value the service reads
        std::optional<QString> deviceId;             // lower-case UUID text
        bool operator==(const ClientContext &) const = default;
    };
    struct TemporalContext {
        QString capturedAt;   // UTC with milliseconds, "2025-03-04T09:05:07.123Z"
        QString timeZone;     // IANA name
        qint64 utcOffsetMinutes = 0;
        bool operator==(const TemporalContext &) const = default;
    };
    struct NoteSelection {
        QString id;
        bool operator==(const NoteSelection &) const = default;
    };

    ClientContext clientContext;
    QString clientMessageId;
    QString text;
    std::optional<QList<MarlChatAttachment>> attachments;
    std::optional<NoteSelection> note;
    QString clientDay; // the sender's local date, yyyy-MM-dd
    qint64 tzOffsetMinutes = 0;
    TemporalContext temporalContext;

    // The body for a message written now: one reading of the clock and of the zone, a fresh
    // clientMessageId, the device id when it is a UUID.
    static MarlChatSend make(QString text, std::optional<QList<MarlChatAttachment>> attachments,
                             std::optional<NoteSelection> note, const std::optional<QString> &deviceId,
                             const QDateTime &now, const QTimeZone &zone);
    // The device id written as the service expects it: a UUID in lower case, else none.
    static std::optional<QString> normalizedDeviceId(const std::optional<QString> &deviceId);

    QJsonObject toJson() const;

    bool operator==(const MarlChatSend &) const = default;
};

} // namespace marl
