#pragma once

#include <QtGlobal>

namespace marl::ProcessLiveness {

// Whether a process with this id exists: the null signal, where a permission failure still means
// the process is there (it belongs to someone else). Ids below 2 are never alive.
bool isAlive(qint32 pid);

} // namespace marl::ProcessLiveness
