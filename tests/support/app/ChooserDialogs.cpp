/*
 * Finds Qt's widget file dialog among the application's windows and operates it with simulated
 * clicks and key presses. showing() waits for the dialog and hands back a ChooserDialog, whose
 * other methods look up the inner widgets anew on each call, by object name or button text. The
 * dialog is held by a QPointer and can vanish whenever events run, so waits test it again on each
 * pass.
 */
#include "ChooserDialogs.h"

#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace marl::test {

namespace {

QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The list or the detail view, whichever shows.
QAbstractItemView *fileList(QFileDialog &dialog)
{
    // These are the object names Qt's dialog gives its two views. Both exist at once, so
    // visibility decides which one is in use.
    for (const char *name : {"listView", "treeView"}) {
        auto *view = dialog.findChild<QAbstractItemView *>(QLatin1String(name));
        if (view && view->isVisible())
            return view;
    }
    return nullptr;
}

QModelIndex rowNamed(QFileDialog &dialog, const QString &name)
{
    QAbstractItemView *list = fileList(dialog);
    if (!list || !list->model())
        return {};
    // Only rows under the view's root index belong to the folder shown; the model can hold other
    // folders too.
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
        const QModelIndex index = list->model()->index(row, 0, root);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

} // namespace

ChooserDialog ChooserDialog::showing(QmlHarness &ui, std::chrono::milliseconds limit)
{
    ChooserDialog chooser;
    chooser.m_ui = &ui;
    ui.waitFor([&] {
        chooser.m_dialog = shownDialog();
        return chooser.m_dialog && fileList(*chooser.m_dialog);
    },
               limit);
    // Checks the state again rather than the wait's result, so the message can tell a missing
    // dialog from one whose file list never showed.
    if (!chooser.m_dialog || !fileList(*chooser.m_dialog))
        ADD_FAILURE() << "no file dialog of Qt's own showed" << (chooser.m_dialog ? " with a file list" : "");
    return chooser;
}

bool ChooserDialog::choosesFolders() const
{
    return m_dialog && m_dialog->fileMode() == QFileDialog::Directory;
}

QString ChooserDialog::title() const
{
    return m_dialog ? m_dialog->windowTitle() : QString();
}

QString ChooserDialog::folder() const
{
    return m_dialog ? m_dialog->directory().absolutePath() : QString();
}

bool ChooserDialog::goTo(const QString &folder)
{
    if (!m_dialog)
        return false;
    m_dialog->setDirectory(folder);
    // Compared as QDir rather than as text, so a trailing slash in the given folder makes no
    // difference.
    return m_ui->waitFor([&] { return m_dialog && QDir(folder) == m_dialog->directory(); });
}

bool ChooserDialog::select(const QString &name)
{
    if (!m_dialog)
        return false;
    // The listing is read on a thread of its own.
    if (!m_ui->waitFor([&] { return m_dialog && rowNamed(*m_dialog, name).isValid(); })) {
        ADD_FAILURE() << "no row " << name.toStdString() << " in " << folder().toStdString();
        return false;
    }
    QAbstractItemView *list = fileList(*m_dialog);
    // Looked up again after the wait, as a model index must not be kept while the listing may
    // still change.
    const QModelIndex index = rowNamed(*m_dialog, name);
    // Scrolling comes before visualRect(): a row out of view has a rectangle outside the viewport,
    // and the click would miss it.
    list->scrollTo(index);
    // The viewport is the target because visualRect() is in its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    return list->selectionModel()->isSelected(index);
}

bool ChooserDialog::typeName(const QString &name)
{
    auto *field = m_dialog ? m_dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!field || !field->isVisible()) {
        ADD_FAILURE() << "the dialog has no file name field";
        return false;
    }
    field->setFocus(Qt::MouseFocusReason);
    // Selecting everything makes the typed name replace a suggested one: typing "b" over "a" gives
    // "b", not "ab".
    field->selectAll();
    QTest::keyClicks(field, name);
    // Guards against a field that changed or refused some of the keys.
    return field->text() == name;
}

bool ChooserDialog::accept(const QString &label)
{
    if (!m_dialog)
        return false;
    QPushButton *button = nullptr;
    QStringList labels;
    for (QPushButton *candidate : m_dialog->findChildren<QPushButton *>()) {
        // Button texts carry a mnemonic mark, so "&Save" has to match the label "Save".
        const QString text = candidate->text().remove(QLatin1Char('&'));
        if (candidate->isVisible())
            labels.append(text);
        // Hidden buttons neither match nor appear in the failure message; if several visible ones
        // match, the last is clicked.
        if (text == label && candidate->isVisible())
            button = candidate;
    }
    if (!button) {
        ADD_FAILURE() << "the dialog has no button " << label.toStdString() << ", only " << labels.join(u", ").toStdString();
        return false;
    }
    // A click on a disabled button does nothing, so failing here gives the reason at once instead
    // of a wait that runs out.
    if (!button->isEnabled()) {
        ADD_FAILURE() << "the dialog's button " << label.toStdString() << " is dimmed";
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    // A dialog that was deleted and one that was only hidden both count as closed.
    return m_ui->waitFor([&] { return !m_dialog || !m_dialog->isVisible(); });
}

} // namespace marl::test

namespace marl::test {

QString ChooserDialog::grab(const QString &name) const
{
    if (!m_dialog)
        return {};
    // Lets pending layout and paint work finish, so the picture shows the dialog's current state.
    QCoreApplication::processEvents();
    const QString path = QmlHarness::screenshotDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!m_dialog->grab().save(path, "PNG")) {
        ADD_FAILURE() << "could not save the screenshot " << path.toStdString();
        return {};
    }
    return path;
}

} // namespace marl::test
