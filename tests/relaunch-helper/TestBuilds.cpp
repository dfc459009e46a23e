#include "TestBuilds.h"

#include "Updates/BuildFolder.h"
#include "Updates/Ed25519.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>

namespace testbuilds {

namespace {

bool copyExecutable(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray fromBase64(const char *text)
{
    return QByteArray::fromBase64(QByteArray(text));
}

} // namespace

QByteArray testPrivateKey()
{
    return fromBase64(MARL_RELAUNCH_TEST_PRIVATE_KEY);
}

QByteArray testPublicKey()
{
    return fromBase64(MARL_RELAUNCH_TEST_PUBLIC_KEY);
}

QByteArray otherPrivateKey()
{
    static const QByteArray key = marl::ed25519::generate()->privateKey;
    return key;
}

bool makeBuild(const QString &location, const BuildSpec &spec)
{
    QDir root(location);
    if (!root.mkpath(QStringLiteral("bin")) || !root.mkpath(QStringLiteral("libexec/marl"))
        || !root.mkpath(QStringLiteral("share/marl")))
        return false;
    if (!copyExecutable(QStringLiteral(MARL_RELAUNCH_FAKE_APP), location + QStringLiteral("/bin/Marl"))
        || !copyExecutable(spec.helper, location + QStringLiteral("/libexec/marl/MarlUpdateRelaunch")))
        return false;
    QFile resource(location + QStringLiteral("/share/marl/resource.txt"));
    if (!resource.open(QIODevice::WriteOnly | QIODevice::Truncate) || resource.write("build " + spec.build.toUtf8()) < 0)
        return false;
    resource.close();

    marl::BuildManifest manifest;
    manifest.identifier = spec.identifier;
    manifest.shortVersion = QStringLiteral("1.0");
    manifest.build = spec.build;
    manifest.executable = QStringLiteral("bin/Marl");
    if (spec.privateKey)
        return marl::BuildFolder::writeSigned(location, manifest, *spec.privateKey).has_value();
    QFile::remove(location + QStringLiteral("/manifest.sig"));
    auto files = marl::BuildFolder::hashFiles(location);
    if (!files)
        return false;
    manifest.files = *files;
    QFile file(location + QStringLiteral("/manifest.json"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(manifest.toJson()) > 0;
}

bool exchange(const QString &first, const QString &second)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                       QFile::encodeName(second).constData(), RENAME_EXCHANGE)
           == 0;
}

} // namespace testbuilds
