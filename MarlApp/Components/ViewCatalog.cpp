/*
 * Tries each direct subfolder of the :/Marl resource tree for the named QML file and returns the
 * first match as a qrc URL.
 */
#include "Components/ViewCatalog.h"

#include <QDir>
#include <QFile>

namespace marl {

QString ViewCatalog::url(const QString &name) const
{
    const QDir root(QStringLiteral(":/Marl"));
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QStringLiteral(":/Marl/%1/%2.qml").arg(folder, name);
        if (QFile::exists(path))
            return QStringLiteral("qrc") + path;
    }
    return {};
}

} // namespace marl
