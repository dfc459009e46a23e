#pragma once

#include "Workspace/MarlComputerTaskSnapshot.h"

#include <QDateTime>

#include <optional>

namespace marl {

// What the chat store keeps per task between reads.
struct MarlComputerTaskFeed {
    std::optional<MarlComputerTaskSnapshot> snapshot; // the last one that passed validation
    bool loading = false;
    std::optional<QString> error;
    QDateTime checkedAt = distantPast();   // the last successful read
    QDateTime attemptedAt = distantPast(); // the last read that ended
    int reads = 0;

    // Whether the activity poll reads this task now: live connected tasks on every poll for their
    // first 120 reads, others at most every 30 seconds, finished tasks never.
    bool shouldRefresh(const QDateTime &now) const;
    bool working() const;
    QString label() const;

    // A date earlier than any real one.
    static QDateTime distantPast();

    static inline const QString readError = QStringLiteral("Could not refresh task activity. Use Refresh to try again.");

    bool operator==(const MarlComputerTaskFeed &) const = default;
};

} // namespace marl
