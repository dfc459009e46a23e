#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

// An interface symbol, named as the views name it, drawn from the bundled icon set in one colour.
class SymbolIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool available READ available NOTIFY symbolChanged)
public:
    explicit SymbolIcon(QQuickItem *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool available() const;

    void paint(QPainter *painter) override;

    // The icon file drawn for a symbol name, from the one table (none when unmapped).
    static std::optional<QString> iconFor(const QString &symbol);
    // The icon's SVG text coloured with `color`, or empty when the icon is not bundled.
    static QByteArray svgFor(const QString &symbol, const QColor &color);

signals:
    void symbolChanged();
    void colorChanged();

private:
    QString m_symbol;
    QColor m_color = Qt::black;
};

} // namespace marl
