#include "ChatViews/ComposerTextRules.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextDocument>

#include <cmath>

namespace marl {

bool ComposerTextRules::submits(int key, Qt::KeyboardModifiers modifiers, bool composing)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    return !modifiers.testFlag(Qt::ShiftModifier) && !composing;
}

int ComposerTextRules::fieldHeight(qreal contentHeight, qreal minimum, qreal maximum)
{
    const int height = int(std::ceil(std::max<qreal>(0, contentHeight) + 4 - 1e-9));
    const int low = int(std::ceil(minimum));
    const int high = int(std::floor(maximum));
    return std::min(std::max(height, low), high);
}

void ComposerTextRules::clearUndo(QQuickTextDocument *document) const
{
    if (document && document->textDocument())
        document->textDocument()->clearUndoRedoStacks();
}

bool ComposerTextRules::isTextField(QQuickItem *item) const
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

bool ComposerTextRules::mayTakeFocus(QQuickItem *item) const
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return false;
    QQuickItem *focused = window->activeFocusItem();
    // The focus left behind on a page the shell hid holds nothing.
    if (focused && !focused->isVisible())
        return true;
    // A control the user reached with the keyboard keeps the focus: the field never pulls the
    // keyboard out of the rail's or the page's Tab order.
    if (focused && focused->property("visualFocus").toBool())
        return false;
    return !isTextField(focused);
}

} // namespace marl
