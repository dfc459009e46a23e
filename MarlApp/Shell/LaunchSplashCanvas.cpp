#include "Shell/LaunchSplashCanvas.h"

#include "Shell/LaunchSplashArtwork.h"
#include "Components/ViewClock.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>

namespace marl {

namespace {

// Colours in steps finer than one level of an 8-bit channel.
constexpr double brightnessSteps = 400;
constexpr double tintSteps = 160;

// One picture placed on the canvas: the transform takes the picture's own units to the canvas.
class Sprite : public QSGOpacityNode {
public:
    explicit Sprite(QQuickWindow *window)
        : m_image(window->createImageNode())
    {
        m_image->setFiltering(QSGTexture::Linear);
        m_image->setOwnsTexture(false);
        appendChildNode(&m_move);
    }
    ~Sprite() override
    {
        if (m_image->parent())
            m_move.removeChildNode(m_image);
        delete m_image;
        removeChildNode(&m_move);
    }
    void place(QSGTexture *texture, const QRectF &rect, const QTransform &transform, double opacity)
    {

        if (texture && m_image->texture() != texture)
            m_image->setTexture(texture);
        // A picture node without its picture is not drawable on every renderer.
        if (texture && !m_image->parent())
            m_move.appendChildNode(m_image);
        if (m_image->rect() != rect)
            m_image->setRect(rect);
        const QMatrix4x4 matrix(transform);
        if (m_move.matrix() != matrix)
            m_move.setMatrix(matrix);
        const double shown = texture ? std::clamp(opacity, 0.0, 1.0) : 0.0;
        if (this->opacity() != shown)
            setOpacity(shown);
    }
    void hide() { setOpacity(0); }

private:
    QSGTransformNode m_move;
    QSGImageNode *m_image;
};

// The splash's nodes and the pictures they show, made on first use and kept while the size and
// the pixel ratio stay.
class SplashNode : public QSGNode {
public:
    explicit SplashNode(QQuickWindow *window)
        : m_window(window)
        , m_background(window->createRectangleNode())
    {
        m_background->setColor(LaunchSplashArtwork::background());
        m_backgroundOpacity.appendChildNode(m_background);
        appendChildNode(&m_backgroundOpacity);
        appendChildNode(&m_tiles);
        for (QSGNode *sprite : std::initializer_list<QSGNode *>{&m_glow, &m_pieces, &m_mark, &m_word})
            appendChildNode(sprite);
    }
    ~SplashNode() override
    {
        while (QSGNode *child = firstChild())
            removeChildNode(child);
        m_backgroundOpacity.removeChildNode(m_background);
        delete m_background;
        clearSprites();
        clearPictures();
    }

    void show(const LaunchSplashFrame &f, double ratio)
    {
        if (f.size != m_size || ratio != m_ratio) {
            clearPictures();
            m_size = f.size;
            m_ratio = ratio;
        }
        m_backgroundOpacity.setOpacity(std::clamp(f.backgroundOpacity, 0.0, 1.0));
        m_background->setRect(QRectF(QPointF(), f.size));

        // Each tile is drawn at its size on the canvas, point up and point down, so that a tile
        // that has settled is only moved: the cheapest picture to draw for every renderer.
        fit(m_tiles, m_tileSprites, f.tiles.size());
        for (size_t i = 0; i < f.tiles.size(); ++i) {
            const auto &tile = f.tiles[i];
            const int level = int(std::lround(tile.brightness * brightnessSteps));
            QTransform shape = QTransform::fromScale(f.tileScale, f.tileScale);
            if (tile.flipped)
                shape.rotate(180);
            const QPainterPath path = shape.map(LaunchSplashArtwork::tile());
            const QRectF box = path.boundingRect().adjusted(-1, -1, 1, 1);
            QSGTexture *texture = picture(quint64(1) << 32 | quint64(tile.flipped) << 31 | quint32(level), [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.fillPath(path, LaunchSplashFrame::tileColour(level / brightnessSteps));
            }, box.size());
            QTransform move = QTransform::fromTranslate(tile.position.x(), tile.position.y());
            if (tile.twist != 0)
                move.rotateRadians(tile.twist);
            if (tile.squeeze != 1)
                move.scale(tile.squeeze, 1);
            m_tileSprites[i]->place(texture, QRectF(box.topLeft(), pictureSize(texture)), move, tile.opacity);
        }

        const double r = LaunchSplashArtwork::glowRadius;
        if (f.glowOpacity > 0) {
            QSGTexture *texture = picture(quint64(2) << 32, [&](QPainter &p) {
                p.setPen(Qt::NoPen);
                p.setBrush(LaunchSplashArtwork::glow(QPointF(r, r)));
                p.drawEllipse(QPointF(r, r), r, r);
            }, QSizeF(2 * r, 2 * r));
            m_glow.place(texture, QRectF(QPointF(-r, -r), pictureSize(texture)), QTransform::fromTranslate(f.centre.x(), f.centre.y()), f.glowOpacity);
        } else {
            m_glow.hide();
        }

        fit(m_pieces, m_pieceSprites, f.pieces.size());
        for (size_t i = 0; i < f.pieces.size(); ++i) {
            const auto &piece = f.pieces[i];
            const QPainterPath path = MarlMarkGeometry::roundedTriangle(piece.points, f.pieceRadius);
            const QRectF box = path.boundingRect().adjusted(-2, -2, 2, 2);
            const int level = int(std::lround(piece.tint * tintSteps));
            QSGTexture *texture = picture(quint64(3) << 32 | quint32(piece.index) << 16 | quint32(level), [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.fillPath(path, LaunchSplashFrame::pieceColour(level / tintSteps));
            }, box.size());
            m_pieceSprites[i]->place(texture, QRectF(box.topLeft(), pictureSize(texture)), QTransform::fromTranslate(piece.offset.x(), piece.offset.y()), piece.opacity);
        }

        // The solid mark is drawn once at its full width and scaled as the splash closes.
        if (f.markOpacity > 0) {
            if (m_markWidth == 0)
                m_markWidth = f.mark.width();
            const double width = m_markWidth;
            const QRectF full(-width / 2, -width * 192 / 214 / 2, width, width * 192 / 214);
            const QRectF box = full.adjusted(-2, -2, 2, 2);
            QSGTexture *texture = picture(quint64(4) << 32, [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.fillPath(MarlMarkGeometry::path(full), LaunchSplashArtwork::porcelain());
            }, box.size());
            QTransform move = QTransform::fromTranslate(f.mark.center().x(), f.mark.center().y());
            move.scale(f.mark.width() / width, f.mark.width() / width);
            m_mark.place(texture, QRectF(box.topLeft(), pictureSize(texture)), move, f.markOpacity);
        } else {
            m_mark.hide();
        }

        if (f.wordOpacity > 0) {
            const QRectF box = LaunchSplashArtwork::wordBox(QPointF());
            QSGTexture *texture = picture(quint64(5) << 32, [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(LaunchSplashArtwork::wordFont());
                p.setPen(LaunchSplashArtwork::porcelain());
                p.drawText(box, Qt::AlignCenter, LaunchSplashArtwork::word());
            }, box.size());
            m_word.place(texture, QRectF(box.topLeft(), pictureSize(texture)), QTransform::fromTranslate(f.wordCentre.x(), f.wordCentre.y()), f.wordOpacity);
        } else {
            m_word.hide();
        }
    }

private:
    // A picture's size on the canvas: its pixels at the pixel ratio, so that an unturned picture
    // lands pixel for pixel.
    QSizeF pictureSize(QSGTexture *texture) const
    {
        return texture ? QSizeF(texture->textureSize()) / m_ratio : QSizeF();
    }

    template <typename Draw>
    QSGTexture *picture(quint64 key, Draw draw, QSizeF size)
    {
        if (QSGTexture *known = m_pictures.value(key))
            return known;
        const QSize pixels = (size * m_ratio).toSize().expandedTo(QSize(1, 1)) + QSize(1, 1);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.scale(m_ratio, m_ratio);
            draw(p);
        }
        QSGTexture *texture = m_window->createTextureFromImage(image);
        if (texture)
            m_pictures.insert(key, texture);
        return texture;
    }

    void fit(QSGNode &parent, std::vector<Sprite *> &sprites, size_t count)
    {
        while (sprites.size() < count) {
            sprites.push_back(new Sprite(m_window));
            parent.appendChildNode(sprites.back());
        }
        for (size_t i = count; i < sprites.size(); ++i)
            sprites[i]->hide();
    }

    void clearSprites()
    {
        for (auto *list : {&m_tileSprites, &m_pieceSprites}) {
            qDeleteAll(*list);
            list->clear();
        }
    }
    void clearPictures()
    {
        qDeleteAll(m_pictures);
        m_pictures.clear();
        m_markWidth = 0;
    }

    QQuickWindow *m_window;
    QSizeF m_size;
    double m_ratio = 1;
    double m_markWidth = 0;
    QSGOpacityNode m_backgroundOpacity;
    QSGRectangleNode *m_background;
    QSGNode m_tiles;
    QSGNode m_pieces;
    Sprite m_glow{m_window};
    Sprite m_mark{m_window};
    Sprite m_word{m_window};
    std::vector<Sprite *> m_tileSprites;
    std::vector<Sprite *> m_pieceSprites;
    QHash<quint64, QSGTexture *> m_pictures;
};

} // namespace

LaunchSplashCanvas::LaunchSplashCanvas(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

LaunchSplashCanvas::~LaunchSplashCanvas()
{
    if (m_timer)
        ViewClock::current().cancel(m_timer);
}

double LaunchSplashCanvas::now() const
{
    return ViewClock::current().monotonic().count() / 1000.0;
}

void LaunchSplashCanvas::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void LaunchSplashCanvas::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
}

void LaunchSplashCanvas::setFrozenElapsed(double seconds)
{
    if (seconds == m_frozenElapsed)
        return;
    m_frozenElapsed = seconds;
    emit frozenElapsedChanged();
    update();
}

void LaunchSplashCanvas::componentComplete()
{
    QQuickItem::componentComplete();
    m_started = now();
    schedule();
}

void LaunchSplashCanvas::schedule()
{
    QPointer<LaunchSplashCanvas> self(this);
    // Frames at 60 per second (15 with reduced motion), each due on its own tick from the start
    // rather than a period after the last one was drawn, so the time a frame takes does not
    // lower the rate; each frame also checks the timing.
    const double rate = m_reduceMotion ? 15 : 60;
    const double since = now() - m_started;
    const double next = (std::floor(since * rate + 1e-6) + 1) / rate;
    const auto interval = std::chrono::milliseconds(std::max<qint64>(1, qint64(std::ceil((next - since) * 1000))));
    m_timer = ViewClock::current().schedule(interval, [self] {
        if (!self)
            return;
        self->m_timer = 0;
        self->poll();
    });
}

void LaunchSplashCanvas::poll()
{
    if (m_done || m_frozenElapsed >= 0)
        return;
    const double t = now();
    if (!m_opening && LaunchSplashTiming::shouldOpen(t - m_started, m_ready, m_reduceMotion))
        m_opening = t;
    update();
    if (m_opening && t - *m_opening >= LaunchSplashTiming::closingDuration(m_reduceMotion)) {
        m_done = true;
        emit finished();
        return;
    }
    schedule();
}

QSGNode *LaunchSplashCanvas::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!window() || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto *node = old ? static_cast<SplashNode *>(old) : new SplashNode(window());
    const double t = m_frozenElapsed >= 0 ? m_frozenElapsed : now() - m_started;
    double reveal = 0;
    if (m_frozenElapsed < 0 && m_opening)
        reveal = std::min(1.0, (now() - *m_opening) / LaunchSplashTiming::closingDuration(m_reduceMotion));
    node->show(LaunchSplashArtwork::frame(QSizeF(width(), height()), t, reveal, m_reduceMotion),
               window()->effectiveDevicePixelRatio());
    return node;
}

} // namespace marl
