/*
 * Checks two helpers for preparing meeting notes: one packs transcript lines into pieces under a
 * size limit, the other drops repeated items from a list. Both keep the order of their input and
 * leave out entries without content.
 */
#include "Meetings/MeetingNotesPlan.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

TEST(MeetingNotesPlan, Pieces)
{
    struct Case {
        const char *name;
        QStringList lines;
        int limit;
        QStringList pieces;
    };
    // The line break between joined lines counts: "abc" and "defg" make 8 and fit in 10, "abcde"
    // and "fghij" would make 11 and do not. A line over the limit is split at spaces only, and a
    // single word over it keeps its first part while the rest is dropped.
    const Case cases[] = {
        {"no lines", {}, 10, {}},
        {"only empty lines", L({"", ""}), 10, {}},
        {"two lines that fit", L({"abc", "defg"}), 10, L({"abc\ndefg"})},
        {"two lines that do not", L({"abcde", "fghij"}), 10, L({"abcde", "fghij"})},
        {"a long line cut at spaces", L({"aaaa bbbb cccc"}), 9, L({"aaaa bbbb", "cccc"})},
        {"a word longer than the limit", L({"abcdefghijklmno"}), 10, L({"abcdefghij"})},
        {"a long line of spaces", L({"            "}), 5, {}},
        {"an empty line inside a piece", L({"ab", "", "cd"}), 10, L({"ab\n\ncd"})},
        {"an empty line that overflows vanishes", L({"abcdefghij", "", "xy"}), 10, L({"abcdefghij", "xy"})},
        {"a line of exactly the limit stands alone", L({"ab", "abcdefghij", "cd"}), 10, L({"ab", "abcdefghij", "cd"})},
        {"tabs stay inside words", L({"aa\tbb cc"}), 6, L({"aa\tbb", "cc"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeetingNotesPlan::pieces(c.lines, c.limit), c.pieces) << c.name;

    // A size measure of the caller's own: bytes of UTF-8.
    const auto bytes = [](const QString &t) { return qsizetype(t.toUtf8().size()); };
    // Each "éé" is two characters but four bytes, so it fills this limit alone.
    EXPECT_EQ(MeetingNotesPlan::pieces(L({"éé éé"}), 4, bytes), L({"éé", "éé"}));
    // Characters are grapheme clusters: a flag counts once.
    EXPECT_EQ(MeetingNotesPlan::pieces(L({"🇩🇪🇩🇪x"}), 2), L({"🇩🇪🇩🇪"}));
}

TEST(MeetingNotesPlan, UniqueItems)
{
    const QStringList items = L({"Ship it!", " ship it ", "Send the agenda"});
    EXPECT_EQ(MeetingNotesPlan::unique(items, 8), L({"Ship it!", "Send the agenda"}));
    EXPECT_EQ(MeetingNotesPlan::unique(items, 1), L({"Ship it!"}));
    // The limit counts items that are kept. Blanks and a lone dash have nothing left to compare
    // and use none of it.
    EXPECT_EQ(MeetingNotesPlan::unique(L({"", "  ", "—", "Decide"}), 1), L({"Decide"}));
    // Comparison ignores case and punctuation and treats a composed "é" like "e" with a combining
    // accent; the first spelling is the one returned.
    EXPECT_EQ(MeetingNotesPlan::unique(L({"Café plan", "cafe\u0301 plan."}), 5), L({"Café plan"}));
}

} // namespace
} // namespace marl
