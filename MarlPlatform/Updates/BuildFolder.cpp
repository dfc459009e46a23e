#include "Updates/BuildFolder.h"

#include "Updates/Ed25519.h"

#include "Runtime/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace marl {

namespace {

const QString unreadable = QStringLiteral("The build folder could not be read.");
const QString notVerified = QStringLiteral("The update's signature could not be verified.");
constexpr int fileLimit = 200000;

QString pathIn(const QString &folder, const char *name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

Result<QMap<QString, QByteArray>> BuildFolder::hashFiles(const QString &folder)
{
    const QDir root(folder);
    if (!root.exists())
        return failUser(unreadable);
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = root.relativeFilePath(info.filePath());
        if (relative == QLatin1String(BuildManifest::fileName)
            || relative == QLatin1String(BuildManifest::signatureFileName))
            continue;
        if (info.isSymLink())
            return failUser(unreadable);
        if (info.isDir())
            continue;
        if (!info.isFile() || files.size() >= fileLimit)
            return failUser(unreadable);
        QFile file(info.filePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return failUser(unreadable);
        files.insert(relative, hash.result().toHex());
    }
    return files;
}

Result<BuildManifest> BuildFolder::writeSigned(const QString &folder, BuildManifest manifest,
                                               const QByteArray &privateKey)
{
    auto files = hashFiles(folder);
    if (!files)
        return fail(files.error());
    manifest.files = *files;
    const QByteArray bytes = manifest.toJson();
    const auto publicKey = ed25519::publicKeyOf(privateKey);
    const auto signature = ed25519::sign(privateKey, bytes);
    if (!publicKey || !signature)
        return failUser(QStringLiteral("The build could not be signed."));
    if (auto written = files::writeAtomically(pathIn(folder, BuildManifest::fileName), bytes, false); !written)
        return fail(written.error());
    const ManifestSignature signatureFile{*publicKey, *signature};
    if (auto written = files::writeAtomically(pathIn(folder, BuildManifest::signatureFileName),
                                              signatureFile.toJson(), false);
        !written)
        return fail(written.error());
    return manifest;
}

Result<BuildManifest> BuildFolder::readManifest(const QString &folder)
{
    const auto bytes = files::readAtMost(pathIn(folder, BuildManifest::fileName), BuildManifest::sizeLimit);
    if (!bytes)
        return failUser(unreadable);
    return BuildManifest::fromJson(*bytes);
}

Result<BuildManifest> BuildFolder::verify(const QString &folder, const QByteArray &publicKey)
{
    const auto bytes = files::readAtMost(pathIn(folder, BuildManifest::fileName), BuildManifest::sizeLimit);
    const auto signatureBytes = files::readAtMost(pathIn(folder, BuildManifest::signatureFileName), 64 * 1024);
    if (!bytes || !signatureBytes)
        return failUser(notVerified);
    const auto signature = ManifestSignature::fromJson(*signatureBytes);
    if (!signature || !ed25519::verify(publicKey, *bytes, signature->signature))
        return failUser(notVerified);
    auto manifest = BuildManifest::fromJson(*bytes);
    if (!manifest)
        return failUser(notVerified);
    const auto files = hashFiles(folder);
    if (!files || *files != manifest->files)
        return failUser(notVerified);
    return manifest;
}

} // namespace marl
