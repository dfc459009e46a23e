/*
 * Puts the mark in the system tray and keeps its badge and menu current. The constructor wires
 * everything, or nothing if the desktop has no tray, and then the pointers stay null. Badge
 * changes lead to refresh(), opening the menu leads to rebuildMenu(), and that turns the plain
 * list from menuEntries() into menu actions. Quitting is only signalled through quitChosen(), for
 * the owner to act on.
 */
#include "Shell/TrayIcon.h"

#include "AppModel/AppModel.h"
#include "Home/MenuBarPanelModel.h"
#include "Home/MenuBarPanelWindow.h"
#include "Shell/MenuBarIcon.h"
#include "Components/Theme.h"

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
    // A QMenu can only have a widget as parent, and the tray icon does not take ownership, so the
    // destructor deletes it.
    m_menu = new QMenu();
    m_panelModel = new MenuBarPanelModel(this);
    // Built when it opens, so it always shows the panel's current rows.
    connect(m_menu, &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
    // Filled once up front, so the menu has entries before its first aboutToShow.
    rebuildMenu();
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click toggles the panel if setPanel() gave one, else opens the main window; a
        // double click opens the main window either way.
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

// Builds data only, without touching a menu. With one decision and nothing working the list has
// six entries: Open, separator, heading, the decision, separator, Quit.
QList<TrayIcon::MenuEntry> TrayIcon::menuEntries(MenuBarPanelModel &panel, const std::function<void()> &quit)
{
    QList<MenuEntry> out;
    MenuBarPanelModel *p = &panel;
    // While an update blocks the panel, its decisions and sessions are left out; opening and
    // quitting remain.
    if (panel.updateBlocks()) {
        out.append({QStringLiteral("Updating Marl"), {}});
        out.append({QStringLiteral("Open Marl"), [p] { p->showMainWindow(); }});
        out.append({QString(), {}});
        out.append({QStringLiteral("Quit Marl"), quit});
        return out;
    }
    out.append({QStringLiteral("Open Marl"), [p] { p->showMainWindow(); }});
    const QVariantList decisions = panel.decisions();
    if (!decisions.isEmpty()) {
        out.append({QString(), {}});
        out.append({QStringLiteral("Waiting for you"), {}});
        for (const QVariant &d : decisions) {
            const QVariantMap row = d.toMap();
            // Captured by value, as the row is gone by the time the entry is chosen.
            const QString id = row.value(QStringLiteral("id")).toString();
            out.append({row.value(QStringLiteral("title")).toString(), [p, id] { p->review(id); }});
        }
    }
    const QVariantList working = panel.working();
    if (!working.isEmpty()) {
        out.append({QString(), {}});
        out.append({QStringLiteral("Working now"), {}});
        for (const QVariant &w : working) {
            const QVariantMap row = w.toMap();
            const QString key = row.value(QStringLiteral("key")).toString();
            out.append({row.value(QStringLiteral("title")).toString(), [p, key] { p->openSession(key); }});
        }
    }
    out.append({QString(), {}});
    out.append({QStringLiteral("Quit Marl"), quit});
    return out;
}

void TrayIcon::rebuildMenu()
{
    m_menu->clear();
    for (const MenuEntry &entry : menuEntries(*m_panelModel, [this] { emit quitChosen(); })) {
        // Both tests are needed: a row with an empty title but an action must remain a clickable
        // entry.
        if (entry.text.isEmpty() && !entry.action) {
            m_menu->addSeparator();
        } else if (!entry.action) {
            m_menu->addAction(entry.text)->setEnabled(false);
        } else {
            // Texts from the service are shown as they are, not as mnemonics.
            QString text = entry.text;
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            m_menu->addAction(text, this, entry.action);
        }
    }
}

bool TrayIcon::isShown() const
{
    // False, not a crash, when no tray was available and m_icon is null.
    return m_icon && m_icon->isVisible();
}

void TrayIcon::refresh()
{
    // Trays here do not tint template images: colour the mark for the panel's usual look.
    QImage image = MenuBarIcon::image(m_model.menuBarBadge(), 2.0);
    QPainter painter(&image);
    // SourceIn keeps the image's transparency and replaces its colour, so the fill below recolours
    // only the drawn shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), Theme::currentAppearance() == Appearance::dark ? QColor(241, 242, 239) : QColor(0x29, 0x3C, 0x4C));
    // The painter must let go of the image before it is converted.
    painter.end();
    m_icon->setIcon(QIcon(QPixmap::fromImage(image)));
}

} // namespace marl
