// The assistant socket's frame decoder on arbitrary text, with each event folded into a
// conversation state: no crash, no hang, and the state's caps hold.
#include "Models/AssistantConversationState.h"
#include "Models/AssistantServerEvent.h"
#include "Models/MessageBlock.h"
#include "Runtime/Text.h"

#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    static const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'766'836'800'000, Qt::UTC);
    if (size == 0)
        return 0;
    static const QStringList words = {
        "type", "state", "accepted", "delta", "tool", "done", "error", "decision_submitted", "decision_error",
        "cancel_error", "provider_error", "requestId", "sessionId", "messages", "selectedProvider", "terminal",
        "busy", "activeRequestId", "decisions", "bound", "ready", "deviceId", "title", "cwd", "text", "at",
        "name", "status", "start", "code", "message", "decisionId", "provider", "id", "role", "user",
        "assistant", "claude", "codex", "grok", "mac_update_required", "kind", "question", "command", "file",
        "questions", "choices", "label", "header", "r1", "r2", "k1"};
    // The first byte picks newline-separated raw frames or frames built from the protocol's words.
    QList<QByteArray> frames;
    if (data[0] & 1) {
        const size_t part = (size - 1) / 4 + 1;
        for (size_t at = 1; at < size; at += part)
            frames.append(fuzz::JsonFromBytes(data + at, std::min(part, size - at), words).document());
    } else {
        frames = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\n');
    }
    AssistantConversationState state;
    // Several frames per input, so one input drives the reducer through a sequence of events.
    for (const QByteArray &line : frames) {
        const auto event = AssistantServerEvent::decode(QString::fromUtf8(line), now);
        state.apply(event, now);
        if (const auto *delta = std::get_if<AssistantServerEvent::Delta>(&event.payload))
            state.addOptimistic(delta->requestId, delta->text, now);
    }
    if (state.messages.size() > AssistantConversationState::maximumMessages)
        std::abort();
    for (const auto &m : state.messages) {
        if (text::exceedsGraphemes(m.text, AssistantConversationState::maximumText))
            std::abort();
        (void)MessageBlock::split(m.text);
    }
    (void)state.canSend();
    return 0;
}
