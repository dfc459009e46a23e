#pragma once

// The views' file and folder choosers where the desktop offers no dialog of its own (a session
// without a Qt platform theme or portal, and every test): Qt's widget dialog, driven as a person
// drives it: the folder it shows, a row clicked, a name typed, the accept button pressed.

#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <chrono>

namespace marl::test {

class QmlHarness;

class ChooserDialog
{
public:
    // The dialog showing, waited for; invalid (and the test fails) when none shows within the limit.
    static ChooserDialog showing(QmlHarness &ui, std::chrono::milliseconds limit = std::chrono::seconds(10));

    bool isValid() const { return m_dialog; }
    QFileDialog *dialog() const { return m_dialog; }
    bool choosesFolders() const;
    QString title() const;
    // The folder it shows, once its listing has been read.
    QString folder() const;
    bool goTo(const QString &folder);
    // Clicks the row of this name once the folder's listing shows it.
    bool select(const QString &name);
    // Types a name into the file name field (of a save dialog).
    bool typeName(const QString &name);
    // Clicks the button that accepts the choice (its text is the chooser's accept label), and
    // waits until the dialog has closed.
    bool accept(const QString &label);
    // A screenshot of the dialog beside the harness's own.
    QString grab(const QString &name) const;

private:
    QmlHarness *m_ui = nullptr;
    QPointer<QFileDialog> m_dialog;
};

} // namespace marl::test
