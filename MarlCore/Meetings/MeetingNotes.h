#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace marl {

// A meeting's notes.
struct MeetingNotes {
    QString summary;
    QStringList keyPoints;
    QStringList decisions;
    QStringList actionItems;

    bool operator==(const MeetingNotes &) const = default;

    // A blank summary and three empty lists (list items are not trimmed).
    bool isEmpty() const;
    QJsonObject toJson() const;
    // All four members required, with their types.
    static std::optional<MeetingNotes> fromJson(const QJsonValue &value);
};

} // namespace marl
