// The service's snapshot and error-body decoders on arbitrary bytes: no crash, no hang, and the
// decoder's own limits hold whatever the reply holds.
#include "Models/BackendErrorBody.h"
#include "Models/MacSnapshotDecoder.h"

#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    // The first byte picks raw bytes or a document built from the member names the decoder reads.
    static const QStringList words = {
        "data", "devices", "sessions", "selected", "decisions", "id", "name", "connected", "connectionEnabled",
        "transportConnected", "pendingApproval", "approvalCode", "tokenExpired", "features", "deviceId",
        "provider", "title", "cwd", "state", "model", "workspaceCwd", "gitProject", "workspaceNeedsTrust",
        "canViewWorkspaceHistory", "sessionId", "decision", "kind", "questions", "choices", "message", "command",
        "header", "question", "options", "isOther", "isSecret", "label", "description", "claude", "codex", "grok",
        "ready", "busy", "offline", "setup", "viewOnly", "command", "file", "042", "error", "code"};
    QByteArray built;
    if (data[0] & 1)
        built = fuzz::JsonFromBytes(data + 1, size - 1, words).document();
    const QByteArray body = (data[0] & 1)
                                ? built
                                : QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (const auto snapshot = MacSnapshotDecoder::decode(body)) {
        if (snapshot->devices.size() > MacSnapshotDecoder::deviceLimit
            || snapshot->sessions.size() > MacSnapshotDecoder::sessionLimit
            || snapshot->decisions.size() > MacSnapshotDecoder::decisionLimit)
            std::abort();
        for (const auto &device : snapshot->devices) {
            if (device.features.size() > MacSnapshotDecoder::featureLimit)
                std::abort();
            if (device.approvalCode && device.approvalCode->size() != 3)
                std::abort();
        }
        for (const auto &session : snapshot->sessions)
            (void)session.displayTitle();
    }
    (void)BackendErrorBody::decode(body);
    return 0;
}
