#include "Process/HelperProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace marl {

namespace {

void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

HelperProcess::~HelperProcess()
{
    closeQuietly(m_input);
    closeQuietly(m_output);
}

Result<std::shared_ptr<HelperProcess>> HelperProcess::launch(const QString &program, const QStringList &arguments)
{
    std::shared_ptr<HelperProcess> process(new HelperProcess);
    int input[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return failUser(QStringLiteral("The helper's input could not be prepared: %1").arg(systemMessage(errno)));
    // Only our end ever writes; the helper's end only reads.
    ::shutdown(input[0], SHUT_WR);
    ::shutdown(input[1], SHUT_RD);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(input[0]);
        ::close(input[1]);
        return failUser(QStringLiteral("The helper's output could not be prepared: %1").arg(systemMessage(error)));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> storage{path};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return failUser(QStringLiteral("The helper could not be started: %1").arg(systemMessage(spawned)));
    }
    process->m_pid = pid;
    process->m_input = input[1];
    process->m_output = output[0];
    return process;
}

std::optional<QByteArray> HelperProcess::readOnce(qsizetype limit, std::chrono::milliseconds wait)
{
    int fd;
    {
        std::lock_guard guard(m_lock);
        fd = m_output;
        m_output = -1;
    }
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, int(wait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (entry.revents & POLLIN)) {
        QByteArray buffer(limit, '\0');
        ssize_t n;
        do {
            n = ::read(fd, buffer.data(), size_t(limit));
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            buffer.truncate(n);
            result = buffer;
        }
    }
    ::close(fd);
    return result;
}

Result<> HelperProcess::write(const QByteArray &bytes)
{
    std::lock_guard guard(m_lock);
    if (m_input < 0)
        return failUser(systemMessage(EBADF));
    ssize_t n;
    do {
        n = ::send(m_input, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return failUser(systemMessage(errno));
    if (n != bytes.size())
        return failUser(systemMessage(EIO));
    return {};
}

void HelperProcess::closeInput()
{
    std::lock_guard guard(m_lock);
    closeQuietly(m_input);
}

bool HelperProcess::isRunning()
{
    std::lock_guard guard(m_lock);
    if (m_collected || m_pid <= 0)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid || (done < 0 && errno == ECHILD))
        m_collected = true;
    return !m_collected;
}

void HelperProcess::terminate()
{
    if (!isRunning())
        return;
    std::lock_guard guard(m_lock);
    // Not collected yet, so the id still names our child.
    ::kill(m_pid, SIGTERM);
    m_collected = true;
    std::thread([pid = m_pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

} // namespace marl
