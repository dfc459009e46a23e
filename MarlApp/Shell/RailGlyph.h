#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace marl {

// A rail button's page icon: the solid glyph when selected, the outline glyph otherwise; the
// home page shows the logo mark.
class RailGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit RailGlyph(QQuickItem *parent = nullptr);

    QString page() const { return m_page; }
    void setPage(const QString &page);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void pageChanged();
    void selectedChanged();
    void colorChanged();

private:
    QString m_page = QStringLiteral("home");
    bool m_selected = false;
    QColor m_color = Qt::black;
};

} // namespace marl
