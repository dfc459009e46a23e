#include "Helper/ClientRequirement.h"

#include "AwakeShared/AwakePeer.h"

namespace marl {

std::optional<ClientRequirement::Signed> ClientRequirement::current(const QString &helperExecutable, uid_t owner)
{
    if (!AwakePeer::isTrustedFile(helperExecutable, owner))
        return std::nullopt;
    return Signed{AwakeHelperIdentity::build(), owner};
}

ClientRequirement ClientRequirement::make(const Signed &self, const QString &clientExecutable)
{
    return ClientRequirement{clientExecutable, self.owner};
}

bool ClientRequirement::isMetBy(qint64 pid, uid_t uid) const
{
    // The uid the bus saw must own the process too, so a recycled process id of another user
    // does not pass.
    if (AwakePeer::processOwner(pid) != uid)
        return false;
    return AwakePeer::runsExecutable(pid, executable, owner);
}

} // namespace marl
