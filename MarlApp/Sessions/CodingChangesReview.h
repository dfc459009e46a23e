#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The service's account of a session's coding turns (latest first) and the diff of the turn the
// reply is about. Read from the service only, never written.
struct CodingChangesReview {
    struct Turn {
        QString requestId;
        // The service's state word; shown capitalised unless the turn is restored.
        QString status;
        // Its changes are confirmed and can be shown and restored.
        bool ready = false;
        // The working files were put back to their state before this turn.
        bool restored = false;
        // Recovered after a disconnect: it can be reviewed, not restored.
        bool recovered = false;
        bool operator==(const Turn &) const = default;
    };

    QList<Turn> turns;
    std::optional<QString> diff;
    std::optional<bool> truncated;
    bool operator==(const CodingChangesReview &) const = default;

    // Keys are matched exactly and other keys ignored; a missing required key or a wrong type
    // fails with the client's sentence for a reply it cannot read.
    static Result<CodingChangesReview> decode(const QByteArray &body);

    // The first turn with this request id, or nothing.
    const Turn *turn(const std::optional<QString> &requestId) const;
    // "Latest turn · Ready", "Earlier turn 2 · Restored".
    static QString label(qsizetype index, const Turn &turn);
    // What a turn that is not ready shows instead of its diff.
    static QString notReadyText(const Turn &turn);
    // Each whitespace-separated word with its first letter upper case and the rest lower case.
    static QString capitalized(const QString &text);
    // Only the latest turn can be restored, and only while its changes are on screen.
    bool canRestore(const std::optional<QString> &selected) const;
};

} // namespace marl
