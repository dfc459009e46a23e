#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The image and document readers behind chat attachments: Qt's image readers (WebP and TIFF
// through the image-formats plugins), libheif for HEIC and HEIF, Poppler for PDF.
namespace marl::chatcodec {

struct ImageInfo {
    QString mimeType;  // the preferred MIME type of the image's type; empty when it has none
    QString extension; // its preferred file extension; empty when it has none
    QSize size;        // pixels, as stored
};

// The type and size of the first image, or none when the bytes are not a readable image.
std::optional<ImageInfo> inspect(const QByteArray &bytes);
// The first image with its orientation applied, its longer side at most maxSide (a smaller image
// keeps its size); a null image when it cannot be decoded (Qt's allocation limit included).
QImage thumbnail(const QByteArray &bytes, int maxSide);
// The image scaled down so that its longer side is at most maxSide (a smaller one as it is).
QImage fitted(const QImage &image, int maxSide);

// True when the bytes open as a PDF document that is not locked, has a page, and whose first
// page loads.
bool isReadablePdf(const QByteArray &bytes);

} // namespace marl::chatcodec
