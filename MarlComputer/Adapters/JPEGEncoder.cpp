/*
 * Shrinks and re-encodes an image until its JPEG fits a byte limit: encode takes its first size
 * from fittedSize, then has scale draw and write compress each attempt, stopping at the first
 * result small enough.
 */
#include "Adapters/JPEGEncoder.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace marl::JPEGEncoder {

namespace {

QImage scale(const QImage &image, int width, int height)
{
    // No alpha in a JPEG: an opaque 32-bit image, drawn with smooth interpolation.
    QImage opaque = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (opaque.width() == width && opaque.height() == height)
        return opaque;
    return opaque.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> write(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

std::pair<int, int> fittedSize(int width, int height, int longEdge)
{
    const int m = std::max(width, height);
    if (longEdge >= m || m <= 0)
        return {std::max(width, 1), std::max(height, 1)};
    // 2560 by 1440 with an edge of 1280 gives a factor of 0.5, so 1280 by 720. A 3000 by 1 strip
    // would round to height 0, hence the floor of 1.
    const double factor = double(longEdge) / double(m);
    return {std::max(int(std::round(width * factor)), 1), std::max(int(std::round(height * factor)), 1)};
}

std::optional<Encoded> encode(const QImage &image, qsizetype maxBytes, int maxLongEdge)
{
    if (image.isNull())
        return std::nullopt;
    auto [width, height] = fittedSize(image.width(), image.height(), maxLongEdge);
    for (int size = 0; size < 6; ++size) {
        // Drawn from the original at each size, so resampling blur does not add up.
        const QImage scaled = scale(image, width, height);
        if (scaled.isNull())
            return std::nullopt;
        for (const int quality : {72, 60, 48, 36, 25}) {
            const auto bytes = write(scaled, quality);
            if (bytes && bytes->size() <= maxBytes)
                return Encoded{*bytes, scaled.width(), scaled.height()};
        }
        // Truncated, not rounded: a side of 1280 goes 960, 720, 540, 405, 303.
        width = std::max(int(width * 0.75), 1);
        height = std::max(int(height * 0.75), 1);
    }
    return std::nullopt;
}

} // namespace marl::JPEGEncoder
