#pragma once

#include <QString>

namespace marl {

// What a finished child run hands back.
struct ProcessResult {
    qint32 status = 0;     // the exit code, or the number of the signal that ended the child
    QString output;        // standard output, at most the first 2,097,152 bytes, decoded leniently
    QString errorOutput;   // the same for standard error
    bool timedOut = false; // the run's time-out fired and the runner stopped the child

    bool operator==(const ProcessResult &) const = default;
};

} // namespace marl
