/*
 * Decodes a base64 image on a pool thread and paints the result. Each source property setter ends
 * in restart(), which merges a burst of changes into one decode and advances a job number. The
 * finished callback runs on the item's thread and drops its image if that number has moved on.
 * setResult() is the one place where status and image change, so the two stay in step for paint()
 * and the size properties.
 */
#include "ChatViews/ChatAttachmentImage.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace marl {

namespace {

// Accepts padded text whose length is a multiple of 4, with '=' in the last two places at most and
// nothing but '=' after it. "QQ==" gives one byte, "QQ=A" is refused, and so is empty text.
std::optional<QByteArray> strictBase64(const QString &data)
{
    if (data.isEmpty() || data.size() % 4 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char16_t c = data[i].unicode();
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet && !(c == '=' && i >= data.size() - 2))
            return std::nullopt;
        if (c != '=' && i > 0 && data[i - 1] == QLatin1Char('='))
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace

ChatAttachmentImage::ChatAttachmentImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ChatAttachmentImage::~ChatAttachmentImage() = default;

void ChatAttachmentImage::setAttachmentId(const QString &id)
{
    // Setting an equal value starts no new decode; the other source setters keep the same rule.
    if (id == m_attachmentId)
        return;
    m_attachmentId = id;
    emit sourceChanged();
    restart();
}

void ChatAttachmentImage::setMimeType(const QString &type)
{
    if (type == m_mimeType)
        return;
    m_mimeType = type;
    emit sourceChanged();
    restart();
}

void ChatAttachmentImage::setBase64(const QString &data)
{
    if (data == m_base64)
        return;
    m_base64 = data;
    emit sourceChanged();
    restart();
}

void ChatAttachmentImage::setMaxPixelSize(int pixels)
{
    if (pixels == m_maxPixelSize)
        return;
    m_maxPixelSize = pixels;
    emit sourceChanged();
    restart();
}

void ChatAttachmentImage::setFitPixels(const QSize &pixels)
{
    if (pixels == m_fitPixels)
        return;
    m_fitPixels = pixels;
    emit sourceChanged();
    restart();
}

void ChatAttachmentImage::setRadius(qreal radius)
{
    // The radius affects drawing alone, so a change repaints the image already held and decodes
    // nothing.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

QSizeF ChatAttachmentImage::tileSize() const
{
    return previewSize(ready() ? std::optional(m_image.size()) : std::nullopt);
}

// The job number goes up at once, not when the timer fires, so a decode finishing in between is
// already stale.
void ChatAttachmentImage::restart()
{
    // Properties arrive one by one while a view is built: decode once they have all been set.
    ++m_job;
    if (m_restartQueued)
        return;
    m_restartQueued = true;
    // A zero timer fires when control is back in the event loop, after the current run of setters.
    // Having the item as context cancels it if the item is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_restartQueued = false;
        const quint64 job = ++m_job;
        // Needs an image type, data and at least one size bound. Empty data means "none", whatever
        // the type; the other gaps mean "failed".
        if (!m_mimeType.startsWith(QLatin1String("image/")) || m_base64.isEmpty()
            || (m_maxPixelSize <= 0 && m_fitPixels.isEmpty())) {
            setResult(m_base64.isEmpty() ? QStringLiteral("none") : QStringLiteral("failed"), {});
            return;
        }
        setResult(QStringLiteral("decoding"), {});
        auto *watcher = new QFutureWatcher<QImage>(this);
        const QString id = m_attachmentId;
        // Connected before setFuture so that a decode which ends quickly is still reported.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, job, id] {
            // Runs before the stale check, so watchers of superseded jobs are released too.
            watcher->deleteLater();
            // Another attachment (or the same one at another size) is shown by now.
            if (job != m_job || id != m_attachmentId)
                return;
            QImage image = watcher->result();
            const bool decoded = !image.isNull();
            setResult(decoded ? QStringLiteral("ready") : QStringLiteral("failed"), std::move(image));
        });
        // The arguments are copied for the worker, which therefore touches no member of the item
        // while setters go on changing them.
        watcher->setFuture(QtConcurrent::run(&ChatAttachmentImage::decode, m_mimeType, m_base64, m_maxPixelSize, m_fitPixels));
    });
}

void ChatAttachmentImage::setResult(const QString &status, QImage image)
{
    // An image on either side counts as a change even if the status text is equal: a second
    // "ready" result must still repaint.
    const bool changed = status != m_status || !image.isNull() || !m_image.isNull();
    m_status = status;
    m_image = std::move(image);
    if (changed) {
        emit statusChanged();
        update();
    }
}

void ChatAttachmentImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Fits and centres the image: 200 × 100 in a 100 × 100 item is drawn 100 × 50 at y = 25.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        // The rounding follows the item's bounds, not the fitted image, so an image with empty
        // bands beside it may keep square corners.
        clip.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawImage(target, m_image);
}

QSizeF ChatAttachmentImage::previewSize(const std::optional<QSize> &thumbnail)
{
    if (!thumbnail || thumbnail->width() <= 0 || thumbnail->height() <= 0)
        return {112, 112};
    const qreal w = thumbnail->width();
    const qreal h = thumbnail->height();
    // The tighter side sets the scale: 320 × 160 gives min(0.5, 0.7), so 160 × 80; 100 × 100 is
    // enlarged by 1.12 to 112 × 112.
    const qreal s = std::min(160 / w, 112 / h);
    return {w * s, h * s};
}

QSize ChatAttachmentImage::thumbnailSize(const QSize &stored, int maxPixelSize)
{
    if (!stored.isValid() || maxPixelSize <= 0 || std::max(stored.width(), stored.height()) <= maxPixelSize)
        return stored;
    // At a limit of 100, 5000 × 2 scales to a height of 0, which expandedTo raises to 1 so the
    // image does not vanish.
    return stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage ChatAttachmentImage::decode(const QString &mimeType, const QString &base64, int maxPixelSize, const QSize &fitPixels)
{
    if (!mimeType.startsWith(QLatin1String("image/")))
        return {};
    const std::optional<QByteArray> bytes = strictBase64(base64);
    if (!bytes || bytes->isEmpty())
        return {};
    // The buffer is declared before the reader and so outlives it; its data must be set before it
    // is opened.
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Some readers (PNG's) decode every row of the stored image even when asked for a smaller
    // one: an image that would not fit Qt's allocation limit whole is not read at all.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Assumes 4 bytes a pixel, in 64-bit arithmetic to avoid overflow. With a limit of 256 MiB,
    // 8192 × 8192 matches it exactly and passes. A limit of 0 means none.
    if (stored.isValid() && limit > 0 && qint64(stored.width()) * stored.height() * 4 > limit)
        return {};
    if (stored.isValid() && !stored.isEmpty()) {
        // The size to read, as the image shows once its orientation is applied.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        QSize target = shown;
        if (maxPixelSize > 0)
            target = thumbnailSize(shown, maxPixelSize);
        else if (shown.width() > fitPixels.width() || shown.height() > fitPixels.height())
            target = shown.scaled(fitPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // The reader scales before it turns the image, so the size goes back to stored
        // orientation. Stored 4000 × 3000 with a quarter turn shows as 3000 × 4000; at a limit of
        // 400 the target is 300 × 400, requested as 400 × 300.
        if (target != shown)
            reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace marl
