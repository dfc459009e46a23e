#pragma once

// Qt Quick's own file and folder dialogs, which Qt shows in the window where the desktop's platform
// theme offers no native one (a session without a Qt platform theme, and every test), driven as a
// person drives them: the folder it shows, a row clicked, a name typed, the accept button pressed.

#include <QPointer>
#include <QString>

#include <chrono>

class QObject;
class QQuickItem;

namespace marl::test {

class QmlHarness;

class QuickFileDialog
{
public:
    // The dialog showing in the harness's window, waited for; invalid (and the test fails) when none
    // shows within the limit.
    static QuickFileDialog showing(QmlHarness &ui, std::chrono::milliseconds limit = std::chrono::seconds(10));

    bool isValid() const { return m_dialog && m_list; }
    bool isOpen() const;
    bool choosesFolders() const;
    QString title() const;
    // The folder it shows, moved to as its breadcrumb bar moves.
    bool goTo(const QString &folder);
    // Clicks the row of this name once the folder's listing shows it.
    bool select(const QString &name);
    // Types a name into the file name field of a save dialog.
    bool typeName(const QString &name);
    // Clicks the button that accepts the choice (its text is the dialog's accept label), and waits
    // until the dialog has closed.
    bool accept(const QString &label);

private:
    QQuickItem *row(const QString &name) const;

    QmlHarness *m_ui = nullptr;
    QPointer<QObject> m_dialog;
    QPointer<QQuickItem> m_list;
};

} // namespace marl::test
