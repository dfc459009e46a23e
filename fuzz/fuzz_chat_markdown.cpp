// fuzz-libs: MarlAppLib
// The chat's Markdown blocks and their rich text on arbitrary text.
#include "ChatViews/ChatMarkdown.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto blocks = ChatMarkdown::blocks(text);
    for (const auto &block : blocks) {
        if (block.listDepth < 0)
            __builtin_trap();
        const QString rich = block.text.toRichText(QStringLiteral("#336699"));
        // Nothing from the text may open a tag of its own.
        if (rich.count(QLatin1Char('<')) != rich.count(QLatin1Char('>')))
            __builtin_trap();
        if (const auto *table = std::get_if<ChatMarkdown::Table>(&block.kind))
            for (const auto &row : table->rows)
                for (const auto &cell : row)
                    (void)cell.toRichText();
    }
    return 0;
}
