#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The timeline's stroked chevrons ("down", "back", "arrow"), drawn on a 24-unit grid scaled into
// the item; the stroke is 1.5 grid units, round capped and joined.
class QuietIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth NOTIFY strokeWidthChanged)

public:
    explicit QuietIcon(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const;

    // The open polyline of a chevron in `rect`; empty for an unknown name.
    static QPainterPath path(const QString &name, const QRectF &rect);

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void strokeWidthChanged();

private:
    QString m_name = QStringLiteral("down");
    QColor m_color = Qt::black;
};

// The quarter arc of the working ring: the top quarter of a circle inset by half its stroke.
class TodoRingArc : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TodoRingArc(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void colorChanged();

private:
    QColor m_color = Qt::black;
};

} // namespace marl
