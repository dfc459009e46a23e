/*
 * Checks the rows and roles that ChatMessageBodyModel gives for a Markdown text, and the signals
 * it sends when that text is replaced. Text goes in through setText and is read back by role or
 * through QSignalSpy. No model is shared between tests, but in the update test the spies gather
 * signals over several setText calls, so its steps depend on their order and on the clear() calls
 * between them.
 */
#include "ChatViews/ChatMessageBodyModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

using marl::ChatMessageBodyModel;

namespace {

QVariant role(const ChatMessageBodyModel &model, int row, ChatMessageBodyModel::Role which)
{
    return model.data(model.index(row), which);
}

} // namespace

TEST(ChatMessageBodyModel, SpacesBlocksByWhatComesBefore)
{
    // One value per row, and the first row has 0. The space depends on the row and the one before
    // it: 18 above a heading, 6 below one, 4 between rows of a list and 10 otherwise. A heading
    // after a heading takes 18, and a list item right after a heading takes 6, not 4.
    const struct
    {
        const char *markdown;
        QList<int> spacing;
    } cases[] = {
        {"", {}},
        {"# Title\n\nA paragraph right after", {0, 6}},
        {"A paragraph\n\n## Then a heading", {0, 18}},
        {"# One\n## Two", {0, 18}},
        {"# Heading\n- item", {0, 6}},
        {"- one\n- two\n\nAfter the list", {0, 4, 10}},
        {"- one\n\n  second paragraph\n  - nested", {0, 4, 4}},
        {"```\ncode\n```\n\ntext\n\n---", {0, 10, 10}},
    };
    for (const auto &c : cases) {
        ChatMessageBodyModel model;
        model.setText(QString::fromUtf8(c.markdown));
        QList<int> spacing;
        for (int row = 0; row < model.rowCount(); ++row)
            spacing.append(role(model, row, ChatMessageBodyModel::SpacingBeforeRole).toInt());
        // Comparing whole lists also catches a wrong number of rows.
        EXPECT_EQ(spacing, c.spacing) << c.markdown;
    }
}

TEST(ChatMessageBodyModel, GivesEachKindWhatItsViewNeeds)
{
    ChatMessageBodyModel model;
    model.setText(QStringLiteral("#### Four\n\n```json\n{}\n```\n\n```\nlast\n\n```\n\n- item\n\n  more\n\n> quoted"));
    // Fatal, since the checks below address rows 0 to 5 by number. The list item makes two of
    // them, its first line and the paragraph "more".
    ASSERT_EQ(model.count(), 6);
    const QStringList kinds{"heading", "code", "code", "body", "body", "body"};
    for (int row = 0; row < model.count(); ++row)
        EXPECT_EQ(role(model, row, ChatMessageBodyModel::KindRole).toString(), kinds[row]) << row;

    EXPECT_EQ(role(model, 0, ChatMessageBodyModel::HeadingLevelRole).toInt(), 4);
    EXPECT_EQ(role(model, 0, ChatMessageBodyModel::HeadingSizeRole).toInt(), 15);
    // One trailing line break goes; a second one stays as an empty last line.
    EXPECT_EQ(role(model, 1, ChatMessageBodyModel::CodeTextRole).toString(), QStringLiteral("{}"));
    EXPECT_EQ(role(model, 1, ChatMessageBodyModel::LanguageHintRole).toString(), QStringLiteral("json"));
    EXPECT_EQ(role(model, 2, ChatMessageBodyModel::CodeTextRole).toString(), QStringLiteral("last\n"));
    // A missing value and an empty string both read as equal to QString(), so this asserts only
    // that no hint text shows.
    EXPECT_EQ(role(model, 2, ChatMessageBodyModel::LanguageHintRole).toString(), QString());
    EXPECT_EQ(role(model, 3, ChatMessageBodyModel::MarkerRole).toString(), QStringLiteral("\u2022"));
    EXPECT_TRUE(role(model, 3, ChatMessageBodyModel::HasMarkerRole).toBool());
    // Row 4 is the second paragraph of the item in row 3: it keeps the depth, so it can be
    // indented alike, but has no marker of its own.
    EXPECT_EQ(role(model, 4, ChatMessageBodyModel::ListDepthRole).toInt(), 1);
    EXPECT_FALSE(role(model, 4, ChatMessageBodyModel::HasMarkerRole).toBool());
    EXPECT_TRUE(role(model, 5, ChatMessageBodyModel::QuotedRole).toBool());

    // The size falls over the first four levels and then stays at 15.
    const int sizes[][2] = {{1, 23}, {2, 20}, {3, 17}, {4, 15}, {5, 15}, {6, 15}};
    for (const auto &[level, size] : sizes)
        EXPECT_EQ(ChatMessageBodyModel::headingSize(level), size) << level;
}

TEST(ChatMessageBodyModel, LaysTablesOutAsAFullGridWithADividerUnderTheHeader)
{
    ChatMessageBodyModel model;
    model.setLinkColor(QColor(QStringLiteral("#123456")));
    // The first body row has an empty cell and the second a surplus one. The cells come as one
    // flat list in reading order, so the empty cell still needs an entry, or those after it would
    // shift by a column. The surplus 5 belongs to no column and is dropped.
    model.setText(QStringLiteral("| A | B |\n|---|:-:|\n| [x](https://e.com) | |\n| 3 | 4 | 5 |"));
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(role(model, 0, ChatMessageBodyModel::TableColumnsRole).toStringList(), QStringList({"left", "center"}));
    const QVariantList cells = role(model, 0, ChatMessageBodyModel::TableCellsRole).toList();
    QStringList described;
    for (const QVariant &cell : cells) {
        const QVariantMap map = cell.toMap();
        if (map.value("kind").toString() == QLatin1String("divider")) {
            described.append(QStringLiteral("---"));
            continue;
        }
        QString text = map.value("text").toString();
        // Strips the div and span around each cell, so that the comparison is on content and
        // alignment. The anchor stays, which lets the link colour be checked.
        text.remove(QRegularExpression(QStringLiteral("<div[^>]*><span[^>]*>|</span></div>")));
        described.append(QStringLiteral("%1%2/%3").arg(map.value("header").toBool() ? "H:" : "", text,
                                                        map.value("alignment").toString()));
    }
    EXPECT_EQ(described, QStringList({"H:A/left", "H:B/center", "---",
                                      "<a href=\"https://e.com\" style=\"color:#123456\">x</a>/left", "/center",
                                      "3/left", "4/center"}));
}

TEST(ChatMessageBodyModel, UpdatesOnlyWhatTheNewTextChanged)
{
    ChatMessageBodyModel model;
    QSignalSpy texts(&model, &ChatMessageBodyModel::textChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Both row signals carry the parent, the first row and the last row, so arguments 1 and 2 form
    // an inclusive range.
    const auto rows = [](const QSignalSpy &spy) {
        QList<std::pair<int, int>> out;
        for (const auto &arguments : spy)
            out.append({arguments[1].toInt(), arguments[2].toInt()});
        return out;
    };
    // Reads the spy by reference, so each call gives the ranges gathered since the last clear().
    const auto changedRows = [&] {
        QList<std::pair<int, int>> out;
        for (const auto &arguments : changed)
            out.append({arguments[0].toModelIndex().row(), arguments[1].toModelIndex().row()});
        return out;
    };

    model.setText(QStringLiteral("# Plan\n\nStep one"));
    model.setText(QStringLiteral("# Plan\n\nStep one")); // equal text: nothing happens
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(rows(inserted), (QList<std::pair<int, int>>{{0, 1}}));

    // A streamed reply grows: the heading stays, the paragraph changes, a list arrives.
    model.setText(QStringLiteral("# Plan\n\nStep one and two\n\n- a\n- b"));
    // Rows 2 and 3 are new and are announced by the insertion alone, so the changed range ends at
    // row 1.
    EXPECT_EQ(changedRows(), (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(rows(inserted), (QList<std::pair<int, int>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(model.count(), 4);
    EXPECT_EQ(role(model, 1, ChatMessageBodyModel::PlainTextRole).toString(), QStringLiteral("Step one and two"));

    // A changed block also updates the row after it, whose space above depends on it.
    changed.clear();
    model.setText(QStringLiteral("## Plan\n\nStep one and two\n\n- a\n- b"));
    EXPECT_EQ(changedRows(), (QList<std::pair<int, int>>{{0, 1}}));

    changed.clear();
    model.setText(QStringLiteral("## Plan"));
    // The heading is equal to the one before, so the three rows after it go in one removal and no
    // row counts as changed.
    EXPECT_EQ(rows(removed), (QList<std::pair<int, int>>{{1, 3}}));
    EXPECT_TRUE(changedRows().isEmpty());
    model.setText(QString());
    EXPECT_EQ(model.count(), 0);

    // A new link colour restyles the rows without parsing again.
    model.setText(QStringLiteral("[a](https://e.com)"));
    changed.clear();
    model.setLinkColor(QColor(Qt::red));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(role(model, 0, ChatMessageBodyModel::RichTextRole).toString().contains(QStringLiteral("color:#ff0000")));
}
