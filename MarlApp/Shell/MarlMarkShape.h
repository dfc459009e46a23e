/*
 * Declares a painted item whose look rests entirely on four properties that QML can bind. The
 * getters return the stored values, the setters announce a change through the matching signal, and
 * paint() reads the same fields, so nothing else has to be kept in step.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The logo mark (any subset of its three parts) in one colour, filled or stroked.
class MarlMarkShape : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList parts READ parts WRITE setParts NOTIFY partsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool stroked READ stroked WRITE setStroked NOTIFY strokedChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
public:
    explicit MarlMarkShape(QQuickItem *parent = nullptr);

    QVariantList parts() const { return m_parts; }
    void setParts(const QVariantList &parts);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool stroked() const { return m_stroked; }
    void setStroked(bool stroked);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);

    void paint(QPainter *painter) override;

signals:
    void partsChanged();
    void colorChanged();
    void strokedChanged();
    void lineWidthChanged();

private:
    // All three parts, so an item that sets nothing shows the whole mark.
    QVariantList m_parts{0, 1, 2};
    QColor m_color = Qt::black;
    bool m_stroked = false;
    // In the item's own units, and used only while m_stroked is true.
    double m_lineWidth = 1.0;
};

} // namespace marl
