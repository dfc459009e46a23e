#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace marl::WindowPlacement {

// The main window's placement relative to the display it was on.
struct Saved {
    QString display;
    double x = 0; // window min x - display frame min x
    double y = 0;
    double width = 0;
    double height = 0;

    Saved() = default;
    Saved(QString display, double x, double y, double width, double height);
    Saved(QString display, const QRectF &frame, const QRectF &displayFrame);

    QRectF frame(const QRectF &displayFrame) const;

    // {"display", "x", "y", "width", "height"}; all required when read.
    QJsonObject toJson() const;
    static std::optional<Saved> fromJson(const QJsonObject &object);

    bool operator==(const Saved &) const = default;
};

struct Display {
    QString id;
    QRectF frame;
    QRectF visibleFrame; // without the panels
    bool showsFullScreenApp = false;

    bool operator==(const Display &) const = default;
};

struct Move {
    QRectF frame;
    bool operator==(const Move &) const = default;
};
struct Keep {
    bool operator==(const Keep &) const = default;
};
// The saved display is taken over by a full-screen application: don't show the window yet.
struct Wait {
    bool operator==(const Wait &) const = default;
};
using Decision = std::variant<Move, Keep, Wait>;

Decision decide(const std::optional<Saved> &saved, const QRectF &window, const QList<Display> &displays,
                bool userAsked);
// Shrunk to the area, then pushed inside it.
QRectF fit(const QRectF &frame, const QRectF &area);
// In the window server's space (y grows downward): no menu bar at the display's top, and at
// least 90 % of it covered by other applications' windows.
bool showsFullScreenApp(const QRectF &display, const QList<QRectF> &menuBars, const QList<QRectF> &windows);
// The older "x y width height ..." text form.
std::optional<Saved> legacy(const std::optional<QString> &text, const QList<Display> &displays);
bool nearlyEqual(const QRectF &a, const QRectF &b);
// The fraction of a 16 x 16 grid of sample points of `rect` that lies in any of `windows`.
double coverage(const QRectF &rect, const QList<QRectF> &windows);

} // namespace marl::WindowPlacement
