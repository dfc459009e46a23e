#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace marl {

class AppModel;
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

signals:
    void quitChosen();

private:
    void refresh();

    AppModel &m_model;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    MenuBarPanelWindow *m_panel = nullptr;
};

} // namespace marl
