#include "RelaunchError.h"

#include <cstring>

namespace marl::relaunch {

const char *rawValue(RelaunchError error)
{
    switch (error) {
    case RelaunchError::invalidArguments:
        return "Invalid update relaunch arguments.";
    case RelaunchError::originalAppMissing:
        return "Could not identify the original running app.";
    case RelaunchError::signingIdentityMissing:
        return "No trusted signing identity is available for this app's update.";
    case RelaunchError::signatureChanged:
        return "The installed update does not match the original signing identity.";
    case RelaunchError::timedOut:
        return "The updated app did not appear before the timeout. Open Marl to check the installation.";
    }
    return "";
}

RelaunchFailure RelaunchFailure::system(int errorNumber)
{
    return RelaunchFailure(std::string(std::strerror(errorNumber)));
}

std::string RelaunchFailure::message() const
{
    if (const auto *own = std::get_if<RelaunchError>(&m_value))
        return rawValue(*own);
    return std::get<std::string>(m_value);
}

} // namespace marl::relaunch
