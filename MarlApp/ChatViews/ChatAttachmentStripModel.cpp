/*
 * Presents attachments as list rows keyed by id. Input is converted, stripped of repeated ids and
 * kept in two parallel lists, the attachments and their size texts, which share an index with the
 * keys given to the base model. data() reads those lists and leaves unknown roles to the base.
 */
#include "ChatViews/ChatAttachmentStripModel.h"

#include <QLocale>
#include <QSet>

namespace marl {

ChatAttachmentStripModel::ChatAttachmentStripModel(QObject *parent) : KeyListModel(parent) {}

void ChatAttachmentStripModel::setAttachments(const QVariantList &attachments)
{
    m_value = attachments;
    QList<MarlChatAttachment> typed;
    for (const QVariant &value : attachments) {
        // Values that do not convert are left out of the rows, though m_value keeps the list as it
        // was given.
        if (auto attachment = MarlChatAttachment::fromVariant(value))
            typed.append(std::move(*attachment));
    }
    setAttachments(typed);
    // Emitted on every call, even when the typed overload finds equal rows and returns early.
    emit attachmentsChanged();
}

void ChatAttachmentStripModel::setAttachments(const QList<MarlChatAttachment> &attachments)
{
    QList<MarlChatAttachment> rows;
    QStringList ids;
    QSet<QString> seen;
    for (const MarlChatAttachment &attachment : attachments) {
        // The first attachment with an id wins, which keeps the keys unique.
        if (seen.contains(attachment.id))
            continue;
        seen.insert(attachment.id);
        rows.append(attachment);
        ids.append(attachment.id);
    }
    if (rows == m_attachments)
        return;
    QList<QString> sizes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Unchanged data keeps its counted size: counting reads the whole text.
        const qsizetype old = m_attachments.indexOf(rows[i]);
        // Looks up the old lists, so this must come before they are replaced below. A match means
        // the whole attachment is equal.
        sizes.append(old >= 0 ? m_sizes[old] : sizeText(byteCount(rows[i].data)));
    }
    // Both lists are replaced before setKeys, so that a read of data() during the key change finds
    // the new values.
    m_attachments = std::move(rows);
    m_sizes = std::move(sizes);
    setKeys(ids);
    // Keys carry ids alone, so content changed under an unchanged id needs this signal. An empty
    // list has no index to name.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1));
}

bool ChatAttachmentStripModel::isImage(const QString &mimeType)
{
    return mimeType.startsWith(QLatin1String("image/"));
}

QString ChatAttachmentStripModel::chipSymbol(const QString &mimeType)
{
    return mimeType == QLatin1String("application/pdf") ? QStringLiteral("doc.richtext") : QStringLiteral("doc.text");
}

qint64 ChatAttachmentStripModel::byteCount(const QString &base64)
{
    // Standard base64 with its padding, nothing else: anything more is not base64.
    const qsizetype size = base64.size();
    if (size % 4 != 0)
        return 0;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = base64[i].unicode();
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            if (i < size - 2)
                return 0;
            ++padding;
        } else if (!alphabet || padding > 0) {
            return 0;
        }
    }
    // Four characters carry three bytes, less one for each '=': "QUJD" gives 3, "QUI=" 2 and
    // "QQ==" 1. Malformed text has returned 0 by now.
    return qint64(size / 4) * 3 - padding;
}

QString ChatAttachmentStripModel::sizeText(qint64 bytes)
{
    if (bytes == 1)
        return QStringLiteral("1 byte");
    // Negative counts read as "0 bytes".
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(std::max<qint64>(0, bytes));
    const QLocale locale;
    // Decimal units: 12,000 bytes has no decimals, while 1,500,000 gets one, written the way the
    // default locale does.
    return locale.formattedDataSize(bytes, bytes < 1000 * 1000 ? 0 : 1, QLocale::DataSizeSIFormat);
}

QVariant ChatAttachmentStripModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // While setAttachments is swapping its lists, the base may still count more rows than
    // m_attachments holds.
    if (index.row() >= m_attachments.size())
        return {};
    const MarlChatAttachment &attachment = m_attachments[index.row()];
    switch (role) {
    case NameRole: return attachment.name;
    case MimeTypeRole: return attachment.mimeType;
    case Base64Role: return attachment.data;
    case IsImageRole: return isImage(attachment.mimeType);
    case SymbolRole: return chipSymbol(attachment.mimeType);
    case SizeTextRole: return m_sizes[index.row()];
    default: return KeyListModel::data(index, role);
    }
}

QHash<int, QByteArray> ChatAttachmentStripModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(MimeTypeRole, "mimeType");
    names.insert(Base64Role, "base64");
    names.insert(IsImageRole, "isImage");
    names.insert(SymbolRole, "symbol");
    names.insert(SizeTextRole, "sizeText");
    return names;
}

} // namespace marl
