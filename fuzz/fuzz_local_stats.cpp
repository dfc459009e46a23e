// fuzz-libs: MarlAppLib
// The local statistics record as stored in the user defaults.
#include "Analytics/LocalStats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto stats = marl::LocalStats::decoded(bytes)) {
        (void)marl::LocalStats::streaks(stats->activeDays, stats->firstUse);
        (void)stats->encoded();
    }
    return 0;
}
