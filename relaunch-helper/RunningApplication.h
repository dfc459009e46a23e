#pragma once

#include "UniqueFd.h"

#include <QString>

#include <sys/types.h>

#include <optional>
#include <vector>

namespace marl::relaunch {

// A running process seen as an application: held by a process descriptor, so a process that ends
// and whose id is reused is never mistaken for the one we looked at.
class RunningApplication
{
public:
    static std::optional<RunningApplication> withProcessIdentifier(pid_t pid);
    // Every running application whose bundle names this identifier, in process id order.
    static std::vector<RunningApplication> withBundleIdentifier(const QString &identifier);

    pid_t processIdentifier() const { return m_pid; }
    bool isTerminated() const;
    // The installed build folder holding the executable (its "bin" folder's parent), resolved.
    std::optional<QString> bundleLocation() const;
    // The identifier of that folder's manifest, when the process runs the manifest's executable.
    std::optional<QString> bundleIdentifier() const;

private:
    RunningApplication(pid_t pid, UniqueFd descriptor, QString executable)
        : m_pid(pid), m_descriptor(std::move(descriptor)), m_executable(std::move(executable))
    {
    }

    pid_t m_pid = 0;
    UniqueFd m_descriptor;
    QString m_executable;
};

} // namespace marl::relaunch
