/*
 * Gives accessibility clients a wrapper around the interface Qt Quick makes for a terminal view.
 * Qt calls the installed factory, which fetches the inner interface through a nested query and
 * wraps it. Place, role and box are forwarded to that inner interface, while the text, the cursor
 * and character boxes are asked of the view on each call. No text is kept here, so offsets refer
 * to the rows as they stand at that call.
 */
#include "Workspace/WorkspacePTYAccessible.h"

#include "Workspace/WorkspacePTYView.h"

#include <QQuickWindow>

namespace marl {

namespace {

// Set only during the nested query in factory(), which comes back into factory() for the same
// object; without it the two would call each other endlessly.
bool makingInner = false;

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *view = qobject_cast<WorkspacePTYView *>(object);
    if (makingInner || !view)
        return nullptr;
    // Qt Quick's own interface for the item, asked of the other factories, is the one wrapped.
    makingInner = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    makingInner = false;
    return inner ? new WorkspacePTYAccessible(view, inner) : nullptr;
}

} // namespace

WorkspacePTYAccessible::WorkspacePTYAccessible(WorkspacePTYView *view, QAccessibleInterface *inner)
    : m_view(view), m_inner(inner), m_innerId(QAccessible::uniqueId(inner))
{
}

// The inner interface sits in Qt's cache under its own id; it goes with this one.
WorkspacePTYAccessible::~WorkspacePTYAccessible() { QAccessible::deleteAccessibleInterface(m_innerId); }

void WorkspacePTYAccessible::install()
{
    // Runs for each view made. Removing first leaves one entry and puts it back in last place.
    QAccessible::removeFactory(&factory);
    QAccessible::installFactory(&factory);
}

// The validity check comes first because m_view is a plain pointer.
QString WorkspacePTYAccessible::content() const { return m_inner->isValid() ? m_view->accessibilityValue() : QString(); }

bool WorkspacePTYAccessible::isValid() const { return m_inner->isValid(); }
QObject *WorkspacePTYAccessible::object() const { return m_inner->object(); }
QWindow *WorkspacePTYAccessible::window() const { return m_inner->window(); }
QList<QPair<QAccessibleInterface *, QAccessible::Relation>> WorkspacePTYAccessible::relations(QAccessible::Relation match) const
{
    return m_inner->relations(match);
}
QAccessibleInterface *WorkspacePTYAccessible::focusChild() const { return nullptr; }
QAccessibleInterface *WorkspacePTYAccessible::childAt(int, int) const { return nullptr; }
QAccessibleInterface *WorkspacePTYAccessible::parent() const { return m_inner->parent(); }
QAccessibleInterface *WorkspacePTYAccessible::child(int) const { return nullptr; }
int WorkspacePTYAccessible::childCount() const { return 0; }
int WorkspacePTYAccessible::indexOfChild(const QAccessibleInterface *) const { return -1; }
QRect WorkspacePTYAccessible::rect() const { return m_inner->rect(); }
QAccessible::Role WorkspacePTYAccessible::role() const { return m_inner->role(); }

QString WorkspacePTYAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return content();
    return m_inner->text(t);
}

QAccessible::State WorkspacePTYAccessible::state() const
{
    // Flags not set below keep the inner interface's values.
    QAccessible::State s = m_inner->state();
    s.multiLine = true;
    s.editable = true;
    s.focusable = true;
    s.focused = m_view->hasActiveFocus();
    return s;
}

void *WorkspacePTYAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: the text interface is the second base, so its address differs from this,
    // and the caller gets only a void pointer.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    // The rows are not edited through the accessible text: typing goes to the shell.
    if (type == QAccessible::EditableTextInterface || type == QAccessible::ValueInterface)
        return nullptr;
    return m_inner->interface_cast(type);
}

void WorkspacePTYAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

int WorkspacePTYAccessible::cursorPosition() const { return m_view->accessibleCursorOffset(); }

QString WorkspacePTYAccessible::text(int startOffset, int endOffset) const
{
    const QString all = content();
    // A negative or too large end means the end of the text. It is settled before the start, which
    // is clamped against it: with five characters, (2, -1) gives the last three and (4, 2) gives
    // an empty string.
    if (endOffset < 0 || endOffset > all.size())
        endOffset = int(all.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

int WorkspacePTYAccessible::characterCount() const { return int(content().size()); }

QRect WorkspacePTYAccessible::characterRect(int offset) const
{
    // The view answers in its own coordinates, with an empty box for an offset outside the text;
    // the result is in screen coordinates, rounded outwards to whole pixels.
    const QRectF local = m_view->accessibleCharacterRect(offset);
    if (local.isEmpty() || !m_view->window())
        return {};
    return QRectF(m_view->mapToGlobal(local.topLeft()), local.size()).toAlignedRect();
}

int WorkspacePTYAccessible::offsetAtPoint(const QPoint &) const { return -1; }

QString WorkspacePTYAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

} // namespace marl
