#include "Terminal/LinuxPseudoTerminal.h"

#include "Logging/Logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace marl {

namespace {

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Every text as NUL-terminated bytes, and the pointer array execve takes; built before the fork,
// since the child may only make async-signal-safe calls.
struct CStrings {
    std::vector<std::string> storage;
    std::vector<char *> pointers;
    explicit CStrings(const QStringList &list)
    {
        storage.reserve(size_t(list.size()));
        for (const QString &s : list)
            storage.push_back(QFile::encodeName(s).toStdString());
        for (std::string &s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

// A descriptor above the three standard ones, close-on-exec; the standard ones are about to
// become the terminal in the child.
int highDescriptor(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Children that outlived their terminal object: reaped when they end, so none is left a zombie.
class OrphanReaper final : public QObject {
public:
    static void adopt(int pidfd)
    {
        if (!QCoreApplication::instance()) {
            ::close(pidfd);
            return;
        }
        auto *notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pidfd] {
            siginfo_t info{};
            if (::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid == 0)
                return; // not yet
            notifier->setEnabled(false);
            ::close(pidfd);
            notifier->deleteLater();
        });
    }
};

// The terminal hands over a few KiB per read: what is already there joins one chunk, so a fast
// writer costs one turn of the event loop per chunk rather than per read. `closed` once every
// process of the terminal closed it (EIO): nothing more will come.
QByteArray readAvailable(int fd, bool &closed)
{
    QByteArray chunk(LinuxPseudoTerminal::chunkSize, Qt::Uninitialized);
    qsizetype filled = 0;
    closed = false;
    while (filled < chunk.size()) {
        const ssize_t n = ::read(fd, chunk.data() + filled, size_t(chunk.size() - filled));
        if (n > 0) {
            filled += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        closed = !(n < 0 && errno == EAGAIN);
        break;
    }
    chunk.resize(filled);
    return chunk;
}

// What an ended child wrote last, still in the terminal.
template <typename Emit>
void readRemaining(int fd, Emit emitChunk)
{
    for (int i = 0; i < 64 && fd >= 0; ++i) {
        QByteArray chunk(LinuxPseudoTerminal::chunkSize, Qt::Uninitialized);
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n <= 0)
            break;
        chunk.resize(n);
        emitChunk(chunk);
    }
}

} // namespace

// Reads the terminal on the terminal's own thread and emits its output there.
class LinuxPseudoTerminal::Reader final : public QObject {
public:
    explicit Reader(LinuxPseudoTerminal *owner) : m_owner(owner) {}

    void watch(int fd)
    {
        m_fd = fd;
        m_readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_readable.get(), &QSocketNotifier::activated, this, &Reader::read);
    }
    void read()
    {
        bool closed = false;
        const QByteArray chunk = readAvailable(m_fd, closed);
        if (closed)
            m_readable->setEnabled(false);
        if (!chunk.isEmpty())
            emit m_owner->output(chunk);
    }
    void drain()
    {
        readRemaining(m_fd, [this](const QByteArray &chunk) { emit m_owner->output(chunk); });
    }

private:
    LinuxPseudoTerminal *m_owner;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
};

PseudoTerminalPair openPseudoTerminalPair(const winsize &size)
{
    // Both sides are close-on-exec from the moment they exist: a fork on another thread must
    // never carry the master into a program, or the shell is not hung up when we close ours.
    PseudoTerminalPair pair;
    int master = highDescriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    if (master < 0)
        return pair;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        const int error = errno;
        closeFd(master);
        errno = error;
        return pair;
    }
    int slave = highDescriptor(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave < 0) {
        const int error = errno;
        closeFd(master);
        errno = error;
        return pair;
    }
    ::ioctl(slave, TIOCSWINSZ, &size);
    pair.master = master;
    pair.slave = slave;
    return pair;
}

LinuxPseudoTerminal::LinuxPseudoTerminal(QObject *parent) : PseudoTerminal(parent) {}

LinuxPseudoTerminal::~LinuxPseudoTerminal()
{
    // The reading thread ends before the descriptor it reads is closed.
    if (m_readThread) {
        QMetaObject::invokeMethod(m_reader, [reader = m_reader] {
            delete reader;
            QThread::currentThread()->quit();
        });
        m_readThread->wait();
    }
    m_readable.reset();
    m_writable.reset();
    m_exited.reset();
    m_execResult.reset();
    closeFd(m_execPipe);
    // Closing our side hangs up the child's session.
    closeFd(m_master);
    if (m_pidfd >= 0 && !m_ended)
        OrphanReaper::adopt(m_pidfd);
    else
        closeFd(m_pidfd);
}

void LinuxPseudoTerminal::fail(const QString &reason)
{
    m_ended = true;
    QPointer<LinuxPseudoTerminal> self(this);
    // Reported later, as a start that fails in the child is.
    QMetaObject::invokeMethod(
        this, [self, reason] {
            if (self)
                emit self->failedToStart(reason);
        },
        Qt::QueuedConnection);
}

void LinuxPseudoTerminal::start(const Launch &launch)
{
    if (m_pid > 0 || m_ended)
        return;
    const CStrings argv(QStringList{launch.executable} + launch.arguments);
    const CStrings envp(launch.environment);
    const std::string executable = QFile::encodeName(launch.executable).toStdString();
    const std::string directory = QFile::encodeName(launch.directory).toStdString();

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int reportRead = highDescriptor(pipeFds[0]);
    int reportWrite = highDescriptor(pipeFds[1]);
    if (reportRead < 0 || reportWrite < 0) {
        closeFd(reportRead);
        closeFd(reportWrite);
        fail(QStringLiteral("No descriptor was left for the terminal."));
        return;
    }

    // A size asked for before the start is newer than the one the launch was built with.
    const auto [columns, rows] = m_requestedSize.value_or(std::pair(launch.columns, launch.rows));
    winsize size{};
    size.ws_col = ushort(qBound(1, columns, 1000));
    size.ws_row = ushort(qBound(1, rows, 1000));
    PseudoTerminalPair pair = openPseudoTerminalPair(size);
    if (pair.master < 0) {
        const int error = errno;
        closeFd(reportRead);
        closeFd(reportWrite);
        fail(QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    const int master = pair.master;
    const int slave = pair.slave;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: async-signal-safe calls only.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) {
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction(s, &dfl, nullptr);
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A session of its own with the terminal as its controlling one, on the standard three.
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 || ::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0
            || ::dup2(slave, 2) < 0) {
            const int error = errno;
            [[maybe_unused]] ssize_t n = ::write(reportWrite, &error, sizeof error);
            ::_exit(127);
        }
        // Nothing of ours stays open but the report pipe, which exec closes.
        ::syscall(SYS_close_range, 3u, unsigned(reportWrite - 1), 0u);
        ::syscall(SYS_close_range, unsigned(reportWrite + 1), ~0u, 0u);
        int error = 0;
        if (::chdir(directory.c_str()) == 0)
            ::execve(executable.c_str(), argv.pointers.data(), envp.pointers.data());
        error = errno;
        [[maybe_unused]] ssize_t n = ::write(reportWrite, &error, sizeof error);
        ::_exit(127);
    }
    closeFd(reportWrite);
    closeFd(pair.slave);
    if (pid < 0) {
        const int error = errno;
        closeFd(reportRead);
        closeFd(pair.master);
        fail(QString::fromLocal8Bit(std::strerror(error)));
        return;
    }

    m_pid = pid;
    m_master = master;
    m_execPipe = reportRead;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_execPipe, F_SETFL, ::fcntl(m_execPipe, F_GETFL) | O_NONBLOCK);
    m_pidfd = pidfdOpen(pid);

    if (m_reader) {
        QMetaObject::invokeMethod(m_reader, [reader = m_reader, fd = m_master] { reader->watch(fd); });
    } else {
        m_readable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        connect(m_readable.get(), &QSocketNotifier::activated, this, &LinuxPseudoTerminal::readOutput);
    }
    m_writable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &LinuxPseudoTerminal::flushInput);
    m_execResult = std::make_unique<QSocketNotifier>(m_execPipe, QSocketNotifier::Read);
    connect(m_execResult.get(), &QSocketNotifier::activated, this, &LinuxPseudoTerminal::readExecFailure);
    if (m_pidfd >= 0) {
        m_exited = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        connect(m_exited.get(), &QSocketNotifier::activated, this, &LinuxPseudoTerminal::childExited);
    } else {
        qCWarning(logPlatform, "the terminal's child cannot be watched: %s", std::strerror(errno));
    }
}

void LinuxPseudoTerminal::readExecFailure()
{
    int error = 0;
    const ssize_t n = ::read(m_execPipe, &error, sizeof error);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n == ssize_t(sizeof error))
        m_execErrno = error;
    // End of file without a report: the exec happened.
    m_execResult.reset();
    closeFd(m_execPipe);
}

bool LinuxPseudoTerminal::readOnOwnThread()
{
    if (m_reader)
        return true;
    m_readThread = std::make_unique<QThread>();
    m_readThread->setObjectName(QStringLiteral("terminal output"));
    m_reader = new Reader(this);
    m_reader->moveToThread(m_readThread.get());
    m_readThread->start();
    if (m_master >= 0 && m_readable) {
        const bool enabled = m_readable->isEnabled();
        m_readable.reset();
        if (enabled)
            QMetaObject::invokeMethod(m_reader, [reader = m_reader, fd = m_master] { reader->watch(fd); });
    }
    return true;
}

void LinuxPseudoTerminal::readOutput()
{
    if (m_master < 0)
        return;
    bool closed = false;
    const QByteArray chunk = readAvailable(m_master, closed);
    if (closed && m_readable)
        m_readable->setEnabled(false);
    if (!chunk.isEmpty())
        emit output(chunk);
}

void LinuxPseudoTerminal::write(const QByteArray &bytes)
{
    if (m_master < 0 || m_ended || bytes.isEmpty())
        return;
    if (m_input.size() + bytes.size() > inputLimit) {
        qCWarning(logPlatform, "the terminal is not reading its input; %lld bytes dropped", qlonglong(bytes.size()));
        return;
    }
    m_input += bytes;
    flushInput();
}

void LinuxPseudoTerminal::flushInput()
{
    while (!m_input.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_input.constData(), size_t(m_input.size()));
        if (n > 0) {
            m_input.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            m_input.clear();
        break;
    }
    if (m_writable)
        m_writable->setEnabled(!m_input.isEmpty());
}

void LinuxPseudoTerminal::resize(int columns, int rows)
{
    if (m_master < 0) {
        if (m_pid <= 0 && !m_ended)
            m_requestedSize = std::pair(columns, rows);
        return;
    }
    winsize size{};
    size.ws_col = ushort(qBound(1, columns, 1000));
    size.ws_row = ushort(qBound(1, rows, 1000));
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void LinuxPseudoTerminal::childExited()
{
    siginfo_t info{};
    if (::waitid(idtype_t(P_PIDFD), id_t(m_pidfd), &info, WEXITED | WNOHANG) != 0)
        return;
    if (info.si_pid == 0)
        return; // not yet
    m_exited.reset();
    closeFd(m_pidfd);
    std::optional<int> code;
    if (info.si_code == CLD_EXITED)
        code = info.si_status;
    // What the child wrote last, and its exec report, arrive before its end: read where the output
    // is read, the end reported after it.
    if (m_reader) {
        QMetaObject::invokeMethod(m_reader, [reader = m_reader, self = this, code] {
            reader->drain();
            QMetaObject::invokeMethod(self, [self, code] { self->ended(code); }, Qt::QueuedConnection);
        });
        return;
    }
    readRemaining(m_master, [this](const QByteArray &chunk) { emit output(chunk); });
    ended(code);
}

void LinuxPseudoTerminal::ended(std::optional<int> code)
{
    if (m_execPipe >= 0)
        readExecFailure();
    m_ended = true;
    m_input.clear();
    if (m_writable)
        m_writable->setEnabled(false);
    if (m_execErrno) {
        emit failedToStart(QString::fromLocal8Bit(std::strerror(*m_execErrno)));
        return;
    }
    emit finished(code);
}

void LinuxPseudoTerminal::terminate()
{
    if (!running() || m_terminated)
        return;
    m_terminated = true;
    signalChild(SIGTERM);
}

pid_t LinuxPseudoTerminal::foregroundGroup() const
{
    if (m_master < 0)
        return -1;
    return ::tcgetpgrp(m_master);
}

bool LinuxPseudoTerminal::leadsGroupInSession(pid_t group, pid_t session) const
{
    return group > 1 && ::getpgid(group) == group && ::getsid(group) == session;
}

bool LinuxPseudoTerminal::childLeadsSession() const
{
    return running() && ::getsid(m_pid) == m_pid;
}

void LinuxPseudoTerminal::signalGroup(pid_t group, int signal)
{
    if (group > 1)
        ::killpg(group, signal);
}

void LinuxPseudoTerminal::signalChild(int signal)
{
    // Through the pidfd: an ended, reaped child's id may belong to someone else by now.
    if (m_pidfd >= 0 && !m_ended)
        pidfdSignal(m_pidfd, signal);
}

} // namespace marl
