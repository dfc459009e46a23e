#include "Models/Paths.h"

namespace marl::paths {

QString lastComponent(const QString &path)
{
    if (path.isEmpty())
        return {};
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace marl::paths
