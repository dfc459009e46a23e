/*
 * Reads a catalog answer in two steps, first the top-level members and then each entry through
 * ImportedSession::fromJson, and returns it only when both succeed.
 */
#include "History/HistoryCatalog.h"

#include "History/HistoryJson.h"

namespace marl {

std::optional<HistoryCatalog> HistoryCatalog::decode(const QByteArray &data)
{
    using namespace historyjson;
    const auto o = object(data);
    if (!o)
        return std::nullopt;
    QJsonArray entries;
    HistoryCatalog catalog;
    // An empty entries array is valid and gives an empty catalog.
    if (!array(*o, QStringLiteral("entries"), entries) || !optionalInteger(*o, QStringLiteral("imported"), catalog.imported)
        || !optionalInteger(*o, QStringLiteral("skipped"), catalog.skipped))
        return std::nullopt;
    auto sessions = elements<ImportedSession>(entries, &ImportedSession::fromJson);
    if (!sessions)
        return std::nullopt;
    catalog.entries = std::move(*sessions);
    return catalog;
}

} // namespace marl
