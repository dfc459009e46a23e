// fuzz-libs: MarlPlatform
// A program's output, any bytes, on a screen that is resized and typed into between writes: no
// crash, the cursor stays on the screen, and every row holds only its own columns.
#include "Terminal/TerminalScreen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    if (size < 3)
        return 0;
    // The first bytes choose the size and where the output is cut.
    TerminalScreen screen(int(data[0] % 60) + 1, int(data[1] % 120) + 1);
    screen.onOutput = [](const QByteArray &) {};
    const size_t step = size_t(data[2] % 64) + 1;
    for (size_t at = 3; at < size; at += step) {
        const size_t n = std::min(step, size - at);
        screen.write(reinterpret_cast<const char *>(data + at), n);
        if (data[at] == 0x7f)
            screen.resize(int(data[at] % 7) + 1 + int(n % 40), int(n % 90) + 1);
        if (data[at] == 0x1a)
            screen.key(TerminalScreen::Key(n % 26), int(n % 8));
        const TerminalScreen::Cursor cursor = screen.cursor();
        if (cursor.row < 0 || cursor.row >= screen.rows() || cursor.column < 0 || cursor.column > screen.columns())
            std::abort();
        for (int row = 0; row < screen.rows(); ++row) {
            if (screen.rowText(row).size() > qsizetype(screen.columns()) * 12)
                std::abort();
        }
        (void)screen.takeChangedRows();
    }
    return 0;
}
