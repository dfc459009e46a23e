/*
 * Keeps a list of Markdown blocks in step with a text and serves each block to the view as one
 * row. A new text goes through the Markdown parser; the resulting blocks are compared with the
 * shown ones, and the difference is reported as removed, changed and inserted rows. Everything
 * else a row shows, such as rich text, spacing, sizes and table cells, is computed from its block
 * when the view asks, so nothing derived is stored per row. The link color is used only in that
 * step, which is why a new color needs no parsing.
 */
#include "ChatViews/ChatMessageBodyModel.h"

#include <QVariantMap>

#include <algorithm>

namespace marl {

namespace {

// The visitor has one overload per alternative and no catch-all, so a kind added to the variant
// stops compiling here until it gets a name.
QString kindName(const ChatMarkdown::Kind &kind)
{
    struct Visitor
    {
        QString operator()(const ChatMarkdown::Heading &) const { return QStringLiteral("heading"); }
        QString operator()(const ChatMarkdown::Code &) const { return QStringLiteral("code"); }
        QString operator()(const ChatMarkdown::Table &) const { return QStringLiteral("table"); }
        QString operator()(const ChatMarkdown::Body &) const { return QStringLiteral("body"); }
        QString operator()(const ChatMarkdown::Rule &) const { return QStringLiteral("rule"); }
    };
    return std::visit(Visitor{}, kind);
}

QString alignmentName(ChatMarkdown::Alignment alignment)
{
    switch (alignment) {
    case ChatMarkdown::Alignment::center: return QStringLiteral("center");
    case ChatMarkdown::Alignment::right: return QStringLiteral("right");
    case ChatMarkdown::Alignment::left: break;
    }
    // Left leaves the switch by its break and gets its name here, so every path returns a string.
    return QStringLiteral("left");
}

} // namespace

ChatMessageBodyModel::ChatMessageBodyModel(QObject *parent) : QAbstractListModel(parent) {}

void ChatMessageBodyModel::setText(const QString &text)
{
    // Equal text, equal body: nothing is parsed or rebuilt.
    if (text == m_text)
        return;
    m_text = text;
    // A reply grows chunk by chunk: only its tail is parsed again, and the blocks before the tail
    // are the shown ones, untouched.
    m_document = ChatMarkdown::update(m_document, text);
    // A working copy: its blocks are moved into m_blocks below, while m_document must keep its own
    // for the next update.
    QList<ChatMarkdown::Block> blocks = m_document.blocks;
    const qsizetype before = m_blocks.size();
    const qsizetype after = blocks.size();
    // m_blocks still holds the blocks of the previous document, so reparsedFrom is also a row
    // number. It is capped by both sizes so that no loop below starts past the end of either list.
    const qsizetype kept = std::min({m_document.reparsedFrom, before, after});
    // Rows whose block stays the same keep their items (and any selection in them); changed rows
    // are updated in place and the end is added or removed.
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    // This must run before m_blocks is touched, since it compares old with new. With 5 rows
    // before, 3 after and 2 kept, only row 2 is compared; rows 3 and 4 are removed next.
    for (qsizetype i = kept; i < std::min(before, after); ++i) {
        // The space above a row depends on the block before it too.
        const bool changed = !(blocks[i] == m_blocks[i]) || (i > 0 && !(blocks[i - 1] == m_blocks[i - 1]));
        if (changed) {
            if (firstChanged < 0)
                firstChanged = i;
            lastChanged = i;
        }
    }
    if (after < before) {
        // The end row is inclusive, hence before - 1. The changed range lies below both sizes, so
        // its row numbers stay valid after the removal.
        beginRemoveRows({}, int(after), int(before - 1));
        m_blocks.remove(after, before - after);
        endRemoveRows();
    }
    for (qsizetype i = kept; i < std::min(before, after); ++i)
        m_blocks[i] = std::move(blocks[i]);
    // One range spans the first to the last changed row, so equal rows between them are reported
    // too. No roles are named, which means all of them may have changed.
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    if (after > before) {
        beginInsertRows({}, int(before), int(after - 1));
        for (qsizetype i = before; i < after; ++i)
            m_blocks.append(std::move(blocks[i]));
        endInsertRows();
    }
    // The signals for the properties come after the rows are final, so a handler that reads count
    // or the rows sees the new state.
    emit textChanged();
    if (after != before)
        emit countChanged();
    const bool hasList = std::ranges::any_of(m_blocks, [](const ChatMarkdown::Block &block) { return block.marker.has_value(); });
    if (hasList != m_hasList) {
        m_hasList = hasList;
        emit hasListChanged();
    }
}

void ChatMessageBodyModel::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    emit linkColorChanged();
    // Only these two roles carry the color. An empty model is skipped because it has no first or
    // last row to name.
    if (!m_blocks.isEmpty())
        emit dataChanged(index(0), index(int(m_blocks.size()) - 1), {RichTextRole, TableCellsRole});
}

int ChatMessageBodyModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant ChatMessageBodyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_blocks.size())
        return {};
    const ChatMarkdown::Block &block = m_blocks[index.row()];
    switch (role) {
    case KindRole: return kindName(block.kind);
    case RichTextRole: return richText(block.text);
    case PlainTextRole: return block.text.text;
    // An absent marker reads as an empty string here; HasMarkerRole tells the two apart.
    case MarkerRole: return block.marker.value_or(QString());
    case HasMarkerRole: return block.marker.has_value();
    case ListDepthRole: return block.listDepth;
    case QuotedRole: return block.quoted;
    case SpacingBeforeRole: return spacingBefore(m_blocks, index.row());
    case HeadingLevelRole: {
        const auto *heading = std::get_if<ChatMarkdown::Heading>(&block.kind);
        return heading ? heading->level : 0;
    }
    case HeadingSizeRole: {
        const auto *heading = std::get_if<ChatMarkdown::Heading>(&block.kind);
        // Blocks other than headings report 15, the same size as headings from level 4 on.
        return heading ? headingSize(heading->level) : 15;
    }
    case CodeTextRole: return codeText(block.text);
    case LanguageHintRole: {
        const auto *code = std::get_if<ChatMarkdown::Code>(&block.kind);
        return code ? code->languageHint.value_or(QString()) : QString();
    }
    case TableColumnsRole: {
        QStringList names;
        if (const auto *table = std::get_if<ChatMarkdown::Table>(&block.kind))
            for (ChatMarkdown::Alignment alignment : table->columns)
                names.append(alignmentName(alignment));
        return names;
    }
    case TableCellsRole: {
        const auto *table = std::get_if<ChatMarkdown::Table>(&block.kind);
        return table ? tableCells(*table) : QVariantList();
    }
    default: return {};
    }
}

QHash<int, QByteArray> ChatMessageBodyModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {RichTextRole, "richText"},
        {PlainTextRole, "plainText"},
        {MarkerRole, "marker"},
        {HasMarkerRole, "hasMarker"},
        {ListDepthRole, "listDepth"},
        {QuotedRole, "quoted"},
        {SpacingBeforeRole, "spacingBefore"},
        {HeadingLevelRole, "headingLevel"},
        {HeadingSizeRole, "headingSize"},
        {CodeTextRole, "codeText"},
        {LanguageHintRole, "languageHint"},
        {TableColumnsRole, "tableColumns"},
        {TableCellsRole, "tableCells"},
    };
}

int ChatMessageBodyModel::spacingBefore(const QList<ChatMarkdown::Block> &blocks, qsizetype index)
{
    if (index <= 0 || index >= blocks.size())
        return 0;
    const ChatMarkdown::Block &block = blocks[index];
    const ChatMarkdown::Block &previous = blocks[index - 1];
    // The order of the tests decides: a heading right after a heading gets 18, not 6, and a list
    // item right after a heading gets 6, not 4.
    if (std::holds_alternative<ChatMarkdown::Heading>(block.kind))
        return 18;
    if (std::holds_alternative<ChatMarkdown::Heading>(previous.kind))
        return 6;
    if (block.listDepth >= 1 && previous.listDepth >= 1)
        return 4;
    return 10;
}

int ChatMessageBodyModel::headingSize(int level)
{
    switch (level) {
    case 1: return 23;
    case 2: return 20;
    case 3: return 17;
    default: return 15;
    }
}

QString ChatMessageBodyModel::codeText(const ChatStyledText &text)
{
    QString code = text.text;
    // Only one line break goes, so a code text ending in two keeps one and still shows its blank
    // last line.
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    return code;
}

// An invalid link color is passed on as an empty string. A valid one is written as #rrggbb, which
// drops its alpha.
QString ChatMessageBodyModel::richText(const ChatStyledText &text) const
{
    // Line spacing is a block property in Qt's rich text, so the whole text sits in one block.
    return QStringLiteral("<div style=\"-qt-line-height-type: line-distance; line-height: %1px\">").arg(lineSpacing)
        + text.toRichText(m_linkColor.isValid() ? m_linkColor.name(QColor::HexRgb) : QString())
        + QStringLiteral("</div>");
}

// QMap iterates by ascending key, so the header row comes first. Each row yields one entry per
// column, with empty text where the map has no cell, which keeps the grid aligned. Two columns
// with a header and one body row give five entries: two cells, the divider, two cells.
QVariantList ChatMessageBodyModel::tableCells(const ChatMarkdown::Table &table) const
{
    QVariantList cells;
    for (auto row = table.rows.constBegin(); row != table.rows.constEnd(); ++row) {
        for (qsizetype column = 0; column < table.columns.size(); ++column) {
            const auto cell = row->constFind(int(column));
            cells.append(QVariantMap{
                {QStringLiteral("kind"), QStringLiteral("cell")},
                {QStringLiteral("text"), cell == row->constEnd() ? QString() : richText(*cell)},
                {QStringLiteral("header"), row.key() == 0},
                {QStringLiteral("alignment"), alignmentName(table.columns[column])},
            });
        }
        if (row.key() == 0)
            cells.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("divider")}});
    }
    return cells;
}

} // namespace marl
