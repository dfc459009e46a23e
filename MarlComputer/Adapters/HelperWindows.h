#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace marl::HelperWindows {

// A managed window as the window system describes it; `transientFor` is the managed window its
// WM_TRANSIENT_FOR names (or holds), resolved by the caller.
struct Client {
    quint32 id = 0;
    std::optional<qint64> pid;
    std::optional<quint32> transientFor;
};

// The parent of a process, where it can be read.
using ParentOf = std::function<std::optional<qint64>(qint64 process)>;

// Whether `process` was started by `ancestor`, or by a process it started (at most 32 steps up).
bool descends(qint64 process, qint64 ancestor, const ParentOf &parentOf);

// The windows a program's helper processes show as part of it (a plug-in's dialog): a window of a
// process the program started that is transient for one of the program's windows, or for another
// such window. A child's window that stands alone (a program started from a terminal) is not one,
// nor is a window of a process the program did not start. Indices into `clients`, in their order.
std::vector<std::size_t> of(const std::vector<Client> &clients, qint64 pid, const ParentOf &parentOf);

} // namespace marl::HelperWindows
