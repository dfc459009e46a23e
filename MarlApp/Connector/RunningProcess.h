#pragma once

#include <QString>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace marl {

namespace detail {
struct ProcessRun;
}

// The handle of a started child, shared between the runner and whoever asked for it. Every
// operation is synchronous and safe from any thread.
class RunningProcess {
public:
    ~RunningProcess();
    RunningProcess(const RunningProcess &) = delete;
    RunningProcess &operator=(const RunningProcess &) = delete;

    // Writes the UTF-8 bytes of text to the child's standard input while the input is open and
    // the child has not ended; errors are ignored.
    void write(const QString &text);
    // Closes the child's standard input once; later calls do nothing.
    void closeInput();
    // Asks the child (its whole process group when it leads one) to terminate, and kills it
    // killAfter later if it is still ours by then. Nothing happens once the child has ended.
    void stop(std::chrono::milliseconds killAfter);

    pid_t pid() const { return m_pid; }
    bool hasEnded() const;

private:
    friend struct detail::ProcessRun;
    RunningProcess() = default;

    // Sends a signal to the child alone, through its pidfd; only while it has not exited.
    void signalChildLocked(int signal);

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_input = -1;
    bool m_inputClosed = false;
    std::mutex m_inputLock;

    // Guards reaping against signalling, so no signal ever reaches a reused process id.
    mutable std::mutex m_lock;
    bool m_exited = false; // its status is known; a stop does nothing from now on
    bool m_reaped = false; // only after the group's forced stop, when one was due
    pid_t m_group = 0;     // remembered by a stop when the child leads its own group
    std::weak_ptr<detail::ProcessRun> m_run;
};

} // namespace marl
