#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace marl::DetachedProgram {

// Called on the starting thread when the program ends while this process runs: its exit status
// (none when a signal ended it) and how long it ran.
using Ended = std::function<void(std::optional<int> exitCode, std::chrono::milliseconds ranFor)>;

// Starts a program that belongs to the user, not to us: in a session of its own and its own
// working folder, never signalled by us, and left running when we quit. The program is looked up
// on PATH unless it is a path. False when it could not be started.
bool start(const QString &program, const QStringList &arguments, const QString &directory, Ended ended = {});

} // namespace marl::DetachedProgram
