#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Installed build folders for the relaunch tests: the stand-in application as bin/Marl, a copy of
// a relaunch helper in libexec/marl, one resource, and a manifest (signed or not).
namespace testbuilds {

QByteArray testPrivateKey();
QByteArray testPublicKey();
QByteArray otherPrivateKey();

inline const QString productionIdentifier = QStringLiteral("com.marlworks.marl.mac");

struct BuildSpec
{
    QString build;
    std::optional<QByteArray> privateKey; // nothing: no signature file
    QString identifier = productionIdentifier;
    QString helper = QStringLiteral(MARL_RELAUNCH_HELPER);
};

bool makeBuild(const QString &location, const BuildSpec &spec);
// Swaps two folders in one step, as the installer does.
bool exchange(const QString &first, const QString &second);

} // namespace testbuilds
