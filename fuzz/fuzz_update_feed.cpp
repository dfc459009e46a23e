// fuzz-libs: MarlPlatform
// The update feed, the build manifest and its signature file on arbitrary bytes.
#include "Updates/BuildManifest.h"
#include "Updates/UpdateFeed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto feed = UpdateFeed::decode(bytes)) {
        const auto newest = feed->newestAfter(QStringLiteral("812"));
        (void)newest;
        (void)feed->reasonNothingNewer(QStringLiteral("812"));
    }
    if (const auto manifest = BuildManifest::fromJson(bytes)) {
        // What is read back must read the same again.
        const auto again = BuildManifest::fromJson(manifest->toJson());
        if (!again || *again != *manifest)
            __builtin_trap();
    }
    (void)ManifestSignature::fromJson(bytes);
    return 0;
}
