// The history script's result records on arbitrary bytes: no crash, no hang, and a record that
// decodes holds only what its format allows (three assistants, 36-character ids, whole counts).
#include "History/HistoryCatalog.h"
#include "History/HistoryPreview.h"
#include "History/HistoryScan.h"
#include "History/ImportedSession.h"
#include "History/Location.h"

#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    static const QStringList words = {
        "entries", "imported", "skipped", "folders", "path", "count", "messages", "shortened", "role", "text",
        "available", "provider", "sessionID", "project", "title", "modified", "claude", "codex", "grok", "cursor",
        "user", "assistant", "3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b", "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D",
        "{3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b}", "/home/ada/web/", " /srv/x", "relative",
        "projects", "owner", "action"};
    QByteArray built;
    if (data[0] & 1)
        built = fuzz::JsonFromBytes(data + 1, size - 1, words).document();
    const QByteArray body = (data[0] & 1)
                                ? built
                                : QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (const auto catalog = HistoryCatalog::decode(body)) {
        for (const ImportedSession &s : catalog->entries) {
            // The id written back parses to the same conversation.
            if (s.id().size() != rawValue(s.provider).size() + 37
                || ImportedSession::parseSessionID(ImportedSession::sessionIDText(s.sessionID)) != s.sessionID)
                std::abort();
            (void)s.modifiedDate();
        }
    }
    if (const auto scan = HistoryScan::decode(body)) {
        for (const HistoryFolder &f : scan->folders)
            (void)f.id();
    }
    (void)HistoryPreview::decode(body);
    (void)Location::decode(body);
    return 0;
}
