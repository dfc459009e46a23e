// A computer task's activity on arbitrary bytes: no crash, and a snapshot that passes validation
// keeps its limits.
#include "Workspace/MarlComputerTaskFeed.h"
#include "Workspace/MarlComputerTaskSnapshot.h"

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
        "taskId", "provider", "status", "connected", "needsReview", "revision", "items", "truncated", "sessionId", "screenshot",
        "controls", "id", "kind", "text", "at", "final", "label", "command", "output", "review", "tool", "running", "completed",
        "failed", "interrupted", "unknown", "marl", "claude", "cancel", "resume", "decision", "approvalId", "summary", "app",
        "choices", "approve", "deny", "url", "/v1/assistant-images/5b9f3c2e-1d4a-4c7b-9e0f-123456789abc",
        "5b9f3c2e-1d4a-4c7b-9e0f-123456789abc", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "computer_task", "codex", "grok", "choice"};
    const QJsonValue value = fuzz::JsonFromBytes(data + 1, size - 1, words).value();
    const auto snapshot = MarlComputerTaskSnapshot::decode(value);
    if (!snapshot)
        return 0;
    const MarlComputerTaskReference reference{QStringLiteral("computer_task"), snapshot->taskId, snapshot->provider};
    if (snapshot->validate(reference)) {
        if (snapshot->items.size() > 32 || snapshot->revision.size() != 64)
            std::abort();
    }
    if (const auto shot = snapshot->screenshot(); shot && (shot->at < 0 || !shot->url.startsWith(QLatin1String("/v1/"))))
        std::abort();
    for (const auto &action : {MarlComputerTaskAction::cancel(), MarlComputerTaskAction::resume(),
                               MarlComputerTaskAction::decision(QStringLiteral("ap"), MarlComputerTaskAction::Choice::approve)}) {
        if (snapshot->allows(action) && snapshot->provider != QLatin1String("marl"))
            std::abort();
    }
    (void)snapshot->latest();
    (void)snapshot->updatedAt();
    MarlComputerTaskFeed feed;
    feed.snapshot = *snapshot;
    (void)feed.label();
    (void)feed.shouldRefresh(QDateTime::currentDateTimeUtc());
    return 0;
}
