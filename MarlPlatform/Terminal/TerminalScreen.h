#pragma once

#include "Terminal/TerminalGrid.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace marl {

// The screen of a terminal emulator: program output goes in, cells and the cursor come out, and
// typed keys come back as the bytes the program expects. It answers the program's status queries
// (through onOutput), and never its clipboard or title queries: OSC, DCS, SOS, PM and APC strings
// are read past and dropped. Not thread-safe.
class TerminalScreen {
public:
    struct Rgb {
        std::uint8_t red = 0, green = 0, blue = 0;
        bool operator==(const Rgb &) const = default;
    };

    struct Cell {
        char32_t chars[6] = {};
        int count = 0; // code points in chars
        int width = 1; // 2 for a wide character (the next cell is its continuation, width 0)
        Rgb foreground;
        Rgb background;
        bool defaultBackground = true;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool reverse = false;
        bool concealed = false; // drawn blank
        bool operator==(const Cell &) const = default;
    };

    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = true;
        bool operator==(const Cursor &) const = default;
    };

    enum class Key {
        enter, tab, backspace, escape, up, down, left, right, insert, del, home, end, pageUp, pageDown,
        f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12
    };
    enum Modifier : int { none = 0, shift = 1, alt = 2, control = 4 };

    TerminalScreen(int rows, int columns);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    // Program output, any bytes (invalid UTF-8 shows as replacement characters).
    void write(const char *bytes, std::size_t size);
    void write(const QByteArray &bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    void resize(int rows, int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    Cell cell(int row, int column) const;
    Cursor cursor() const;
    // The columns the C library's wcwidth gives a code point under a UTF-8 locale (-1:
    // unprintable), from the table generated for the glibc version named by the second.
    static int wcwidthTable(char32_t c);
    static const char *wcwidthTableVersion();

    // The visible text of one row, or of its columns from..to (both included, a wide character
    // whole), trailing blanks dropped (concealed cells read as blanks). Of a row whose line
    // `continues` in the next, only trailing cells nothing was written to are dropped.
    QString rowText(int row, int from = 0, int to = std::numeric_limits<int>::max()) const;
    static QString rowText(const TerminalCell *cells, int columns, int from = 0, int to = std::numeric_limits<int>::max(),
                           bool continues = false);
    // Whether autowrap carried the row's line on into the next row.
    bool wrapped(int row) const { return row >= 0 && row < m_rows && grid().wrapped(row); }
    // One row's cells as stored, for drawing; valid until the next write or resize.
    const TerminalCell *cells(int row) const { return grid().row(row); }
    // A stored colour as drawn (0: the default foreground or background).
    Rgb resolve(std::uint32_t value, bool foreground) const;

    void setDefaultColors(Rgb foreground, Rgb background);
    Rgb defaultForeground() const { return m_foreground; }
    Rgb defaultBackground() const { return m_background; }

    // What the user typed, encoded for the program (cursor keys follow the program's modes).
    void key(Key key, int modifiers);
    void character(char32_t c, int modifiers);
    // Pasted text, bracketed when the program asked for it; controls that would act as typed keys
    // go as spaces.
    void paste(const QString &text);

    // The first and last row that changed (cells or the cursor) since the last call, or {-1, -1}.
    std::pair<int, int> takeChangedRows();

    // Bytes for the program: the encoded keys and the answers to its status queries.
    std::function<void(const QByteArray &)> onOutput;
    std::function<void()> onBell;

private:
    enum class State : std::uint8_t;
    struct Saved {
        int row = 0, column = 0;
        TerminalCell pen;
        bool origin = false, autowrap = true, pendingWrap = false;
        std::array<bool, 2> graphics{};
        int shift = 0;
    };

    void hardReset();
    void clearSequence();
    void printAscii(const char *bytes, std::size_t size);
    void print(char32_t c);
    void execute(unsigned char c);
    void escape(unsigned char final);
    void csi(unsigned char final);
    void setMode(int mode, bool isPrivate, bool on);
    void sgr();
    void utf8(unsigned char byte);
    void lineFeed();
    void wrapIfPending();
    void clearWideAt(int row, int column);
    void insertBlanks(int n);
    void eraseRows(int from, int to);
    void setAltScreen(bool on, bool clear);
    void save();
    void restore();
    void reply(const QByteArray &bytes);
    int param(int i, int fallback) const;
    int count(int i) const { return std::max(1, param(i, 1)); }
    TerminalCell blank() const;
    TerminalGrid &grid() { return m_alt ? m_altGrid : m_mainGrid; }
    const TerminalGrid &grid() const { return m_alt ? m_altGrid : m_mainGrid; }

    int m_rows;
    int m_columns;
    TerminalGrid m_mainGrid;
    TerminalGrid m_altGrid;
    bool m_alt = false;
    Rgb m_foreground{0xff, 0xff, 0xff};
    Rgb m_background{0, 0, 0};

    // Parser
    State m_state;
    // Parameters past the last slot are ignored.
    static constexpr int maxParams = 32;
    std::array<int, maxParams> m_params{};
    int m_paramCount = 0;
    bool m_paramStarted = false;
    std::uint32_t m_subParams = 0; // bit i: parameter i followed a colon
    unsigned char m_leader = 0;
    unsigned char m_intermediate = 0;
    std::uint32_t m_utf8Code = 0;
    std::uint32_t m_utf8Min = 0;
    int m_utf8Need = 0;
    char32_t m_last = 0;

    // State
    int m_row = 0, m_column = 0;
    int m_mainRow = 0; // the main screen's cursor row while the alternate screen shows
    bool m_pendingWrap = false;
    TerminalCell m_pen;
    int m_top = 0, m_bottom = 0;
    bool m_origin = false, m_autowrap = true, m_insert = false, m_newline = false;
    bool m_cursorKeys = false, m_bracketedPaste = false, m_cursorVisible = true;
    std::array<bool, 2> m_graphics{};
    int m_shift = 0;
    std::vector<bool> m_tabs;
    Saved m_saved;
    Saved m_savedAlt;
    Cursor m_shownCursor{-1, -1, false};
};

} // namespace marl
