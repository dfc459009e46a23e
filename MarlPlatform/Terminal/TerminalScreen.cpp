#include "Terminal/TerminalScreen.h"

#include <algorithm>
#include <cstring>

namespace marl {

// The parser's states; everything but Ground is driven by the transition table below.
enum class TerminalScreen::State : std::uint8_t {
    ground, escape, escapeIntermediate, csiEntry, csiParam, csiIntermediate, csiIgnore, string, stringEscape, count
};

namespace {

using StateIndex = std::uint8_t;
constexpr StateIndex sGround = 0, sEscape = 1, sEscapeIntermediate = 2, sCsiEntry = 3, sCsiParam = 4,
                sCsiIntermediate = 5, sCsiIgnore = 6, sString = 7, sStringEscape = 8, stateCount = 9;

enum Action : std::uint8_t {
    aNone, aExecute, aClear, aCollect, aParam, aLeader, aEscDispatch, aCsiDispatch, aEndString, aStringEscapeOther
};

struct Transition {
    Action action = aNone;
    StateIndex next = sGround;
};

struct Table {
    Transition at[stateCount][256];
};

constexpr void fill(Table &t, StateIndex s, int from, int to, Action a, StateIndex next)
{
    for (int b = from; b <= to; ++b)
        t.at[s][b] = {a, next};
}

constexpr Table makeTable()
{
    Table t{};
    for (StateIndex s = 1; s < stateCount; ++s) {
        fill(t, s, 0x00, 0xff, aNone, s);
        // C0 controls act inside sequences too; CAN and SUB cancel, ESC starts over.
        fill(t, s, 0x00, 0x1f, aExecute, s);
        t.at[s][0x18] = {aNone, sGround};
        t.at[s][0x1a] = {aNone, sGround};
        t.at[s][0x1b] = {aClear, sEscape};
    }
    fill(t, sEscape, 0x20, 0x2f, aCollect, sEscapeIntermediate);
    fill(t, sEscape, 0x30, 0x7e, aEscDispatch, sGround);
    t.at[sEscape][0x5b] = {aClear, sCsiEntry}; // ESC [
    for (const int b : {']', 'P', 'X', '^', '_'})
        t.at[sEscape][b] = {aNone, sString};
    fill(t, sEscapeIntermediate, 0x20, 0x2f, aCollect, sEscapeIntermediate);
    fill(t, sEscapeIntermediate, 0x30, 0x7e, aEscDispatch, sGround);

    fill(t, sCsiEntry, 0x20, 0x2f, aCollect, sCsiIntermediate);
    fill(t, sCsiEntry, 0x30, 0x3b, aParam, sCsiParam);
    fill(t, sCsiEntry, 0x3c, 0x3f, aLeader, sCsiParam);
    fill(t, sCsiEntry, 0x40, 0x7e, aCsiDispatch, sGround);
    fill(t, sCsiParam, 0x20, 0x2f, aCollect, sCsiIntermediate);
    fill(t, sCsiParam, 0x30, 0x3b, aParam, sCsiParam);
    fill(t, sCsiParam, 0x3c, 0x3f, aNone, sCsiIgnore);
    fill(t, sCsiParam, 0x40, 0x7e, aCsiDispatch, sGround);
    fill(t, sCsiIntermediate, 0x20, 0x2f, aCollect, sCsiIntermediate);
    fill(t, sCsiIntermediate, 0x30, 0x3f, aNone, sCsiIgnore);
    fill(t, sCsiIntermediate, 0x40, 0x7e, aCsiDispatch, sGround);
    fill(t, sCsiIgnore, 0x40, 0x7e, aNone, sGround);

    // Strings (titles, clipboard, device controls) are read past: only their end matters.
    fill(t, sString, 0x00, 0x1f, aNone, sString);
    t.at[sString][0x07] = {aNone, sGround};
    t.at[sString][0x18] = {aNone, sGround};
    t.at[sString][0x1a] = {aNone, sGround};
    t.at[sString][0x1b] = {aNone, sStringEscape};
    fill(t, sStringEscape, 0x00, 0xff, aStringEscapeOther, sEscape);
    t.at[sStringEscape][0x5c] = {aEndString, sGround}; // ESC backslash: the string terminator
    return t;
}

constexpr Table table = makeTable();

// Line drawing for the DEC special graphics set, '_' to '~'.
constexpr char32_t decGraphics[32] = {
    0x00a0, 0x25c6, 0x2592, 0x2409, 0x240c, 0x240d, 0x240a, 0x00b0, 0x00b1, 0x2424, 0x240b,
    0x2518, 0x2510, 0x250c, 0x2514, 0x253c, 0x23ba, 0x23bb, 0x2500, 0x23bc, 0x23bd, 0x251c,
    0x2524, 0x2534, 0x252c, 0x2502, 0x2264, 0x2265, 0x03c0, 0x2260, 0x00a3, 0x00b7,
};

constexpr TerminalScreen::Rgb ansi[16] = {
    {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205}, {0, 205, 205},
    {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {92, 92, 255},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

TerminalScreen::Rgb paletteColor(int index)
{
    if (index < 16)
        return ansi[index];
    if (index < 232) {
        static constexpr std::uint8_t ramp[6] = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        return {ramp[i / 36], ramp[(i / 6) % 6], ramp[i % 6]};
    }
    const auto grey = std::uint8_t(8 + (index - 232) * 10);
    return {grey, grey, grey};
}

struct Range {
    char32_t from, to;
    int width;
};

constexpr Range widthRanges[] = {
#include "Terminal/TerminalWidths.inc"
};

int tableWidth(char32_t c)
{
    const auto *end = std::end(widthRanges);
    const auto *it = std::upper_bound(std::begin(widthRanges), end, c, [](char32_t v, const Range &r) { return v < r.from; });
    return it != std::begin(widthRanges) && c <= (it - 1)->to ? (it - 1)->width : 1;
}

// Columns a printed code point takes: 0 joins the character before, and what the C library calls
// unprintable still takes one column. The basic plane is looked up in a table made once.
int widthOf(char32_t c)
{
    if (c < 0x300)
        return 1;
    if (c >= 0x10000) {
        const int w = tableWidth(c);
        return w < 0 ? 1 : w;
    }
    static const std::vector<std::int8_t> basic = [] {
        std::vector<std::int8_t> widths(0x10000);
        for (char32_t point = 0; point < 0x10000; ++point) {
            const int w = tableWidth(point);
            widths[point] = std::int8_t(w < 0 ? 1 : w);
        }
        return widths;
    }();
    return basic[c];
}

QByteArray number(int n) { return QByteArray::number(n); }

} // namespace

int TerminalScreen::wcwidthTable(char32_t c)
{
    return c > 0x10ffff ? -1 : tableWidth(c);
}

const char *TerminalScreen::wcwidthTableVersion()
{
    return MARL_TERMINAL_WIDTHS_GLIBC;
}

TerminalScreen::TerminalScreen(int rows, int columns)
    : m_rows(std::max(1, rows)), m_columns(std::max(1, columns)), m_state(State::ground)
{
    hardReset();
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::hardReset()
{
    m_state = State::ground;
    m_utf8Need = 0;
    m_pen = TerminalCell{};
    m_mainGrid.reset(m_rows, m_columns);
    m_altGrid.reset(m_rows, m_columns);
    m_alt = false;
    m_row = m_column = 0;
    m_pendingWrap = false;
    m_top = 0;
    m_bottom = m_rows - 1;
    m_origin = m_insert = m_newline = m_cursorKeys = m_bracketedPaste = false;
    m_autowrap = m_cursorVisible = true;
    m_graphics = {};
    m_shift = 0;
    m_tabs.assign(std::size_t(m_columns), false);
    for (int c = 8; c < m_columns; c += 8)
        m_tabs[std::size_t(c)] = true;
    m_saved = m_savedAlt = Saved{};
    m_last = 0;
}

TerminalCell TerminalScreen::blank() const
{
    TerminalCell cell;
    cell.background = m_pen.background;
    return cell;
}

void TerminalScreen::write(const char *bytes, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + size;
    while (p < end) {
        if (m_state == State::ground) {
            if (m_utf8Need > 0) {
                utf8(*p++);
                continue;
            }
            // Runs of printable ASCII go to the cells without a table lookup per byte.
            const unsigned char *run = p;
            while (run < end && std::uint8_t(*run - 0x20) < 0x5f)
                ++run;
            if (run > p) {
                printAscii(reinterpret_cast<const char *>(p), std::size_t(run - p));
                p = run;
                continue;
            }
            const unsigned char byte = *p++;
            if (byte == 0x1b) {
                clearSequence();
                m_state = State::escape;
            } else if (byte < 0x20) {
                execute(byte);
            } else if (byte >= 0x80) {
                // Whole two- and three-byte sequences are decoded here; the rest byte by byte.
                if (byte >= 0xc2 && byte <= 0xdf && p < end && (*p & 0xc0) == 0x80) {
                    const char32_t c = char32_t((byte & 0x1f) << 6 | (*p & 0x3f));
                    ++p;
                    if (c >= 0xa0)
                        print(c); // C1 controls in UTF-8 do nothing
                } else if (byte >= 0xe0 && byte <= 0xef && end - p >= 2 && (p[0] & 0xc0) == 0x80 && (p[1] & 0xc0) == 0x80) {
                    const char32_t c = char32_t((byte & 0x0f) << 12 | (p[0] & 0x3f) << 6 | (p[1] & 0x3f));
                    p += 2;
                    print(c < 0x800 || (c >= 0xd800 && c <= 0xdfff) ? char32_t(0xfffd) : c);
                } else {
                    utf8(byte);
                }
            }
            continue;
        }
        const unsigned char byte = *p++;
        const Transition t = table.at[std::uint8_t(m_state)][byte];
        m_state = State(t.next);
        switch (t.action) {
        case aNone:
        case aEndString: break;
        case aExecute: execute(byte); break;
        case aClear: clearSequence(); break;
        case aCollect: m_intermediate = byte; break;
        case aLeader: m_leader = byte; break;
        case aParam:
            // Past the last slot the parameters are dropped, not run into the last one.
            if (byte == ';' || byte == ':') {
                if (m_paramCount < maxParams) {
                    ++m_paramCount;
                    if (m_paramCount < maxParams) {
                        m_params[std::size_t(m_paramCount)] = 0;
                        if (byte == ':')
                            m_subParams |= 1u << m_paramCount;
                    }
                }
            } else if (m_paramCount < maxParams) {
                int &v = m_params[std::size_t(m_paramCount)];
                v = std::min(v * 10 + (byte - '0'), 65535);
            }
            m_paramStarted = true;
            break;
        case aEscDispatch: escape(byte); break;
        case aCsiDispatch:
            if (m_paramStarted)
                m_paramCount = std::min(m_paramCount + 1, maxParams);
            csi(byte);
            break;
        case aStringEscapeOther:
            // ESC inside a string that is not its end: the string is dropped and the escape runs.
            clearSequence();
            --p;
            break;
        }
    }
}

void TerminalScreen::clearSequence()
{
    m_paramCount = 0;
    m_paramStarted = false;
    m_subParams = 0;
    m_leader = m_intermediate = 0;
    // Each parameter is cleared as it starts; nothing past the count is read.
    m_params[0] = 0;
}

void TerminalScreen::utf8(unsigned char byte)
{
    if (m_utf8Need > 0) {
        if ((byte & 0xc0) == 0x80) {
            m_utf8Code = (m_utf8Code << 6) | (byte & 0x3f);
            if (--m_utf8Need > 0)
                return;
            const char32_t c = m_utf8Code;
            if (c < m_utf8Min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                print(0xfffd);
            else if (c >= 0x80 && c < 0xa0)
                ; // C1 controls in UTF-8 do nothing
            else
                print(c);
            return;
        }
        // A sequence cut short: its replacement, then the byte on its own.
        m_utf8Need = 0;
        print(0xfffd);
        write(reinterpret_cast<const char *>(&byte), 1);
        return;
    }
    if (byte >= 0xc2 && byte <= 0xdf) {
        m_utf8Code = byte & 0x1f;
        m_utf8Need = 1;
        m_utf8Min = 0x80;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        m_utf8Code = byte & 0x0f;
        m_utf8Need = 2;
        m_utf8Min = 0x800;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        m_utf8Code = byte & 0x07;
        m_utf8Need = 3;
        m_utf8Min = 0x10000;
    } else {
        print(0xfffd);
    }
}

void TerminalScreen::clearWideAt(int row, int column)
{
    // Writing over either half of a wide character blanks the other half.
    if (column < 0 || column >= m_columns)
        return;
    TerminalCell *line = grid().row(row);
    const std::int8_t width = line[column].width;
    if (width == 1)
        return;
    if (width == 0 && column > 0)
        line[column - 1] = blank();
    if (width == 2 && column + 1 < m_columns)
        line[column + 1] = blank();
}

void TerminalScreen::insertBlanks(int n)
{
    // A wide character moves as one unit; one split by the insertion or pushed half off the
    // end becomes blanks.
    n = std::min(n, m_columns - m_column);
    if (n <= 0)
        return;
    TerminalGrid &g = grid();
    TerminalCell *line = g.row(m_row);
    const TerminalCell b = blank();
    if (line[m_column].width == 0) {
        clearWideAt(m_row, m_column);
        line[m_column] = b;
    }
    std::copy_backward(line + m_column, line + m_columns - n, line + m_columns);
    std::fill(line + m_column, line + m_column + n, b);
    if (line[m_columns - 1].width == 2)
        line[m_columns - 1] = b;
    g.touch(m_row);
}

void TerminalScreen::wrapIfPending()
{
    if (!m_pendingWrap)
        return;
    m_pendingWrap = false;
    grid().setWrapped(m_row, true);
    m_column = 0;
    lineFeed();
}

void TerminalScreen::printAscii(const char *bytes, std::size_t size)
{
    if (m_graphics[std::size_t(m_shift)] || m_insert) {
        for (std::size_t i = 0; i < size; ++i)
            print(char32_t(static_cast<unsigned char>(bytes[i])));
        return;
    }
    TerminalGrid &g = grid();
    while (size > 0) {
        if (m_pendingWrap) {
            if (!m_autowrap) {
                // Without wrapping, only the run's last character stays in the last column (a
                // screen widened since then has room after the cursor).
                if (m_column == m_columns - 1) {
                    bytes += size - 1;
                    size = 1;
                }
                m_pendingWrap = false;
            } else {
                wrapIfPending();
            }
        }
        const int n = int(std::min<std::size_t>(size, std::size_t(m_columns - m_column)));
        TerminalCell *line = g.row(m_row);
        if (line[m_column].width != 1)
            clearWideAt(m_row, m_column);
        if (line[m_column + n - 1].width != 1)
            clearWideAt(m_row, m_column + n - 1);
        // The pen is stored whole, then the character over it: no cell is built on the stack.
        TerminalCell *out = line + m_column;
        const TerminalCell pen = m_pen;
        const auto *in = reinterpret_cast<const unsigned char *>(bytes);
        for (int i = 0; i < n; ++i) {
            out[i] = pen;
            out[i].chars[0] = in[i];
        }
        const TerminalCell &cell = out[n - 1];
        g.touch(m_row);
        m_last = cell.chars[0];
        bytes += n;
        size -= std::size_t(n);
        m_column += n;
        if (m_column >= m_columns) {
            m_column = m_columns - 1;
            m_pendingWrap = true;
        }
    }
}

void TerminalScreen::print(char32_t c)
{
    if (c < 0x80 && m_graphics[std::size_t(m_shift)] && c >= 0x5f && c <= 0x7e)
        c = decGraphics[c - 0x5f];
    const int width = widthOf(c);
    TerminalGrid &g = grid();
    if (width == 0) {
        // A combining mark joins the character before the cursor.
        int column = m_pendingWrap ? m_column : m_column - 1;
        if (column < 0)
            return;
        TerminalCell *line = g.row(m_row);
        if (line[column].width == 0 && column > 0)
            --column;
        TerminalCell &cell = line[column];
        for (char32_t &slot : cell.chars) {
            if (slot == 0) {
                slot = c;
                break;
            }
        }
        g.touch(m_row);
        return;
    }
    if (width > m_columns)
        return;
    if (m_pendingWrap && m_autowrap)
        wrapIfPending();
    m_pendingWrap = false;
    if (m_column + width > m_columns) {
        if (m_autowrap) {
            clearWideAt(m_row, m_column);
            g.clear(m_row, m_column, m_columns, blank());
            g.setWrapped(m_row, true);
            m_column = 0;
            lineFeed();
        } else {
            m_column = m_columns - width;
        }
    }
    TerminalCell *line = g.row(m_row);
    if (m_insert)
        insertBlanks(width);
    if (line[m_column].width != 1)
        clearWideAt(m_row, m_column);
    if (width == 2 && line[m_column + 1].width != 1)
        clearWideAt(m_row, m_column + 1);
    TerminalCell &cell = line[m_column];
    cell = m_pen;
    cell.chars[0] = c;
    cell.width = std::int8_t(width);
    if (width == 2) {
        line[m_column + 1] = m_pen;
        line[m_column + 1].width = 0;
    }
    g.touch(m_row);
    m_last = c;
    m_column += width;
    if (m_column >= m_columns) {
        m_column = m_columns - 1;
        m_pendingWrap = true;
    }
}

void TerminalScreen::lineFeed()
{
    if (m_row == m_bottom)
        grid().scrollUp(m_top, m_bottom, 1, blank());
    else if (m_row < m_rows - 1)
        ++m_row;
}

void TerminalScreen::execute(unsigned char c)
{
    switch (c) {
    case 0x07:
        if (onBell)
            onBell();
        break;
    case 0x08:
        // From a pending wrap too: the cursor sits in the last column, so it goes one left.
        m_pendingWrap = false;
        if (m_column > 0)
            --m_column;
        break;
    case 0x09: {
        // A tab cannot pass the last column; a pending wrap stays for the next character.
        int column = m_column + 1;
        while (column < m_columns - 1 && !m_tabs[std::size_t(column)])
            ++column;
        m_column = std::min(column, m_columns - 1);
        break;
    }
    case 0x0a:
    case 0x0b:
    case 0x0c:
        m_pendingWrap = false;
        if (m_newline)
            m_column = 0;
        lineFeed();
        break;
    case 0x0d:
        m_pendingWrap = false;
        m_column = 0;
        break;
    case 0x0e: m_shift = 1; break;
    case 0x0f: m_shift = 0; break;
    default: break;
    }
}

void TerminalScreen::save()
{
    Saved &s = m_alt ? m_savedAlt : m_saved;
    s = {m_row, m_column, m_pen, m_origin, m_autowrap, m_pendingWrap, m_graphics, m_shift};
}

void TerminalScreen::restore()
{
    const Saved &s = m_alt ? m_savedAlt : m_saved;
    m_row = std::min(s.row, m_rows - 1);
    m_column = std::min(s.column, m_columns - 1);
    m_pen = s.pen;
    m_origin = s.origin;
    m_autowrap = s.autowrap;
    // As xterm: a wrap saved at the edge of a screen widened since is still due.
    m_pendingWrap = s.pendingWrap;
    m_graphics = s.graphics;
    m_shift = s.shift;
}

void TerminalScreen::escape(unsigned char final)
{
    if (m_intermediate == '(' || m_intermediate == ')') {
        m_graphics[m_intermediate == '(' ? 0 : 1] = final == '0';
        return;
    }
    if (m_intermediate == '#' && final == '8') {
        // Screen alignment test: the screen fills with E.
        TerminalCell e;
        e.chars[0] = U'E';
        for (int r = 0; r < m_rows; ++r) {
            std::fill(grid().row(r), grid().row(r) + m_columns, e);
            grid().setWrapped(r, false);
        }
        grid().touchAll();
        m_top = 0;
        m_bottom = m_rows - 1;
        m_row = m_column = 0;
        m_pendingWrap = false;
        return;
    }
    if (m_intermediate)
        return;
    switch (final) {
    case '7': save(); break;
    case '8': restore(); break;
    case 'D':
        m_pendingWrap = false;
        lineFeed();
        break;
    case 'E':
        m_pendingWrap = false;
        m_column = 0;
        lineFeed();
        break;
    case 'H': m_tabs[std::size_t(m_column)] = true; break;
    case 'M':
        m_pendingWrap = false;
        if (m_row == m_top)
            grid().scrollDown(m_top, m_bottom, 1, blank());
        else if (m_row > 0)
            --m_row;
        break;
    case 'c': hardReset(); break;
    default: break; // keypad modes, single shifts and the rest change nothing drawn
    }
}

int TerminalScreen::param(int i, int fallback) const
{
    if (i >= m_paramCount)
        return fallback;
    const int v = m_params[std::size_t(i)];
    return v == 0 ? fallback : v;
}

void TerminalScreen::eraseRows(int from, int to)
{
    const TerminalCell b = blank();
    for (int r = std::max(0, from); r <= std::min(to, m_rows - 1); ++r)
        grid().clear(r, 0, m_columns, b);
}

void TerminalScreen::csi(unsigned char final)
{
    TerminalGrid &g = grid();
    const TerminalCell b = blank();
    if (m_leader == '?') {
        if (final == 'h' || final == 'l') {
            for (int i = 0; i < std::max(1, m_paramCount); ++i)
                setMode(m_params[std::size_t(i)], true, final == 'h');
        }
        return;
    }
    if (m_leader == '>') {
        if (final == 'c' && param(0, 0) == 0)
            reply("\x1b[>0;100;0c");
        return;
    }
    if (m_leader)
        return;
    if (m_intermediate) {
        if (m_intermediate == '!' && final == 'p') {
            // Soft reset: modes and the pen, the screen stays.
            m_pen = TerminalCell{};
            m_top = 0;
            m_bottom = m_rows - 1;
            m_origin = m_insert = m_cursorKeys = false;
            m_autowrap = m_cursorVisible = true;
            m_graphics = {};
            m_shift = 0;
            m_saved = Saved{};
        }
        return;
    }
    const int rowBase = m_origin ? m_top : 0;
    const int rowLimit = m_origin ? m_bottom : m_rows - 1;
    // A move or an edit ends a pending wrap; attributes, reports and modes keep it, and so do a
    // repeat (its first character wraps) and the tabs: a forward one stays put there, and a
    // backward one moves the cursor but the next character still starts the next line, as in xterm.
    if (!std::strchr("mnchlsubIZ", final))
        m_pendingWrap = false;
    switch (final) {
    case '@': insertBlanks(count(0)); break;
    case 'A': m_row = std::max(m_row >= m_top ? m_top : 0, m_row - count(0)); break;
    case 'B': m_row = std::min(m_row <= m_bottom ? m_bottom : m_rows - 1, m_row + count(0)); break;
    case 'C':
    case 'a': m_column = std::min(m_columns - 1, m_column + count(0)); break;
    case 'D': m_column = std::max(0, std::min(m_column, m_columns - 1) - count(0)); break;
    case 'E':
        m_row = std::min(m_row <= m_bottom ? m_bottom : m_rows - 1, m_row + count(0));
        m_column = 0;
        break;
    case 'F':
        m_row = std::max(m_row >= m_top ? m_top : 0, m_row - count(0));
        m_column = 0;
        break;
    case 'G':
    case '`': m_column = std::clamp(count(0) - 1, 0, m_columns - 1); break;
    case 'H':
    case 'f':
        m_row = std::clamp(rowBase + count(0) - 1, rowBase, rowLimit);
        m_column = std::clamp(count(1) - 1, 0, m_columns - 1);
        break;
    case 'I':
        // Each step moves at least one column: the work ends at the last column, whatever the count.
        for (int i = 0, n = count(0); i < n && m_column < m_columns - 1; ++i)
            execute(0x09);
        break;
    case 'Z':
        // Without autowrap the next character goes where the cursor now is.
        if (!m_autowrap)
            m_pendingWrap = false;
        for (int i = 0; i < count(0) && m_column > 0; ++i) {
            --m_column;
            while (m_column > 0 && !m_tabs[std::size_t(m_column)])
                --m_column;
        }
        break;
    case 'J': {
        const int mode = param(0, 0);
        if (mode == 0) {
            clearWideAt(m_row, m_column);
            g.clear(m_row, m_column, m_columns, b);
            eraseRows(m_row + 1, m_rows - 1);
        } else if (mode == 1) {
            eraseRows(0, m_row - 1);
            clearWideAt(m_row, m_column);
            g.clear(m_row, 0, m_column + 1, b);
        } else if (mode == 2) {
            eraseRows(0, m_rows - 1);
        }
        break;
    }
    case 'K': {
        const int mode = param(0, 0);
        clearWideAt(m_row, std::min(m_column, m_columns - 1));
        if (mode == 0)
            g.clear(m_row, m_column, m_columns, b);
        else if (mode == 1)
            g.clear(m_row, 0, m_column + 1, b);
        else if (mode == 2)
            g.clear(m_row, 0, m_columns, b);
        break;
    }
    case 'L':
        if (m_row >= m_top && m_row <= m_bottom) {
            g.scrollDown(m_row, m_bottom, count(0), b);
            m_column = 0;
        }
        break;
    case 'M':
        if (m_row >= m_top && m_row <= m_bottom) {
            g.scrollUp(m_row, m_bottom, count(0), b);
            m_column = 0;
        }
        break;
    case 'P': {
        const int n = std::min(count(0), m_columns - m_column);
        TerminalCell *line = g.row(m_row);
        clearWideAt(m_row, m_column);
        clearWideAt(m_row, m_column + n - 1);
        std::copy(line + m_column + n, line + m_columns, line + m_column);
        std::fill(line + m_columns - n, line + m_columns, b);
        g.setWrapped(m_row, false); // its end is blank now, as after an erase
        g.touch(m_row);
        break;
    }
    case 'S': g.scrollUp(m_top, m_bottom, count(0), b); break;
    case 'T':
        if (m_paramCount <= 1)
            g.scrollDown(m_top, m_bottom, count(0), b);
        break;
    case 'X':
        clearWideAt(m_row, m_column);
        clearWideAt(m_row, std::min(m_columns - 1, m_column + count(0) - 1));
        g.clear(m_row, m_column, m_column + count(0), b);
        break;
    case 'b':
        if (m_last) {
            // Once the rest of the cursor's line and a line per row are written, every further
            // line of repeats leaves the screen as it was one line before: the count shrinks to
            // that, so the work is bound by the screen's size.
            int n = count(0);
            const int perLine = std::max(1, m_columns / std::max(1, widthOf(m_last)));
            const int limit = (m_rows + 2) * perLine;
            if (n > limit)
                n = limit + (n - limit) % perLine;
            if (m_last >= 0x20 && m_last < 0x7f) {
                char run[256];
                std::memset(run, int(m_last), sizeof run);
                for (; n > 0; n -= int(sizeof run))
                    printAscii(run, std::size_t(std::min<int>(n, int(sizeof run))));
            } else {
                for (int i = 0; i < n; ++i)
                    print(m_last);
            }
        }
        return;
    case 'c':
        if (param(0, 0) == 0)
            reply("\x1b[?1;2c");
        break;
    case 'd': m_row = std::clamp(rowBase + count(0) - 1, rowBase, rowLimit); break;
    case 'e': m_row = std::min(rowLimit, m_row + count(0)); break;
    case 'g':
        if (param(0, 0) == 0)
            m_tabs[std::size_t(m_column)] = false;
        else if (param(0, 0) == 3)
            std::fill(m_tabs.begin(), m_tabs.end(), false);
        break;
    case 'h':
    case 'l':
        for (int i = 0; i < std::max(1, m_paramCount); ++i)
            setMode(m_params[std::size_t(i)], false, final == 'h');
        break;
    case 'm': sgr(); break;
    case 'n':
        if (param(0, 0) == 5)
            reply("\x1b[0n");
        else if (param(0, 0) == 6)
            reply("\x1b[" + number(m_row - rowBase + 1) + ';' + number(m_column + 1) + 'R');
        break;
    case 'r': {
        const int top = param(0, 1) - 1;
        const int bottom = std::min(param(1, m_rows), m_rows) - 1;
        if (top < bottom) {
            m_top = top;
            m_bottom = bottom;
            m_row = m_origin ? m_top : 0;
            m_column = 0;
        }
        break;
    }
    case 's': save(); break;
    case 'u': restore(); break;
    default: break; // window reports, cursor styles and the rest go unanswered
    }
}

void TerminalScreen::setMode(int mode, bool isPrivate, bool on)
{
    if (!isPrivate) {
        if (mode == 4)
            m_insert = on;
        else if (mode == 20)
            m_newline = on;
        return;
    }
    switch (mode) {
    case 1: m_cursorKeys = on; break;
    case 6:
        m_origin = on;
        m_row = on ? m_top : 0;
        m_column = 0;
        break;
    case 7:
        m_autowrap = on;
        if (!on)
            m_pendingWrap = false;
        break;
    case 25: m_cursorVisible = on; break;
    case 47: setAltScreen(on, false); break;
    case 1047:
        // Leaving clears what the alternate screen showed.
        if (!on && m_alt)
            eraseRows(0, m_rows - 1);
        setAltScreen(on, false);
        break;
    case 1048:
        if (on)
            save();
        else
            restore();
        break;
    case 1049:
        if (on) {
            save();
            setAltScreen(true, true);
        } else {
            setAltScreen(false, false);
            restore();
        }
        break;
    case 2004: m_bracketedPaste = on; break;
    default: break;
    }
}

void TerminalScreen::setAltScreen(bool on, bool clear)
{
    if (on == m_alt)
        return;
    m_alt = on;
    if (on)
        m_mainRow = m_row;
    if (on && clear)
        m_altGrid.reset(m_rows, m_columns, blank());
    grid().touchAll();
}

void TerminalScreen::sgr()
{
    if (m_paramCount == 0) {
        m_pen = TerminalCell{};
        return;
    }
    const auto sub = [this](int i) { return i < m_paramCount && (m_subParams >> i) & 1u; };
    for (int i = 0; i < m_paramCount; ++i) {
        const int p = m_params[std::size_t(i)];
        int next = i + 1; // where the next attribute starts
        switch (p) {
        case 0:
            m_pen.foreground = m_pen.background = 0;
            m_pen.flags = 0;
            break;
        case 1: m_pen.flags |= TerminalCell::bold; break;
        case 3: m_pen.flags |= TerminalCell::italic; break;
        case 4:
            // 4:0 is no underline; the other styles all draw as one.
            if (sub(i + 1) && m_params[std::size_t(i + 1)] == 0)
                m_pen.flags &= ~TerminalCell::underline;
            else
                m_pen.flags |= TerminalCell::underline;
            break;
        case 21: m_pen.flags |= TerminalCell::underline; break;
        case 7: m_pen.flags |= TerminalCell::reverse; break;
        case 8: m_pen.flags |= TerminalCell::concealed; break;
        case 9: m_pen.flags |= TerminalCell::strike; break;
        case 22: m_pen.flags &= ~TerminalCell::bold; break;
        case 23: m_pen.flags &= ~TerminalCell::italic; break;
        case 24: m_pen.flags &= ~TerminalCell::underline; break;
        case 27: m_pen.flags &= ~TerminalCell::reverse; break;
        case 28: m_pen.flags &= ~TerminalCell::concealed; break;
        case 29: m_pen.flags &= ~TerminalCell::strike; break;
        case 39: m_pen.foreground = 0; break;
        case 49: m_pen.background = 0; break;
        case 38:
        case 48: {
            const bool colon = sub(i + 1);
            int at = i + 2;
            const int kind = i + 1 < m_paramCount ? m_params[std::size_t(i + 1)] : -1;
            std::uint32_t value = 0;
            bool ok = false;
            if (kind == 5 && at < m_paramCount) {
                value = TerminalGrid::indexed(std::min(m_params[std::size_t(at)], 255));
                next = at + 1;
                ok = true;
            } else if (kind == 2) {
                // 38:2:<colour space>:r:g:b carries one more field than 38;2;r;g;b.
                if (colon && sub(at + 3))
                    ++at;
                if (at + 2 < m_paramCount) {
                    value = TerminalGrid::direct(std::min(m_params[std::size_t(at)], 255),
                                                 std::min(m_params[std::size_t(at + 1)], 255),
                                                 std::min(m_params[std::size_t(at + 2)], 255));
                    next = at + 3;
                    ok = true;
                }
            }
            if (!ok) {
                i = m_paramCount;
                continue;
            }
            (p == 38 ? m_pen.foreground : m_pen.background) = value;
            break;
        }
        default:
            if (p >= 30 && p <= 37)
                m_pen.foreground = TerminalGrid::indexed(p - 30);
            else if (p >= 40 && p <= 47)
                m_pen.background = TerminalGrid::indexed(p - 40);
            else if (p >= 90 && p <= 97)
                m_pen.foreground = TerminalGrid::indexed(p - 90 + 8);
            else if (p >= 100 && p <= 107)
                m_pen.background = TerminalGrid::indexed(p - 100 + 8);
            break;
        }
        while (sub(next))
            ++next;
        i = next - 1;
    }
}

void TerminalScreen::reply(const QByteArray &bytes)
{
    if (onOutput)
        onOutput(bytes);
}

void TerminalScreen::resize(int rows, int columns)
{
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    if (rows == m_rows && columns == m_columns)
        return;
    // Rows above a screen's cursor go first when it gets shorter, so the cursor stays on it. The
    // main screen's cursor, while the alternate one shows, is where it was when that one came up.
    const auto dropFor = [rows](int cursorRow) { return std::max(0, cursorRow - (rows - 1)); };
    const int mainDrop = dropFor(m_alt ? m_mainRow : m_row);
    const int altDrop = m_alt ? dropFor(m_row) : 0;
    m_mainGrid.resize(rows, columns, mainDrop);
    m_altGrid.resize(rows, columns, altDrop);
    m_row -= m_alt ? altDrop : mainDrop;
    m_mainRow = std::clamp(m_mainRow - mainDrop, 0, rows - 1);
    m_rows = rows;
    m_columns = columns;
    m_row = std::clamp(m_row, 0, m_rows - 1);
    m_column = std::clamp(m_column, 0, m_columns - 1);
    // A full line keeps its pending wrap, on a wider screen too (the cursor stays on the line's
    // last character, as in xterm), so the next character starts the next row instead of
    // overwriting it.
    m_top = 0;
    m_bottom = m_rows - 1;
    const std::size_t old = m_tabs.size();
    m_tabs.resize(std::size_t(m_columns), false);
    for (std::size_t c = (old + 7) / 8 * 8; c < m_tabs.size(); c += 8)
        m_tabs[c] = c > 0;
    // A saved cursor stays on the text it was saved on.
    for (const auto &[s, drop] : {std::pair{&m_saved, mainDrop}, std::pair{&m_savedAlt, altDrop}}) {
        s->row = std::clamp(s->row - drop, 0, m_rows - 1);
        s->column = std::min(s->column, m_columns - 1);
    }
}

TerminalScreen::Rgb TerminalScreen::resolve(std::uint32_t value, bool foreground) const
{
    switch (value >> 24) {
    case 1: return paletteColor(int(value & 0xff));
    case 2: return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
    default: return foreground ? m_foreground : m_background;
    }
}

TerminalScreen::Cell TerminalScreen::cell(int row, int column) const
{
    Cell out;
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) {
        out.foreground = m_foreground;
        out.background = m_background;
        return out;
    }
    const TerminalCell &c = grid().row(row)[column];
    if (c.width == 0) {
        out.width = 0;
    } else {
        for (const char32_t point : c.chars) {
            if (!point)
                break;
            out.chars[out.count++] = point;
        }
        out.width = c.width;
    }
    out.bold = c.flags & TerminalCell::bold;
    out.italic = c.flags & TerminalCell::italic;
    out.underline = c.flags & TerminalCell::underline;
    out.strike = c.flags & TerminalCell::strike;
    out.reverse = c.flags & TerminalCell::reverse;
    out.concealed = c.flags & TerminalCell::concealed;
    out.foreground = resolve(c.foreground, true);
    out.defaultBackground = c.background == 0;
    out.background = resolve(c.background, false);
    return out;
}

TerminalScreen::Cursor TerminalScreen::cursor() const
{
    return {m_row, m_column, m_cursorVisible};
}

QString TerminalScreen::rowText(int row, int from, int to) const
{
    if (row < 0 || row >= m_rows)
        return {};
    return rowText(grid().row(row), m_columns, from, to);
}

QString TerminalScreen::rowText(const TerminalCell *line, int columns, int from, int to, bool continues)
{
    QString out;
    out.reserve(columns);
    from = std::max(0, from);
    if (from < columns && from > 0 && line[from].width == 0)
        --from; // from the second half of a wide character: the whole character
    to = std::min(to, columns - 1);
    // Spaces written up to the edge belong to a line that goes on; cells nothing was written to
    // (the one a wide character did not fit in, or columns a resize added) do not.
    if (continues) {
        while (to >= from && line[to].width == 1 && line[to].chars[0] == 0)
            --to;
    }
    for (int col = from; col <= to; ++col) {
        const TerminalCell &c = line[col];
        if (c.width == 0)
            continue; // the second half of a wide character
        if (c.chars[0] == 0 || (c.flags & TerminalCell::concealed)) {
            out += QString(c.width, QLatin1Char(' '));
            continue;
        }
        for (const char32_t point : c.chars) {
            if (!point)
                break;
            out += QString::fromUcs4(&point, 1);
        }
    }
    while (!continues && out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

void TerminalScreen::setDefaultColors(Rgb foreground, Rgb background)
{
    m_foreground = foreground;
    m_background = background;
    m_mainGrid.touchAll();
    m_altGrid.touchAll();
}

std::pair<int, int> TerminalScreen::takeChangedRows()
{
    auto [first, last] = grid().takeDirty();
    const Cursor now = cursor();
    if (now != m_shownCursor) {
        for (const int r : {m_shownCursor.row, now.row}) {
            if (r < 0 || r >= m_rows)
                continue;
            first = first < 0 ? r : std::min(first, r);
            last = std::max(last, r);
        }
        m_shownCursor = now;
    }
    return {first, last};
}

namespace {

// The xterm modifier parameter: 1 plus shift 1, alt 2, control 4.
int modifierParam(int modifiers)
{
    int m = 0;
    if (modifiers & TerminalScreen::shift)
        m |= 1;
    if (modifiers & TerminalScreen::alt)
        m |= 2;
    if (modifiers & TerminalScreen::control)
        m |= 4;
    return m + 1;
}

} // namespace

void TerminalScreen::key(Key key, int modifiers)
{
    using K = Key;
    const int mod = modifierParam(modifiers);
    const QByteArray alt = (modifiers & TerminalScreen::alt) ? QByteArray("\x1b") : QByteArray();
    // Cursor keys, Home and End: a final letter after CSI, or SS3 in the program's cursor mode.
    const auto letter = [&](char final) {
        if (mod > 1)
            reply("\x1b[1;" + number(mod) + final);
        else
            reply(QByteArray(m_cursorKeys ? "\x1bO" : "\x1b[") + final);
    };
    const auto tilde = [&](int code) {
        reply("\x1b[" + number(code) + (mod > 1 ? ";" + number(mod) : QByteArray()) + '~');
    };
    switch (key) {
    case K::enter: reply(alt + QByteArray(m_newline ? "\r\n" : "\r")); return;
    case K::tab: reply((modifiers & TerminalScreen::shift) ? QByteArray("\x1b[Z") : QByteArray(alt + '\t')); return;
    case K::backspace: reply(QByteArray(alt + ((modifiers & TerminalScreen::control) ? '\x08' : '\x7f'))); return;
    case K::escape: reply(QByteArray(alt + '\x1b')); return;
    case K::up: letter('A'); return;
    case K::down: letter('B'); return;
    case K::right: letter('C'); return;
    case K::left: letter('D'); return;
    case K::home: letter('H'); return;
    case K::end: letter('F'); return;
    case K::insert: tilde(2); return;
    case K::del: tilde(3); return;
    case K::pageUp: tilde(5); return;
    case K::pageDown: tilde(6); return;
    case K::f1:
    case K::f2:
    case K::f3:
    case K::f4: {
        const char final = char('P' + (int(key) - int(K::f1)));
        reply(mod > 1 ? "\x1b[1;" + number(mod) + final : QByteArray("\x1bO") + final);
        return;
    }
    default: break;
    }
    static constexpr int codes[] = {15, 17, 18, 19, 20, 21, 23, 24};
    tilde(codes[int(key) - int(K::f5)]);
}

void TerminalScreen::character(char32_t c, int modifiers)
{
    QByteArray bytes;
    if (modifiers & TerminalScreen::alt)
        bytes += '\x1b';
    if (modifiers & TerminalScreen::control) {
        if (c == U' ' || c == U'@' || c == U'2')
            c = 0;
        else if ((c >= U'a' && c <= U'z') || (c >= U'[' && c <= U'_'))
            c &= 0x1f;
        else if (c >= U'A' && c <= U'Z')
            c &= 0x1f;
        else if (c == U'?')
            c = 0x7f;
    }
    if (c < 0x80) {
        bytes += char(c);
    } else {
        bytes += QString::fromUcs4(&c, 1).toUtf8();
    }
    reply(bytes);
}

void TerminalScreen::paste(const QString &text)
{
    // Line breaks of any kind reach the program as the carriage return a typed Enter sends.
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // The controls that would act as typed keys (leave insert mode, erase, end the input) become
    // spaces in every paste. Inside the bracket the other controls a program acts on are dropped
    // too: a pasted "ESC[201~" would otherwise end the bracket and turn the rest into typed keys.
    for (QChar &c : normalized) {
        const char16_t u = c.unicode();
        if (u == 0x1b || u == 0x00 || u == 0x04 || u == 0x05 || u == 0x08 || u == 0x7f)
            c = QLatin1Char(' ');
    }
    if (m_bracketedPaste) {
        normalized.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return (u < 0x20 && u != u'\t' && u != u'\r') || (u >= 0x80 && u < 0xa0);
        });
    }
    const QByteArray bytes = normalized.toUtf8();
    if (m_bracketedPaste)
        reply("\x1b[200~");
    if (!bytes.isEmpty())
        reply(bytes);
    if (m_bracketedPaste)
        reply("\x1b[201~");
}

} // namespace marl
