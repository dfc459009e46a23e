// The terminal screen: what program output leaves on it, how keys are encoded, and which rows a
// frame has to redraw.
#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace marl {
namespace {

// Drives a fresh TerminalScreen in each test and compares what comes out of it: the text of its
// rows with the cursor, one cell's colours and styles, the bytes handed to onOutput, or the span
// of rows to redraw. The tabled tests share one path: a case struct carries input and expectation,
// a TEST_P body replays it, and the case's name becomes the test's name. Row text is expected
// without trailing blanks, so an empty row compares equal to "". Order matters inside a test,
// since modes and earlier writes stay in force on its screen, but no screen outlives its test.
QStringList rows(const TerminalScreen &screen)
{
    QStringList out;
    for (int r = 0; r < screen.rows(); ++r)
        out.append(screen.rowText(r));
    return out;
}

// One run of program output and the screen it must leave. Names may hold only letters, digits and
// underscores and must differ within a table, because googletest builds the test names from them.
struct ScreenCase {
    const char *name;
    int rows, columns;
    std::vector<QByteArray> writes; // separate writes, as separate reads would bring them
    // One entry for each row from the top, blank ones included: the lists are compared whole, so a
    // missing "" fails the case.
    QStringList expected;
    // Counted from 0, while the sequences count from 1. After a character in the last column the
    // cursor stays on that column until the next one wraps: "abcde" on five columns leaves it at
    // 4, not 5.
    int cursorRow, cursorColumn;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

class ScreenOutput : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenOutput, LeavesTheExpectedRowsAndCursor)
{
    const ScreenCase &c = GetParam();
    TerminalScreen screen(c.rows, c.columns);
    // One screen takes the writes in turn, so a half-read character or sequence has to survive
    // between calls. In SequenceSplitAcrossWrites the first two writes make one wide character
    // over columns 0 and 1, the next three move the cursor from 2 to 4, and x lands in the last
    // column.
    for (const QByteArray &bytes : c.writes)
        screen.write(bytes);
    EXPECT_EQ(rows(screen), c.expected);
    EXPECT_EQ(screen.cursor().row, c.cursorRow);
    EXPECT_EQ(screen.cursor().column, c.cursorColumn);
}

// One character that takes two columns: a pair of them puts the cursor at column 4.
const QString wide = QString::fromUtf8("日");

// ScrollInsideMargins shows how to read a case: the rows hold a, b, c, d, the margins enclose the
// second and third, and a line feed on the third drops b, moves c up and leaves d alone, so X
// lands on row 2. In InsertAndDeleteLines the insertion pushes d off the bottom, and the deletion
// on the last row then removes c and leaves a blank. Positions beyond the screen are held to its
// last cell, which is why HugeAndManyParameters ends at 1,9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenOutput,
    testing::Values(
        ScreenCase{"WrapWaitsForTheNextCharacterAcrossAttributes", 3, 5, {"abcde\x1b[1m\x1b[0m", "f"}, {"abcde", "f", ""}, 1, 1},
        ScreenCase{"CarriageReturnAtTheMarginDoesNotWrap", 3, 5, {"abcde\rX"}, {"Xbcde", "", ""}, 0, 1},
        ScreenCase{"WholeScreenScrolls", 3, 10, {"1\r\n2\r\n3\r\n4\r\n5"}, {"3", "4", "5"}, 2, 1},
        ScreenCase{"ScrollInsideMargins", 4, 10, {"a\r\nb\r\nc\r\nd\x1b[2;3r\x1b[3;1H\nX"}, {"a", "c", "X", "d"}, 2, 1},
        ScreenCase{"ReverseIndexAtTheTop", 3, 10, {"a\r\nb\r\nc\x1b[1;1H\x1bMZ"}, {"Z", "a", "b"}, 0, 1},
        ScreenCase{"InsertAndDeleteLines", 4, 10, {"a\r\nb\r\nc\r\nd\x1b[2;1H\x1b[L\x1b[4;1H\x1b[M"}, {"a", "", "b", ""}, 3, 0},
        ScreenCase{"InsertDeleteAndEraseCharacters", 3, 10, {"abcdef\x1b[1;2H\x1b[2P\r\nabc\x1b[2;1H\x1b[2@\r\nabcdef\x1b[3;2H\x1b[2X"},
                   {"adef", "  abc", "a  def"}, 2, 1},
        ScreenCase{"EraseInLineAndDisplay", 3, 10, {"abc\r\ndef\r\nghi\x1b[1;2H\x1b[K\x1b[2;2H\x1b[1K\x1b[3;1H\x1b[J"},
                   {"a", "  f", ""}, 2, 0},
        ScreenCase{"WideCharacters", 2, 5, {"\xe6\x97\xa5\xe6\x97\xa5"}, {wide + wide, ""}, 0, 4},
        ScreenCase{"WideCharacterAtTheLastColumnWraps", 2, 3, {"ab\xe6\x97\xa5"}, {"ab", wide}, 1, 2},
        ScreenCase{"OverwritingHalfAWideCharacterBlanksTheOther", 1, 5, {"\xe6\x97\xa5\x1b[1;2Hx"}, {" x"}, 0, 2},
        ScreenCase{"CombiningMarkJoinsItsCharacter", 1, 5, {"e\xcc\x81z"}, {QString::fromUtf8("e\xcc\x81z")}, 0, 2},
        ScreenCase{"SequenceSplitAcrossWrites", 1, 5, {"\xe6\x97", "\xa5", "\x1b[", "2", "Cx"}, {wide + "  x"}, 0, 5 - 1},
        ScreenCase{"CutSequenceIsReplaced", 1, 8, {"\xe6\x97", "A\xc3\x28"}, {QString(QChar(0xfffd)) + "A" + QChar(0xfffd) + "("}, 0, 4},
        ScreenCase{"OverlongAndSurrogateAreReplaced", 1, 8, {"\xc0\xaf\xed\xa0\x80."}, {QString(3, QChar(0xfffd)) + "."}, 0, 4},
        ScreenCase{"ControlsFromUtf8DoNothing", 1, 8, {"a\xc2\x9b" "2Jb"}, {"a2Jb"}, 0, 4},
        ScreenCase{"AlternateScreenKeepsTheMainOne", 2, 10, {"main\x1b[?1049h\x1b[2;3Halt", "\x1b[?1049l"}, {"main", ""}, 0, 4},
        ScreenCase{"LineDrawingCharacters", 1, 5, {"\x1b(0qx\x1b(Bq"}, {QString::fromUtf8("─│q")}, 0, 3},
        ScreenCase{"TabStops", 1, 20, {"a\tb\x1b[3g\r\tc"}, {"a       b          c"}, 0, 19},
        ScreenCase{"OriginModeCountsFromTheMargin", 4, 10, {"\x1b[2;3r\x1b[?6h\x1b[1;1HX\x1b[9;1HY"}, {"", "X", "Y", ""}, 2, 1},
        ScreenCase{"RepeatsThePreviousCharacter", 1, 10, {"ab\x1b[3b"}, {"abbbb"}, 0, 5},
        ScreenCase{"StringsAreDropped", 1, 20,
                   {"\x1b]0;title\x07" "a\x1b]52;c;?\x1b\\b\x1bP$qm\x1b\\c\x1b_apc\x1b\\d\x1b]2;cut\x1b[1me"}, {"abcde"}, 0, 5},
        // The 8 among the attributes conceals the Z: it reads as a blank.
        ScreenCase{"HugeAndManyParameters", 2, 10,
                   {"\x1b[99999999999999999999;99999999999999999999H\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20mZ"},
                   {"", ""}, 1, 9}),
    [](const testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

// A style sequence and how the character written after it must look.
struct PenCase {
    const char *name;
    // The parameters alone; the test adds the introducer before them and the final m.
    QByteArray sgr;
    TerminalScreen::Rgb foreground, background;
    // Kept apart from the colour itself: it is true where the sequence sets no background, as in
    // Direct, which changes the foreground alone.
    bool defaultBackground;
    bool bold, italic, underline, strike, reverse;
};

void PrintTo(const PenCase &c, std::ostream *os) { *os << c.name; }

class ScreenPen : public testing::TestWithParam<PenCase> {};

TEST_P(ScreenPen, ColoursAndStyles)
{
    const PenCase &c = GetParam();
    TerminalScreen screen(2, 10);
    // Two defaults that differ from each other and from the colours the cases set, so a swapped or
    // wrongly kept colour shows up.
    screen.setDefaultColors({1, 1, 1}, {2, 2, 2});
    // With empty parameters this is a bare reset, which the Defaults case relies on. The X is
    // there to carry the pen into a cell that can be read back.
    screen.write("\x1b[" + c.sgr + "mX");
    const TerminalScreen::Cell cell = screen.cell(0, 0);
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.defaultBackground, c.defaultBackground);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.italic, c.italic);
    EXPECT_EQ(cell.underline, c.underline);
    EXPECT_EQ(cell.strike, c.strike);
    EXPECT_EQ(cell.reverse, c.reverse);
}

// Palette numbers resolve by the usual 256-colour layout: 196 is 16 + 36 * 5, the cube's full red,
// and 244 is the grey 8 + 10 * (244 - 232) = 128. A colon binds a field to the parameter before
// it, so 4:3 is an underline style while 4;3 would add italic. In DirectWithColons the empty field
// before 10 is the colour space, and the 1 after the semicolon still means bold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenPen,
    testing::Values(PenCase{"Defaults", "", {1, 1, 1}, {2, 2, 2}, true, false, false, false, false, false},
                    PenCase{"Styles", "1;3;4;9;7", {1, 1, 1}, {2, 2, 2}, true, true, true, true, true, true},
                    PenCase{"StylesOff", "1;3;4;9;7;22;23;24;29;27", {1, 1, 1}, {2, 2, 2}, true, false, false, false, false, false},
                    PenCase{"Ansi", "31;42", {205, 0, 0}, {0, 205, 0}, false, false, false, false, false, false},
                    PenCase{"Bright", "91;104", {255, 0, 0}, {92, 92, 255}, false, false, false, false, false, false},
                    PenCase{"Palette", "38;5;196;48;5;244", {255, 0, 0}, {128, 128, 128}, false, false, false, false, false, false},
                    PenCase{"Direct", "38;2;10;20;30", {10, 20, 30}, {2, 2, 2}, true, false, false, false, false, false},
                    PenCase{"DirectWithColons", "38:2::10:20:30;1", {10, 20, 30}, {2, 2, 2}, true, true, false, false, false, false},
                    PenCase{"UnderlineStyleIsNotItalic", "4:3", {1, 1, 1}, {2, 2, 2}, true, false, false, true, false, false},
                    PenCase{"ResetInTheSameSequence", "31;1;0", {1, 1, 1}, {2, 2, 2}, true, false, false, false, false, false},
                    PenCase{"CutColourIsIgnored", "38;5", {1, 1, 1}, {2, 2, 2}, true, false, false, false, false, false}),
    [](const testing::TestParamInfo<PenCase> &info) { return std::string(info.param.name); });

struct KeyCase {
    const char *name;
    QByteArray modes; // written to the screen first
    // Takes the screen as an argument because the table is built before the test body creates one.
    std::function<void(TerminalScreen &)> press;
    QByteArray expected;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class ScreenKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ScreenKeys, EncodeForTheProgram)
{
    const KeyCase &c = GetParam();
    TerminalScreen screen(5, 20);
    QByteArray sent;
    screen.onOutput = [&](const QByteArray &b) { sent += b; };
    screen.write(c.modes);
    // Drops whatever the mode sequences may have made the screen send, so the comparison covers
    // the key press alone.
    sent.clear();
    c.press(screen);
    EXPECT_EQ(sent, c.expected);
}

using K = TerminalScreen::Key;
// Captures by value: the returned function runs long after this call's parameters are gone.
auto press(K key, int modifiers = TerminalScreen::none)
{
    return [=](TerminalScreen &s) { s.key(key, modifiers); };
}
// For keys that produce a character; these go through character(), the named keys through key().
auto type(char32_t c, int modifiers = TerminalScreen::none)
{
    return [=](TerminalScreen &s) { s.character(c, modifiers); };
}

// The modifier field is 1 plus the modifier bits, shift 1 and control 4: ShiftDelete sends 2 and
// ControlLeft 5. ControlLeft also sets cursor key mode to show that a modified arrow keeps the
// bracket form, where plain Up changes to the O form. Control with a letter keeps its low five
// bits, so c, 0x63, becomes 0x03. In a paste, CR LF and a lone LF each become one CR.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenKeys,
    testing::Values(KeyCase{"Up", "", press(K::up), "\x1b[A"},
                    KeyCase{"UpInCursorKeyMode", "\x1b[?1h", press(K::up), "\x1bOA"},
                    KeyCase{"ControlLeft", "\x1b[?1h", press(K::left, TerminalScreen::control), "\x1b[1;5D"},
                    KeyCase{"Enter", "", press(K::enter), "\r"},
                    KeyCase{"EnterInNewLineMode", "\x1b[20h", press(K::enter), "\r\n"},
                    KeyCase{"Backspace", "", press(K::backspace), "\x7f"},
                    KeyCase{"ShiftTab", "", press(K::tab, TerminalScreen::shift), "\x1b[Z"},
                    KeyCase{"PageUp", "", press(K::pageUp), "\x1b[5~"},
                    KeyCase{"ShiftDelete", "", press(K::del, TerminalScreen::shift), "\x1b[3;2~"},
                    KeyCase{"F1", "", press(K::f1), "\x1bOP"},
                    KeyCase{"F12", "", press(K::f12), "\x1b[24~"},
                    KeyCase{"ControlC", "", type(U'c', TerminalScreen::control), "\x03"},
                    KeyCase{"AltX", "", type(U'x', TerminalScreen::alt), "\x1bx"},
                    KeyCase{"NonAscii", "", type(U'é'), "\xc3\xa9"},
                    KeyCase{"Paste", "", [](TerminalScreen &s) { s.paste(QStringLiteral("a\r\nb\nc")); }, "a\rb\rc"},
                    KeyCase{"BracketedPaste", "\x1b[?2004h", [](TerminalScreen &s) { s.paste(QStringLiteral("a\nb")); },
                            "\x1b[200~a\rb\x1b[201~"}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST(TerminalScreen, AnswersStatusQueriesOnly)
{
    TerminalScreen screen(5, 40);
    QByteArray answered;
    screen.onOutput = [&](const QByteArray &b) { answered += b; };
    // Window and title reports, a setting request in a device control string, a colour query.
    screen.write("\x1b[21t\x1b[14t\x1b[18t\x1bP$qm\x1b\\\x1b]10;?\x07\x1b]52;p;?\x1b\\");
    // Checked before the answered queries below, so that an unwanted reply cannot be mistaken for
    // one of theirs.
    EXPECT_TRUE(answered.isEmpty()) << answered.constData();
    screen.write("\x1b[5n");
    EXPECT_EQ(answered, "\x1b[0n");
    answered.clear();
    screen.write("\x1b[c");
    EXPECT_EQ(answered, "\x1b[?1;2c");
}

// takeChangedRows gives the first and last changed row, both included, and starts a new count;
// -1,-1 means nothing to draw. Each expectation therefore depends on the calls before it, and a
// step cannot be moved or removed alone.
TEST(TerminalScreen, ReportsTheRowsAFrameMustRedraw)
{
    TerminalScreen screen(5, 10);
    using Span = std::pair<int, int>;
    EXPECT_EQ(screen.takeChangedRows(), Span(0, 4)) << "a new screen is drawn whole";
    EXPECT_EQ(screen.takeChangedRows(), Span(-1, -1));
    screen.write("\x1b[3;1Hx");
    EXPECT_EQ(screen.takeChangedRows(), Span(0, 2)) << "the written row and the cursor's old row";
    screen.write("\x1b[3;5Hy");
    // The cursor was already on row 2, so its old and new places add no other row.
    EXPECT_EQ(screen.takeChangedRows(), Span(2, 2));
    screen.write("\x1b[2;4r\x1b[4;1H\n");
    // Setting the margins also homes the cursor, yet row 0 is not in the span: what counts is
    // where the cursor stood at the last call, row 2, and where it stands now, row 3.
    EXPECT_EQ(screen.takeChangedRows(), Span(1, 3)) << "a scroll inside margins moves only their rows";
    screen.write("\x1b[r\x1b[5;1H\n");
    EXPECT_EQ(screen.takeChangedRows(), Span(0, 4));
    screen.write("\x1b[1m\x1b[0m");
    EXPECT_EQ(screen.takeChangedRows(), Span(-1, -1)) << "attributes alone change nothing drawn";
}

TEST(TerminalScreen, ResizeKeepsTheCursorsRow)
{
    TerminalScreen screen(4, 10);
    screen.write("1\r\n2\r\n3\r\n4");
    screen.resize(2, 5);
    // The cursor was on the last of four rows, so two rows go from the top and it moves from row 3
    // to row 1.
    EXPECT_EQ(rows(screen), QStringList({"3", "4"}));
    EXPECT_EQ(screen.cursor().row, 1);
    screen.write("\r\n5");
    // The line feed scrolls at the new bottom row, so the scrolling region has followed the
    // resize.
    EXPECT_EQ(rows(screen), QStringList({"4", "5"}));
    screen.resize(3, 8);
    // Growing adds a blank row below; the rows lost earlier do not come back.
    EXPECT_EQ(rows(screen), QStringList({"4", "5", ""}));
    // Addresses the new bottom right corner: a screen still five columns wide would put the z at
    // column 4 instead of 7.
    screen.write("\x1b[3;8Hz");
    EXPECT_EQ(screen.rowText(2), QStringLiteral("       z"));
}

} // namespace
} // namespace marl
