#pragma once

#include "Broker/ComputerError.h"

namespace marl {

// How an operation (or an adapter call inside it) can end besides success: with a ComputerError,
// or cancelled because its time ran out.
class OperationError {
public:
    OperationError(ComputerError error) : m_error(std::move(error)) {}
    static OperationError cancelled() { return OperationError(); }

    bool isCancelled() const { return !m_error.has_value(); }
    const ComputerError *error() const { return m_error ? &*m_error : nullptr; }

    bool operator==(const OperationError &) const = default;

private:
    OperationError() = default;
    std::optional<ComputerError> m_error;
};

template<typename T>
using OperationResult = std::expected<T, OperationError>;

inline std::unexpected<OperationError> failCancelledOperation()
{
    return std::unexpected<OperationError>(OperationError::cancelled());
}

} // namespace marl
