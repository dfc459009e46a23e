#pragma once

#include "ComputerHost/CursorChoreography.h"
#include "Runtime/Clock.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

// Where the overlay's frames go: a small window floating above everything that takes no focus
// and lets input through. Frames are 96 x 96 points: the 64 x 64 box with 16 points around it
// for the glow and the ring.
class CursorSurface {
public:
    virtual ~CursorSurface() = default;
    // Device pixels per point.
    virtual double scale() const = 0;
    // Moves the window to `frame` (top-left on the screen) and draws the placed pose in it, at once.
    virtual void present(const QRectF &frame, const CursorPose &placed) = 0;
    virtual bool isShown() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// The panel's frame on the screen and the pose in the panel's coordinates. The box's corner is
// snapped to device pixels (a scale below 1 counts as 1); the mark itself stays where the pose has it.
namespace CursorPlacement {
struct Placed {
    QRectF frame;
    CursorPose pose;
};
Placed aligned(const CursorPose &pose, double scale);
} // namespace CursorPlacement

// The agent cursor on the screen: one choreography, the surface (made on the first visible
// frame and kept), and frames on the clock only while the animation moves. Main thread.
class MarlCursor : public QObject {
    Q_OBJECT
public:
    struct Options {
        Clock *clock = nullptr;
        // Makes the surface; the default is the overlay window.
        std::function<std::unique_ptr<CursorSurface>()> makeSurface;
        // The desktop asks for less motion (read at every change).
        std::function<bool()> reduceMotion;
        // At least one screen is there.
        std::function<bool()> hasScreen;
        std::chrono::milliseconds frameInterval{8};
    };

    explicit MarlCursor(QObject *parent = nullptr);
    explicit MarlCursor(Options options, QObject *parent = nullptr);
    ~MarlCursor() override;

    virtual void apply(const CursorCue::Value &cue);
    virtual void end(StopReason reason);
    virtual void targetSeen(const QRectF &window);
    virtual void pause();
    virtual void resume();
    virtual void hide();
    // The choreography's mode is hidden.
    virtual bool isHidden() const;

    const CursorChoreography &choreography() const { return m_choreography; }
    bool framesRunning() const { return m_running; }
    int renderedFrames() const { return m_rendered; }
    CursorSurface *surface() const { return m_surface.get(); }
    std::optional<CursorPose> lastPose() const { return m_lastPose; }

private:
    void change(const std::function<void(CursorChoreography &, double)> &mutation);
    void render(double t);
    void scheduleFrame();
    void stopFrames();
    void frame();
    double now() const;

    Options m_options;
    CursorChoreography m_choreography;
    std::unique_ptr<CursorSurface> m_surface;
    quint64 m_frame = 0;
    bool m_running = false;
    double m_lastFrameTime = 0;
    std::optional<CursorPose> m_lastPose;
    int m_rendered = 0;
};

} // namespace marl
