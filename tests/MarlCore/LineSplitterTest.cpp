/*
 * Feeds chunks of bytes to a LineSplitter and checks that the same lines come out wherever the
 * chunk borders fall. After each feed, next() is called until it gives nothing; finish() then
 * yields an unterminated rest. The second test looks at what is held back between feeds.
 */
#include "Runtime/LineSplitter.h"

#include <gtest/gtest.h>

#include <QList>

namespace marl {
namespace {

QList<QByteArray> split(const QList<QByteArray> &chunks)
{
    LineSplitter lines;
    QList<QByteArray> out;
    for (const QByteArray &chunk : chunks) {
        lines.feed(chunk);
        while (auto line = lines.next())
            out.append(*line);
    }
    while (auto line = lines.finish())
        out.append(*line);
    return out;
}

TEST(LineSplitter, EndsLinesAtLfCrAndCrLfAcrossChunks)
{
    struct Case {
        const char *name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
    };
    // A chunk that opens with LF after a closing CR only completes that line end. In "a\r", "\r\n"
    // the second chunk opens with CR instead, which ends a further, empty line.
    const Case cases[] = {
        {"lf", {"a\nb\n"}, {"a", "b"}},
        {"cr", {"a\rb\r"}, {"a", "b"}},
        {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
        {"crlf split between chunks", {"a\r", "\nb\r", "\n"}, {"a", "b"}},
        {"cr then a blank line", {"a\r", "\r\n"}, {"a", ""}},
        {"lf lf is an empty line", {"a\n\nb"}, {"a", "", "b"}},
        {"line split across chunks", {"da", "ta: {\"x\"", ":1}\n"}, {"data: {\"x\":1}"}},
        {"unterminated rest", {"a\nrest"}, {"a", "rest"}},
        {"one byte at a time", {"x", "\r", "\n", "y", "\n"}, {"x", "y"}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.chunks), c.lines) << c.name;
}

TEST(LineSplitter, HoldsAPartialLineUntilItEnds)
{
    LineSplitter lines;
    lines.feed("partial");
    EXPECT_FALSE(lines.next());
    EXPECT_EQ(lines.pending(), 7);
    lines.feed(" line\r");
    EXPECT_EQ(lines.next(), QByteArray("partial line"));
    // The LF that completes the CR LF arrives later and adds no empty line.
    lines.feed("\nnext\n");
    EXPECT_EQ(lines.next(), QByteArray("next"));
    EXPECT_FALSE(lines.next());
}

} // namespace
} // namespace marl
