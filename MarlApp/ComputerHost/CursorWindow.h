#pragma once

#include "ComputerHost/MarlCursor.h"

#include <QBackingStore>
#include <QWindow>

#include <functional>

namespace marl {

// The agent cursor's window: frameless and override-redirect, above every window, never focused,
// transparent to input, drawn through its own backing store so that a move and its redraw go out
// together. Under a compositing manager it is translucent with glow and shadows; without one its
// shape is the mark's outline (X11 shape), so it never shows as an opaque box.
class CursorWindow final : public QWindow, public CursorSurface {
    Q_OBJECT
public:
    // `composited` tells whether a compositing manager runs; asked each time the window shows.
    explicit CursorWindow(std::function<bool()> composited = {});
    ~CursorWindow() override;

    double scale() const override { return devicePixelRatio(); }
    void present(const QRectF &frame, const CursorPose &placed) override;
    bool isShown() const override { return isVisible(); }
    void show() override;
    void hide() override;

    bool composited() const { return m_composited; }
    const CursorPose &pose() const { return m_pose; }
    // The outline the window is shaped to without compositing (window coordinates).
    static QRegion outline(const CursorPose &placed, QPointF offset);

protected:
    void exposeEvent(QExposeEvent *event) override;

private:
    void paint();

    std::function<bool()> m_isComposited;
    QBackingStore m_store;
    CursorPose m_pose;
    QPointF m_offset;
    bool m_composited = true;
};

} // namespace marl
