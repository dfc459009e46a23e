/*
 * Picks attachment sources out of clipboard or drop data. Local files win; only when there are
 * none does sources() take a single image, and the order from imageTypes() decides which encoding
 * that is.
 */
#include "Chat/ChatAttachmentPasteboard.h"

#include <QMimeData>

namespace marl::ChatAttachmentPasteboard {

const QStringList &preferredImageTypes()
{
    static const QStringList types = {QStringLiteral("image/png"),  QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                      QStringLiteral("image/webp"), QStringLiteral("image/heic"), QStringLiteral("image/heif"),
                                      QStringLiteral("image/tiff")};
    return types;
}

QStringList imageTypes(const QStringList &offered)
{
    QStringList out;
    for (const QString &type : preferredImageTypes()) {
        if (offered.contains(type, Qt::CaseInsensitive))
            out.append(type);
    }
    for (const QString &type : offered) {
        // 6 is the length of "image/", so a type without a subtype is skipped. The contains() test
        // keeps preferred types from appearing twice.
        if (type.startsWith(QLatin1String("image/"), Qt::CaseInsensitive) && type.size() > 6
            && !out.contains(type, Qt::CaseInsensitive))
            out.append(type);
    }
    return out;
}

QList<MarlChatAttachment::Source> sources(const QMimeData &data)
{
    QList<MarlChatAttachment::Source> out;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            // The cap counts accepted files, so web links among the URLs use up no place.
            if (url.isLocalFile() && out.size() < 4)
                out.append(MarlChatAttachment::File{url});
        }
        if (!out.isEmpty())
            return out;
    }
    for (const QString &type : imageTypes(data.formats())) {
        const QByteArray bytes = data.data(type);
        // A type can be offered without data; the next one is then tried.
        if (!bytes.isEmpty()) {
            out.append(MarlChatAttachment::Image{bytes});
            break;
        }
    }
    return out;
}

} // namespace marl::ChatAttachmentPasteboard
