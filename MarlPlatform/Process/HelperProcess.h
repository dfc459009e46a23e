#pragma once

#include "Runtime/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace marl {

// A helper program started with its standard input on a socket of ours and its standard output on
// a pipe of ours; its standard error is ours. Writing to a helper that has gone returns an error
// instead of raising SIGPIPE. The helper is not stopped when this object goes away: it may
// outlive the application on purpose.
class HelperProcess
{
public:
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    static Result<std::shared_ptr<HelperProcess>> launch(const QString &program, const QStringList &arguments);

    // Blocking (run it on a worker): waits at most `wait` for the output to become readable, reads
    // at most `limit` bytes in one read, and closes the output. Nothing on a time-out, a hang-up
    // without data or a read error.
    std::optional<QByteArray> readOnce(qsizetype limit, std::chrono::milliseconds wait);

    // Writes the bytes in one call (without SIGPIPE); fails when the helper's input has gone.
    Result<> write(const QByteArray &bytes);
    // Ends the helper's input; a close error is ignored.
    void closeInput();
    bool isRunning();
    // Asks a helper that still runs to end, and collects it in the background.
    void terminate();

    pid_t processIdentifier() const { return m_pid; }

private:
    HelperProcess() = default;

    std::mutex m_lock;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_collected = false;
};

} // namespace marl
