#pragma once

#include <QString>

#include <optional>

namespace marl {

// One recognised word of one audio part; times count from the start of the part.
struct MeetingWord {
    QString text;
    double start = 0;
    double end = 0;
    std::optional<qint64> speaker; // only meaningful within its part

    bool operator==(const MeetingWord &) const = default;
};

} // namespace marl
