/*
 * Identifies images, decodes them at a bounded size and checks that a PDF opens. inspect() and
 * thumbnail() both ask heifMime() first: HEIF goes to libheif through decodeHeif(), the rest to
 * QImageReader, which judges the format by content. fitted() scales libheif's pixels and serves
 * callers that shrink an already decoded image.
 */
#include "Chat/ChatAttachmentCodec.h"

#include <QBuffer>
#include <QImageReader>

#include <libheif/heif.h>
#include <poppler-qt6.h>

#include <memory>

namespace marl::chatcodec {

namespace {

struct QtType {
    const char *format;
    const char *mime;
    const char *extension;
};

// Qt's format names and what the designed type table gives them.
constexpr QtType qtTypes[] = {
    {"png", "image/png", "png"},     {"jpeg", "image/jpeg", "jpeg"}, {"jpg", "image/jpeg", "jpeg"},
    {"gif", "image/gif", "gif"},     {"webp", "image/webp", "webp"}, {"tiff", "image/tiff", "tiff"},
    {"tif", "image/tiff", "tiff"},   {"bmp", "image/bmp", "bmp"},    {"ico", "image/vnd.microsoft.icon", "ico"},
    {"icns", "image/icns", "icns"},  {"tga", "image/x-tga", "tga"},  {"wbmp", "image/vnd.wap.wbmp", "wbmp"},
    {"pbm", "image/x-portable-bitmap", "pbm"}, {"pgm", "image/x-portable-graymap", "pgm"},
    {"ppm", "image/x-portable-pixmap", "ppm"}, {"xbm", "image/x-xbitmap", "xbm"}, {"xpm", "image/x-xpixmap", "xpm"},
};

// Frees the context on each return path. Copying it would free the same context twice.
struct HeifContext {
    heif_context *context = heif_context_alloc();
    ~HeifContext() { heif_context_free(context); }
};

// "image/heic" or "image/heif" for HEIF files; empty for anything else (AVIF is not offered).
QString heifMime(const QByteArray &bytes)
{
    // The first 12 bytes of such a file hold a box size, "ftyp" and the major brand; fewer cannot
    // be told apart.
    if (bytes.size() < 12)
        return {};
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (heif_check_filetype(data, int(std::min<qsizetype>(bytes.size(), 64))) == heif_filetype_no)
        return {};
    const QString mime = QString::fromLatin1(heif_get_file_mime_type(data, int(std::min<qsizetype>(bytes.size(), 64))));
    // The sequence forms lose their suffix: "image/heic-sequence" is returned as "image/heic".
    if (mime == QLatin1String("image/heic") || mime == QLatin1String("image/heif")
        || mime == QLatin1String("image/heic-sequence") || mime == QLatin1String("image/heif-sequence"))
        return mime.section(QLatin1Char('-'), 0, 0);
    return {};
}

// Qt's readers refuse an image whose pixels would pass their allocation limit; HEIF keeps to it too.
bool withinAllocationLimit(int width, int height)
{
    // Zero or less means no limit. At four bytes a pixel, 8192 x 8192 needs exactly 256 MB and
    // passes a limit of 256. The qint64 keeps the product from overflowing an int.
    const int limitMB = QImageReader::allocationLimit();
    return limitMB <= 0 || qint64(width) * height * 4 <= qint64(limitMB) * 1024 * 1024;
}

// With sizeOnly set, stores the size there and returns a null image without decoding pixels, so
// that caller must look at the optional, not at the image. Otherwise a null image means failure,
// and a maxSide of 0 means no scaling.
QImage decodeHeif(const QByteArray &bytes, std::optional<QSize> *sizeOnly, int maxSide = 0)
{
    HeifContext ctx;
    if (!ctx.context)
        return {};
    // The context keeps reading from bytes, which must therefore stay alive and unchanged until
    // ctx is freed. ctx is declared first so that it goes last, after the handle and the image.
    if (heif_context_read_from_memory_without_copy(ctx.context, bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return {};
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.context, &handle).code != heif_error_Ok || !handle)
        return {};
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> owned(handle, heif_image_handle_release);
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    if (sizeOnly) {
        if (width >= 1 && height >= 1)
            *sizeOnly = QSize(width, height);
        return {};
    }
    // Tested before decoding, so an oversized image never gets its pixel buffer.
    if (width < 1 || height < 1 || !withinAllocationLimit(width, height))
        return {};
    // Decoding applies the file's rotation and mirroring.
    heif_image *image = nullptr;
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok
        || !image)
        return {};
    std::unique_ptr<heif_image, void (*)(const heif_image *)> ownedImage(image, heif_image_release);
    // Rows may be padded, so QImage needs this stride and cannot assume w * 4.
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image, heif_channel_interleaved);
    const int h = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || w < 1 || h < 1)
        return {};
    // Scaled straight from libheif's pixels: no full-size copy of our own.
    const QImage decoded(plane, w, h, stride, QImage::Format_RGBA8888);
    QImage result = fitted(decoded, maxSide);
    // An image that already fits comes back from fitted() still pointing into libheif's plane,
    // which ownedImage releases on return. The deep copy gives the result its own pixels.
    if (result.constBits() == decoded.constBits())
        result = decoded.copy();
    return result;
}

} // namespace

std::optional<ImageInfo> inspect(const QByteArray &bytes)
{
    if (const QString mime = heifMime(bytes); !mime.isEmpty()) {
        std::optional<QSize> size;
        decodeHeif(bytes, &size);
        if (!size)
            return std::nullopt;
        return ImageInfo{mime, mime == QLatin1String("image/heic") ? QStringLiteral("heic") : QStringLiteral("heif"), *size};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || !reader.canRead())
        return std::nullopt;
    // An invalid size, which a reader gives when it cannot tell the size up front, counts as not
    // readable.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1)
        return std::nullopt;
    ImageInfo info{QString(), QString(), size};
    // A format that is not in the table still returns its size, with type and extension left
    // empty.
    for (const QtType &t : qtTypes) {
        if (format == t.format) {
            info.mimeType = QString::fromLatin1(t.mime);
            info.extension = QString::fromLatin1(t.extension);
            break;
        }
    }
    return info;
}

QImage thumbnail(const QByteArray &bytes, int maxSide)
{
    QImage image;
    QSize stored;
    if (!heifMime(bytes).isEmpty())
        return decodeHeif(bytes, nullptr, maxSide);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    stored = reader.size();
    // A 4000 x 3000 image stored with a quarter turn and a maxSide of 2048 is read at 2048 x 1536
    // and then turned to 1536 x 2048; the longer side is the same either way.
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxSide) {
        // The scale applies to the stored image, before its orientation turns it.
        QSize target = stored.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
        // Integer scaling can round a thin image's short side to 0: 10000 x 1 at 2048 gives 2048 x
        // 0, raised here to 2048 x 1.
        target = target.expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    if (!reader.read(&image))
        return {};
    return image;
}

QImage fitted(const QImage &image, int maxSide)
{
    if (image.isNull() || maxSide <= 0 || std::max(image.width(), image.height()) <= maxSide)
        return image;
    const QSize target = image.size().scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The target already has the right proportions; keeping the ratio again could undo the minimum
    // of one pixel.
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isReadablePdf(const QByteArray &bytes)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked() || document->numPages() < 1)
        return false;
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    return bool(page);
}

} // namespace marl::chatcodec
