#pragma once

#include "Chat/MarlChatAttachment.h"

#include <QList>
#include <QStringList>

class QMimeData;

namespace marl {

// Attachment sources from the clipboard or a drop. The desktop's clipboard holds one item (an
// X11 selection or a Wayland offer), so its files or its first image are the sources.
namespace ChatAttachmentPasteboard {

// PNG, JPEG, GIF, WebP, HEIC, HEIF, TIFF.
const QStringList &preferredImageTypes();

// Local files (the first four) when there are any; else the data of the item's first image type.
QList<MarlChatAttachment::Source> sources(const QMimeData &data);

// The preferred image types the item offers, in that order, then its other image types in its own order.
QStringList imageTypes(const QStringList &offered);

} // namespace ChatAttachmentPasteboard

} // namespace marl
