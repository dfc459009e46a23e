#include "Connector/ProcessLiveness.h"

#include <cerrno>
#include <csignal>

namespace marl::ProcessLiveness {

bool isAlive(qint32 pid)
{
    if (pid < 2)
        return false;
    if (::kill(pid, 0) == 0)
        return true;
    return errno == EPERM;
}

} // namespace marl::ProcessLiveness
