#include "ComputerHost/CursorWindow.h"

#include "Adapters/Linux/X11Windows.h"
#include "ComputerHost/CursorGeometry.h"
#include "ComputerHost/CursorRenderer.h"
#include "Windows/X11Desktop.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRegion>

#include <cmath>

namespace marl {

namespace {

bool compositingManagerRuns()
{
    const auto x11 = X11Windows::desktop();
    return x11 && x11->compositing();
}

} // namespace

CursorWindow::CursorWindow(std::function<bool()> composited)
    : m_isComposited(composited ? std::move(composited) : std::function<bool()>(compositingManagerRuns)), m_store(this)
{
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
             | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    setFormat(format);
    setTitle(QStringLiteral("Marl cursor"));
    resize(96, 96);
    m_composited = m_isComposited();
}

CursorWindow::~CursorWindow() = default;

QRegion CursorWindow::outline(const CursorPose &placed, QPointF offset)
{
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    for (int i = 0; i < 3; ++i) {
        if (placed.opacity * placed.parts[size_t(i)].opacity > 0.001)
            shape.addPath(CursorGeometry::path(i, placed));
    }
    if (placed.ring && placed.ring->opacity > 0.001) {
        QPainterPathStroker stroker;
        stroker.setWidth(1.5);
        stroker.setJoinStyle(Qt::RoundJoin);
        shape.addPath(stroker.createStroke(CursorGeometry::ringPath(*placed.ring)));
    }
    shape.translate(offset);
    QRegion region;
    for (const QPolygonF &polygon : shape.toFillPolygons())
        region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

void CursorWindow::present(const QRectF &frame, const CursorPose &placed)
{
    // Windows sit on whole points; a half-point corner (at scale 2) is drawn shifted instead.
    const QPoint corner(int(std::floor(frame.x())), int(std::floor(frame.y())));
    m_offset = frame.topLeft() - QPointF(corner);
    m_pose = placed;
    if (position() != corner)
        setPosition(corner);
    if (!m_composited)
        setMask(outline(m_pose, m_offset));
    paint();
}

void CursorWindow::show()
{
    m_composited = m_isComposited();
    if (!m_composited)
        setMask(outline(m_pose, m_offset));
    else
        setMask(QRegion());
    QWindow::show();
    paint();
}

void CursorWindow::hide()
{
    QWindow::hide();
}

void CursorWindow::exposeEvent(QExposeEvent *)
{
    paint();
}

void CursorWindow::paint()
{
    if (!isExposed())
        return;
    const QRect area(QPoint(), size());
    if (m_store.size() != area.size())
        m_store.resize(area.size());
    m_store.beginPaint(area);
    {
        QPainter painter(m_store.paintDevice());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Without compositing every pixel inside the shape is opaque: no soft edges to darken.
        painter.setRenderHint(QPainter::Antialiasing, m_composited);
        painter.translate(m_offset);
        CursorRenderer::draw(m_pose, painter, m_composited ? CursorRenderer::Effects::full : CursorRenderer::Effects::none);
    }
    m_store.endPaint();
    m_store.flush(area);
}

} // namespace marl
