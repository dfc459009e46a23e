/*
 * Shows, places and hides the overlay window each time the controller emits overlayChanged.
 * Nothing is remembered between updates except the view itself: kind, input mode and position are
 * worked out afresh.
 */
#include "Dictation/DictationOverlayWindow.h"

#include "Dictation/DictationController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace marl {

DictationOverlayWindow::DictationOverlayWindow(DictationController *controller, QQmlEngine *engine, QObject *parent)
    : QObject(parent), m_controller(controller), m_engine(engine)
{
    connect(controller, &DictationController::overlayChanged, this, &DictationOverlayWindow::update);
}

// The view is made the first time dictation shows it, so starting the application loads none of it.
QQuickView *DictationOverlayWindow::ensureView()
{
    if (m_view)
        return m_view.get();
    m_view = std::make_unique<QQuickView>(m_engine, nullptr);
    m_view->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                     | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput);
    m_view->setColor(Qt::transparent);
    m_view->setResizeMode(QQuickView::SizeViewToRootObject);
    // Must come before setSource(), which creates the root object; initial properties set later
    // would not reach it.
    m_view->setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_controller.data())}});
    m_view->setSource(QUrl(QStringLiteral("qrc:/Marl/Dictation/DictationOverlayView.qml")));
    return m_view.get();
}

// Defined here because the header only forward-declares QQuickView, and unique_ptr needs the
// complete type to delete it.
DictationOverlayWindow::~DictationOverlayWindow() = default;

void DictationOverlayWindow::update()
{
    if (!m_controller)
        return;
    const QString kind = m_controller->overlayKind();
    // Hides without calling ensureView(), so an overlay that was never shown is not built just to
    // be hidden.
    if (kind == u"hidden") {
        if (m_view)
            m_view->hide();
        return;
    }
    ensureView();
    const bool recovery = kind == u"recovery";
    Qt::WindowFlags flags = m_view->flags();
    flags.setFlag(Qt::WindowTransparentForInput, !recovery);
    if (flags != m_view->flags())
        m_view->setFlags(flags);
    // Null when the pointer is on no known screen, hence the primary screen and then a fixed area.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const QSize size = m_view->rootObject() ? QSize(int(m_view->rootObject()->width()), int(m_view->rootObject()->height()))
                                            : QSize(460, 64);
    // QRect::bottom() is the last row inside the area. For the 1440 by 900 fallback and a 460 by
    // 64 card, x is 719 - 230 = 489 and y is 899 - 18 - 64 = 817.
    m_view->setGeometry(area.center().x() - size.width() / 2, area.bottom() - 18 - size.height(), size.width(), size.height());
    m_view->show();
}

} // namespace marl
