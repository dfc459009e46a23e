#pragma once

#include "Updates/BuildManifest.h"

#include "Runtime/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace marl {

// An installed (or staged) build folder: its files, its manifest and the manifest's signature.
class BuildFolder
{
public:
    BuildFolder() = delete;

    // Every regular file below the folder (the manifest and its signature excepted) with its SHA-256.
    // Symbolic links and special files are refused: a build holds plain files only.
    static Result<QMap<QString, QByteArray>> hashFiles(const QString &folder);

    // Lists the folder's files into the manifest and writes it signed with the private key.
    static Result<BuildManifest> writeSigned(const QString &folder, BuildManifest manifest,
                                             const QByteArray &privateKey);

    // The folder's manifest, when it is signed by this key and lists exactly the folder's files.
    static Result<BuildManifest> verify(const QString &folder, const QByteArray &publicKey);

    // The manifest as it stands, unchecked (for reading the build of a folder).
    static Result<BuildManifest> readManifest(const QString &folder);
};

} // namespace marl
