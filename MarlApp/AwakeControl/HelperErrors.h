#pragma once

#include "AwakeShared/AwakeHelperStatus.h"
#include "Runtime/Result.h"

#include <QString>

#include <expected>
#include <variant>

namespace marl {

// The connection's own failures; each has the sentence shown to the user.
enum class HelperConnectionError { notResponding, holdReplyLost, outdated, localBuildUnreachable };
QString text(HelperConnectionError error);

// The helper refused a command and sent its status with the refusal.
struct HelperCommandRejection {
    AwakeHelperStatus status;
    QString message; // the helper's sentence

    bool operator==(const HelperCommandRejection &) const = default;
};

// Every way a helper operation fails: a sentence to show as it is, a connection failure, the
// helper's refusal with its status, or a quiet cancellation.
class HelperFailure {
public:
    using Kind = std::variant<UserFacingError, HelperConnectionError, HelperCommandRejection, Cancelled>;

    HelperFailure(UserFacingError e) : m_kind(std::move(e)) {}
    HelperFailure(HelperConnectionError e) : m_kind(e) {}
    HelperFailure(HelperCommandRejection e) : m_kind(std::move(e)) {}
    HelperFailure(Cancelled e) : m_kind(e) {}
    static HelperFailure user(QString message) { return UserFacingError{std::move(message)}; }

    // The sentence for the user (the refusal's own for a rejection; empty for a cancellation).
    QString text() const;

    const HelperConnectionError *connection() const { return std::get_if<HelperConnectionError>(&m_kind); }
    const HelperCommandRejection *rejection() const { return std::get_if<HelperCommandRejection>(&m_kind); }
    bool isConnection(HelperConnectionError e) const { return connection() && *connection() == e; }
    bool isCancelled() const { return std::holds_alternative<Cancelled>(m_kind); }
    const Kind &kind() const { return m_kind; }

    bool operator==(const HelperFailure &) const = default;

private:
    Kind m_kind;
};

template<typename T = void>
using HelperResult = std::expected<T, HelperFailure>;

inline std::unexpected<HelperFailure> helperFailure(HelperFailure failure)
{
    return std::unexpected<HelperFailure>(std::move(failure));
}

} // namespace marl
