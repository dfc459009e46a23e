#pragma once

#include "Chat/MarlChatAttachment.h"
#include "Components/KeyListModel.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The tiles of a strip of chat attachments, one per attachment id in the given order: an image
// tile for an image type, else a file chip with its symbol and size. A new list moves, inserts
// and removes tiles, so a tile whose attachment stays keeps its thumbnail and its open preview.
class ChatAttachmentStripModel : public marl::KeyListModel
{
    Q_OBJECT
    QML_ELEMENT
    // The attachments in the views' form ({id, name, mimeType, data}, as the chat store gives them).
    Q_PROPERTY(QVariantList attachments READ attachments WRITE setAttachments NOTIFY attachmentsChanged)

public:
    enum Role {
        NameRole = KeyRole + 1,
        MimeTypeRole,
        Base64Role, // the file's bytes as base64 text
        IsImageRole,
        SymbolRole,   // a chip's symbol
        SizeTextRole, // a chip's size
    };
    Q_ENUM(Role)

    explicit ChatAttachmentStripModel(QObject *parent = nullptr);

    QVariantList attachments() const { return m_value; }
    void setAttachments(const QVariantList &attachments);
    void setAttachments(const QList<MarlChatAttachment> &attachments);
    const QList<MarlChatAttachment> &shown() const { return m_attachments; }

    static bool isImage(const QString &mimeType);
    // "doc.richtext" for a PDF, "doc.text" for any other file.
    static QString chipSymbol(const QString &mimeType);
    // The number of bytes the standard base64 text decodes to; 0 when it is not valid base64.
    static qint64 byteCount(const QString &base64);
    // The size in SI units, as file sizes are given: "0 bytes", "1 byte", "532 bytes", "1.2 kB",
    // "2 MB".
    static QString sizeText(qint64 bytes);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void attachmentsChanged();

private:
    QVariantList m_value;
    QList<MarlChatAttachment> m_attachments; // one per id
    QList<QString> m_sizes;
};

} // namespace marl
