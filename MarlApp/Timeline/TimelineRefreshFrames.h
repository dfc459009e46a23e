#pragma once

#include "Runtime/Clock.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace marl {

// The moving segment of the timeline's refresh line: while `running`, a frame every 16 ms of the
// views' clock moves `offset` so that a segment 0.28 of `width` wide crosses the line every 1.4 s,
// eased in and out. Nothing is scheduled while it is not running.
class TimelineRefreshFrames : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(qreal offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(qreal segmentWidth READ segmentWidth NOTIFY widthChanged)

public:
    explicit TimelineRefreshFrames(QObject *parent = nullptr);
    ~TimelineRefreshFrames() override;

    bool running() const { return m_running; }
    void setRunning(bool running);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal offset() const { return m_offset; }
    qreal segmentWidth() const { return 0.28 * m_width; }

    // The segment's offset `seconds` after the reference date on a line `width` wide.
    static qreal offsetAt(double seconds, qreal width);
    bool scheduled() const { return m_ticker && m_ticker->isActive(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void runningChanged();
    void widthChanged();
    void offsetChanged();

private:
    void update();
    void frame();

    bool m_running = false;
    qreal m_width = 0;
    qreal m_offset = 0;
    bool m_complete = false;
    std::unique_ptr<Repeater> m_ticker;
};

} // namespace marl
