// fuzz-libs: MarlAppLib
// Reply stream bytes cut into lines and decoded as events: no crash, and only data lines decode.
#include "Chat/MarlChatEvent.h"
#include "Runtime/LineSplitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    LineSplitter lines;
    // The first byte chooses where the bytes are cut into chunks.
    const size_t step = size > 0 ? size_t(data[0] % 16) + 1 : 1;
    for (size_t at = 1; at < size; at += step) {
        lines.feed(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(std::min(step, size - at))));
        while (auto line = lines.next()) {
            if (line->contains('\n') || line->contains('\r'))
                std::abort();
            const QString text = QString::fromUtf8(*line);
            const auto event = MarlChatEvent::decode(text);
            if (event && *event && !text.startsWith(QLatin1String("data:")))
                std::abort();
        }
    }
    (void)lines.finish();
    return 0;
}
