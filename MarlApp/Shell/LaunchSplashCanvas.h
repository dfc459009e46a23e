#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

// Draws the launch animation and decides when it ends, on the views' clock: closing starts at
// 2.3 s when the application is ready (else when it becomes ready, at 4.5 s at the latest, or at
// 0.45 s with reduced motion) and `finished` fires once the closing has run its course.
// Each shape is drawn into a picture once and each frame only moves, turns and fades the pictures
// (scene-graph nodes on a graphics card, the window's painter on the software renderer), so a frame
// costs the processor no path filling and, on the GPU, no texture upload.
class LaunchSplashCanvas : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    // For pictures of one moment: draw this many seconds after the start, and stop the clock.
    Q_PROPERTY(double frozenElapsed READ frozenElapsed WRITE setFrozenElapsed NOTIFY frozenElapsedChanged)
public:
    explicit LaunchSplashCanvas(QQuickItem *parent = nullptr);
    ~LaunchSplashCanvas() override;

    bool ready() const { return m_ready; }
    void setReady(bool ready);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    double frozenElapsed() const { return m_frozenElapsed; }
    void setFrozenElapsed(double seconds);

    void componentComplete() override;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

signals:
    void readyChanged();
    void reduceMotionChanged();
    void frozenElapsedChanged();
    void finished();

private:
    double now() const;
    void poll();
    void schedule();

    bool m_ready = false;
    bool m_reduceMotion = false;
    double m_frozenElapsed = -1;
    double m_started = 0;
    std::optional<double> m_opening;
    quint64 m_timer = 0;
    bool m_done = false;
};

} // namespace marl
