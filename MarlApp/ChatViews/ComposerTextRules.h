#pragma once

#include <QObject>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The composer field's key and size rules, and the two things its QML cannot do itself.
class ComposerTextRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Return or the keypad's Enter submits unless Shift is held or an input method is composing;
    // Ctrl, Alt and Super do not keep it from submitting.
    static bool submits(int key, Qt::KeyboardModifiers modifiers, bool composing);
    Q_INVOKABLE bool submitsKey(int key, int modifiers, bool composing) const
    {
        return submits(key, Qt::KeyboardModifiers(modifiers), composing);
    }

    // The field's height for its text's height: the text plus 2 above and below, rounded up to a
    // whole pixel, within minimum .. maximum (the maximum wins when they cross). Taller text
    // scrolls.
    static int fieldHeight(qreal contentHeight, qreal minimum, qreal maximum);
    Q_INVOKABLE int height(qreal contentHeight, qreal minimum, qreal maximum) const
    {
        return fieldHeight(contentHeight, minimum, maximum);
    }

    // Forgets the document's undo and redo steps: a sent text cannot come back with Undo.
    Q_INVOKABLE void clearUndo(QQuickTextDocument *document) const;
    // Whether keyboard focus sits in a text field of any kind (focus there is left alone).
    Q_INVOKABLE bool isTextField(QQuickItem *item) const;
    // Whether the item is in a window whose keyboard focus is neither in a text field already nor
    // on a control the user reached with the keyboard.
    Q_INVOKABLE bool mayTakeFocus(QQuickItem *item) const;
};

} // namespace marl
