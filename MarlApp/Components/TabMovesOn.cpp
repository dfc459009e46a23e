/*
 * Filters the key presses of the item it is attached to, turning Tab and Shift+Tab into focus
 * moves, or Ctrl+Tab into a typed tab. The filter is installed only while enabled is true, and
 * returning true from it keeps the key from the field.
 */
#include "Components/TabMovesOn.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace marl {

// Attached to something that isn't a QQuickItem, the field is null and enabling only changes the
// property.
TabMovesOn::TabMovesOn(QObject *parent) : QObject(parent), m_field(qobject_cast<QQuickItem *>(parent)) {}

TabMovesOn *TabMovesOn::qmlAttachedProperties(QObject *object)
{
    return new TabMovesOn(object);
}

void TabMovesOn::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Ahead of the field's own Keys handlers and its editing, which would type the tab.
    if (m_field) {
        if (enabled)
            m_field->installEventFilter(this);
        else
            m_field->removeEventFilter(this);
    }
    emit enabledChanged();
}

void TabMovesOn::setControlTypesTab(bool types)
{
    if (m_controlTypesTab == types)
        return;
    m_controlTypesTab = types;
    emit controlTypesTabChanged();
}

bool TabMovesOn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    // Some keyboards send Shift+Tab as Tab with Shift.
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    key->accept();
    if (forward && m_controlTypesTab && (key->modifiers() & Qt::ControlModifier)) {
        // As a typed character: in place of the selection.
        const int start = m_field->property("selectionStart").toInt();
        const int end = m_field->property("selectionEnd").toInt();
        // The selection goes first and the cursor is read afterwards, so the position fits the
        // shortened text: with 2 to 5 selected, the tab lands at 2.
        if (end > start)
            QMetaObject::invokeMethod(m_field, "remove", Q_ARG(int, start), Q_ARG(int, end));
        QMetaObject::invokeMethod(m_field, "insert", Q_ARG(int, m_field->property("cursorPosition").toInt()), Q_ARG(QString, QStringLiteral("\t")));
        return true;
    }
    // The chain can lead back to the field itself; focus then stays put, yet the key is still
    // consumed and no tab is typed.
    QQuickItem *next = m_field->nextItemInFocusChain(forward);
    if (next && next != m_field)
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace marl
