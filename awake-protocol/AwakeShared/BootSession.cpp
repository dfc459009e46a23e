#include "AwakeShared/BootSession.h"

#include <QFile>

namespace marl::BootSession {

QString current()
{
    return read(QStringLiteral("/proc/sys/kernel/random/boot_id"));
}

QString read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unknown();
    // Kernel files report no size, so read one byte past the limit to see whether it is exceeded.
    const QByteArray bytes = file.read(256);
    if (bytes.isEmpty() || bytes.size() > 255)
        return unknown();
    QByteArray value = bytes;
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value.truncate(nul);
    if (value.endsWith('\n'))
        value.chop(1);
    if (value.isEmpty())
        return unknown();
    return QString::fromUtf8(value);
}

} // namespace marl::BootSession
