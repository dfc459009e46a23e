#include "Shell/TrayIcon.h"

#include "AppModel/AppModel.h"
#include "Home/MenuBarPanelWindow.h"
#include "Shell/MenuBarIcon.h"
#include "Shell/Theme.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace marl {

TrayIcon::TrayIcon(AppModel &model, QObject *parent)
    : QObject(parent), m_model(model)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(this);
    m_icon->setToolTip(QStringLiteral("Marl"));
    m_menu = new QMenu();
    m_menu->addAction(QStringLiteral("Open Marl"), this, [this] { m_model.showMainWindow(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Marl"), this, &TrayIcon::quitChosen);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_panel)
            m_panel->toggle(m_icon->geometry());
        else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            m_model.showMainWindow();
    });
    connect(&m_model, &AppModel::menuBarBadgeChanged, this, &TrayIcon::refresh);
    refresh();
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    delete m_menu;
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}

void TrayIcon::refresh()
{
    // Trays here do not tint template images: colour the mark for the panel's usual look.
    QImage image = MenuBarIcon::image(m_model.menuBarBadge(), 2.0);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), Theme::currentAppearance() == Appearance::dark ? QColor(241, 242, 239) : QColor(0x29, 0x3C, 0x4C));
    painter.end();
    m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
}

} // namespace marl
