// fuzz-libs: MarlAppLib
// A reply streamed in chunks through the Markdown tail path gives, at every step, the blocks of a
// whole parse. The first bytes choose the chunk sizes; the rest is the text.
#include "ChatViews/ChatMarkdown.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size < 4)
        return 0;
    const uint8_t *sizes = data;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    ChatMarkdown::Document shown;
    qsizetype end = 0;
    for (int step = 0; end < text.size(); ++step) {
        end = std::min(text.size(), end + 1 + sizes[step % 4] % 24);
        const QString prefix = text.left(end);
        shown = ChatMarkdown::update(shown, prefix);
        if (shown.blocks != ChatMarkdown::blocks(prefix) || shown.tailBlock > shown.blocks.size()
            || shown.tailStart > prefix.size())
            __builtin_trap();
    }
    return 0;
}
