/*
 * Draws a named symbol by looking up its icon file in a bundled table, putting the colour into the
 * SVG text and rasterising the result at the item's pixel size. The static lookups need no item,
 * and paint() goes through the same svgFor() that other callers can use. A name without an icon
 * ends in empty data, and nothing is drawn.
 */
#include "Components/SymbolIcon.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QRegularExpression>

namespace marl {

namespace {

const QHash<QString, QString> &symbolTable()
{
    // Filled on the first lookup and kept until the program ends; if the file can't be opened, the
    // table stays empty and no symbol has an icon.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        QFile file(QStringLiteral(":/Marl/assets/symbols.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // Blank lines and lines without exactly two fields are skipped; a name listed twice
            // keeps its last icon.
            if (fields.size() == 2)
                result.insert(fields[0], fields[1]);
        }
        return result;
    }();
    return table;
}

} // namespace

SymbolIcon::SymbolIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SymbolIcon::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    emit symbolChanged();
    update();
}

void SymbolIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

bool SymbolIcon::available() const
{
    // Depends on the symbol alone, which is why symbolChanged can serve as this property's
    // notifier too.
    const auto icon = iconFor(m_symbol);
    return icon && QFile::exists(QStringLiteral(":/Marl/assets/icons/%1.svg").arg(*icon));
}

std::optional<QString> SymbolIcon::iconFor(const QString &symbol)
{
    const auto it = symbolTable().constFind(symbol);
    if (it == symbolTable().constEnd())
        return std::nullopt;
    return *it;
}

QByteArray SymbolIcon::svgFor(const QString &symbol, const QColor &color)
{
    const auto icon = iconFor(symbol);
    if (!icon)
        return {};
    QFile file(QStringLiteral(":/Marl/assets/icons/%1.svg").arg(*icon));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // HexRgb drops the alpha, so transparency goes on the root element as opacity instead:
    // half-transparent red becomes #ff0000 with an opacity of about 0.5.
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", rgb);
    if (color.alphaF() < 1.0)
        svg.replace("<svg", "<svg opacity=\"" + QByteArray::number(color.alphaF()) + "\"");
    return svg;
}

void SymbolIcon::paint(QPainter *painter)
{
    const QByteArray svg = svgFor(m_symbol, m_color);
    if (svg.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    // The SVG is rendered at device pixels to stay sharp: a 16 x 16 item at ratio 2 is read as 32
    // x 32 and drawn back into 16 x 16. Without a window the ratio is 1.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(width(), height()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    reader.setScaledSize(pixels);
    QImage image = reader.read();
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

} // namespace marl
