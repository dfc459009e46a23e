/*
 * Checks how ChatMarkdown turns Markdown into a flat list of blocks, and what rich text and plain
 * text come out of it. The structure test goes through the describe overloads, which boil each
 * block down to one line so that a whole parse compares as a QStringList. Those lines leave inline
 * spans out, so the later tests compare spans, HTML and spoken words directly. The tests share no
 * state and can run in any order.
 */
#include "ChatViews/ChatMarkdown.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

using marl::ChatMarkdown;
using marl::ChatStyledText;

namespace {

// The switch has no default, so a compiler with switch warnings on can point out an enumerator
// added later. A value outside the three gives an empty string, which shows as a gap in the column
// list.
QString alignmentName(ChatMarkdown::Alignment alignment)
{
    switch (alignment) {
    case ChatMarkdown::Alignment::left: return QStringLiteral("left");
    case ChatMarkdown::Alignment::center: return QStringLiteral("center");
    case ChatMarkdown::Alignment::right: return QStringLiteral("right");
    }
    return {};
}

// One block as a short line: kind, then depth, marker and quoting when set, then the plain text
// (for a table: its columns and rows).
QString describe(const ChatMarkdown::Block &block)
{
    QString out;
    // The kind is a std::variant, so at most one branch applies. A table falls through this chain
    // with out still empty and is named by the next if. A code block without a hint prints "code",
    // which keeps it apart from one with an empty hint, "code()".
    if (const auto *heading = std::get_if<ChatMarkdown::Heading>(&block.kind))
        out = QStringLiteral("h%1").arg(heading->level);
    else if (const auto *code = std::get_if<ChatMarkdown::Code>(&block.kind))
        out = code->languageHint ? QStringLiteral("code(%1)").arg(*code->languageHint) : QStringLiteral("code");
    else if (std::holds_alternative<ChatMarkdown::Rule>(block.kind))
        out = QStringLiteral("rule");
    else if (std::holds_alternative<ChatMarkdown::Body>(block.kind))
        out = QStringLiteral("body");
    if (const auto *table = std::get_if<ChatMarkdown::Table>(&block.kind)) {
        QStringList columns;
        for (auto alignment : table->columns)
            columns.append(alignmentName(alignment));
        out = QStringLiteral("table[%1]").arg(columns.join(QLatin1Char(',')));
    }
    // Depth, marker and quoting are printed only when set, so an expected line without them also
    // asserts their absence: "code(sh) d=1 |make" is a block inside an item that does not carry
    // the item's marker.
    if (block.listDepth > 0)
        out += QStringLiteral(" d=%1").arg(block.listDepth);
    if (block.marker)
        out += QStringLiteral(" m=") + *block.marker;
    if (block.quoted)
        out += QStringLiteral(" q");
    out += QStringLiteral(" |");
    if (const auto *table = std::get_if<ChatMarkdown::Table>(&block.kind)) {
        QStringList rows;
        // Rows and cells are keyed containers, and only cells that are present get printed. An
        // empty cell therefore shows as a missing key: the row "| a | 1 | |" gives 1:{0=a;1=1}
        // with no entry for column 2. The expected strings count on keys coming in ascending
        // order.
        for (auto row = table->rows.constBegin(); row != table->rows.constEnd(); ++row) {
            QStringList cells;
            for (auto cell = row->constBegin(); cell != row->constEnd(); ++cell)
                cells.append(QStringLiteral("%1=%2").arg(cell.key()).arg(cell->text));
            rows.append(QStringLiteral("%1:{%2}").arg(row.key()).arg(cells.join(QLatin1Char(';'))));
        }
        out += rows.join(QLatin1Char(' '));
    } else {
        out += block.text.text;
    }
    return out;
}

// Overload for a whole text, one line per block in document order. Empty text gives an empty list,
// which the first case below expects.
QStringList describe(const QString &markdown)
{
    QStringList out;
    for (const auto &block : ChatMarkdown::blocks(markdown))
        out.append(describe(block));
    return out;
}

// One row of the case table. The expected lines are written as narrow literals, which QString
// decodes as UTF-8, so the bullets match only when the compiler emits these literals as UTF-8.
struct Case
{
    const char *name;
    const char *markdown;
    QStringList blocks;
};

} // namespace

// Nested blocks come out as siblings that carry their depth, marker and quoting. The marker goes
// to the first block at the item's own depth: in "1. first" with a second paragraph only the first
// line has "m=1.", and in "- - inner" the outer bullet waits until "after".
TEST(ChatMarkdown, FlattensBlockStructure)
{
    // Code text keeps its closing line break, a line break inside a paragraph becomes a space, and
    // a table is one block whose row 0 is the header. An unknown entity such as &bogus; stays as
    // written.
    const Case cases[] = {
        {"empty text", "", {}},
        {"paragraphs and headings", "# Title\n\nFirst line\nsame paragraph\n\n###### Small",
         {"h1 |Title", "body |First line same paragraph", "h6 |Small"}},
        {"setext heading and rule", "Intro\n===\n\ntext\n\n---\n\nmore",
         {"h1 |Intro", "body |text", "rule |", "body |more"}},
        {"nested unordered list", "- one\n  - inner\n- two",
         {"body d=1 m=• |one", "body d=2 m=• |inner", "body d=1 m=• |two"}},
        {"ordered list with a second paragraph", "1. first\n\n   more of first\n2. second",
         {"body d=1 m=1. |first", "body d=1 |more of first", "body d=1 m=2. |second"}},
        {"ordered list keeps its start", "7. seven\n8. eight", {"body d=1 m=7. |seven", "body d=1 m=8. |eight"}},
        {"ordered in unordered", "- outer\n  1. inner\n  2. next",
         {"body d=1 m=• |outer", "body d=2 m=1. |inner", "body d=2 m=2. |next"}},
        {"item opening with a nested list", "- - inner\n  - again\n\n  after",
         {"body d=2 m=• |inner", "body d=2 m=• |again", "body d=1 m=• |after"}},
        {"fenced code first in an item", "- ```json\n  {\"a\": 1}\n  ```",
         {"code(json) d=1 m=• |{\"a\": 1}\n"}},
        {"fenced code later in an item", "1. run this:\n\n   ```sh\n   make\n   ```",
         {"body d=1 m=1. |run this:", "code(sh) d=1 |make\n"}},
        {"code keeps blank lines, no hint", "```\nx\n\n```\n\n    indented",
         {"code |x\n\n", "code |indented\n"}},
        {"hint is the first word of the info string", "```python title=a.py\npass\n```", {"code(python) |pass\n"}},
        {"quoted heading and paragraph", "> # Quoted\n> text\n\nplain",
         {"h1 q |Quoted", "body q |text", "body |plain"}},
        {"quoted list item and nested quote", "- > in item\n\n> > deep",
         {"body d=1 m=• q |in item", "body q |deep"}},
        {"table with header, two rows and an empty cell",
         "| Name | Size | Kind |\n|:-----|-----:|:----:|\n| a | 1 | |\n| b | 2 | file |\n\nAfter the table",
         {"table[left,right,center] |0:{0=Name;1=Size;2=Kind} 1:{0=a;1=1} 2:{0=b;1=2;2=file}", "body |After the table"}},
        {"two tables never merge", "| A |\n|---|\n| 1 |\n\n| B |\n|---|\n| 2 |",
         {"table[left] |0:{0=A} 1:{0=1}", "table[left] |0:{0=B} 1:{0=2}"}},
        {"table stands where its first cell was", "- | A |\n  |---|\n  | 1 |\n- next",
         {"table[left] d=1 m=• |0:{0=A} 1:{0=1}", "body d=1 m=• |next"}},
        {"table with an empty header cell first", "| | B |\n|---|---|\n| 1 | 2 |",
         {"table[left,left] |0:{1=B} 1:{0=1;1=2}"}},
        {"empty list item and empty heading make no block", "-\n- x\n\n#\n", {"body d=1 m=• |x"}},
        {"raw HTML shows as text", "<div>\n<b>hi</b>\n</div>\n\nsay <i>this</i> & <!-- that -->",
         {"body |<div> <b>hi</b> </div>", "body |say <i>this</i> & <!-- that -->"}},
        {"breaks and references", "a\\\nb  \nc &amp; &copy; &#65; &#x1F600; &#0; &bogus;",
         {QString::fromUtf8("body |a\nb\nc & © A 😀 \xEF\xBF\xBD &bogus;")}},
    };
    // A failed EXPECT does not stop the loop, so one run reports every case that differs, each by
    // its name.
    for (const Case &c : cases)
        EXPECT_EQ(describe(QString::fromUtf8(c.markdown)), c.blocks) << c.name;
}

TEST(ChatMarkdown, KeepsInlineStylingAsSpans)
{
    const auto blocks = ChatMarkdown::blocks(
        QStringLiteral("A *em* **strong `code`** ~~old~~ [site](https://example.com/a?b=1&amp;c=2) ![pic](x.png)"));
    // Fatal, because blocks[0] below would be out of range on an empty list.
    ASSERT_EQ(blocks.size(), 1);
    const ChatStyledText &text = blocks[0].text;
    EXPECT_EQ(text.text, QStringLiteral("A em strong code old site pic"));
    using Style = ChatStyledText::Style;
    // Each span is start, length, style and link target, counted in the plain text after the
    // markup is gone. In "A em strong code old site pic" the strong span covers 5 to 15 and the
    // code span inside it starts at 12, so nested styles overlap instead of being split. The image
    // leaves its alt text without a span, and &amp; in the target is decoded.
    const QList<ChatStyledText::Span> expected{
        {2, 2, Style::emphasis, {}},
        {5, 11, Style::strong, {}},
        {12, 4, Style::code, {}},
        {17, 3, Style::strikethrough, {}},
        {21, 4, Style::link, QStringLiteral("https://example.com/a?b=1&c=2")},
    };
    // Lists compare element by element, so the order counts too: the outer span comes before the
    // one inside it.
    EXPECT_EQ(text.spans, expected);
}

// Markup characters in the text come out as entities. Targets with https, mailto and marl keep
// their anchor in these cases, while javascript, file and relative ones lose it and leave just the
// words.
TEST(ChatMarkdown, RichTextEscapesEverythingAndKeepsOnlySafeLinks)
{
    // In the last case one link holds a bold part, so it becomes two anchors with the same target,
    // one for each run of equal styling. The quote in that target turns into %22 and so cannot end
    // the href attribute.
    const struct
    {
        const char *markdown;
        const char *richText;
    } cases[] = {
        {"**bold** and *em*", "<b>bold</b> and <i>em</i>"},
        {"`<b>` & \"quotes\" 'single'", "<code>&lt;b&gt;</code> &amp; &quot;quotes&quot; &#39;single&#39;"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"***both***", "<i><b>both</b></i>"},
        {"line  \nbreak", "line<br>break"},
        {"[web](https://example.com/x)", "<a href=\"https://example.com/x\">web</a>"},
        {"[mail](mailto:a@example.com) <https://example.com>",
         "<a href=\"mailto:a@example.com\">mail</a> <a href=\"https://example.com\">https://example.com</a>"},
        {"[connect](marl://connect?target=codex)", "<a href=\"marl://connect?target=codex\">connect</a>"},
        {"[run](javascript:alert(1))", "run"},
        {"[open](file:///etc/passwd)", "open"},
        {"[rel](docs/page.md)", "rel"},
        {"[x](https://example.com/\"><img src=y>)", "[x](https://example.com/&quot;&gt;&lt;img src=y&gt;)"},
        {"[**b** q](https://e.com/\"a)", "<a href=\"https://e.com/%22a\"><b>b</b></a><a href=\"https://e.com/%22a\"> q</a>"},
    };
    const QString open = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const auto &c : cases) {
        const auto blocks = ChatMarkdown::blocks(QString::fromUtf8(c.markdown));
        // Fatal as well, and it leaves the whole test, so the cases after a mismatch do not run.
        ASSERT_EQ(blocks.size(), 1) << c.markdown;
        EXPECT_EQ(blocks[0].text.toRichText(), open + QString::fromUtf8(c.richText) + QStringLiteral("</span>"))
            << c.markdown;
    }
}

TEST(ChatMarkdown, RichTextStaysWellFormedForAnySpans)
{
    // Spans that overlap without nesting, reach past the text or are empty still give balanced tags.
    ChatStyledText text;
    text.text = QStringLiteral("abcdef");
    using Style = ChatStyledText::Style;
    // The text is cut at each span edge: 0 to 2 is strong, 2 to 4 strong and emphasis, 4 to 6
    // emphasis and code. Each piece closes its own tags, so overlaps cannot cross. The length of
    // 100 ends at the sixth character, and the empty span at -3 adds nothing.
    text.spans = {{0, 4, Style::strong, {}}, {2, 4, Style::emphasis, {}}, {4, 100, Style::code, {}}, {-3, 0, Style::strikethrough, {}}};
    EXPECT_EQ(text.toRichText(QStringLiteral("#112233")),
              QStringLiteral("<span style=\"white-space: pre-wrap\"><b>ab</b><b><i>cd</i></b><i><code>ef</code></i></span>"));
    text.spans = {{0, 1, Style::link, QStringLiteral("https://example.com")}};
    EXPECT_EQ(text.toRichText(QStringLiteral("#112233")),
              QStringLiteral("<span style=\"white-space: pre-wrap\"><a href=\"https://example.com\" style=\"color:#112233\">a</a>bcdef</span>"));
    // A string that is no colour is left out and the anchor keeps only its href. Copied as it is,
    // its quote would end the style attribute.
    EXPECT_EQ(text.toRichText(QStringLiteral("red\" onclick=\"x")),
              QStringLiteral("<span style=\"white-space: pre-wrap\"><a href=\"https://example.com\">a</a>bcdef</span>"));
}

TEST(ChatMarkdown, DeepNestingStaysFlat)
{
    // Quotes and lists nested far deeper than anyone writes still come out as one block each.
    QString quotes;
    // Each "> " on the line opens one more quote, 500 in all. The block has only a flag for
    // quoting, so the depth does not show in the result.
    for (int i = 0; i < 500; ++i)
        quotes += QStringLiteral("> ");
    const auto quoted = ChatMarkdown::blocks(quotes + QStringLiteral("deep"));
    ASSERT_EQ(quoted.size(), 1);
    EXPECT_TRUE(quoted[0].quoted);
    EXPECT_EQ(quoted[0].text.text, QStringLiteral("deep"));

    QString list;
    // Each level is indented by two more spaces, the width of "- ", so every item opens a list
    // inside the one before it. For i = 2 that is four spaces and "level 3", expected at depth 3.
    for (int i = 0; i < 60; ++i)
        list += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- level %1\n").arg(i + 1);
    const auto items = ChatMarkdown::blocks(list);
    ASSERT_EQ(items.size(), 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(items[i].listDepth, i + 1);
        EXPECT_EQ(items[i].marker, QStringLiteral("\u2022"));
    }
}

// What a screen reader says for a reply: the words, list markers and table cells, never the
// Markdown's own marks or a code block's fence and language hint.
TEST(ChatMarkdown, PlainTextIsTheWordsWithoutTheMarkup)
{
    // Blocks are joined by a single line break whatever blank lines stood between them, and table
    // cells by a comma and a space. A rule adds nothing, not even an empty line, and the closing
    // line break of the code goes.
    const struct {
        const char *markdown;
        const char *spoken;
    } cases[] = {
        {"Use **bold** and _soft_ and `code`.", "Use bold and soft and code."},
        {"# Steps\n\n1. Open the *folder*\n2. Run it", "Steps\n1. Open the folder\n2. Run it"},
        {"- one\n- two", "\u2022 one\n\u2022 two"},
        {"Run:\n\n```sh\nmake test\n```", "Run:\nmake test"},
        {"See [the guide](https://example.com/guide).", "See the guide."},
        {"| Name | Size |\n|---|---|\n| a | 1 |", "Name, Size\na, 1"},
        {"Above\n\n---\n\nBelow", "Above\nBelow"},
        {"> ~~old~~ new", "old new"},
    };
    for (const auto &c : cases) {
        // Adds the Markdown source to any failure reported in this round of the loop.
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(ChatMarkdown::plainText(QString::fromUtf8(c.markdown)).toStdString(), std::string(c.spoken));
    }
}
