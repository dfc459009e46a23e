#pragma once

// An installed layout under a test's prefix with the stand-in connector where the bundled one
// would be, stamped with the application's own version so that no connector update is offered.

#include "Bundle/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace marl::test {

inline bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// `connectorDir` is the test kit's fake-connector folder.
inline bool installStandInConnector(const QString &connectorDir, const QString &prefix)
{
    const QString helpers = prefix + QStringLiteral("/libexec/marl");
    const QString resources = prefix + QStringLiteral("/share/marl");
    if (!QDir().mkpath(helpers) || !QFile::copy(connectorDir + QStringLiteral("/MarlRuntime"), helpers + QStringLiteral("/MarlRuntime"))
        || !copyTree(connectorDir + QStringLiteral("/Connection"), resources + QStringLiteral("/Connection")))
        return false;
    QFile version(resources + QStringLiteral("/Connection/Bridge/connector/VERSION"));
    return version.open(QIODevice::WriteOnly) && version.write(BundleInfo::main().shortVersion().toUtf8()) >= 0;
}

} // namespace marl::test
