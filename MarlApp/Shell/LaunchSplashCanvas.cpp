#include "Shell/LaunchSplashCanvas.h"

#include "Shell/LaunchSplashArtwork.h"
#include "Components/ViewClock.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace marl {

namespace {

// Colours in steps finer than one level of an 8-bit channel.
constexpr double brightnessSteps = 400;
constexpr double tintSteps = 160;

// One picture on the canvas: the transform takes the picture's own units to the canvas.
struct Placed {
    quint64 key = 0;
    const QImage *image = nullptr;
    QRectF rect;
    QTransform transform;
    double opacity = 0;
};

// Every picture of one frame, back to front.
struct FramePictures {
    double backgroundOpacity = 0;
    QRectF canvas;
    std::vector<Placed> tiles;
    std::optional<Placed> glow;
    std::vector<Placed> pieces;
    std::optional<Placed> mark;
    std::optional<Placed> word;
};

// A picture of each shape of the splash, drawn on first use at the pixel ratio and kept while the
// size and the pixel ratio stay.
class SplashPictures {
public:
    // Which pictures go where in the frame.
    void lay(const LaunchSplashFrame &f, double ratio, FramePictures &out)
    {
        if (f.size != m_size || ratio != m_ratio) {
            m_images.clear();
            m_markWidth = 0;
            ++m_generation;
            m_size = f.size;
            m_ratio = ratio;
        }
        out.backgroundOpacity = std::clamp(f.backgroundOpacity, 0.0, 1.0);
        out.canvas = QRectF(QPointF(), f.size);

        // Each tile is drawn at its size on the canvas, point up and point down, so that a tile
        // that has settled is only moved: the cheapest picture to draw for every renderer.
        std::array<QPainterPath, 2> shapes;
        std::array<QRectF, 2> boxes;
        for (int flipped = 0; flipped < 2; ++flipped) {
            QTransform shape = QTransform::fromScale(f.tileScale, f.tileScale);
            if (flipped)
                shape.rotate(180);
            shapes[flipped] = shape.map(LaunchSplashArtwork::tile());
            boxes[flipped] = shapes[flipped].boundingRect().adjusted(-1, -1, 1, 1);
        }
        out.tiles.resize(f.tiles.size());
        for (size_t i = 0; i < f.tiles.size(); ++i) {
            const auto &tile = f.tiles[i];
            const int level = int(std::lround(tile.brightness * brightnessSteps));
            const QPainterPath &path = shapes[tile.flipped];
            const QRectF &box = boxes[tile.flipped];
            const quint64 key = quint64(1) << 32 | quint64(tile.flipped) << 31 | quint32(level);
            Placed &placed = out.tiles[i];
            placed = picture(key, [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.fillPath(path, LaunchSplashFrame::tileColour(level / brightnessSteps));
            }, box);
            placed.transform = QTransform::fromTranslate(tile.position.x(), tile.position.y());
            if (tile.twist != 0)
                placed.transform.rotateRadians(tile.twist);
            if (tile.squeeze != 1)
                placed.transform.scale(tile.squeeze, 1);
            placed.opacity = std::clamp(tile.opacity, 0.0, 1.0);
        }

        const double r = LaunchSplashArtwork::glowRadius;
        out.glow.reset();
        if (f.glowOpacity > 0) {
            out.glow = picture(quint64(2) << 32, [&](QPainter &p) {
                p.translate(r, r);
                p.setBrush(LaunchSplashArtwork::glow(QPointF()));
                p.drawEllipse(QPointF(), r, r);
            }, QRectF(-r, -r, 2 * r, 2 * r));
            out.glow->transform = QTransform::fromTranslate(f.centre.x(), f.centre.y());
            out.glow->opacity = std::min(f.glowOpacity, 1.0);
        }

        out.pieces.resize(f.pieces.size());
        for (size_t i = 0; i < f.pieces.size(); ++i) {
            const auto &piece = f.pieces[i];
            const QPainterPath path = MarlMarkGeometry::roundedTriangle(piece.points, f.pieceRadius);
            const QRectF box = path.boundingRect().adjusted(-2, -2, 2, 2);
            const int level = int(std::lround(piece.tint * tintSteps));
            Placed &placed = out.pieces[i];
            placed = picture(quint64(3) << 32 | quint32(piece.index) << 16 | quint32(level), [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.fillPath(path, LaunchSplashFrame::pieceColour(level / tintSteps));
            }, box);
            placed.transform = QTransform::fromTranslate(piece.offset.x(), piece.offset.y());
            placed.opacity = std::clamp(piece.opacity, 0.0, 1.0);
        }

        // The solid mark is drawn once at its full width and scaled as the splash closes.
        out.mark.reset();
        if (f.markOpacity > 0) {
            if (m_markWidth == 0)
                m_markWidth = f.mark.width();
            const double width = m_markWidth;
            const QRectF full(-width / 2, -width * 192 / 214 / 2, width, width * 192 / 214);
            const QRectF box = full.adjusted(-2, -2, 2, 2);
            out.mark = picture(quint64(4) << 32, [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.fillPath(MarlMarkGeometry::path(full), LaunchSplashArtwork::porcelain());
            }, box);
            out.mark->transform = QTransform::fromTranslate(f.mark.center().x(), f.mark.center().y());
            out.mark->transform.scale(f.mark.width() / width, f.mark.width() / width);
            out.mark->opacity = std::min(f.markOpacity, 1.0);
        }

        out.word.reset();
        if (f.wordOpacity > 0) {
            const QRectF box = LaunchSplashArtwork::wordBox(QPointF());
            out.word = picture(quint64(5) << 32, [&](QPainter &p) {
                p.translate(-box.topLeft());
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(LaunchSplashArtwork::wordFont());
                p.setPen(LaunchSplashArtwork::porcelain());
                p.drawText(box, Qt::AlignCenter, LaunchSplashArtwork::word());
            }, box);
            out.word->transform = QTransform::fromTranslate(f.wordCentre.x(), f.wordCentre.y());
            out.word->opacity = std::min(f.wordOpacity, 1.0);
        }
    }

    // Changes whenever the pictures are drawn anew, so that what was made of them is made again.
    int generation() const { return m_generation; }

private:
    // The picture under the key, drawn with its box's top left at the origin; placed so that an
    // unturned picture lands pixel for pixel.
    template <typename Draw>
    Placed picture(quint64 key, Draw draw, const QRectF &box)
    {
        auto known = m_images.find(key);
        if (known == m_images.end()) {
            const QSize pixels = (box.size() * m_ratio).toSize().expandedTo(QSize(1, 1)) + QSize(1, 1);
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.scale(m_ratio, m_ratio);
                draw(p);
            }
            known = m_images.emplace(key, std::move(image)).first;
        }
        Placed placed;
        placed.key = key;
        placed.image = &known->second;
        placed.rect = QRectF(box.topLeft(), QSizeF(known->second.size()) / m_ratio);
        return placed;
    }

    // Node-based, so that a picture stays where it is while others are added.
    std::unordered_map<quint64, QImage> m_images;
    QSizeF m_size;
    double m_ratio = 1;
    double m_markWidth = 0;
    int m_generation = 0;
};

// One picture as a texture placed on the canvas, for the renderers that draw on a graphics card.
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
    void place(QSGTexture *texture, const Placed &placed)
    {
        if (texture && m_image->texture() != texture)
            m_image->setTexture(texture);
        // A picture node without its picture is not drawable on every renderer.
        if (texture && !m_image->parent())
            m_move.appendChildNode(m_image);
        if (m_image->rect() != placed.rect)
            m_image->setRect(placed.rect);
        const QMatrix4x4 matrix(placed.transform);
        if (m_move.matrix() != matrix)
            m_move.setMatrix(matrix);
        const double shown = texture ? placed.opacity : 0.0;
        if (this->opacity() != shown)
            setOpacity(shown);
    }
    void hide()
    {
        if (opacity() != 0)
            setOpacity(0);
    }

private:
    QSGTransformNode m_move;
    QSGImageNode *m_image;
};

// The splash behind everything it draws: the background, opaque until the splash closes, so
// that the page under it is not drawn.
class SplashRoot : public QSGNode {
public:
    explicit SplashRoot(QQuickWindow *window)
        : m_background(window->createRectangleNode())
    {
        m_background->setColor(LaunchSplashArtwork::background());
        m_backgroundOpacity.appendChildNode(m_background);
        appendChildNode(&m_backgroundOpacity);
    }
    ~SplashRoot() override
    {
        m_backgroundOpacity.removeChildNode(m_background);
        delete m_background;
        removeChildNode(&m_backgroundOpacity);
    }
    virtual void show(const LaunchSplashFrame &f, double ratio) = 0;

protected:
    void showBackground(const FramePictures &frame)
    {
        if (m_backgroundOpacity.opacity() != frame.backgroundOpacity)
            m_backgroundOpacity.setOpacity(frame.backgroundOpacity);
        if (m_background->rect() != frame.canvas)
            m_background->setRect(frame.canvas);
    }

    SplashPictures m_pictures;
    FramePictures m_frame;

private:
    QSGOpacityNode m_backgroundOpacity;
    QSGRectangleNode *m_background;
};

// On a graphics card: a node for each picture, moved, turned and faded by the scene graph, each
// texture uploaded once.
class SplashNodes : public SplashRoot {
public:
    explicit SplashNodes(QQuickWindow *window)
        : SplashRoot(window)
        , m_window(window)
    {
        appendChildNode(&m_tiles);
        for (QSGNode *sprite : std::initializer_list<QSGNode *>{&m_glow, &m_pieces, &m_mark, &m_word})
            appendChildNode(sprite);
    }
    ~SplashNodes() override
    {
        for (QSGNode *child : std::initializer_list<QSGNode *>{&m_tiles, &m_glow, &m_pieces, &m_mark, &m_word})
            removeChildNode(child);
        for (auto *list : {&m_tileSprites, &m_pieceSprites})
            qDeleteAll(*list);
        qDeleteAll(m_textures);
    }

    void show(const LaunchSplashFrame &f, double ratio) override
    {
        m_pictures.lay(f, ratio, m_frame);
        if (m_generation != m_pictures.generation()) {
            qDeleteAll(m_textures);
            m_textures.clear();
            m_generation = m_pictures.generation();
        }
        showBackground(m_frame);
        fit(m_tiles, m_tileSprites, m_frame.tiles);
        place(m_glow, m_frame.glow);
        fit(m_pieces, m_pieceSprites, m_frame.pieces);
        place(m_mark, m_frame.mark);
        place(m_word, m_frame.word);
    }

private:
    QSGTexture *texture(const Placed &placed)
    {
        if (QSGTexture *known = m_textures.value(placed.key))
            return known;
        QSGTexture *made = m_window->createTextureFromImage(*placed.image);
        if (made)
            m_textures.insert(placed.key, made);
        return made;
    }
    void place(Sprite &sprite, const std::optional<Placed> &placed)
    {
        if (placed)
            sprite.place(texture(*placed), *placed);
        else
            sprite.hide();
    }
    void fit(QSGNode &parent, std::vector<Sprite *> &sprites, const std::vector<Placed> &placed)
    {
        while (sprites.size() < placed.size()) {
            sprites.push_back(new Sprite(m_window));
            parent.appendChildNode(sprites.back());
        }
        for (size_t i = 0; i < placed.size(); ++i)
            sprites[i]->place(texture(placed[i]), placed[i]);
        for (size_t i = placed.size(); i < sprites.size(); ++i)
            sprites[i]->hide();
    }

    QQuickWindow *m_window;
    int m_generation = -1;
    QSGNode m_tiles;
    QSGNode m_pieces;
    Sprite m_glow{m_window};
    Sprite m_mark{m_window};
    Sprite m_word{m_window};
    std::vector<Sprite *> m_tileSprites;
    std::vector<Sprite *> m_pieceSprites;
    QHash<quint64, QSGTexture *> m_textures;
};

// On the processor: the pictures are drawn by the window's own painter from one node. The software
// renderer keeps a region of what changed for every node, which for hundreds of moving tiles costs
// more than drawing them.
class PaintedSplash : public SplashRoot {
public:
    explicit PaintedSplash(QQuickWindow *window)
        : SplashRoot(window)
        , m_drawn(new Pictures(window, m_frame))
    {
        appendChildNode(m_drawn);
    }

    void show(const LaunchSplashFrame &f, double ratio) override
    {
        m_pictures.lay(f, ratio, m_frame);
        showBackground(m_frame);
        m_drawn->markDirty(QSGNode::DirtyMaterial);
    }

private:
    class Pictures : public QSGRenderNode {
    public:
        Pictures(QQuickWindow *window, const FramePictures &frame)
            : m_window(window)
            , m_frame(frame)
        {
        }
        StateFlags changedStates() const override { return {}; }
        RenderingFlags flags() const override { return BoundedRectRendering; }
        QRectF rect() const override { return m_frame.canvas; }
        void render(const RenderState *state) override
        {
            auto *painter = static_cast<QPainter *>(
                m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
            if (!painter)
                return;
            // What is set here stays here, whatever the renderer draws next.
            painter->save();
            if (const QRegion *clip = state->clipRegion(); clip && !clip->isEmpty())
                painter->setClipRegion(*clip, Qt::ReplaceClip);
            const QTransform base = matrix()->toTransform();
            const double opacity = inheritedOpacity();
            // Every picture has a clear margin, so its outline needs no antialiasing: a turned
            // picture's antialiased outline costs several times its filtered pixels.
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->setRenderHint(QPainter::Antialiasing, false);
            const auto draw = [&](const Placed &placed) {
                if (placed.opacity <= 0)
                    return;
                painter->setTransform(placed.transform * base);
                painter->setOpacity(opacity * placed.opacity);
                painter->drawImage(placed.rect, *placed.image);
            };
            for (const Placed &tile : m_frame.tiles)
                draw(tile);
            if (m_frame.glow)
                draw(*m_frame.glow);
            for (const Placed &piece : m_frame.pieces)
                draw(piece);
            for (const auto *one : {&m_frame.mark, &m_frame.word})
                if (*one)
                    draw(**one);
            painter->restore();
        }

    private:
        QQuickWindow *m_window;
        const FramePictures &m_frame;
    };

    Pictures *m_drawn; // owned as a child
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
    auto *node = static_cast<SplashRoot *>(old);
    if (!node) {
        if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            node = new PaintedSplash(window());
        else
            node = new SplashNodes(window());
    }
    const double t = m_frozenElapsed >= 0 ? m_frozenElapsed : now() - m_started;
    double reveal = 0;
    if (m_frozenElapsed < 0 && m_opening)
        reveal = std::min(1.0, (now() - *m_opening) / LaunchSplashTiming::closingDuration(m_reduceMotion));
    node->show(LaunchSplashArtwork::frame(QSizeF(width(), height()), t, reveal, m_reduceMotion),
               window()->effectiveDevicePixelRatio());
    return node;
}

} // namespace marl
