#pragma once

#include "ChatViews/ChatMarkdown.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The rows of a chat message body: its Markdown text parsed into blocks, with what the view needs
// to lay each one out. The text is parsed again only when it changes; a text that extends the
// shown one (a streaming reply) is parsed again only from its last top-level block, and only the
// rows whose block changed are updated.
class ChatMessageBodyModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Whether a block starts a list item.
    Q_PROPERTY(bool hasList READ hasList NOTIFY hasListChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "heading", "body", "code", "table" or "rule"
        RichTextRole,
        PlainTextRole,
        MarkerRole,     // the marker, or empty
        HasMarkerRole,
        ListDepthRole,
        QuotedRole,
        SpacingBeforeRole,
        HeadingLevelRole, // 0 unless a heading
        HeadingSizeRole,
        CodeTextRole,
        LanguageHintRole, // empty when none
        TableColumnsRole, // "left", "center" or "right" per column
        TableCellsRole,   // the grid in reading order: {kind: "cell"|"divider", text, header, alignment}
    };
    Q_ENUM(Role)

    explicit ChatMessageBodyModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    int count() const { return int(m_blocks.size()); }
    bool hasList() const { return m_hasList; }
    const QList<ChatMarkdown::Block> &blocks() const { return m_blocks; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The space above the block at `index`, in pixels.
    static int spacingBefore(const QList<ChatMarkdown::Block> &blocks, qsizetype index);
    static int headingSize(int level);
    // A code block's characters without styling and without one trailing line break.
    static QString codeText(const ChatStyledText &text);
    // The line spacing of every block's text, in pixels.
    static constexpr int lineSpacing = 4;

signals:
    void textChanged();
    void linkColorChanged();
    void countChanged();
    void hasListChanged();

private:
    QString richText(const ChatStyledText &text) const;
    QVariantList tableCells(const ChatMarkdown::Table &table) const;

    QString m_text;
    QColor m_linkColor;
    ChatMarkdown::Document m_document;
    QList<ChatMarkdown::Block> m_blocks;
    bool m_hasList = false;
};

} // namespace marl
