#include "Apps/ProcessIdentities.h"

#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marl {

namespace {

constexpr qint64 flatpakInfoLimit = 64 * 1024;

// The [Application] name of a sandbox's .flatpak-info (written by flatpak, read-only inside).
QString flatpakId(const QByteArray &info)
{
    bool inApplication = false;
    for (const QByteArray &raw : info.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inApplication = line == "[Application]";
            continue;
        }
        if (inApplication && line.startsWith("name=")) {
            const QString id = QString::fromUtf8(line.mid(5)).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

} // namespace

QString ProcessIdentities::identity(qint64 pid) const
{
    if (pid <= 0)
        return {};
    const QString base = m_root + QLatin1Char('/') + QString::number(pid);
    if (const auto info = files::readAtMost(base + QStringLiteral("/root/.flatpak-info"), flatpakInfoLimit)) {
        const QString id = flatpakId(*info);
        if (!id.isEmpty())
            return id;
    }
    QString target = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
    if (target.isEmpty())
        return {};
    // An executable replaced while running reads "<path> (deleted)".
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return QFileInfo(target).fileName();
}

QHash<QString, QList<qint64>> ProcessIdentities::running() const
{
    QHash<QString, QList<qint64>> out;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const QString id = identity(pid);
        if (!id.isEmpty())
            out[id].append(pid);
    }
    return out;
}

} // namespace marl
