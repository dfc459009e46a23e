// fuzz-libs: MarlAppLib
// The service's account of a session's coding turns on arbitrary bytes: no crash, no hang, and a
// reply that decodes keeps its rules (labels for every turn, restore only for the latest).
#include "Sessions/CodingChangesReview.h"

#include "JsonFromBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size == 0)
        return 0;
    static const QStringList words = {"turns", "requestId", "status", "ready", "restored", "recovered",
                                      "diff", "truncated", "unrecorded", "t1", "t2", "",
        "changes", "outcome", "completed", "failed", "restore", "action"};
    const QByteArray body = (data[0] & 1)
                                ? fuzz::JsonFromBytes(data + 1, size - 1, words).document()
                                : QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto review = CodingChangesReview::decode(body);
    if (!review)
        return 0;
    for (qsizetype i = 0; i < review->turns.size(); ++i) {
        const auto &turn = review->turns.at(i);
        if (CodingChangesReview::label(i, turn).isEmpty())
            std::abort();
        (void)CodingChangesReview::notReadyText(turn);
        if (i > 0 && turn.requestId != review->turns.first().requestId && review->canRestore(turn.requestId))
            std::abort();
    }
    return 0;
}
