#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The answer to read: a conversation's messages in reading order, perhaps only an excerpt.
struct HistoryPreview {
    struct Message {
        QString role; // "user", "assistant", or any other text
        QString text;
        bool operator==(const Message &) const = default;
    };

    QList<Message> messages;
    bool shortened = false;

    static std::optional<HistoryPreview> decode(const QByteArray &data);
    bool operator==(const HistoryPreview &) const = default;
};

} // namespace marl
