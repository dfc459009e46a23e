// fuzz-libs: MarlAppLib
// A saved note and note references on arbitrary bytes: no crash, and kept lines are never blank.
#include "Chat/MarlChatNoteReference.h"
#include "Chat/MarlSavedNote.h"
#include "Runtime/Text.h"

#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    static const QStringList words = {"note", "summary", "title", "lines", "text", "role", "heading", "task", "open", "done",
                                      "createdAt", "2026-01-02T03:04:05Z", "sourceState", "window", "passage", "none", "id",
                                      "date", "source", "starred"};
    const QJsonValue value = fuzz::JsonFromBytes(data + 1, size - 1, words).value();
    if (const auto note = MarlSavedNote::decode(value)) {
        for (const auto &line : note->lines) {
            if (text::trimmed(line.text).isEmpty())
                std::abort();
        }
        if (note->title && note->title->isEmpty())
            std::abort();
    }
    const auto refs = MarlChatNoteReference::choices(MarlChatNoteReference::lenientList(value));
    if (refs.size() > 6)
        std::abort();
    for (const auto &r : refs) {
        if (!MarlChatNoteReference::validID(r.id) || r.title.isEmpty() || r.title.size() > 300)
            std::abort();
        (void)r.resultTime(refs, GregorianCalendar::utc(), QLocale::c());
    }
    return 0;
}
