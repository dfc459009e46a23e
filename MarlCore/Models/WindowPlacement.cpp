#include "Models/WindowPlacement.h"

#include "Runtime/Json.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace marl::WindowPlacement {

namespace {

using namespace Qt::Literals::StringLiterals;

// Half-open containment: a point on a rectangle's far edge lies outside it.
bool contains(const QRectF &r, double x, double y)
{
    return x >= r.left() && x < r.left() + r.width() && y >= r.top() && y < r.top() + r.height();
}

bool intersects(const QRectF &a, const QRectF &b)
{
    const QRectF na = a.normalized();
    const QRectF nb = b.normalized();
    return std::max(na.left(), nb.left()) < std::min(na.right(), nb.right())
           && std::max(na.top(), nb.top()) < std::min(na.bottom(), nb.bottom());
}

} // namespace

Saved::Saved(QString display, double x, double y, double width, double height)
    : display(std::move(display)), x(x), y(y), width(width), height(height)
{
}

Saved::Saved(QString display, const QRectF &frame, const QRectF &displayFrame)
    : display(std::move(display))
    , x(frame.left() - displayFrame.left())
    , y(frame.top() - displayFrame.top())
    , width(frame.width())
    , height(frame.height())
{
}

QRectF Saved::frame(const QRectF &displayFrame) const
{
    return QRectF(displayFrame.left() + x, displayFrame.top() + y, width, height);
}

QJsonObject Saved::toJson() const
{
    return QJsonObject{{"display"_L1, display}, {"x"_L1, x}, {"y"_L1, y}, {"width"_L1, width}, {"height"_L1, height}};
}

std::optional<Saved> Saved::fromJson(const QJsonObject &object)
{
    const QJsonValue display = object.value("display"_L1);
    const auto x = json::number(object.value("x"_L1));
    const auto y = json::number(object.value("y"_L1));
    const auto width = json::number(object.value("width"_L1));
    const auto height = json::number(object.value("height"_L1));
    if (!display.isString() || !x || !y || !width || !height)
        return std::nullopt;
    return Saved(display.toString(), *x, *y, *width, *height);
}

Decision decide(const std::optional<Saved> &saved, const QRectF &window, const QList<Display> &displays, bool userAsked)
{
    if (!saved || displays.isEmpty())
        return Keep{};
    const auto it = std::find_if(displays.begin(), displays.end(),
                                 [&](const Display &d) { return d.id == saved->display; });
    if (it == displays.end())
        return Keep{};
    if (it->showsFullScreenApp)
        return userAsked ? Decision(Keep{}) : Decision(Wait{});
    const QRectF target = fit(saved->frame(it->frame), it->visibleFrame);
    if (nearlyEqual(target, window))
        return Keep{};
    return Move{target};
}

QRectF fit(const QRectF &frame, const QRectF &area)
{
    const double width = std::min(area.width(), frame.width());
    const double height = std::min(area.height(), frame.height());
    const double x = std::min(std::max(frame.left(), area.left()), area.left() + area.width() - width);
    const double y = std::min(std::max(frame.top(), area.top()), area.top() + area.height() - height);
    return QRectF(x, y, width, height);
}

bool nearlyEqual(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < 1 && std::abs(a.top() - b.top()) < 1 && std::abs(a.width() - b.width()) < 1
           && std::abs(a.height() - b.height()) < 1;
}

double coverage(const QRectF &rect, const QList<QRectF> &windows)
{
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return 0;
    int covered = 0;
    for (int i = 0; i < 16; ++i) {
        const double px = rect.left() + (i + 0.5) * rect.width() * 0.0625;
        for (int j = 0; j < 16; ++j) {
            const double py = rect.top() + (j + 0.5) * rect.height() * 0.0625;
            for (const auto &w : windows) {
                if (contains(w.normalized(), px, py)) {
                    ++covered;
                    break;
                }
            }
        }
    }
    return covered / 256.0;
}

bool showsFullScreenApp(const QRectF &display, const QList<QRectF> &menuBars, const QList<QRectF> &windows)
{
    for (const auto &bar : menuBars) {
        if (intersects(bar, display) && std::abs(bar.top() - display.top()) < 2)
            return false;
    }
    return coverage(display, windows) >= 0.9;
}

std::optional<Saved> legacy(const std::optional<QString> &text, const QList<Display> &displays)
{
    QList<double> numbers;
    for (const auto &piece : text.value_or(QString()).split(u' ', Qt::SkipEmptyParts)) {
        // Whole pieces only: the number reader would otherwise skip surrounding tabs or newlines.
        if (std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() < 4 || !(numbers[2] > 0) || !(numbers[3] > 0))
        return std::nullopt;
    const QRectF frame(numbers[0], numbers[1], numbers[2], numbers[3]);
    const double cx = numbers[0] + numbers[2] / 2;
    const double cy = numbers[1] + numbers[3] / 2;
    for (const auto &d : displays) {
        if (contains(d.frame, cx, cy))
            return Saved(d.id, frame, d.frame);
    }
    return std::nullopt;
}

} // namespace marl::WindowPlacement
