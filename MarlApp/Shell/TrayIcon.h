#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace marl {

class AppModel;
class MenuBarPanelModel;
class MenuBarPanelWindow;

// The menu-bar extra on Linux: the logo mark in the tray, with the badge dot while something
// wants attention; activating it shows the main window, its menu opens Marl or quits.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(AppModel &model, QObject *parent = nullptr);
    ~TrayIcon() override;

    bool isShown() const;
    // Clicking the icon opens this panel next to it instead of the main window.
    void setPanel(MenuBarPanelWindow *panel) { m_panel = panel; }

    // One line of the tray's menu: for trays that show only a menu, it offers the panel's actions.
    struct MenuEntry {
        QString text;
        std::function<void()> action; // none: a heading, or a separator when the text is empty too
    };
    static QList<MenuEntry> menuEntries(MenuBarPanelModel &panel, const std::function<void()> &quit);

signals:
    void quitChosen();

private:
    void refresh();
    void rebuildMenu();

    AppModel &m_model;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    MenuBarPanelWindow *m_panel = nullptr;
    MenuBarPanelModel *m_panelModel = nullptr;
};

} // namespace marl
