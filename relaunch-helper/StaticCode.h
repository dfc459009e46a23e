#pragma once

#include "CodeRequirement.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace marl::relaunch {

// An installed build folder as it is on disk, held by a descriptor so every later look at it sees
// the same folder even when a path is renamed meanwhile.
class StaticCode
{
public:
    struct SigningInformation
    {
        QString identifier;
        // The key whose signature covers the manifest; absent for an unsigned build.
        std::optional<QByteArray> certificate;
    };

    static std::optional<StaticCode> create(const QString &bundle);

    // The manifest's identifier and signer. Nothing when the manifest is unreadable or carries a
    // signature that does not verify.
    std::optional<SigningInformation> signingInformation() const;

    // Strict: the manifest is signed by the requirement's key, names the requirement's identifier,
    // and lists exactly the regular files of the folder with their SHA-256. On success the
    // manifest's executable, opened during the check, is handed out.
    std::optional<UniqueFd> checkValidity(const CodeRequirement &requirement) const;

    int directory() const { return m_directory.get(); }
    // The manifest read through the descriptor: what was checked, not what a path names now.
    const QJsonObject &manifest() const { return m_manifest; }

private:
    StaticCode() = default;

    UniqueFd m_directory;
    QByteArray m_manifestBytes;
    QJsonObject m_manifest;
    std::optional<QByteArray> m_signatureBytes;
};

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace marl::relaunch
