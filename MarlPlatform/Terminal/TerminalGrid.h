#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace marl {

// One character cell as stored. Colours: 0 is the default, indexed and direct colours are tagged
// in the top byte (see TerminalGrid::indexed and ::direct).
struct TerminalCell {
    char32_t chars[4] = {}; // the character and up to three combining marks; 0 is blank
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
    std::uint8_t flags = 0;
    std::int8_t width = 1; // 2 for a wide character, 0 for the cell it covers
    bool operator==(const TerminalCell &) const = default;

    enum Flag : std::uint8_t { bold = 1, italic = 2, underline = 4, strike = 8, reverse = 16, concealed = 32 };
};

// The visible rows as a ring: a scroll of the whole screen moves the first row index, so it costs
// the same at any height; a scroll inside margins swaps row buffers. Rows that changed are marked
// for the next frame. A row that autowrap left for the next one is marked wrapped: its line goes
// on there. The mark moves with the row, and an erase that reaches the row's end drops it.
class TerminalGrid {
public:
    static constexpr std::uint32_t indexed(int index) { return 0x01000000u | std::uint32_t(index & 0xff); }
    static constexpr std::uint32_t direct(int r, int g, int b)
    {
        return 0x02000000u | (std::uint32_t(r & 0xff) << 16) | (std::uint32_t(g & 0xff) << 8) | std::uint32_t(b & 0xff);
    }

    TerminalGrid(int rows = 1, int columns = 1) { reset(rows, columns); }

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    TerminalCell *row(int r) { return m_lines[physical(r)].cells.data(); }
    const TerminalCell *row(int r) const { return m_lines[physical(r)].cells.data(); }

    bool wrapped(int r) const { return m_lines[physical(r)].wrapped; }
    void setWrapped(int r, bool on)
    {
        bool &mark = m_lines[physical(r)].wrapped;
        if (mark != on) {
            mark = on;
            touch(r);
        }
    }

    void reset(int rows, int columns, const TerminalCell &blank = {})
    {
        m_rows = std::max(1, rows);
        m_columns = std::max(1, columns);
        m_first = 0;
        m_lines.assign(std::size_t(m_rows), Line{std::vector<TerminalCell>(std::size_t(m_columns), blank), false});
        m_dirty.assign(std::size_t(m_rows), 1);
        m_allDirty = true;
    }

    // Keeps the rows from `dropTop` on (the ones above are lost), cut or padded to the new size,
    // each with its wrap mark.
    void resize(int rows, int columns, int dropTop, const TerminalCell &blank = {})
    {
        rows = std::max(1, rows);
        columns = std::max(1, columns);
        std::vector<Line> lines;
        lines.reserve(std::size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const int from = r + dropTop;
            Line line{std::vector<TerminalCell>(std::size_t(columns), blank), false};
            if (from >= 0 && from < m_rows) {
                const TerminalCell *src = row(from);
                std::copy(src, src + std::min(columns, m_columns), line.cells.begin());
                // A wide character cut in half leaves a blank.
                if (columns < m_columns && line.cells[std::size_t(columns - 1)].width == 2)
                    line.cells[std::size_t(columns - 1)] = blank;
                line.wrapped = wrapped(from);
            }
            lines.push_back(std::move(line));
        }
        m_lines = std::move(lines);
        m_rows = rows;
        m_columns = columns;
        m_first = 0;
        m_dirty.assign(std::size_t(m_rows), 1);
        m_allDirty = true;
    }

    void clear(int r, int from, int to, const TerminalCell &blank)
    {
        from = std::max(0, from);
        to = std::min(m_columns, to);
        if (from >= to)
            return;
        TerminalCell *line = row(r);
        std::fill(line + from, line + to, blank);
        if (to == m_columns)
            m_lines[physical(r)].wrapped = false;
        touch(r);
    }

    // Rows top..bottom (inclusive) move up by n; the rows that open at the bottom are blank.
    void scrollUp(int top, int bottom, int n, const TerminalCell &blank)
    {
        n = std::min(n, bottom - top + 1);
        if (n <= 0)
            return;
        if (top == 0 && bottom == m_rows - 1) {
            for (int i = 0; i < n; ++i) {
                m_lines[std::size_t(m_first)].clear(blank);
                m_first = m_first + 1 == m_rows ? 0 : m_first + 1;
            }
        } else {
            for (int r = top; r + n <= bottom; ++r)
                std::swap(m_lines[physical(r)], m_lines[physical(r + n)]);
            for (int r = bottom - n + 1; r <= bottom; ++r)
                m_lines[physical(r)].clear(blank);
        }
        touchRows(top, bottom);
    }

    void scrollDown(int top, int bottom, int n, const TerminalCell &blank)
    {
        n = std::min(n, bottom - top + 1);
        if (n <= 0)
            return;
        if (top == 0 && bottom == m_rows - 1) {
            for (int i = 0; i < n; ++i) {
                m_first = m_first == 0 ? m_rows - 1 : m_first - 1;
                m_lines[std::size_t(m_first)].clear(blank);
            }
        } else {
            for (int r = bottom; r - n >= top; --r)
                std::swap(m_lines[physical(r)], m_lines[physical(r - n)]);
            for (int r = top; r < top + n; ++r)
                m_lines[physical(r)].clear(blank);
        }
        touchRows(top, bottom);
    }

    void touch(int r) { m_dirty[std::size_t(r)] = 1; }
    void touchAll() { m_allDirty = true; }
    void touchRows(int top, int bottom)
    {
        if (top == 0 && bottom == m_rows - 1)
            m_allDirty = true;
        else
            std::fill(m_dirty.begin() + top, m_dirty.begin() + bottom + 1, 1);
    }

    // The first and last row changed since the last call, or {-1, -1}.
    std::pair<int, int> takeDirty()
    {
        if (m_allDirty) {
            m_allDirty = false;
            std::fill(m_dirty.begin(), m_dirty.end(), 0);
            return {0, m_rows - 1};
        }
        int first = -1, last = -1;
        for (int r = 0; r < m_rows; ++r) {
            if (!m_dirty[std::size_t(r)])
                continue;
            m_dirty[std::size_t(r)] = 0;
            if (first < 0)
                first = r;
            last = r;
        }
        return {first, last};
    }

private:
    struct Line {
        std::vector<TerminalCell> cells;
        bool wrapped = false; // the line goes on in the next row
        void clear(const TerminalCell &blank)
        {
            std::fill(cells.begin(), cells.end(), blank);
            wrapped = false;
        }
    };

    std::size_t physical(int r) const
    {
        const int at = m_first + r;
        return std::size_t(at >= m_rows ? at - m_rows : at);
    }

    std::vector<Line> m_lines;
    std::vector<std::uint8_t> m_dirty;
    int m_rows = 1;
    int m_columns = 1;
    int m_first = 0;
    bool m_allDirty = true;
};

} // namespace marl
