// fuzz-libs: MarlAppLib
// A page of chat messages on arbitrary bytes: no crash, and what decodes keeps the content rules.
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatMessage.h"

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
        "data", "id", "seq", "role", "kind", "content", "status", "client_msg_id", "user", "assistant", "text", "note",
        "failure", "complete", "sources", "url", "title", "attachments", "name", "mimeType", "text/plain", "aGVsbG8=",
        "0f8fad5b-d9cb-469f-a165-70867728950e", "toolCalls", "activity", "computer_task", "taskId", "provider", "marl",
        "state", "failed", "noteRef", "noteRefs", "noteChoices", "noteListSummary", "date", "source", "passage", "starred",
        "connectionCards", "needs", "memoryApproval", "actions", "website", "nativeVoiceSession", "nativeVoiceTurn",
        "nativeVoiceBackend", "nativeVoiceEvent", "5b9f3c2e-1d4a-4c7b-9e0f-123456789abc", "https://example.com",
        "unknown", "messages", "threads", "cursor", "newest", "beforeSeq", "ok", "error", "done", "start", "edit",
        "note_not_found", "window", "none", "png", "pdf"};
    const QByteArray body = (data[0] & 1) ? fuzz::JsonFromBytes(data + 1, size - 1, words).document()
                                          : QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto page = MarlChatClient::decodeMessages(body);
    if (!page)
        return 0;
    for (const MarlChatMessage &m : *page) {
        const auto &c = m.content;
        if (c.attachments.size() > 3 || c.noteChoices.size() > 6 || c.listedNotes.size() == 1 || c.listedNotes.size() > 6)
            std::abort();
        for (const MarlChatAttachment &a : c.attachments) {
            if (!a.isValid())
                std::abort();
        }
        if (c.noteListSummary && (c.noteListSummary->isEmpty() || c.noteListSummary->size() > 300))
            std::abort();
        (void)c.displayText();
        (void)c.tasks();
        (void)m.savedNotesToOpen();
    }
    const auto shown = MarlChatMessage::visible(*page);
    for (qsizetype i = 1; i < shown.size(); ++i) {
        if (shown[i - 1].seq > shown[i].seq)
            std::abort();
    }
    return 0;
}
