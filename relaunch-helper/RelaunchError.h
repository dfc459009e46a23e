#pragma once

#include <expected>
#include <string>
#include <variant>

namespace marl::relaunch {

// The helper's own failures; each one's raw value is the message it reports.
enum class RelaunchError {
    invalidArguments,
    originalAppMissing,
    signingIdentityMissing,
    signatureChanged,
    timedOut,
};

const char *rawValue(RelaunchError error);

// One of the helper's own failures, or a failure the system reported (kept as its description).
class RelaunchFailure
{
public:
    RelaunchFailure(RelaunchError error) : m_value(error) {}
    static RelaunchFailure system(int errorNumber);
    static RelaunchFailure described(std::string description) { return RelaunchFailure(std::move(description)); }

    std::string message() const;
    bool is(RelaunchError error) const
    {
        const auto *own = std::get_if<RelaunchError>(&m_value);
        return own && *own == error;
    }

private:
    explicit RelaunchFailure(std::string description) : m_value(std::move(description)) {}
    std::variant<RelaunchError, std::string> m_value;
};

template<typename T>
using Outcome = std::expected<T, RelaunchFailure>;

} // namespace marl::relaunch
