// fuzz-libs: MarlPlatform
// The user defaults file: whatever is on disk must read without crashing and write back.
#include "Defaults/DefaultsFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto contents = marl::defaults_format::read(bytes))
        (void)marl::defaults_format::read(marl::defaults_format::write(*contents));
    return 0;
}
