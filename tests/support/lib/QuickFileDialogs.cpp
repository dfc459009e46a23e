#include "QuickFileDialogs.h"

#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QUrl>

#include <deque>
#include <functional>

namespace marl::test {

namespace {

// Every object of the window, the QObject tree and the visual tree (popups hang in the latter).
QObject *find(QmlHarness &ui, const std::function<bool(QObject *)> &wanted)
{
    QSet<QObject *> seen;
    std::deque<QObject *> queue{ui.root()};
    if (QQuickWindow *window = ui.window())
        queue.push_back(window->contentItem() ? window->contentItem()->parentItem() : nullptr);
    while (!queue.empty()) {
        QObject *current = queue.front();
        queue.pop_front();
        if (!current || seen.contains(current))
            continue;
        seen.insert(current);
        if (wanted(current))
            return current;
        for (QObject *child : current->children())
            queue.push_back(child);
        if (auto *item = qobject_cast<QQuickItem *>(current)) {
            for (QQuickItem *child : item->childItems())
                queue.push_back(child);
            // A popup's item shows in the overlay, owned by the popup, which is no item.
            queue.push_back(item->parent());
        }
    }
    return nullptr;
}

bool isDialog(QObject *object)
{
    return object->inherits("QQuickFileDialogImpl") || object->inherits("QQuickFolderDialogImpl");
}

QList<QQuickItem *> descendants(QQuickItem *item)
{
    QList<QQuickItem *> all;
    for (QQuickItem *child : item->childItems()) {
        all.append(child);
        all.append(descendants(child));
    }
    return all;
}

} // namespace

QuickFileDialog QuickFileDialog::showing(QmlHarness &ui, std::chrono::milliseconds limit)
{
    QuickFileDialog dialog;
    dialog.m_ui = &ui;
    ui.waitFor([&] {
        QObject *found = find(ui, [](QObject *o) { return isDialog(o) && o->property("visible").toBool(); });
        if (!found)
            return false;
        dialog.m_dialog = found;
        dialog.m_list = qvariant_cast<QQuickItem *>(found->property("contentItem"));
        return dialog.m_list && dialog.m_list->isVisible() && dialog.m_list->height() > 0;
    },
               limit);
    if (!dialog.isValid()) {
        QStringList dialogs;
        find(ui, [&dialogs](QObject *o) {
            if (o->inherits("QQuickAbstractDialog") || isDialog(o))
                dialogs.append(QStringLiteral("%1 (visible %2)").arg(QString::fromLatin1(o->metaObject()->className()),
                                                                   o->property("visible").toString()));
            return false;
        });
        ADD_FAILURE() << "no file dialog of Qt Quick's own showed; there are " << dialogs.join(u", ").toStdString();
    }
    ui.settle();
    return dialog;
}

bool QuickFileDialog::isOpen() const
{
    return m_dialog && m_dialog->property("opened").toBool();
}

bool QuickFileDialog::choosesFolders() const
{
    return m_dialog && m_dialog->inherits("QQuickFolderDialogImpl");
}

QString QuickFileDialog::title() const
{
    return m_dialog ? m_dialog->property("title").toString() : QString();
}

bool QuickFileDialog::goTo(const QString &folder)
{
    if (!isValid())
        return false;
    const QUrl url = QUrl::fromLocalFile(folder);
    if (!m_dialog->setProperty("currentFolder", url))
        return false;
    return m_ui->waitFor([&] { return m_dialog && m_dialog->property("currentFolder").toUrl() == url; });
}

QQuickItem *QuickFileDialog::row(const QString &name) const
{
    if (!m_list)
        return nullptr;
    for (QQuickItem *item : descendants(m_list)) {
        if (item->property("fileName").toString() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

bool QuickFileDialog::select(const QString &name)
{
    if (!isValid())
        return false;
    // The listing is read on a thread of its own.
    if (!m_ui->waitFor([&] { return row(name) != nullptr; })) {
        ADD_FAILURE() << "no row " << name.toStdString() << " in " << m_dialog->property("currentFolder").toUrl().toString().toStdString();
        return false;
    }
    return m_ui->click(row(name));
}

bool QuickFileDialog::typeName(const QString &name)
{
    if (!isValid())
        return false;
    QQuickItem *field = nullptr;
    if (QQuickItem *popupItem = m_list->parentItem()) {
        for (QQuickItem *item : descendants(popupItem)) {
            if (item->objectName() == QLatin1String("fileNameTextField") && item->isVisible())
                field = item;
        }
    }
    if (!field) {
        ADD_FAILURE() << "the dialog has no file name field";
        return false;
    }
    // What the dialog proposes is selected as it opens; the person types over it.
    field->setProperty("text", QString());
    if (!m_ui->type(QStringLiteral("fileNameTextField"), name) || field->property("text").toString() != name)
        return false;
    // The dialog takes the name once the field is left, as a person does on the way to its button.
    m_ui->keyClick(Qt::Key_Tab);
    return true;
}

bool QuickFileDialog::accept(const QString &label)
{
    if (!isValid())
        return false;
    QQuickItem *button = nullptr;
    QQuickItem *popupItem = m_list->parentItem();
    for (QQuickItem *item : popupItem ? descendants(popupItem) : QList<QQuickItem *>()) {
        if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == label && item->isVisible())
            button = item;
    }
    if (!button) {
        QStringList labels;
        for (QQuickItem *item : popupItem ? descendants(popupItem) : QList<QQuickItem *>()) {
            if (item->inherits("QQuickAbstractButton") && item->isVisible())
                labels.append(item->property("text").toString());
        }
        ADD_FAILURE() << "the dialog has no button " << label.toStdString() << ", only " << labels.join(u", ").toStdString();
        return false;
    }
    if (!button->isEnabled()) {
        ADD_FAILURE() << "the dialog's button " << label.toStdString() << " is dimmed";
        return false;
    }
    return m_ui->click(button) && m_ui->waitFor([&] { return !m_dialog || !m_dialog->property("visible").toBool(); });
}

} // namespace marl::test
