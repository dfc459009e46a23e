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
        EXPECT_EQ(spacing, c.spacing) << c.markdown;
    }
}

TEST(ChatMessageBodyModel, GivesEachKindWhatItsViewNeeds)
{
    ChatMessageBodyModel model;
    model.setText(QStringLiteral("#### Four\n\n```json\n{}\n```\n\n```\nlast\n\n```\n\n- item\n\n  more\n\n> quoted"));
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
    EXPECT_EQ(role(model, 2, ChatMessageBodyModel::LanguageHintRole).toString(), QString());
    EXPECT_EQ(role(model, 3, ChatMessageBodyModel::MarkerRole).toString(), QStringLiteral("\u2022"));
    EXPECT_TRUE(role(model, 3, ChatMessageBodyModel::HasMarkerRole).toBool());
    EXPECT_EQ(role(model, 4, ChatMessageBodyModel::ListDepthRole).toInt(), 1);
    EXPECT_FALSE(role(model, 4, ChatMessageBodyModel::HasMarkerRole).toBool());
    EXPECT_TRUE(role(model, 5, ChatMessageBodyModel::QuotedRole).toBool());

    const int sizes[][2] = {{1, 23}, {2, 20}, {3, 17}, {4, 15}, {5, 15}, {6, 15}};
    for (const auto &[level, size] : sizes)
        EXPECT_EQ(ChatMessageBodyModel::headingSize(level), size) << level;
}

TEST(ChatMessageBodyModel, LaysTablesOutAsAFullGridWithADividerUnderTheHeader)
{
    ChatMessageBodyModel model;
    model.setLinkColor(QColor(QStringLiteral("#123456")));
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
        text.remove(QRegularExpression(QStringLiteral("<div[^>]*><span[^>]*>|</span></div>")));
        described.append(QStringLiteral("%1%2/%3").arg(map.value("header").toBool() ? "H:" : "", text,
                                                        map.value("alignment").toString()));
    }
    EXPECT_EQ(described, QStringList({"H:A/left", "H:B/center", "---",
                                      "<a href=\"https://e.com\" style=\"color:#123456\">x</a>/left", "/center",
                                      "3/left", "4/center"}));
}

TEST(ChatMessageBodyModel, ReparsesOnlyWhenTheTextChanges)
{
    ChatMessageBodyModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy texts(&model, &ChatMessageBodyModel::textChanged);
    model.setText(QStringLiteral("Hello **there**"));
    model.setText(QStringLiteral("Hello **there**"));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(texts.size(), 1);
    model.setText(QStringLiteral("Hello **there**, again"));
    EXPECT_EQ(resets.size(), 2);
    model.setText(QString());
    EXPECT_EQ(model.count(), 0);

    // A new link colour restyles the rows without parsing again.
    model.setText(QStringLiteral("[a](https://e.com)"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto before = resets.size();
    model.setLinkColor(QColor(Qt::red));
    EXPECT_EQ(resets.size(), before);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(role(model, 0, ChatMessageBodyModel::RichTextRole).toString().contains(QStringLiteral("color:#ff0000")));
}
