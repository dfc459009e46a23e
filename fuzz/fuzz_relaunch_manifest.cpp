// fuzz-libs: MarlUpdateRelaunchCore
// The relaunch helper's readers of outside text: its process id argument, build comparison and
// the manifest it reads from the build folder. The manifest is also checked as the helper checks
// a successor build: signed here with a test key (the fuzzer cannot forge one) so the rules behind
// the signature are reached, or, for inputs that bring their own, with that signature file.
#include "BackgroundRelaunch.h"
#include "BundleLayout.h"
#include "CodeRequirement.h"
#include "InstalledBuild.h"
#include "StaticCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace marl::relaunch;

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// RFC 8032's first test key.
const QByteArray secretKey = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const QByteArray publicKey = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

QByteArray sign(const QByteArray &message)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(secretKey.constData()),
                                     size_t(secretKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
               != 1)
        return {};
    return signature;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto manifest = manifestObject(bytes))
        (void)InstalledBuild::fromManifest(*manifest);
    const QString text = QString::fromUtf8(bytes);
    (void)BackgroundRelaunch::processIdentifier(text);
    const qsizetype half = text.size() / 2;
    const int order = BackgroundRelaunch::compareNumerically(text.left(half), text.mid(half));
    if (order != -BackgroundRelaunch::compareNumerically(text.mid(half), text.left(half)))
        __builtin_trap();

    // A successor build: its executable and one helper (the seeds list their digests).
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString path = root.path() + QStringLiteral("/Marl");
        put(path + QStringLiteral("/bin/Marl"), "#!marl\n");
        QFile::setPermissions(path + QStringLiteral("/bin/Marl"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        put(path + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"), "#!relaunch\n");
        return path;
    }();
    if (size == 0)
        return 0;
    QByteArray manifest = bytes.mid(1);
    QByteArray signature;
    if (data[0] & 1) {
        // The manifest, then after its last NUL byte the signature file.
        const qsizetype cut = manifest.lastIndexOf('\0');
        signature = cut < 0 ? QByteArray() : manifest.mid(cut + 1);
        manifest = cut < 0 ? manifest : manifest.left(cut);
    } else {
        signature = QJsonDocument(QJsonObject{{QStringLiteral("publicKey"), QString::fromLatin1(publicKey.toBase64())},
                                              {QStringLiteral("signature"), QString::fromLatin1(sign(manifest).toBase64())}})
                        .toJson(QJsonDocument::Compact);
    }
    put(folder + QLatin1Char('/') + QLatin1String(layout::manifestName), manifest);
    const QString signaturePath = folder + QLatin1Char('/') + QLatin1String(layout::signatureName);
    if (signature.isEmpty() && (data[0] & 2))
        QFile::remove(signaturePath); // an unsigned build
    else
        put(signaturePath, signature);
    const auto code = StaticCode::create(folder);
    if (!code)
        return 0;
    const auto information = code->signingInformation();
    const auto valid = code->checkValidity(CodeRequirement{QStringLiteral("com.marlworks.marl.mac"), publicKey});
    if (valid && (!information || information->certificate != publicKey || !valid->valid()))
        __builtin_trap();
    return 0;
}
