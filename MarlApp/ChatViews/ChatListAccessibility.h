#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace marl {

// A message body draws its blocks as one flat column, so its lists have no item of their own. A
// body handed to expose() is read with each run of list items inside a list, nested lists inside
// the item they follow and an item's further paragraphs inside it, so a screen reader announces
// a list and how many items it holds. The body's rows are the column's children, each declaring
// `listDepth` and `hasMarker`.
class ChatListAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ChatListAccessibility(QObject *parent = nullptr);

    Q_INVOKABLE void expose(QQuickItem *body);
};

} // namespace marl
