#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace marl {

// Outcomes of the secret store, as our own numbers. The failures keep the numbers of the designed
// keychain statuses, so a sentence that quotes the status reads the same everywhere.
namespace secret_status {
inline constexpr int success = 0;
inline constexpr int notFound = -25300;     // no item for this service and account
inline constexpr int unavailable = -25291;  // no secret service on the session bus, or no collection to keep items in
inline constexpr int locked = -25308;       // the collection is locked and was not unlocked (or the prompt was dismissed)
inline constexpr int invalidArgument = -50; // an empty service or account
inline constexpr int failed = -2070;        // any other failure of the secret service
} // namespace secret_status

// Generic passwords: one secret blob per (service, account), stored as raw bytes. Each call is
// one independent, synchronous call to the store (it may wait on the user's unlock prompt); it is
// safe to make from a worker thread.
class SecretStore {
public:
    virtual ~SecretStore();

    // The stored bytes, or the status: notFound when there is no item, another code on failure.
    virtual std::expected<QByteArray, int> read(const QString &service, const QString &account) = 0;
    // Creates the item, or replaces the bytes of the existing one. Returns a status.
    virtual int write(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Removes the item; notFound when there was none. Returns a status.
    virtual int remove(const QString &service, const QString &account) = 0;

    // The user's secret service (libsecret, default collection). The one instance lives as long
    // as the process.
    static SecretStore &system();
};

} // namespace marl
