#pragma once

#include <QByteArray>

#include <optional>

// Ed25519 over raw keys (32 bytes each) and signatures (64 bytes), as update archives and build
// manifests are signed.
namespace marl::ed25519 {

struct KeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};

std::optional<KeyPair> generate();
std::optional<QByteArray> publicKeyOf(const QByteArray &privateKey);
std::optional<QByteArray> sign(const QByteArray &privateKey, const QByteArray &message);
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace marl::ed25519
