#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace marl {

// What an installed build folder says about itself: who it is, which build, and the SHA-256 of
// every file it holds. The file "manifest.json" at the folder's top holds it, and "manifest.sig"
// beside it the Ed25519 signature of those exact bytes with the signer's public key.
struct BuildManifest
{
    static constexpr char fileName[] = "manifest.json";
    static constexpr char signatureFileName[] = "manifest.sig";
    static constexpr qint64 sizeLimit = 8 * 1024 * 1024;

    QString identifier;
    QString shortVersion;
    QString build;
    QString executable; // relative to the folder, e.g. "bin/Marl"
    QMap<QString, QByteArray> files; // relative path -> lowercase hex SHA-256

    QByteArray toJson() const;
    static Result<BuildManifest> fromJson(const QByteArray &bytes);

    bool operator==(const BuildManifest &) const = default;
};

// The signature file's content.
struct ManifestSignature
{
    QByteArray publicKey;
    QByteArray signature;

    QByteArray toJson() const;
    static Result<ManifestSignature> fromJson(const QByteArray &bytes);

    bool operator==(const ManifestSignature &) const = default;
};

} // namespace marl
