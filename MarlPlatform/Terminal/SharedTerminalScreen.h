#pragma once

#include "Terminal/PseudoTerminal.h"
#include "Terminal/TerminalScreen.h"

#include <QObject>
#include <QPoint>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace marl {

// The screen of one pseudo-terminal, parsed on a thread of its own while the terminal's thread goes
// on reading (where the output comes on the main thread, there), and handed to the main thread as
// a copy of the visible rows and the cursor. Up to 1 MiB of output waits for the parser; beyond
// that the reading thread waits, and so does the program. The
// parsing side reports a change with at most one report waiting; the copy takes the rows that
// changed when it is asked for them (once per frame, or before a read), so a flood costs the main
// thread one copy per frame, never the parse. Drawing and reading use the copy only; typed keys,
// pastes, sizes and colours go to the screen itself, under the lock the parser takes for one
// slice of output at a time. Main thread only, except write().
class SharedTerminalScreen : public QObject {
    Q_OBJECT
public:
    using Rgb = TerminalScreen::Rgb;
    using Cursor = TerminalScreen::Cursor;

    // Has the terminal read its output on a thread of its own. Made before anything else hears of
    // the terminal's end, so that its last output is parsed when they do.
    SharedTerminalScreen(PseudoTerminal &terminal, int rows, int columns, QObject *parent = nullptr);
    ~SharedTerminalScreen() override;

    // Program output, parsed on the calling thread; reported at once on the main thread.
    void write(const QByteArray &bytes);
    // The output parsed so far, in bytes (any thread).
    qint64 parsedBytes() const;
    // The screen takes the size at once (copy included); returns the bytes parsed before it did.
    qint64 resize(int rows, int columns);
    // Brings the copy up to the screen.
    void sync();

    // The copy.
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    const TerminalCell *cells(int row) const { return m_cells.data() + std::size_t(row) * std::size_t(m_columns); }
    Cursor cursor() const { return m_cursor; }
    QString rowText(int row, int from = 0, int to = std::numeric_limits<int>::max()) const;
    bool wrapped(int row) const { return row >= 0 && row < m_rows && m_wrapped[std::size_t(row)]; }
    // The cells from one (column, row) to another, both included, in reading order: a row whose
    // line wrapped on into the next joins it, the others end with a line break.
    QString text(QPoint from, QPoint to) const;
    Rgb resolve(std::uint32_t value, bool foreground) const;
    Rgb defaultForeground() const { return m_foreground; }
    Rgb defaultBackground() const { return m_background; }
    void setDefaultColors(Rgb foreground, Rgb background);
    // Brings the copy up to the screen and gives the first and last row of it that changed since
    // the last call, or {-1, -1}.
    std::pair<int, int> takeChangedRows();
    // The rows of the copy that changed since takeChangedRows(), left for it; {-1, -1} when none.
    std::pair<int, int> changedRows() const { return {m_firstChanged, m_lastChanged}; }

    // What the user typed, encoded in the program's modes of the moment.
    void key(TerminalScreen::Key key, int modifiers);
    void character(char32_t c, int modifiers);
    void paste(const QString &text);

    // Bytes for the program (typed keys and the screen's answers) and the bell, on the main thread.
    std::function<void(const QByteArray &)> onOutput;
    std::function<void()> onBell;

signals:
    // The screen changed since the last report: the copy is behind.
    void changed();

private:
    struct Shared;
    void report();
    void copyLocked();
    void send(QByteArray bytes);
    template <typename Encode>
    void type(Encode encode);

    std::shared_ptr<Shared> m_shared;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<TerminalCell> m_cells;
    std::vector<std::uint8_t> m_wrapped; // by row
    Cursor m_cursor;
    Rgb m_foreground;
    Rgb m_background;
    std::array<Rgb, 256> m_palette{};
    int m_firstChanged = -1;
    int m_lastChanged = -1;
};

} // namespace marl
