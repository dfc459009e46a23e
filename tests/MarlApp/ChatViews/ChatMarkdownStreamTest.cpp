#include "ChatViews/ChatMarkdown.h"
#include "ChatViews/ChatMessageBodyModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>

using marl::ChatMarkdown;
using marl::ChatMessageBodyModel;

namespace {

// Replies as they arrive, each exercising what can still change while the text grows.
const char *const kCorpus[] = {
    // paragraphs, headings, a setext underline arriving under a paragraph
    "# Plan\n\nFirst we read the logs.\nThen we decide.\n\nSummary\n=======\n\nDone.\n",
    "Intro line\n---\n\nAfter the setext heading a rule:\n\n---\n\nend",
    // lists: nested, ordered with a start, continuation paragraphs, items separated by blank lines
    "Steps:\n\n1. Open the file\n2. Change the value\n   - nested note\n   - another\n\n   More about step two.\n\n3. Save\n\nAfter the list.",
    "- a\n\n- b\n\n  still b\n\n- c\n\nplain\n\n7. seven\n8. eight\n\n1. one\n1. one again\n\n12\n\n12. twelve",
    "* star\n+ plus\n- dash\n\n10) paren\n11) next\n\n- - nested first\n  - second\n\n  after",
    // a list whose first item is empty: its items count on from the empty one
    "intro\n\n1.\n\n1. next\n1. again\n\n-\n\n- bullet",
    // quotes, with lazy continuation and a list inside
    "> quoted *text*\nlazy continuation\n\n> # Quoted heading\n> - item in quote\n>   continued\n\n>\n> starts empty\n\nplain",
    // a table forming row by row, then another table
    "| Name | Size |\n|:--|--:|\n| a.cpp | 12 |\n| b.cpp | 7 |\n\n| One |\n|---|\n| 1 |\n\nAfter the tables.",
    "Text before\n| not | a table yet |\n|---|---|\n| x | y |\n\nend",
    // fences opened then closed, with blank lines and fence-like content inside
    "Run this:\n\n```sh\nmake\n\nmake test\n\n~~~\nnot a fence end\n```\n\nThen:\n\n~~~python\nprint(1)\n\n\n~~~\n\nDone.",
    "```\n\n\nleading blank lines\n```\n\n    indented code\n\n    more indented\n\nafter",
    "intro\n\n```\n\n\ncode after blank lines\n```\n\nafter\n```\nfence right under a paragraph\n```",
    "1. Install:\n\n   ```sh\n   apt install x\n   ```\n\n2. Check:\n\n   ```\n   x --version\n   ```\n\nfinished",
    // inline styling across chunk edges, breaks and entities
    "Some **bold text** and *emphasis* and `code spans` and ~~struck~~ and [a link](https://example.com/a).\n\n"
    "Line one  \nline two\\\nline three &amp; &copy; &#x1F600;\n\n<https://example.com/auto> and <b>raw</b>",
    // a link reference definition arriving last changes an earlier paragraph
    "See [the docs][docs] and [docs].\n\nMore text here.\n\n[docs]: https://example.com/docs \"Docs\"\n\nafter",
    // CR LF and CR line ends, tabs, non-ASCII text
    "Zeile eins\r\n\r\n- Punkt \u00e4\u00f6\u00fc\r\n- zwei\r\rnach \u2014 dem Ende\r\n\r\n\tcode mit Tab\r\n\r\n\U0001F600 fertig",
    // thematic breaks and empty blocks
    "***\n\n#\n\n-\n\n- x\n\n___\n\n> \n\ntext",
};

// The chunk sizes a stream arrives in; 1 tries every prefix.
const qsizetype kChunks[] = {1, 2, 5, 13, 40};

QString describe(const QList<ChatMarkdown::Block> &blocks)
{
    QStringList out;
    for (const auto &block : blocks)
        out.append(QStringLiteral("[%1 d%2 %3%4] %5")
                       .arg(int(block.kind.index()))
                       .arg(block.listDepth)
                       .arg(block.marker.value_or(QStringLiteral("-")))
                       .arg(block.quoted ? QStringLiteral(" q") : QString())
                       .arg(block.text.text));
    return out.join(QLatin1Char('\n'));
}

// Streams `text` in chunks through the tail path, checking every step against a whole parse.
// Returns the number of steps that did not parse the whole text.
int streamAndCompare(const QString &text, qsizetype chunk, const char *name)
{
    ChatMarkdown::Document shown = ChatMarkdown::parse(QString());
    int tailSteps = 0;
    for (qsizetype end = std::min(chunk, text.size());; end = std::min(end + chunk, text.size())) {
        const QString prefix = text.left(end);
        const ChatMarkdown::Document next = ChatMarkdown::update(shown, prefix);
        const QList<ChatMarkdown::Block> whole = ChatMarkdown::blocks(prefix);
        EXPECT_EQ(next.blocks, whole) << name << " chunk " << chunk << " at " << end << "\n--- tail:\n"
                                      << describe(next.blocks).toStdString() << "\n--- whole:\n"
                                      << describe(whole).toStdString();
        if (next.blocks != whole)
            return tailSteps;
        EXPECT_LE(next.tailBlock, next.blocks.size());
        EXPECT_LE(next.tailStart, prefix.size());
        if (next.reparsedFrom > 0)
            ++tailSteps;
        shown = next;
        if (end == text.size())
            break;
    }
    return tailSteps;
}

} // namespace

TEST(ChatMarkdownStream, EveryChunkedPrefixParsesLikeTheWholeText)
{
    for (const char *document : kCorpus) {
        const QString text = QString::fromUtf8(document);
        for (qsizetype chunk : kChunks)
            streamAndCompare(text, chunk, document);
    }
}

TEST(ChatMarkdownStream, ReparsesOnlyFromTheLastTopLevelBlock)
{
    // A long reply of separate blocks: most steps reparse only the end.
    QString reply;
    for (int i = 0; i < 12; ++i)
        reply += QStringLiteral("## Part %1\n\nA paragraph with **bold** words.\n\n- a point\n- another\n\n```sh\nrun %1\n```\n\n")
                     .arg(i);
    const int steps = int((reply.size() + 7) / 8);
    const int tailSteps = streamAndCompare(reply, 8, "sections");
    EXPECT_GT(tailSteps, steps * 9 / 10);

    ChatMarkdown::Document document = ChatMarkdown::parse(reply);
    // The last top-level block is the code box; everything before it is final.
    EXPECT_EQ(document.tailStart, reply.lastIndexOf(QStringLiteral("```sh")));
    EXPECT_EQ(document.tailBlock, document.blocks.size() - 1);
    document = ChatMarkdown::update(document, reply + QStringLiteral("One more line."));
    EXPECT_EQ(document.reparsedFrom, document.blocks.size() - 2);
    EXPECT_EQ(document.blocks.last().text.text, QStringLiteral("One more line."));
}

TEST(ChatMarkdownStream, ParsesWholeWhenTheTailCannotBeTrusted)
{
    const struct {
        const char *name;
        const char *shown;
        const char *next;
    } cases[] = {
        // the new text does not extend the shown one
        {"edited text", "# Title\n\nfirst paragraph\n\nsecond", "# Title\n\nfirst paragraph\n\nsecund"},
        {"shorter text", "# Title\n\nfirst paragraph\n\nsecond", "# Title\n\nfirst"},
        // a definition, wherever it is, may change any block
        {"definition in the tail", "see [x]\n\nmore\n\ntail", "see [x]\n\nmore\n\ntail\n\n[x]: https://e.com"},
        {"definition before the tail", "[x]: https://e.com\n\nintro\n\nmore", "[x]: https://e.com\n\nintro\n\nmore [x]"},
    };
    for (const auto &c : cases) {
        const ChatMarkdown::Document shown = ChatMarkdown::parse(QString::fromUtf8(c.shown));
        const ChatMarkdown::Document next = ChatMarkdown::update(shown, QString::fromUtf8(c.next));
        EXPECT_EQ(next.reparsedFrom, 0) << c.name;
        EXPECT_EQ(next.blocks, ChatMarkdown::blocks(QString::fromUtf8(c.next))) << c.name;
    }
    const ChatMarkdown::Document link = ChatMarkdown::update(ChatMarkdown::parse(QStringLiteral("see [x]\n\nmore\n\ntail")),
                                                             QStringLiteral("see [x]\n\nmore\n\ntail\n\n[x]: https://e.com"));
    ASSERT_FALSE(link.blocks.isEmpty());
    ASSERT_EQ(link.blocks.first().text.spans.size(), 1);
    EXPECT_EQ(link.blocks.first().text.spans.first().link, QStringLiteral("https://e.com"));

    // The same text again changes nothing.
    const ChatMarkdown::Document shown = ChatMarkdown::parse(QStringLiteral("a\n\nb"));
    const ChatMarkdown::Document same = ChatMarkdown::update(shown, QStringLiteral("a\n\nb"));
    EXPECT_EQ(same.reparsedFrom, same.blocks.size());
    EXPECT_EQ(same.blocks, shown.blocks);
}

TEST(ChatMarkdownStream, DigitsOnTheLastLineMayStillContinueAList)
{
    // "1" after a list could become "1. item" of that list, which numbers differently when parsed
    // on its own.
    const QString text = QStringLiteral("1. a\n\n1");
    const ChatMarkdown::Document shown = ChatMarkdown::parse(text);
    EXPECT_EQ(shown.tailStart, 0);
    const ChatMarkdown::Document next = ChatMarkdown::update(shown, text + QStringLiteral(". b"));
    EXPECT_EQ(next.blocks, ChatMarkdown::blocks(text + QStringLiteral(". b")));
    ASSERT_EQ(next.blocks.size(), 2);
    EXPECT_EQ(next.blocks[1].marker, QStringLiteral("2."));
}

TEST(ChatMarkdownStream, RandomRepliesStreamLikeWholeParses)
{
    // Replies stitched from pieces that interact across lines, streamed in random chunks.
    const QStringList pieces{
        QStringLiteral("Paragraph text"), QStringLiteral("more *em* and **strong"), QStringLiteral("**"),
        QStringLiteral("# Heading"), QStringLiteral("==="), QStringLiteral("---"), QStringLiteral("- item"),
        QStringLiteral("  - nested"), QStringLiteral("1. first"), QStringLiteral("2) second"), QStringLiteral("3"),
        QStringLiteral("   continued"), QStringLiteral("> quote"), QStringLiteral(">"), QStringLiteral("```"),
        QStringLiteral("~~~js"), QStringLiteral("    indented"), QStringLiteral("| a | b |"), QStringLiteral("|---|:-:|"),
        QStringLiteral("| 1 | 2 |"), QStringLiteral("`code`"), QStringLiteral("\t tab"), QStringLiteral("*"),
        QStringLiteral("[link](https://e.com)"), QStringLiteral("\u00e9t\u00e9 \U0001F600"), QString(),
    };
    QRandomGenerator random(2024);
    for (int round = 0; round < 120; ++round) {
        QString text;
        const int lines = 4 + int(random.bounded(18));
        for (int i = 0; i < lines; ++i) {
            text += pieces[random.bounded(int(pieces.size()))];
            text += random.bounded(6) == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
        if (random.bounded(2))
            text.chop(1);
        ChatMarkdown::Document shown;
        for (qsizetype end = 0; end < text.size();) {
            end = std::min(text.size(), end + 1 + qsizetype(random.bounded(9)));
            const QString prefix = text.left(end);
            shown = ChatMarkdown::update(shown, prefix);
            ASSERT_EQ(shown.blocks, ChatMarkdown::blocks(prefix))
                << "round " << round << " at " << end << ":\n" << prefix.toStdString() << "\n--- tail:\n"
                << describe(shown.blocks).toStdString() << "\n--- whole:\n"
                << describe(ChatMarkdown::blocks(prefix)).toStdString();
        }
    }
}

TEST(ChatMarkdownStream, BodyRowsBeforeTheTailGetNoChangeSignal)
{
    ChatMessageBodyModel model;
    QString text = QStringLiteral("# Title\n\nFirst paragraph.\n\n- one\n- two\n\nThe last paragraph");
    model.setText(text);
    ASSERT_EQ(model.count(), 5);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The stream goes on: the last paragraph grows, then a table forms row by row.
    const QStringList chunks{QStringLiteral(" grows"), QStringLiteral(".\n\n| A |"), QStringLiteral(" B |\n|--"),
                             QStringLiteral("|--|\n| 1 | 2"), QStringLiteral(" |\n| 3 | 4 |\n")};
    for (const QString &chunk : chunks) {
        text += chunk;
        model.setText(text);
        EXPECT_EQ(model.blocks(), ChatMarkdown::blocks(text)) << text.toStdString();
    }
    for (const auto &arguments : changed)
        EXPECT_GE(arguments[0].toModelIndex().row(), 4) << "a row before the tail changed";
    for (const auto &arguments : inserted)
        EXPECT_GE(arguments[1].toInt(), 4);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(model.count(), 6);

    // An edit of the text (no extension) still updates only the rows that differ.
    changed.clear();
    model.setText(text.replace(QStringLiteral("First"), QStringLiteral("Frist")));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2); // the row after: its space above may depend on it
}
