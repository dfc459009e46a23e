#pragma once

#include "Chat/MarlChatNoteReference.h"
#include "Runtime/Result.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// A saved note as the service returns it when the user opens one.
struct MarlSavedNote {
    struct Line {
        enum class Kind { text, heading, open, done };
        QString text; // as received, untrimmed
        Kind kind = Kind::text;

        // "Empty note line" for a line whose text is blank.
        static Result<Line> decode(const QJsonValue &json);
        bool operator==(const Line &) const = default;
    };

    std::optional<QString> title;
    std::optional<QDateTime> date;
    QList<Line> lines;
    std::optional<MarlChatNoteReference::Source> source;

    // Needs the objects "note" and "note.summary" and the array "note.summary.lines".
    static Result<MarlSavedNote> decode(const QJsonValue &json);

    // The origin shown for this note when it was opened from the reference.
    std::optional<MarlChatNoteReference::Source> sourceFor(const MarlChatNoteReference &reference) const;

    bool operator==(const MarlSavedNote &) const = default;
};

} // namespace marl
