#include "NamedPipes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::test {

using namespace std::chrono_literals;

bool makeNamedPipe(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    return ::mkfifo(native.constData(), 0600) == 0;
}

bool endsPromptly(const std::function<void()> &work, const QStringList &pipes)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    const bool prompt = done;
    while (!done) {
        // Opening for writing wakes a reader blocked in open(); closing at once gives it end of file.
        for (const QString &pipe : pipes) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        std::this_thread::sleep_for(5ms);
    }
    worker.join();
    return prompt;
}

} // namespace marl::test
