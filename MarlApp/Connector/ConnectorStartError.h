#pragma once

#include "Runtime/Result.h"

namespace marl::ConnectorStartError {

// The one start failure callers tell apart: another copy's connection on this computer has not
// closed yet. It travels as a user-facing error with this exact sentence.
inline const QString previousAppRunningMessage = QStringLiteral("Waiting for the other Marl connection on this computer to close.");

inline Error previousAppRunning()
{
    return Error::user(previousAppRunningMessage);
}

inline bool isPreviousAppRunning(const Error &error)
{
    const auto *user = error.userFacing();
    return user && user->message == previousAppRunningMessage;
}

} // namespace marl::ConnectorStartError
