#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QQmlEngine;
class QQuickView;

namespace marl {

// The menu-bar panel's own window: frameless, placed next to the tray icon when the desktop tells
// where it is (otherwise near the pointer), and closed again when it loses focus or a row brings
// the main window forward.
class MenuBarPanelWindow : public QObject
{
    Q_OBJECT
public:
    explicit MenuBarPanelWindow(QQmlEngine &engine, QObject *parent = nullptr);
    ~MenuBarPanelWindow() override;

    // Opens the panel at the tray icon's geometry (empty: unknown), or closes it when open.
    void toggle(const QRect &anchor);
    void show(const QRect &anchor);
    void hide();
    bool isVisible() const;

    // Where the panel's top-left corner goes: centred under (or over, near the bottom edge) the
    // anchor, else just below and right of the pointer, always kept inside the available area.
    static QPoint placement(const QRect &anchor, const QSize &panel, const QRect &available, const QPoint &pointer);

private:
    QQmlEngine &m_engine;
    QQuickView *m_view = nullptr;
};

} // namespace marl
