#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace marl::test {

// Makes a named pipe (a FIFO) at path, replacing whatever is there.
bool makeNamedPipe(const QString &path);

// Runs work on a thread of its own and tells whether it ended within a moment. A reader that
// hangs on one of the pipes is released afterwards (each is opened for writing until the work
// ends), so a failing test still ends.
bool endsPromptly(const std::function<void()> &work, const QStringList &pipes);

} // namespace marl::test
