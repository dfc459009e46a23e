#include "Apps/DetachedProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <memory>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace marl::DetachedProgram {

namespace {

// Watches one started program's pidfd until it ends, reaps it and reports; then goes.
class Watch final : public QObject {
public:
    Watch(pid_t pid, int pidfd, Ended ended)
        : QObject(QCoreApplication::instance()), m_pid(pid), m_pidfd(pidfd), m_ended(std::move(ended)),
          m_notifier(pidfd, QSocketNotifier::Read)
    {
        m_started.start();
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { reap(); });
    }
    ~Watch() override { ::close(m_pidfd); }

private:
    void reap()
    {
        siginfo_t info{};
        if (::waitid(idtype_t(P_PIDFD), id_t(m_pidfd), &info, WEXITED | WNOHANG) != 0 || info.si_pid != m_pid)
            return;
        m_notifier.setEnabled(false);
        std::optional<int> code;
        if (info.si_code == CLD_EXITED)
            code = info.si_status;
        if (m_ended)
            m_ended(code, std::chrono::milliseconds(m_started.elapsed()));
        deleteLater();
    }

    pid_t m_pid;
    int m_pidfd;
    Ended m_ended;
    QElapsedTimer m_started;
    QSocketNotifier m_notifier;
};

} // namespace

bool start(const QString &program, const QStringList &arguments, const QString &directory, Ended ended)
{
    if (program.isEmpty())
        return false;
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(directory);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Its own session: a Ctrl+C or hang-up meant for us never reaches it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return true; // unwatched: its end goes unreported
    new Watch(pid, pidfd, std::move(ended));
    return true;
}

} // namespace marl::DetachedProgram
