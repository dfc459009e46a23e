// The terminal screen at the edges of the control sequences: what xterm leaves on its screen for
// the same bytes, the widths the C library gives characters, and what a paste may carry.
#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <clocale>
#include <cwchar>
#include <gnu/libc-version.h>
#include <locale.h>

namespace marl::edges {
namespace {

QStringList rows(const TerminalScreen &screen)
{
    QStringList out;
    for (int r = 0; r < screen.rows(); ++r)
        out.append(screen.rowText(r));
    return out;
}

// Every covered cell follows the head of its wide character, and every head has its cover.
QString loneHalves(const TerminalScreen &screen)
{
    QString found;
    for (int r = 0; r < screen.rows(); ++r) {
        const TerminalCell *line = screen.cells(r);
        for (int c = 0; c < screen.columns(); ++c) {
            const bool head = line[c].width == 2;
            const bool covered = line[c].width == 0;
            if (covered && (c == 0 || line[c - 1].width != 2))
                found += QStringLiteral("lone covered cell at %1,%2; ").arg(r).arg(c);
            if (head && (c + 1 == screen.columns() || line[c + 1].width != 0))
                found += QStringLiteral("head without its cover at %1,%2; ").arg(r).arg(c);
        }
    }
    return found;
}

struct EdgeCase {
    const char *name;
    int rows, columns;
    QByteArray bytes;
    QStringList expected;
    int cursorRow, cursorColumn;
};

void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.name; }

class ScreenEdges : public testing::TestWithParam<EdgeCase> {};

// Written whole, then again one byte at a time: the screen must not depend on how reads cut it.
TEST_P(ScreenEdges, LeaveWhatXtermShows)
{
    const EdgeCase &c = GetParam();
    for (const bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "one byte per write" : "one write");
        TerminalScreen screen(c.rows, c.columns);
        if (bytewise) {
            for (const char byte : c.bytes)
                screen.write(&byte, 1);
        } else {
            screen.write(c.bytes);
        }
        EXPECT_EQ(rows(screen), c.expected);
        EXPECT_EQ(screen.cursor().row, c.cursorRow);
        EXPECT_EQ(screen.cursor().column, c.cursorColumn);
        EXPECT_EQ(loneHalves(screen), QString());
    }
}

QByteArray repeat(char c, int n) { return QByteArray(n, c); }
QByteArray zeros(int n) { return repeat('0', n); }
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

const QByteArray wideLine = "abc\xe4\xb8\x96\xe7\x95\x8c" "def"; // abc世界def

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenEdges,
    testing::Values(
        // Backspace from a pending wrap moves left as well.
        EdgeCase{"BackspaceFromAPendingWrap", 2, 80, repeat('a', 79) + "Z\bX", {repeat('a', 78) + "XZ", ""}, 0, 79},
        EdgeCase{"TwoBackspacesFromAPendingWrap", 2, 80, zeros(79) + "4\b\bXY\r\n", {zeros(77) + "XY4", ""}, 1, 0},
        // A tab at a full line keeps the wrap: the next character starts the next line.
        EdgeCase{"TabAtAFullLineKeepsTheWrap", 3, 80, zeros(80) + "\tT\r\n", {zeros(80), "T", ""}, 2, 0},
        EdgeCase{"TabsInAFullLineOfColumns", 3, 16, "abcdefgh12345678\tx\r\ny", {"abcdefgh12345678", "x", "y"}, 2, 1},
        EdgeCase{"ForwardTabsAtAFullLineKeepTheWrap", 3, 16, zeros(16) + "\x1b[2IT\r\n", {zeros(16), "T", ""}, 2, 0},
        // A back tab at a full line moves the cursor to the tab stop, and the next character
        // still starts the next line (a tab from there goes on to the last column); without
        // autowrap it lands at the stop.
        EdgeCase{"BackTabAtAFullLineMovesTheCursor", 2, 16, zeros(16) + "\x1b[Z", {zeros(16), ""}, 0, 8},
        EdgeCase{"BackTabAtAFullLineKeepsTheWrap", 2, 16, zeros(16) + "\x1b[ZX", {zeros(16), "X"}, 1, 1},
        EdgeCase{"TabAfterABackTabAtAFullLine", 2, 16, zeros(16) + "\x1b[Z\tX", {zeros(16), "X"}, 1, 1},
        EdgeCase{"BackTabAtAFullLineWithoutAutowrap", 2, 16, "\x1b[?7l" + zeros(16) + "\x1b[ZXY", {zeros(8) + "XY" + zeros(6), ""},
                 0, 10},
        EdgeCase{"ForwardTabsStopAtTheLastColumn", 1, 80, "\x1b[65535Ix", {QString(79, QLatin1Char(' ')) + "x"}, 0, 79},
        // A repeat at a full line wraps first: no repetition lands on the last column.
        EdgeCase{"RepeatAtAFullLine", 2, 10, "abcdefghij\x1b[3b", {"abcdefghij", "jjj"}, 1, 3},
        EdgeCase{"RepeatPastAScreenful", 2, 3, "a\x1b[65534bz", {"aaa", "z"}, 1, 1},
        EdgeCase{"WideRepeatPastAScreenful", 2, 5, "\xe4\xb8\x96\x1b[65533bz", {u("世世"), u("世世z")}, 1, 4},
        // A wide character moves as one unit; one split becomes blanks.
        EdgeCase{"InsertModeBeforeAWideCharacter", 1, 12, wideLine + "\x1b[1;4H\x1b[4hZ", {u("abcZ世界def")}, 0, 4},
        EdgeCase{"InsertCharacterBeforeAWideCharacter", 1, 12, wideLine + "\x1b[1;4H\x1b[@", {u("abc 世界def")}, 0, 3},
        EdgeCase{"InsertCharacterInsideAWideCharacter", 1, 12, wideLine + "\x1b[1;5H\x1b[@", {u("abc   界def")}, 0, 4},
        EdgeCase{"InsertModeInsideAWideCharacter", 1, 12, wideLine + "\x1b[1;5H\x1b[4hZ", {u("abc Z 界def")}, 0, 5},
        EdgeCase{"InsertModeWideBeforeWide", 1, 12, wideLine + "\x1b[1;4H\x1b[4h\xe6\x97\xa5", {u("abc日世界def")}, 0, 5},
        EdgeCase{"InsertPushesAWideCharacterHalfOffTheEnd", 1, 6, "abcd\xe4\xb8\x96\x1b[1;1H\x1b[@", {u(" abcd")}, 0, 0},
        // A wide character that wraps from the right half of another blanks that one's left half.
        EdgeCase{"WideCharacterFromTheRightHalfAtTheEdge", 2, 4, "ab\xe4\xb8\x96\x1b[1;4H\xe7\x95\x8c", {"ab", u("界")}, 1, 2},
        EdgeCase{"WideCharacterFromTheRightHalfInsideALine", 1, 6, "\xe4\xb8\x96\xe7\x95\x8c\x1b[1;2H\xe6\x97\xa5",
                 {u(" 日")}, 0, 3},
        // Line insertion and deletion go to the first column.
        EdgeCase{"InsertLineGoesToTheFirstColumn", 4, 10, "a\r\nb\r\nc\x1b[2;5H\x1b[LX", {"a", "X", "b", "c"}, 1, 1},
        EdgeCase{"DeleteLineGoesToTheFirstColumn", 4, 10, "a\r\nb\r\nc\x1b[2;5H\x1b[MX", {"a", "X", "", ""}, 1, 1},
        // The alignment pattern homes the cursor and resets the margins: a reverse index at the
        // top then scrolls the whole screen.
        EdgeCase{"AlignmentPatternResetsMarginsAndHomes", 3, 5, "\x1b[2;3r\x1b[3;4H\x1b#8\x1bM", {"", "EEEEE", "EEEEE"}, 0, 0},
        // Leaving 1047 clears the alternate screen; 47 keeps it.
        EdgeCase{"Leaving1047ClearsTheAlternateScreen", 2, 10, "main\x1b[?1047halt\x1b[?1047l\x1b[?1047h", {"", ""}, 0, 7},
        EdgeCase{"Leaving47KeepsTheAlternateScreen", 2, 10, "main\x1b[?47halt\x1b[?47l\x1b[?47h", {"    alt", ""}, 0, 7},
        EdgeCase{"MainScreenAfter1047", 2, 10, "main\x1b[?1047halt\x1b[?1047l", {"main", ""}, 0, 7},
        // Concealed text reads as blanks.
        EdgeCase{"ConcealedTextIsBlank", 1, 10, "a\x1b[8mbc\x1b[28md", {"a  d"}, 0, 4},
        // Many parameters: the seventeenth applies, past the thirty-second they are dropped.
        EdgeCase{"SeventeenthPrivateModeApplies", 3, 10, "\x1b[2;3r\x1b[?" + QByteArray("7;").repeated(16) + "6hX", {"", "X", ""},
                 1, 1},
        EdgeCase{"ParametersPastTheLastAreDropped", 2, 20, "\x1b[" + QByteArray("1;").repeated(32) + "5HX", {"X", ""}, 0, 1},
        // Widths as the C library's wcwidth gives them.
        EdgeCase{"HexagramsAreWide", 1, 6, "\xe4\xb7\x80x", {u("䷀x")}, 0, 3},
        EdgeCase{"IdeographicSymbolsAreWide", 1, 8, "\xf0\x96\xbf\xb0\xf0\x9f\x9f\xb0x", {u("\U00016FF0\U0001F7F0x")}, 0, 5},
        EdgeCase{"KanaExtendedAreWide", 1, 8, "\xf0\x9a\xbf\xb0\xf0\x98\xb4\x80x", {u("\U0001AFF0\U00018D00x")}, 0, 5},
        EdgeCase{"SymbolsForLegacyComputingAreNarrow", 1, 8, "\xf0\x9f\xac\x80x", {u("\U0001FB00x")}, 0, 2}),
    [](const testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

struct ResizeCase {
    const char *name;
    int rows, columns;
    QByteArray before;
    int newRows, newColumns;
    QByteArray after;
    QStringList expected;
    int cursorRow, cursorColumn;
};

void PrintTo(const ResizeCase &c, std::ostream *os) { *os << c.name; }

class ScreenResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(ScreenResize, KeepsWhatXtermKeeps)
{
    const ResizeCase &c = GetParam();
    for (const bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "one byte per write" : "one write");
        TerminalScreen screen(c.rows, c.columns);
        const auto write = [&](const QByteArray &bytes) {
            if (!bytewise)
                return screen.write(bytes);
            for (const char byte : bytes)
                screen.write(&byte, 1);
        };
        write(c.before);
        screen.resize(c.newRows, c.newColumns);
        write(c.after);
        EXPECT_EQ(rows(screen), c.expected);
        EXPECT_EQ(screen.cursor().row, c.cursorRow);
        EXPECT_EQ(screen.cursor().column, c.cursorColumn);
        EXPECT_EQ(loneHalves(screen), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenResize,
    testing::Values(
        // A full line keeps its pending wrap over a resize of the height.
        ResizeCase{"TallerKeepsThePendingWrap", 2, 10, "abcdefghij", 3, 10, "k", {"abcdefghij", "k", ""}, 1, 1},
        ResizeCase{"ShorterKeepsThePendingWrap", 3, 10, "abcdefghij", 2, 10, "k", {"abcdefghij", "k"}, 1, 1},
        // Wider too (xterm 379, widened by CSI 8 t and read back by CPR): the cursor stays on the
        // line's last character with the wrap still due, so the next one starts the next row.
        ResizeCase{"WiderKeepsThePendingWrap", 2, 10, "abcdefghij", 2, 15, "k", {"abcdefghij", "k"}, 1, 1},
        ResizeCase{"WiderThenBackspaceOverwritesTheOneBefore", 2, 10, "abcdefghij", 2, 15, "\bY", {"abcdefghYj", ""}, 0, 9},
        ResizeCase{"WiderThenTabStillWraps", 2, 10, "abcdefghij", 2, 15, "\tk", {"abcdefghij", "k"}, 1, 1},
        ResizeCase{"ASavedWrapIsDueOnAWiderScreen", 2, 10, "abcdefghij\x1b" "7\r", 2, 15, "\x1b" "8k", {"abcdefghij", "k"}, 1, 1},
        // Without autowrap no wrap is due: the next character takes the last one's place.
        ResizeCase{"WithoutAutowrapAWiderScreenGoesOnFromTheCursor", 2, 10, "\x1b[?7labcdefghij", 2, 15, "kl",
                   {"abcdefghikl", ""}, 0, 11},
        ResizeCase{"AWideCharacterInTheLastColumnsKeepsItsRightHalf", 2, 10, "abcdefgh\xe4\xb8\x96", 3, 10, "x",
                   {u("abcdefgh世"), "x", ""}, 1, 1},
        // Shorter while the alternate screen shows: the main screen keeps the rows up to its cursor,
        // so the prompt is there when the program ends.
        ResizeCase{"ShorterUnderTheAlternateScreenKeepsThePrompt", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n$ \x1b[?1049halt\r\nscreen",
                   3, 10, "\x1b[?1049lx", {"4", "5", "$ x"}, 2, 3},
        ResizeCase{"ShorterUnderTheAlternateScreenKeepsItsCursor", 6, 10, "$ \x1b[?1049h\x1b[6;1Hbottom", 3, 10, "!",
                   {"", "", "bottom!"}, 2, 7},
        ResizeCase{"ShorterUnderTheAlternateScreenKeepsATopPrompt", 6, 10, "$ \x1b[?1049h\x1b[6;1Hbottom", 3, 10, "\x1b[?1049lx",
                   {"$ x", "", ""}, 0, 3}),
    [](const testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

TEST(TerminalScreenPen, ConcealedIsKeptAndRevealed)
{
    TerminalScreen screen(1, 10);
    screen.write("a\x1b[8mb\x1b[28mc\x1b[8;31md\x1b[0me");
    EXPECT_FALSE(screen.cell(0, 0).concealed);
    EXPECT_TRUE(screen.cell(0, 1).concealed);
    EXPECT_FALSE(screen.cell(0, 2).concealed);
    EXPECT_TRUE(screen.cell(0, 3).concealed);
    EXPECT_EQ(screen.cell(0, 3).foreground, (TerminalScreen::Rgb{205, 0, 0}));
    EXPECT_FALSE(screen.cell(0, 4).concealed) << "a reset reveals";
}

TEST(TerminalScreenPen, ManyParametersKeepTheirOrder)
{
    TerminalScreen screen(1, 10);
    // Seventeen: the last colour applies.
    screen.write("\x1b[" + QByteArray("1;").repeated(16) + "31mX");
    EXPECT_TRUE(screen.cell(0, 0).bold);
    EXPECT_EQ(screen.cell(0, 0).foreground, (TerminalScreen::Rgb{205, 0, 0}));
    // Thirty-three: the last is dropped, not run into the thirty-second.
    screen.write("\x1b[0m\x1b[" + QByteArray("4;").repeated(31) + "3;32mY");
    EXPECT_TRUE(screen.cell(0, 1).underline);
    EXPECT_TRUE(screen.cell(0, 1).italic);
    EXPECT_EQ(screen.cell(0, 1).foreground, screen.defaultForeground());
    // A colour whose fields run past the last slot is dropped whole.
    screen.write("\x1b[0m\x1b[" + QByteArray("1;").repeated(30) + "38;2;10;20;30mZ");
    EXPECT_TRUE(screen.cell(0, 2).bold);
    EXPECT_EQ(screen.cell(0, 2).foreground, screen.defaultForeground());
}

// The table is generated from one glibc; on that glibc it must agree with wcwidth everywhere.
TEST(TerminalWidths, MatchTheCLibrarysWcwidthOverEveryCodePoint)
{
    if (std::string_view(gnu_get_libc_version()) != TerminalScreen::wcwidthTableVersion())
        GTEST_SKIP() << "the table was generated from glibc " << TerminalScreen::wcwidthTableVersion() << ", this is "
                     << gnu_get_libc_version();
    // A UTF-8 locale for this thread only; the process's own stays as it is.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    ASSERT_NE(utf8, locale_t(nullptr));
    const locale_t before = uselocale(utf8);
    int differing = 0;
    QStringList first;
    for (char32_t point = 0; point <= 0x10ffff; ++point) {
        const int expected = ::wcwidth(wchar_t(point));
        const int table = TerminalScreen::wcwidthTable(point);
        if (expected == table)
            continue;
        if (++differing <= 10)
            first.append(QStringLiteral("U+%1: wcwidth %2, table %3").arg(quint32(point), 4, 16, QLatin1Char('0')).arg(expected).arg(table));
    }
    uselocale(before);
    freelocale(utf8);
    EXPECT_EQ(differing, 0) << first.join(QStringLiteral("; ")).toStdString();
}

struct PasteCase {
    const char *name;
    QByteArray modes;
    QString text;
    QByteArray sent;
};

void PrintTo(const PasteCase &c, std::ostream *os) { *os << c.name; }

class ScreenPaste : public testing::TestWithParam<PasteCase> {};

TEST_P(ScreenPaste, SendsWhatTheProgramMayRead)
{
    const PasteCase &c = GetParam();
    TerminalScreen screen(5, 20);
    QByteArray sent;
    screen.onOutput = [&](const QByteArray &b) { sent += b; };
    screen.write(c.modes);
    screen.paste(c.text);
    EXPECT_EQ(sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenPaste,
    testing::Values(
        // A pasted end of bracket cannot end it: the command after it stays pasted text.
        PasteCase{"PastedEndOfBracketStaysInside", "\x1b[?2004h", QStringLiteral("echo safe\x1b[201~rm -rf ~\n"),
                  "\x1b[200~echo safe [201~rm -rf ~\r\x1b[201~"},
        // Inside the bracket the keys' controls become spaces and the other controls are dropped.
        PasteCase{"ControlsInsideTheBracket", "\x1b[?2004h",
                  QStringLiteral("a\x03" "b\x04" "c\x7f" "d\td\r\ne") + QChar(0x9b) + QStringLiteral("f\x1b" "g"),
                  "\x1b[200~ab c d\td\re" "f g\x1b[201~"},
        // Without it, the controls that would act as typed keys become spaces, as in xterm: a
        // pasted ESC cannot leave an editor's insert mode and run a command.
        PasteCase{"WithoutTheBracketTypedKeysBecomeSpaces", "",
                  QStringLiteral("iok\x1b:!touch x\n") + QChar(0) + QStringLiteral("\x04\x05\x08\x7f|\x03\t"),
                  QByteArray("iok :!touch x\r     |\x03\t")},
        PasteCase{"TextAroundTheBracketIsUnchanged", "\x1b[?2004h", QString::fromUtf8("\xc3\xa9\xe4\xb8\x96"),
                  "\x1b[200~\xc3\xa9\xe4\xb8\x96\x1b[201~"},
        PasteCase{"WithoutTheBracketLineBreaksBecomeReturns", "", QStringLiteral("a\x1b[201~b\r\nc\nd"), "a [201~b\rc\rd"}),
    [](const testing::TestParamInfo<PasteCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace marl::edges
