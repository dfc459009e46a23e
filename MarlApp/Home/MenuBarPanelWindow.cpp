/*
 * Owns the frameless QML view of the tray panel and decides where it opens. The view is built on
 * the first show and then only hidden and shown again, so its QML state survives closing. Each
 * show picks a screen, computes the corner with placement, and then raises and activates the view,
 * because losing activation is what closes it.
 */
#include "Home/MenuBarPanelWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <algorithm>

namespace marl {

namespace {

// Pixels left free between the panel and the tray icon or pointer.
constexpr int kGap = 6;

} // namespace

MenuBarPanelWindow::MenuBarPanelWindow(QQmlEngine &engine, QObject *parent)
    : QObject(parent), m_engine(engine)
{
}

MenuBarPanelWindow::~MenuBarPanelWindow()
{
    // The view is created without a parent, so nothing else deletes it. It uses m_engine, which
    // therefore has to outlive this object.
    delete m_view;
}

QPoint MenuBarPanelWindow::placement(const QRect &anchor, const QSize &panel, const QRect &available, const QPoint &pointer)
{
    QPoint at;
    if (anchor.isValid() && !anchor.isEmpty()) {
        at.setX(anchor.center().x() - panel.width() / 2);
        // A tray along the bottom edge opens the panel upwards.
        const bool below = anchor.center().y() < available.center().y();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. An icon with top 0
        // and height 24 has bottom 23, so the panel starts at 23 + 1 + 6 = 30.
        at.setY(below ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - panel.height());
    } else {
        at = pointer + QPoint(kGap, kGap);
    }
    if (available.isValid()) {
        // With an available width of 1000 from 0 and a panel 300 wide, x can be at most 999 + 1 -
        // 300 = 700. The inner max covers a panel larger than the screen: std::clamp needs its
        // upper bound not below its lower one, and the panel then sticks to the left or top edge.
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - panel.width())));
        at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - panel.height())));
    }
    return at;
}

bool MenuBarPanelWindow::isVisible() const
{
    return m_view && m_view->isVisible();
}

void MenuBarPanelWindow::toggle(const QRect &anchor)
{
    if (isVisible())
        hide();
    else
        show(anchor);
}

void MenuBarPanelWindow::show(const QRect &anchor)
{
    if (!m_view) {
        m_view = new QQuickView(&m_engine, nullptr);
        m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_view->setColor(Qt::transparent);
        // The view takes its size from the QML root, so the source must be loaded before placement
        // reads m_view->size().
        m_view->setResizeMode(QQuickView::SizeViewToRootObject);
        m_view->setTitle(QStringLiteral("Marl"));
        m_view->setSource(QUrl(QStringLiteral("qrc:/Marl/Home/MenuBarPanel.qml")));
        if (QQuickItem *root = m_view->rootObject())
            connect(root, SIGNAL(dismissRequested()), this, SLOT(hide()));
        // activeChanged fires on gaining as well as losing activation, so the state is checked
        // before hiding.
        connect(m_view, &QWindow::activeChanged, this, [this] {
            if (m_view && !m_view->isActive())
                hide();
        });
    }
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : pointer);
    // screenAt returns null for a point on no screen. If there is no primary screen either, the
    // available area stays invalid and placement skips the clamping.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_view->setPosition(placement(anchor, m_view->size(), available, pointer));
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void MenuBarPanelWindow::hide()
{
    if (m_view)
        m_view->hide();
}

} // namespace marl
