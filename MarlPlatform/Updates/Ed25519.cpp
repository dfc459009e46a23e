#include "Updates/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace marl::ed25519 {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

Key privateKey(const QByteArray &raw)
{
    if (raw.size() != 32)
        return Key(nullptr, EVP_PKEY_free);
    return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(raw), 32), EVP_PKEY_free);
}

std::optional<QByteArray> rawPublicKey(EVP_PKEY *key)
{
    QByteArray out(32, '\0');
    size_t length = 32;
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &length) != 1 || length != 32)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<KeyPair> generate()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY *generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &generated) != 1)
        return std::nullopt;
    Key key(generated, EVP_PKEY_free);
    QByteArray secret(32, '\0');
    size_t length = 32;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(secret.data()), &length) != 1
        || length != 32)
        return std::nullopt;
    const auto pub = rawPublicKey(key.get());
    if (!pub)
        return std::nullopt;
    return KeyPair{secret, *pub};
}

std::optional<QByteArray> publicKeyOf(const QByteArray &secret)
{
    const Key key = privateKey(secret);
    if (!key)
        return std::nullopt;
    return rawPublicKey(key.get());
}

std::optional<QByteArray> sign(const QByteArray &secret, const QByteArray &message)
{
    const Key key = privateKey(secret);
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    QByteArray signature(64, '\0');
    size_t length = 64;
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes(message),
                       size_t(message.size()))
            != 1
        || length != 64)
        return std::nullopt;
    return signature;
}

bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), 32), EVP_PKEY_free);
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), bytes(signature), 64, bytes(message), size_t(message.size())) == 1;
}

} // namespace marl::ed25519
