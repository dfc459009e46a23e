#pragma once

#include <QByteArray>
#include <QString>

namespace marl::relaunch {

// What a successor build must meet: the same identifier, and a manifest signed by this key.
struct CodeRequirement
{
    QString identifier;
    QByteArray publicKey; // raw Ed25519 key, 32 bytes

    bool operator==(const CodeRequirement &) const = default;
};

} // namespace marl::relaunch
