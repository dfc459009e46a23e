#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace marl {

// The screen of a terminal emulator (libvterm): program output goes in, cells and the cursor come
// out, and typed keys come back as the bytes the program expects. It answers the program's status
// queries (through onOutput), and never its clipboard or title queries. Not thread-safe.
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
    // The visible text of one row, trailing blanks dropped.
    QString rowText(int row) const;

    void setDefaultColors(Rgb foreground, Rgb background);
    Rgb defaultForeground() const { return m_foreground; }
    Rgb defaultBackground() const { return m_background; }

    // What the user typed, encoded for the program (cursor keys follow the program's modes).
    void key(Key key, int modifiers);
    void character(char32_t c, int modifiers);
    // Pasted text, bracketed when the program asked for it.
    void paste(const QString &text);

    // The screen changed since the last call.
    bool takeDamage();

    // Bytes for the program: the encoded keys and the answers to its status queries.
    std::function<void(const QByteArray &)> onOutput;
    std::function<void()> onBell;

private:
    struct Private;
    friend struct Private;
    std::unique_ptr<Private> d;
    int m_rows;
    int m_columns;
    Rgb m_foreground{0xff, 0xff, 0xff};
    Rgb m_background{0, 0, 0};
    bool m_damaged = true;
    bool m_cursorVisible = true;
};

} // namespace marl
