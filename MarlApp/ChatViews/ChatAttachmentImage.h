#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

// An attachment's image, decoded on a worker and drawn scaled to fit the item. The base64 text is
// decoded and the image read at the size it is drawn at (its longer side within `maxPixelSize`,
// or fitted into `fitPixels`), never whole: attachments come from the service, and an image of
// huge dimensions in a small file must not freeze or exhaust the application. One that would not
// fit Qt's allocation limit when read whole stays undecodable. A result is applied only while the
// item still shows the attachment it was decoded for.
class ChatAttachmentImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString attachmentId READ attachmentId WRITE setAttachmentId NOTIFY sourceChanged)
    Q_PROPERTY(QString mimeType READ mimeType WRITE setMimeType NOTIFY sourceChanged)
    Q_PROPERTY(QString base64 READ base64 WRITE setBase64 NOTIFY sourceChanged)
    // The decoded image's longer side at most this many pixels (a thumbnail), when set.
    Q_PROPERTY(int maxPixelSize READ maxPixelSize WRITE setMaxPixelSize NOTIFY sourceChanged)
    // Else fitted into this many pixels (a preview at the screen's pixel ratio).
    Q_PROPERTY(QSizeF fitPixels READ fitPixelsF WRITE setFitPixelsF NOTIFY sourceChanged)
    // The corner radius the image is clipped to.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // "none" (nothing to show yet), "decoding", "ready" or "failed".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    // The decoded image's size in pixels; empty unless ready.
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)
    // The image tile's size for the decoded thumbnail (see previewSize).
    Q_PROPERTY(QSizeF tileSize READ tileSize NOTIFY statusChanged)

public:
    explicit ChatAttachmentImage(QQuickItem *parent = nullptr);
    ~ChatAttachmentImage() override;

    QString attachmentId() const { return m_attachmentId; }
    void setAttachmentId(const QString &id);
    QString mimeType() const { return m_mimeType; }
    void setMimeType(const QString &type);
    QString base64() const { return m_base64; }
    void setBase64(const QString &data);
    int maxPixelSize() const { return m_maxPixelSize; }
    void setMaxPixelSize(int pixels);
    QSize fitPixels() const { return m_fitPixels; }
    void setFitPixels(const QSize &pixels);
    QSizeF fitPixelsF() const { return m_fitPixels; }
    void setFitPixelsF(const QSizeF &pixels) { setFitPixels(pixels.toSize()); }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    QString status() const { return m_status; }
    bool ready() const { return m_status == QLatin1String("ready"); }
    QSize imageSize() const { return ready() ? m_image.size() : QSize(); }
    QSizeF tileSize() const;
    const QImage &image() const { return m_image; }

    void paint(QPainter *painter) override;

    // The image tile's size: the thumbnail's shape (one point per pixel) fitted into 160 × 112
    // points, enlarged or reduced; 112 × 112 without a thumbnail.
    static QSizeF previewSize(const std::optional<QSize> &thumbnail);
    // The stored image's size once read for drawing: its longer side at most maxPixelSize (a
    // smaller image keeps its size).
    static QSize thumbnailSize(const QSize &stored, int maxPixelSize);
    // Blocking, for a worker: the image of an attachment whose type begins with "image/" and whose
    // data is valid standard base64, with its orientation applied, read at most at the given size
    // (longer side within maxPixelSize when it is above 0, else fitted into fitPixels); a null
    // image when any step fails.
    static QImage decode(const QString &mimeType, const QString &base64, int maxPixelSize, const QSize &fitPixels);

signals:
    void sourceChanged();
    void statusChanged();
    void radiusChanged();

private:
    void restart();
    void setResult(const QString &status, QImage image);

    QString m_attachmentId;
    QString m_mimeType;
    QString m_base64;
    int m_maxPixelSize = 0;
    QSize m_fitPixels;
    qreal m_radius = 0;
    QString m_status = QStringLiteral("none");
    QImage m_image;
    quint64 m_job = 0;
    bool m_restartQueued = false;
};

} // namespace marl
