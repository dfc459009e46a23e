#pragma once

#include <QString>

namespace marl {

// A remaining time in words for running text: "under a minute", "5 min", "1 h 30 min", "2 days".
QString spokenDuration(double seconds);
// A total in short form for a statistics tile: "45m", "1.5h", "12h".
QString compactHours(double seconds);

} // namespace marl
