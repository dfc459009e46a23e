#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <utility>

namespace marl::JPEGEncoder {

inline constexpr qsizetype maxBytes = 200000;
inline constexpr int maxLongEdge = 1280;

struct Encoded {
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// The size with its long edge brought down to longEdge (halves rounded away from zero), each side
// at least 1; a size already within the edge stays.
std::pair<int, int> fittedSize(int width, int height, int longEdge);

// A JPEG of at most maxBytes: qualities 0.72, 0.6, 0.48, 0.36 and 0.25 at each size, then 75% of the
// size (at most five shrinks); nothing when no size and quality fits or the image cannot be encoded.
std::optional<Encoded> encode(const QImage &image, qsizetype maxBytes = JPEGEncoder::maxBytes,
                              int maxLongEdge = JPEGEncoder::maxLongEdge);

} // namespace marl::JPEGEncoder
