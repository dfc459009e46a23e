// marl-render-icons: writes the application's icon into a hicolor theme folder, as SVG and as PNG
// in each size given, from the logo mark's own path data.
//
//     marl-render-icons <theme folder> <icon name> <size>...
#include "Components/MarlMarkGeometry.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The launch splash's colours: the porcelain mark on the night tile.
const QColor tileColour(6, 9, 11);
const QColor markColour(241, 242, 239);

struct Icon {
    QRectF tile;
    double radius = 0;
    QPainterPath mark;
};

// The icon in a square of `side`: a rounded tile with a small margin, the mark centred on it by its
// drawn outline rather than its design box (the triangles' corners reach past that box).
Icon layout(double side)
{
    Icon icon;
    const double margin = side / 16;
    icon.tile = QRectF(margin, margin, side - 2 * margin, side - 2 * margin);
    icon.radius = icon.tile.width() * 0.2;
    const QPainterPath mark = marl::MarlMarkGeometry::path(QRectF(0, 0, 214, 192));
    const QRectF drawn = mark.boundingRect();
    const double scale = icon.tile.width() * 0.64 / std::max(drawn.width(), drawn.height());
    QTransform transform;
    transform.translate(side / 2, side / 2);
    transform.scale(scale, scale);
    transform.translate(-drawn.center().x(), -drawn.center().y());
    icon.mark = transform.map(mark);
    return icon;
}

QString number(double value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text;
}

QString svgPathData(const QPainterPath &path)
{
    QString data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QString point = number(element.x) + u' ' + number(element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            if (!data.isEmpty())
                data += QStringLiteral("Z");
            data += u'M' + point;
            break;
        case QPainterPath::LineToElement:
            data += u'L' + point;
            break;
        case QPainterPath::CurveToElement:
            data += u'C' + point;
            break;
        case QPainterPath::CurveToDataElement:
            data += u' ' + point;
            break;
        }
    }
    return data + QStringLiteral("Z");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool writeSvg(const QString &path)
{
    const double side = 256;
    const Icon icon = layout(side);
    const QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
                       "  <rect x=\"%2\" y=\"%2\" width=\"%3\" height=\"%3\" rx=\"%4\" fill=\"%5\"/>\n"
                       "  <path d=\"%6\" fill=\"%7\"/>\n"
                       "</svg>\n")
            .arg(number(side), number(icon.tile.x()), number(icon.tile.width()), number(icon.radius),
                 tileColour.name(), svgPathData(icon.mark), markColour.name());
    return writeFile(path, svg.toUtf8());
}

bool writePng(const QString &path, int side)
{
    const Icon icon = layout(side);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(icon.tile, icon.radius, icon.radius);
    painter.fillPath(tile, tileColour);
    painter.fillPath(icon.mark, markColour);
    painter.end();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: marl-render-icons <theme folder> <icon name> <size>...\n");
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    if (!writeSvg(theme + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg"))) {
        std::fprintf(stderr, "marl-render-icons: cannot write the SVG icon\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side < 8 || side > 1024) {
            std::fprintf(stderr, "marl-render-icons: unusable size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps/").arg(theme).arg(side);
        if (!writePng(folder + name + QStringLiteral(".png"), side)) {
            std::fprintf(stderr, "marl-render-icons: cannot write the %dx%d icon\n", side, side);
            return 1;
        }
    }
    return 0;
}
