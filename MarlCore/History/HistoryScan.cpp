/*
 * Decodes the scan answer, reading the outer members before the folders, and returns a result only
 * when all of them are valid.
 */
#include "History/HistoryScan.h"

#include "History/HistoryJson.h"

namespace marl {

std::optional<HistoryScan> HistoryScan::decode(const QByteArray &data)
{
    using namespace historyjson;
    const auto o = object(data);
    if (!o)
        return std::nullopt;
    QJsonArray folders;
    HistoryScan scan;
    if (!array(*o, QStringLiteral("folders"), folders) || !integer(*o, QStringLiteral("skipped"), scan.skipped))
        return std::nullopt;
    // A folder needs both its path and an integer count; one that lacks either fails the whole
    // scan, and is not added to skipped.
    auto decoded = elements<HistoryFolder>(folders, [](const QJsonObject &f) -> std::optional<HistoryFolder> {
        HistoryFolder folder;
        if (!text(f, QStringLiteral("path"), folder.path) || !integer(f, QStringLiteral("count"), folder.count))
            return std::nullopt;
        return folder;
    });
    if (!decoded)
        return std::nullopt;
    scan.folders = std::move(*decoded);
    return scan;
}

} // namespace marl
