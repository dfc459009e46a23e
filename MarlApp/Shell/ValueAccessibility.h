#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace marl {

// Qt 6.4 gives a progress bar no accessible value (only sliders, spin boxes, dials and scroll
// bars get one), so assistive technology cannot read how far it is. An item handed to expose()
// is described by our own accessible interface instead: its role, its Accessible.name and
// Accessible.description, and its "value" between "from" and "to" as the current value.
class ValueAccessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ValueAccessibility(QObject *parent = nullptr);

    Q_INVOKABLE void expose(QQuickItem *item);

private slots:
    void announce();
};

} // namespace marl
