// marl-sign-build: the release step that makes a build folder an installable, signed build and
// packs it for the update feed. Not shipped.
//
//   marl-sign-build keygen <private-key-file>
//       writes a new Ed25519 private key (base64, mode 0600) and prints the public key (base64),
//       the value for MARL_UPDATE_PUBLIC_KEY.
//   marl-sign-build sign <folder> <private-key-file> <identifier> <short-version> <build>
//       lists the folder's files into manifest.json (executable bin/Marl) and signs it.
//   marl-sign-build pack <folder> <archive.tar.gz> <private-key-file> <url>
//       packs a signed folder and prints its feed item.
#include "Updates/BuildFolder.h"
#include "Updates/Ed25519.h"

#include "Runtime/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

using namespace marl;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: marl-sign-build keygen <key> | sign <folder> <key> <identifier> <short-version> "
                         "<build> | pack <folder> <archive> <key> <url>\n");
    return 2;
}

int failWith(const QString &message)
{
    std::fprintf(stderr, "marl-sign-build: %s\n", qPrintable(message));
    return 1;
}

std::optional<QByteArray> readKey(const QString &path)
{
    const auto text = files::readAtMost(path, 4096);
    if (!text)
        return std::nullopt;
    auto key = QByteArray::fromBase64Encoding(text->trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || (*key).size() != 32)
        return std::nullopt;
    return *key;
}

int keygen(const QString &path)
{
    const auto pair = ed25519::generate();
    if (!pair)
        return failWith(QStringLiteral("no key could be made"));
    if (QFile::exists(path))
        return failWith(QStringLiteral("%1 exists already").arg(path));
    if (auto written = files::writeAtomically(path, pair->privateKey.toBase64() + '\n', true); !written)
        return failWith(written.error().message());
    std::printf("%s\n", pair->publicKey.toBase64().constData());
    return 0;
}

int sign(const QStringList &a)
{
    const auto key = readKey(a[1]);
    if (!key)
        return failWith(QStringLiteral("%1 holds no private key").arg(a[1]));
    BuildManifest manifest;
    manifest.identifier = a[2];
    manifest.shortVersion = a[3];
    manifest.build = a[4];
    manifest.executable = QStringLiteral("bin/Marl");
    const auto signedManifest = BuildFolder::writeSigned(a[0], manifest, *key);
    if (!signedManifest)
        return failWith(signedManifest.error().message());
    // What is written must read back as valid.
    if (const auto verified = BuildFolder::verify(a[0], *ed25519::publicKeyOf(*key)); !verified)
        return failWith(verified.error().message());
    return 0;
}

int pack(const QStringList &a)
{
    const auto key = readKey(a[2]);
    if (!key)
        return failWith(QStringLiteral("%1 holds no private key").arg(a[2]));
    const auto manifest = BuildFolder::verify(a[0], *ed25519::publicKeyOf(*key));
    if (!manifest)
        return failWith(manifest.error().message());
    if (QProcess::execute(QStringLiteral("tar"), {QStringLiteral("--create"), QStringLiteral("--gzip"),
                                                  QStringLiteral("--file"), a[1], QStringLiteral("--directory"),
                                                  a[0], QStringLiteral(".")})
        != 0)
        return failWith(QStringLiteral("the archive could not be written"));
    QFile archive(a[1]);
    if (!archive.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("the archive could not be read"));
    const QByteArray bytes = archive.readAll();
    const auto signature = ed25519::sign(*key, bytes);
    if (!signature)
        return failWith(QStringLiteral("the archive could not be signed"));
    const QJsonObject item{
        {QStringLiteral("build"), manifest->build},
        {QStringLiteral("version"), manifest->shortVersion},
        {QStringLiteral("url"), a[3]},
        {QStringLiteral("length"), double(bytes.size())},
        {QStringLiteral("signature"), QString::fromLatin1(signature->toBase64())},
    };
    std::printf("%s\n", QJsonDocument(item).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("keygen") && arguments.size() == 1)
        return keygen(arguments[0]);
    if (command == QLatin1String("sign") && arguments.size() == 5)
        return sign(arguments);
    if (command == QLatin1String("pack") && arguments.size() == 4)
        return pack(arguments);
    return usage();
}
