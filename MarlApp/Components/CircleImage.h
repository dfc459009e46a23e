#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace marl {

// A local picture scaled to fill the item and cut to a circle.
class CircleImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
public:
    explicit CircleImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();

private:
    QUrl m_source;
    QImage m_image;
};

} // namespace marl
