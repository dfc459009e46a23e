#pragma once

#include "History/ImportedSession.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace marl {

// The answer to list, import and remove: the owner's whole list of imported conversations.
struct HistoryCatalog {
    QList<ImportedSession> entries;
    std::optional<qint64> imported; // import only; absent or null: none
    std::optional<qint64> skipped;  // import only; absent or null: none

    // Nothing unless every member and every entry reads; no partial catalog is ever given.
    static std::optional<HistoryCatalog> decode(const QByteArray &data);
    bool operator==(const HistoryCatalog &) const = default;
};

} // namespace marl
