/*
 * Spawns a child process and turns its life into one ProcessResult. spawn() sets up the pipes,
 * input socket, pidfd and eventfd; run() then starts loop() on a detached thread and suspends
 * until finish() fires the waker. RunningProcess is the handle for writing input and stopping, and
 * it refers back to the run only weakly. A stop sends SIGTERM at once and leaves the later SIGKILL
 * to the loop. m_lock guards the exit and group state, killLock the kill time, and m_inputLock the
 * input socket.
 */
#include "Connector/ProcessRunner.h"

#include "Connector/LineBuffer.h"
#include "Runtime/Waker.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace marl {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A pidfd keeps meaning this one process, even if its number is later given to another.
int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

int pidfdSendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// The -1 makes a second close harmless, and in ProcessRun it also tells the loop that a pipe has
// ended.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

namespace detail {

// One run: a single background thread reads both pipes, reaps the child through its pidfd, keeps
// the time-out, the delayed kill and the pipe grace, and delivers every line in order.
struct ProcessRun {
    std::shared_ptr<RunningProcess> handle;
    int out = -1;
    int err = -1;
    int wake = -1; // eventfd: a stop scheduled a kill
    std::function<void(const QString &)> onLine;
    // Only standard output is split into lines; standard error is just collected.
    LineBuffer lines{ProcessRunner::lineLimit};
    QByteArray output;
    QByteArray errors;
    bool timedOut = false;
    // Written by run() before the thread starts and only read afterwards, so it needs no lock.
    std::optional<SteadyClock::time_point> timeoutAt;
    milliseconds killAfter{5000};
    milliseconds grace{2000};

    // stop() sets killAt from the caller's thread while the loop reads and clears it.
    std::mutex killLock;
    std::optional<SteadyClock::time_point> killAt;

    ProcessResult result;
    std::shared_ptr<Waker> waker;

    ~ProcessRun()
    {
        closeFd(out);
        closeFd(err);
        closeFd(wake);
    }

    static std::shared_ptr<ProcessRun> make(pid_t pid, int pidfd, int input)
    {
        auto run = std::make_shared<ProcessRun>();
        run->handle = std::shared_ptr<RunningProcess>(new RunningProcess);
        run->handle->m_pid = pid;
        run->handle->m_pidfd = pidfd;
        run->handle->m_input = input;
        // The run owns the handle, so this link has to be weak; a strong one would form a cycle
        // and neither would be freed.
        run->handle->m_run = run;
        return run;
    }

    void scheduleKill(SteadyClock::time_point when)
    {
        {
            std::lock_guard guard(killLock);
            // A kill can only move closer: with one due in 5 s, a request for 1 s replaces it and
            // a request for 8 s changes nothing.
            if (!killAt || when < *killAt)
                killAt = when;
        }
        const uint64_t one = 1;
        // Wakes the poll, which may be sleeping without a limit, so that the loop works out its
        // deadline again.
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }

    // onLine is called on the run's background thread, and the loop does nothing else until it
    // returns.
    void deliver(const QStringList &completed)
    {
        if (!onLine)
            return;
        for (const QString &line : completed)
            onLine(line);
    }

    // One read turn: at most one buffer, so a child that writes without pause cannot keep the
    // loop from its time-out and kill steps. False once the pipe has reached its end.
    bool drain(int &fd, bool isOutput)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                QByteArray &store = isOutput ? output : errors;
                // Past the cap bytes are still read, so the child does not block on a full pipe,
                // and lines are still delivered. With 152 bytes of room, a 1,000-byte read stores
                // 152 while the line buffer gets all 1,000.
                if (store.size() < ProcessRunner::outputCap)
                    store.append(buffer, std::min<qsizetype>(n, ProcessRunner::outputCap - store.size()));
                if (isOutput)
                    deliver(lines.append(QByteArrayView(buffer, n)));
                return true;
            }
            // The end comes only when every holder of the write side has closed it, including
            // processes the child started.
            if (n == 0) {
                closeFd(fd);
                return false;
            }
            if (errno == EINTR)
                continue;
            // Nothing to read right now; the pipe stays open for a later turn.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            closeFd(fd);
            return false;
        }
    }

    std::optional<SteadyClock::time_point> pendingKill()
    {
        std::lock_guard guard(killLock);
        return killAt;
    }

    // The group's forced stop is still due. The exited leader stays unreaped until then: its id
    // keeps the group id reserved, so the kill cannot reach anyone else.
    bool groupKillPending()
    {
        if (!pendingKill())
            return false;
        std::lock_guard guard(handle->m_lock);
        return handle->m_group > 0;
    }

    // Each pass first reaps and finishes if it may, then sleeps until the nearest deadline or
    // event, then handles reads, the exit, the time-out and the kill. The result can be handed
    // over before the thread ends, because a group kill may still be due.
    void loop()
    {
        std::optional<int> status;
        std::optional<SteadyClock::time_point> graceAt;
        bool finished = false;
        bool reaped = false;
        for (;;) {
            if (status && !reaped && !groupKillPending()) {
                reap();
                reaped = true;
            }
            const auto now = SteadyClock::now();
            // A process left behind by the child can hold the pipes open for long, so the grace
            // period bounds the wait for their end. graceAt is set together with status, so it has
            // a value here.
            if (!finished && status && ((out < 0 && err < 0) || now >= *graceAt)) {
                finish(*status);
                finished = true;
            }
            const std::optional<SteadyClock::time_point> kill = pendingKill();
            // After the result the thread stays only for a group kill still due.
            if (finished && reaped)
                break;

            std::optional<SteadyClock::time_point> deadline;
            const auto sooner = [&deadline](SteadyClock::time_point t) {
                if (!deadline || t < *deadline)
                    deadline = t;
            };
            if (status && !finished)
                sooner(*graceAt);
            if (!status && timeoutAt && !timedOut)
                sooner(*timeoutAt);
            if (kill)
                sooner(*kill);

            std::vector<pollfd> fds;
            if (out >= 0)
                fds.push_back({out, POLLIN, 0});
            if (err >= 0)
                fds.push_back({err, POLLIN, 0});
            // Polled only until the exit is known. An exited child's pidfd stays readable and
            // would turn the loop into a busy one.
            if (!status)
                fds.push_back({handle->m_pidfd, POLLIN, 0});
            fds.push_back({wake, POLLIN, 0});

            int wait = -1;
            if (deadline) {
                // Rounding up turns 0.4 ms into 1 rather than 0, which would spin until the
                // deadline. The clamp to one day only causes an early extra pass, and without a
                // deadline the -1 waits for an event.
                const auto left = std::chrono::ceil<milliseconds>(*deadline - now).count();
                wait = int(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
            }
            const int ready = ::poll(fds.data(), nfds_t(fds.size()), wait);
            if (ready < 0 && errno != EINTR)
                break;

            for (const pollfd &p : fds) {
                // A closed pipe may report only POLLHUP, and a read is still needed to see its
                // end.
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == out && out >= 0)
                    drain(out, true);
                else if (p.fd == err && err >= 0)
                    drain(err, false);
                else if (p.fd == wake) {
                    // Reading resets the counter, however many stops were signalled; otherwise the
                    // next poll would return at once.
                    uint64_t count = 0;
                    [[maybe_unused]] auto n = ::read(wake, &count, sizeof count);
                } else if (!status && p.fd == handle->m_pidfd) {
                    status = exitStatus();
                    // The grace period counts from the exit being noticed, not from the start of
                    // the run.
                    if (status)
                        graceAt = SteadyClock::now() + grace;
                }
            }

            const auto after = SteadyClock::now();
            if (!status && timeoutAt && !timedOut && after >= *timeoutAt) {
                // Set first so the time-out acts once. It takes the same path as a caller's stop:
                // SIGTERM now, SIGKILL after killAfter.
                timedOut = true;
                handle->stop(killAfter);
            }
            bool killDue = false;
            {
                std::lock_guard guard(killLock);
                if (killAt && after >= *killAt) {
                    // Clearing the time also ends groupKillPending(), so the next pass may reap
                    // the leader. killLock is released before m_lock is taken, so the two are not
                    // held together.
                    killAt.reset();
                    killDue = true;
                }
            }
            if (killDue) {
                std::lock_guard guard(handle->m_lock);
                if (handle->m_group > 0)
                    ::killpg(handle->m_group, SIGKILL); // the leader is not reaped yet
                else
                    handle->signalChildLocked(SIGKILL); // only while it runs
            }
        }
        // Reached without a result only when poll failed; the waiting coroutine must still resume.
        if (!finished)
            finish(status.value_or(-1));
        if (status && !reaped)
            reap();
    }

    // Data that arrives later is dropped; the tail comes after every earlier line.
    void finish(int status)
    {
        // Closing the read ends means a process still writing gets SIGPIPE or EPIPE.
        closeFd(out);
        closeFd(err);
        if (auto tail = lines.finish(); tail && onLine)
            onLine(*tail);
        handle->closeInput();
        result.status = status;
        result.output = QString::fromUtf8(output);
        result.errorOutput = QString::fromUtf8(errors);
        result.timedOut = timedOut;
        // Last on purpose: run() reads the result as soon as it resumes.
        Waker::fireQueued(waker, 1);
    }

    // The child's status once it has exited, read without reaping it.
    std::optional<int> exitStatus()
    {
        siginfo_t info{};
        int got;
        do {
            // WNOWAIT leaves the exited child as a zombie, so its process id, which is also its
            // group id, stays taken until reap().
            got = ::waitid(idtype_t(P_PIDFD), id_t(handle->m_pidfd), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (got < 0 && errno == EINTR);
        std::lock_guard guard(handle->m_lock);
        // A failed wait counts as an exit with -1, so the loop moves on instead of waiting for
        // good.
        if (got < 0) {
            handle->m_exited = true;
            return -1;
        }
        // With WNOHANG, a child that still runs leaves the zeroed si_pid untouched.
        if (info.si_pid == 0)
            return std::nullopt;
        handle->m_exited = true;
        // si_status carries either meaning: 3 after exit(3), 15 after a death by SIGTERM.
        if (info.si_code == CLD_EXITED)
            return info.si_status;
        if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
            return info.si_status;
        return -1;
    }

    // Only once it has exited, so this never blocks.
    void reap()
    {
        // m_exited is already set here, so stop() no longer looks up a process id that could be
        // reused after this.
        std::lock_guard guard(handle->m_lock);
        siginfo_t info{};
        while (::waitid(idtype_t(P_PIDFD), id_t(handle->m_pidfd), &info, WEXITED) < 0 && errno == EINTR) {
        }
        handle->m_reaped = true;
    }
};

} // namespace detail

// The run holds the handle for as long as its loop works, so the pidfd stays open for each poll
// and wait there.
RunningProcess::~RunningProcess()
{
    closeInput();
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

void RunningProcess::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::lock_guard guard(m_inputLock);
    // Text for a child that has ended, or whose input is closed, is dropped without an error.
    if (m_inputClosed || m_input < 0 || hasEnded())
        return;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed reader into an error return instead of a SIGPIPE in the
        // application. It needs a socket, which is why the child's input is not a pipe. A short
        // send continues from where it stopped.
        const ssize_t n = ::send(m_input, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        sent += n;
    }
}

void RunningProcess::closeInput()
{
    std::lock_guard guard(m_inputLock);
    // run(), finish() and the destructor can each get here. Closing only once matters because the
    // descriptor number may since belong to something else.
    if (m_inputClosed)
        return;
    m_inputClosed = true;
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
}

bool RunningProcess::hasEnded() const
{
    std::lock_guard guard(m_lock);
    return m_exited;
}

// The caller must hold m_lock, so the exit flag cannot change between the test and the signal.
void RunningProcess::signalChildLocked(int signal)
{
    if (!m_exited && m_pidfd >= 0)
        pidfdSendSignal(m_pidfd, signal);
}

// May be called repeatedly: each call sends SIGTERM again while the child runs, and the kill time
// can only move closer. After the exit it does nothing.
void RunningProcess::stop(std::chrono::milliseconds killAfter)
{
    {
        std::lock_guard guard(m_lock);
        if (m_exited)
            return;
        const pid_t group = ::getpgid(m_pid);
        // The whole group is signalled only when the child leads it and it is not the
        // application's own group, which would end the application too. Otherwise just the child
        // gets the signal.
        if (group == m_pid && group != ::getpgrp()) {
            m_group = group;
            ::killpg(group, SIGTERM);
        } else {
            m_group = 0;
            signalChildLocked(SIGTERM);
        }
    }
    // Called after m_lock is released; the weak link is empty once the run is gone.
    if (auto run = m_run.lock())
        run->scheduleKill(SteadyClock::now() + killAfter);
}

namespace ProcessRunner {

namespace {

// Returns a run whose loop has not started yet. Each failure closes what was opened and gives the
// same sentence, such as "zsh could not start." for /usr/bin/zsh.
Result<std::shared_ptr<detail::ProcessRun>> spawn(const Request &request)
{
    const auto cannotStart = [&] {
        return failUser(QFileInfo(request.executable).fileName() + QStringLiteral(" could not start."));
    };

    // Starting at -1 lets closeAll() work after any partial failure.
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int input[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int *fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &input[0], &input[1]})
            closeFd(*fd);
    };
    // Close-on-exec keeps children started at the same time from inheriting these ends, which
    // would hold the pipes open past this child's exit.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        closeAll();
        return cannotStart();
    }

    // argv and envp only point into these stores, so both must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(request.executable));
    for (const QString &a : request.arguments)
        argStore.push_back(a.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    std::vector<char *> envp;
    // A given environment replaces the application's entirely, so an empty map starts the child
    // with no variables. Without one, the child inherits environ.
    if (request.environment) {
        for (auto it = request.environment->cbegin(); it != request.environment->cend(); ++it)
            envStore.push_back(it.key().toUtf8() + '=' + it.value().toUtf8());
        for (QByteArray &e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so 0, 1 and 2 survive into the new program while
    // the originals close.
    posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const QByteArray directory = request.directory ? QFile::encodeName(*request.directory) : QByteArray();
    if (request.directory)
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Also closes descriptors elsewhere in the application that were opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Each child leads its own process group, so a stop reaches everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the calling thread's signal mask, and a blocked SIGTERM would make a polite
    // stop pass unnoticed.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    // Ignored signals stay ignored across exec, so each one is put back to its default.
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A session leader also leads its group (setpgid would then fail), so the two flags exclude each other.
    const short grouping = request.newSession ? short(POSIX_SPAWN_SETSID) : short(POSIX_SPAWN_SETPGROUP);
    // The group, mask and default settings above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, short(grouping | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argStore.front().constData(), &actions, &attributes, argv.data(),
                                      request.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        closeAll();
        return cannotStart();
    }

    // Nothing has reaped the child yet, so the id is still its own even if it has already exited.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        // Without a pidfd the child cannot be tracked safely: end it at once.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        closeAll();
        return cannotStart();
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        closeAll();
        return cannotStart();
    }

    // The parent must drop its copies of the child's ends, or its own open write ends would keep
    // the reads from ever reaching the end.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(input[1]);
    ::fcntl(outPipe[0], F_SETFL, ::fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, ::fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);

    // Ownership passes on here: the handle closes the pidfd and the input socket, the run closes
    // the two pipes and the eventfd.
    auto run = detail::ProcessRun::make(pid, pidfd, input[0]);
    run->out = outPipe[0];
    run->err = errPipe[0];
    run->wake = wake;
    return run;
}

} // namespace

QCoro::Task<Result<ProcessResult>> run(Request request)
{
    auto spawned = spawn(request);
    if (!spawned)
        co_return fail(spawned.error());
    // All fields are set before the thread starts, so the loop reads them without a lock.
    std::shared_ptr<detail::ProcessRun> process = *spawned;
    process->onLine = request.onLine;
    process->killAfter = request.killAfter;
    process->grace = request.pipeGrace;
    process->waker = Waker::make();
    if (request.timeout)
        process->timeoutAt = SteadyClock::now() + *request.timeout;

    std::shared_ptr<RunningProcess> handle = process->handle;
    std::shared_ptr<Waker> waker = process->waker;
    // The thread's own reference keeps the run alive after this coroutine returns, which a group
    // kill still due relies on.
    std::thread([process] { process->loop(); }).detach();

    // Without keepInputOpen the child reads end-of-file at once, and a write() from the started
    // callback is dropped.
    if (!request.keepInputOpen)
        handle->closeInput();
    if (request.started)
        request.started(handle);

    // The cancel callback holds the handle weakly, so a long-lived token does not keep a finished
    // process's descriptors open.
    const std::weak_ptr<RunningProcess> weak = handle;
    const milliseconds killAfter = request.killAfter;
    const int registration = request.token.onCancel([weak, killAfter] {
        if (auto h = weak.lock())
            h->stop(killAfter);
    });
    co_await wait(waker);
    request.token.removeOnCancel(registration);
    co_return process->result;
}

} // namespace ProcessRunner

} // namespace marl
