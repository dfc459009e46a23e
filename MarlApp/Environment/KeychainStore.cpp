/*
 * Keeps a secret blob by passing each call to a SecretStore under a fixed service and account, and
 * turns the store's status codes into results and user-facing sentences.
 */
#include "Environment/KeychainStore.h"

#include "Secrets/SecretStore.h"

namespace marl {

KeychainStore::KeychainStore(QString service, QString account)
    : KeychainStore(std::move(service), std::move(account), SecretStore::system())
{
}

// The store is held by reference, so it must outlive this object.
KeychainStore::KeychainStore(QString service, QString account, SecretStore &store)
    : m_service(std::move(service)), m_account(std::move(account)), m_store(store)
{
}

std::optional<QByteArray> KeychainStore::read()
{
    // The status is dropped here, so a locked keyring looks the same as a missing item. Code that
    // must tell them apart uses lookup().
    auto data = m_store.read(m_service, m_account);
    if (!data)
        return std::nullopt;
    return *data;
}

Result<std::optional<QByteArray>> KeychainStore::lookup()
{
    auto data = m_store.read(m_service, m_account);
    if (data)
        return std::optional<QByteArray>(*data);
    // Only notFound becomes a successful empty answer. Treating another status that way would let
    // a caller overwrite an item that exists but could not be read.
    if (data.error() == secret_status::notFound)
        return std::optional<QByteArray>();
    return failUser(readFailureMessage(data.error()));
}

Result<> KeychainStore::write(const QByteArray &data)
{
    const int status = m_store.write(m_service, m_account, data);
    if (status == secret_status::success)
        return {};
    return failUser(failureMessage(status));
}

void KeychainStore::remove()
{
    m_store.remove(m_service, m_account);
}

QString KeychainStore::failureMessage(int status)
{
    // The numeric status stays in the sentence, and advice is appended only for the two states the
    // user can act on.
    const QString sentence = QStringLiteral("Marl could not save your sign-in to the keyring (%1).").arg(status);
    if (status == secret_status::unavailable)
        return sentence
               + QStringLiteral(" No keyring service answered. Start your desktop's keyring (for example GNOME Keyring or "
                                "KWallet's Secret Service), then try again.");
    if (status == secret_status::locked)
        return sentence + QStringLiteral(" Unlock your keyring when your desktop asks, then try again.");
    return sentence;
}

QString KeychainStore::readFailureMessage(int status)
{
    return QStringLiteral("Marl could not read from the keyring (%1).").arg(status);
}

} // namespace marl
