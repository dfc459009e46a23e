#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace marl {

// Finds a view of the application's module by its type name, wherever its subsystem folder is,
// so the shell can show pages that other parts of the application provide.
class ViewCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "qrc:/Marl/<Folder>/<name>.qml", or an empty text when no folder has it.
    Q_INVOKABLE QString url(const QString &name) const;
    Q_INVOKABLE bool has(const QString &name) const { return !url(name).isEmpty(); }
};

} // namespace marl
