#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace marl {

// Qt 6.4 never reports a Qt Quick item as disabled, so a screen reader announces a dimmed button
// as one that can be pressed. An item handed to expose() keeps Qt's own accessible interface for
// everything else, with the item's enabled state added to what it reports, and announces changes
// of that state. A combo box handed to it also reports its current choice as its value.
class EnabledAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit EnabledAccessibility(QObject *parent = nullptr);

    Q_INVOKABLE void expose(QQuickItem *item);

private slots:
    void announce();
    void announceValue();
};

} // namespace marl
