#pragma once

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace marl {

// An error whose message is the whole sentence shown to the user, unchanged.
struct UserFacingError {
    QString message;
    bool operator==(const UserFacingError &) const = default;
};

// A failed request to the service: HTTP status (0 for transport failures), the service's error
// code when it gave one, and the sentence shown to the user.
struct BackendError {
    int status = 0;
    std::optional<QString> code;
    QString message;
    bool operator==(const BackendError &) const = default;
};

// The quiet outcome: the work was dropped and nobody is told.
struct Cancelled {
    bool operator==(const Cancelled &) const = default;
};

class Error {
public:
    using Kind = std::variant<UserFacingError, BackendError, Cancelled>;

    Error(UserFacingError e) : m_kind(std::move(e)) {}
    Error(BackendError e) : m_kind(std::move(e)) {}
    Error(Cancelled e) : m_kind(e) {}

    static Error user(QString message) { return UserFacingError{std::move(message)}; }
    static Error cancelled() { return Cancelled{}; }

    bool isCancelled() const { return std::holds_alternative<Cancelled>(m_kind); }
    const BackendError *backend() const { return std::get_if<BackendError>(&m_kind); }
    const UserFacingError *userFacing() const { return std::get_if<UserFacingError>(&m_kind); }
    const Kind &kind() const { return m_kind; }

    // The sentence for the user; empty for a cancellation, which is never shown.
    QString message() const;

    bool operator==(const Error &) const = default;

private:
    Kind m_kind;
};

template<typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> failUser(QString message) { return std::unexpected<Error>(Error::user(std::move(message))); }
inline std::unexpected<Error> failCancelled() { return std::unexpected<Error>(Error::cancelled()); }

} // namespace marl
