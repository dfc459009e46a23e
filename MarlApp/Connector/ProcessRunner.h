#pragma once

#include "Connector/ProcessResult.h"
#include "Connector/RunningProcess.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

// Runs one child process to completion: both output streams are read continuously and kept up to
// a cap, standard output is also split into lines for onLine, a time-out or a cancellation stops
// the child politely and then forcibly (its whole process group: every child leads its own), and
// the run ends once the child has exited and both pipes have ended, or pipeGrace after the exit.
namespace ProcessRunner {

inline constexpr qsizetype outputCap = 2097152;
inline constexpr qsizetype lineLimit = 524288;

struct Request {
    QString executable;
    QStringList arguments;
    // The child's complete environment; absent inherits the application's.
    std::optional<QMap<QString, QString>> environment;
    std::optional<QString> directory;
    std::optional<std::chrono::milliseconds> timeout;
    bool keepInputOpen = false;
    // The child leads a new session instead of only a new group: it has no controlling terminal,
    // so an interactive shell cannot take over the terminal Marl was started from.
    bool newSession = false;
    // Each complete line of standard output, then the unterminated tail: in order, all from one
    // background thread.
    std::function<void(const QString &)> onLine;
    // Called once on the caller's thread right after a successful start.
    std::function<void(const std::shared_ptr<RunningProcess> &)> started;
    std::chrono::milliseconds killAfter{5000};
    std::chrono::milliseconds pipeGrace{2000};
    // Cancelling stops the child the same way as a time-out; the run still returns its result.
    CancelToken token;
};

// Fails only when the child cannot be started: "<file name> could not start.".
QCoro::Task<Result<ProcessResult>> run(Request request);

} // namespace ProcessRunner

} // namespace marl
