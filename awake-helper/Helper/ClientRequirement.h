#pragma once

#include "AwakeShared/AwakeHelperIdentity.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace marl {

// Who may call the helper: a process that runs the installed application's executable, a file
// owned by `owner` (root when installed) that no one else may write.
struct ClientRequirement {
    QString executable;
    uid_t owner = 0;

    bool operator==(const ClientRequirement &) const = default;

    struct Signed {
        AwakeHelperIdentity identity;
        uid_t owner = 0;
    };

    // The helper's own identity: its build flavour, present only when the helper itself runs from
    // a trusted installed file. Without it every caller is refused.
    static std::optional<Signed> current(const QString &helperExecutable, uid_t owner);
    static ClientRequirement make(const Signed &self, const QString &clientExecutable);

    // The caller with this process id and connection uid meets the requirement.
    bool isMetBy(qint64 pid, uid_t uid) const;
};

} // namespace marl
