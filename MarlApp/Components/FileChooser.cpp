/*
 * Keeps the settings as plain values and builds a new QFileDialog from them in open(), so a
 * setting changed while a dialog shows counts from the next one. The dialog deletes itself once
 * closed; m_dialog only watches it, and the choice is copied out before accepted() is emitted. The
 * folder last left is shared by all choosers in the process.
 */
#include "Components/FileChooser.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QToolButton>
#include <QWindow>

namespace marl {

namespace {

// Handed out by reference so that the dialog's handlers can assign to it; it lasts as long as the
// process.
QString &rememberedFolder()
{
    static QString folder;
    return folder;
}

// Return and Enter work a focused tool button, as they work the dialog's push buttons; left to
// the dialog they would press its default button instead.
class ReturnClicks final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries KeypadModifier, so that one is let through; Return with Ctrl,
        // Shift or Alt stays with the dialog.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        // Returning true after the click ends the key's journey, so the dialog does not press its
        // default button as well.
        button->click();
        return true;
    }
};

// Qt's widget dialog (shown where the desktop offers none) as the keyboard and a reader need it.
void mendWidgetDialog(QFileDialog &dialog)
{
    // Finds the widgets by the object names Qt gives them; a name that is not found is passed
    // over.
    const auto name = [&dialog](const char *objectName, const QString &accessibleName) {
        if (auto *widget = dialog.findChild<QWidget *>(QLatin1String(objectName)))
            widget->setAccessibleName(accessibleName);
    };
    name("lookInCombo", QStringLiteral("Look in"));
    name("backButton", QStringLiteral("Back"));
    name("forwardButton", QStringLiteral("Forward"));
    name("toParentButton", QStringLiteral("Parent folder"));
    name("newFolderButton", QStringLiteral("New folder"));
    name("listModeButton", QStringLiteral("List view"));
    name("detailModeButton", QStringLiteral("Detail view"));
    name("sidebar", QStringLiteral("Places"));
    name("listView", QStringLiteral("Files"));
    name("treeView", QStringLiteral("Files"));
    name("fileNameEdit", dialog.fileMode() == QFileDialog::Directory ? QStringLiteral("Folder") : QStringLiteral("File name"));
    name("fileTypeCombo", QStringLiteral("Files of type"));
    // Tab leaves the file list for the next control; the arrows move in it.
    for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
        view->setTabKeyNavigation(false);
    // One filter serves all the tool buttons, and as the dialog's child it is deleted with it.
    auto *returns = new ReturnClicks(&dialog);
    for (QToolButton *button : dialog.findChildren<QToolButton *>()) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(returns);
    }
}

} // namespace

FileChooser::FileChooser(QObject *parent) : QObject(parent) {}

FileChooser::~FileChooser()
{
    // Deletion is deferred because the chooser may be destroyed from a handler of the dialog's own
    // signal, with the dialog still on the call stack.
    if (m_dialog)
        m_dialog->deleteLater();
}

bool FileChooser::visible() const
{
    // Follows the dialog's existence, not its place on screen: it stays true after closing until
    // the deferred deletion, which is when visibleChanged() is emitted.
    return !m_dialog.isNull();
}

QString FileChooser::lastFolder()
{
    const QString &folder = rememberedFolder();
    // A remembered folder that has been removed since gives way to the home folder.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void FileChooser::setTitle(const QString &title)
{
    // As in the other setters, an equal value emits nothing, so bindings are not evaluated again
    // for no change.
    if (title == m_title)
        return;
    m_title = title;
    emit settingsChanged();
}

void FileChooser::setAcceptLabel(const QString &label)
{
    if (label == m_acceptLabel)
        return;
    m_acceptLabel = label;
    emit settingsChanged();
}

void FileChooser::setFileMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit settingsChanged();
}

void FileChooser::setNameFilters(const QStringList &filters)
{
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    emit settingsChanged();
}

void FileChooser::setDefaultSuffix(const QString &suffix)
{
    if (suffix == m_defaultSuffix)
        return;
    m_defaultSuffix = suffix;
    emit settingsChanged();
}

void FileChooser::setCurrentFolder(const QUrl &folder)
{
    if (folder == m_currentFolder)
        return;
    m_currentFolder = folder;
    emit settingsChanged();
}

void FileChooser::setCurrentFile(const QUrl &file)
{
    if (file == m_currentFile)
        return;
    m_currentFile = file;
    emit settingsChanged();
}

void FileChooser::setModal(bool modal)
{
    if (modal == m_modal)
        return;
    m_modal = modal;
    emit settingsChanged();
}

void FileChooser::open()
{
    // A second open() while the dialog shows brings that one forward instead of stacking another.
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // A dialog just closed is deleted only at the next turn of the event loop: it is done with.
    m_dialog.clear();
    // Widgets need the QApplication the application runs.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("FileChooser: no QApplication to show a dialog in");
        return;
    }
    auto *dialog = new QFileDialog(nullptr, m_title);
    dialog->setObjectName(QStringLiteral("marl.fileChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The filter combo box and its reader name a filter by its name, not its thousand patterns.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // A save takes AnyFile because its target need not exist yet.
    switch (m_mode) {
    case OpenFile: dialog->setFileMode(QFileDialog::ExistingFile); break;
    case OpenFiles: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    case SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!m_nameFilters.isEmpty() && m_mode != Folder)
        dialog->setNameFilters(m_nameFilters);
    if (!m_defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(m_defaultSuffix);
    if (!m_acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, m_acceptLabel);
    // The folder is settled in order: a proposed file's own folder if it exists, then
    // currentFolder if it is local and exists, then lastFolder(). With /a as currentFolder and
    // /b/x.txt proposed, the dialog opens in /b; if /b is gone it opens in /a and still proposes
    // x.txt.
    QString folder = m_currentFolder.isLocalFile() && QDir(m_currentFolder.toLocalFile()).exists()
                         ? m_currentFolder.toLocalFile()
                         : lastFolder();
    const QFileInfo proposed(m_currentFile.isLocalFile() ? m_currentFile.toLocalFile() : QString());
    if (!proposed.fileName().isEmpty() && proposed.dir().exists())
        folder = proposed.absolutePath();
    // The directory goes first, as the bare file name selected next is taken relative to it.
    dialog->setDirectory(folder);
    if (!proposed.fileName().isEmpty())
        dialog->selectFile(proposed.fileName());

    QQuickWindow *window = nullptr;
    // Climbs the parents until one leads to a window: an item through the scene it is in, any
    // other object only if it is a window itself. With none found the dialog has no transient
    // parent.
    for (QObject *o = parent(); o && !window; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            window = item->window();
        else
            window = qobject_cast<QQuickWindow *>(o);
    }
    dialog->setWindowModality(m_modal ? Qt::ApplicationModal : Qt::NonModal);

    // Copies the selection before any signal, as the dialog will not outlive its closing, and
    // announces it before accepted(), so handlers of either read the new files.
    connect(dialog, &QFileDialog::accepted, this, [this, dialog] {
        m_selected = dialog->selectedUrls();
        rememberedFolder() = dialog->directory().absolutePath();
        emit selectionChanged();
        emit accepted();
    });
    // Cancelling still remembers the folder browsed to, but leaves the earlier selection in place.
    connect(dialog, &QFileDialog::rejected, this, [this, dialog] {
        rememberedFolder() = dialog->directory().absolutePath();
        emit rejected();
    });
    connect(dialog, &QObject::destroyed, this, [this] { emit visibleChanged(); });
    m_dialog = dialog;
    // Over the window it belongs to: the window manager reads the transient parent when the dialog
    // maps, so it is set on the native window before show().
    if (window) {
        // Asking for the id creates the native window; until then windowHandle() may be null.
        dialog->winId();
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(window);
    }
    dialog->show();
    // Looked for after show(), when Qt has settled on a native or a widget dialog; this line edit
    // tells that the widgets are in use.
    if (dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        mendWidgetDialog(*dialog);
    emit visibleChanged();
}

void FileChooser::close()
{
    // Takes the same path as the user's Cancel, so rejected() is emitted and the folder is
    // remembered.
    if (m_dialog)
        m_dialog->reject();
}

} // namespace marl
