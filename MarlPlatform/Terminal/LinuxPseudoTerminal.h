#pragma once

#include "Terminal/PseudoTerminal.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <utility>

class QSocketNotifier;
class QThread;
struct winsize;

namespace marl {

// Both sides of a new pseudo-terminal of this size, each close-on-exec and above the standard
// three descriptors; -1 and errno on failure.
struct PseudoTerminalPair {
    int master = -1;
    int slave = -1;
};
PseudoTerminalPair openPseudoTerminalPair(const winsize &size);

// A master opened close-on-exec, then fork: the child changes to the directory and runs execve with exactly the given environment
// and no other open descriptor; a failed exec comes back on a close-on-exec pipe, the end through
// the child's pidfd and waitid. The terminal's output is read by a socket notifier in bounded
// chunks, so a flood never holds the event loop, on the main thread or, after readOnOwnThread(), on
// a thread of its own; input is queued and written as the terminal takes it. A child still running
// when this goes away is hung up and reaped later.
class LinuxPseudoTerminal final : public PseudoTerminal {
    Q_OBJECT
public:
    explicit LinuxPseudoTerminal(QObject *parent = nullptr);
    ~LinuxPseudoTerminal() override;

    void start(const Launch &launch) override;
    bool running() const override { return m_pid > 0 && !m_ended; }
    pid_t processId() const override { return m_pid; }
    int descriptor() const override { return m_master; }
    bool readOnOwnThread() override;
    void write(const QByteArray &bytes) override;
    void resize(int columns, int rows) override;
    void terminate() override;
    pid_t foregroundGroup() const override;
    bool leadsGroupInSession(pid_t group, pid_t session) const override;
    bool childLeadsSession() const override;
    void signalGroup(pid_t group, int signal) override;
    void signalChild(int signal) override;

    // One read of the terminal at most this many bytes.
    static constexpr qsizetype chunkSize = 65536;
    // Input waiting for the terminal beyond this is dropped.
    static constexpr qsizetype inputLimit = 4 * 1024 * 1024;

private:
    class Reader;
    void readOutput();
    void flushInput();
    void readExecFailure();
    void childExited();
    void ended(std::optional<int> code);
    void fail(const QString &reason);

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_master = -1;
    int m_execPipe = -1;
    bool m_ended = false;
    std::optional<std::pair<int, int>> m_requestedSize; // columns, rows
    bool m_terminated = false;
    std::optional<int> m_execErrno;
    QByteArray m_input;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    std::unique_ptr<QSocketNotifier> m_exited;
    std::unique_ptr<QSocketNotifier> m_execResult;
    std::unique_ptr<QThread> m_readThread;
    Reader *m_reader = nullptr; // lives on m_readThread
};

} // namespace marl
