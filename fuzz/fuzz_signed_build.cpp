// fuzz-libs: MarlPlatform
// A build folder's manifest as the updater checks it. The fuzzer cannot forge the signature, so
// most inputs are signed here with a test key and reach the manifest's rules behind it (its
// members, its file list against the folder's files); the rest bring a signature file of their
// own, so the signature's reading and check are fuzzed too. A manifest that passes lists exactly
// the folder's files with their digests, and names the test key's signer.
#include "Updates/BuildFolder.h"
#include "Updates/BuildManifest.h"
#include "Updates/Ed25519.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    // The folder of a small build: its executable and one resource (the seeds list their digests).
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString path = root.path() + QStringLiteral("/build");
        put(path + QStringLiteral("/bin/Marl"), "#!marl\n");
        QFile::setPermissions(path + QStringLiteral("/bin/Marl"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        put(path + QStringLiteral("/share/marl/about.txt"), "about\n");
        return path;
    }();
    static const ed25519::KeyPair key = [] {
        // A fixed key, so the seeds' own signature files verify too.
        const QByteArray secret = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
        return ed25519::KeyPair{secret, ed25519::publicKeyOf(secret).value_or(QByteArray())};
    }();
    if (size == 0)
        return 0;
    const QByteArray rest = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QByteArray manifest = rest;
    QByteArray signature;
    if (data[0] & 1) {
        // The manifest, then after its last NUL byte the signature file.
        const qsizetype cut = rest.lastIndexOf('\0');
        manifest = cut < 0 ? rest : rest.left(cut);
        signature = cut < 0 ? QByteArray() : rest.mid(cut + 1);
    } else {
        signature = ManifestSignature{key.publicKey, ed25519::sign(key.privateKey, manifest).value_or(QByteArray())}.toJson();
    }
    put(folder + QLatin1Char('/') + QLatin1String(BuildManifest::fileName), manifest);
    put(folder + QLatin1Char('/') + QLatin1String(BuildManifest::signatureFileName), signature);
    const auto verified = BuildFolder::verify(folder, key.publicKey);
    if (verified) {
        const auto files = BuildFolder::hashFiles(folder);
        if (!files || *files != verified->files || !verified->files.contains(verified->executable))
            __builtin_trap();
        if (!ed25519::verify(key.publicKey, manifest, ManifestSignature::fromJson(signature)->signature))
            __builtin_trap();
    }
    (void)BuildFolder::readManifest(folder);
    return 0;
}
