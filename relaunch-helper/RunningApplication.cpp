#include "RunningApplication.h"

#include "BundleLayout.h"
#include "InstalledBuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace marl::relaunch {

namespace {

int openProcessDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

std::optional<QString> executableOf(pid_t pid)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.constData(), buffer, PATH_MAX);
    if (n <= 0)
        return std::nullopt;
    const QString target = QFile::decodeName(QByteArray(buffer, int(n)));
    // A replaced or removed executable no longer has a place on disk.
    const QString resolved = QFileInfo(target).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    return resolved;
}

} // namespace

std::optional<RunningApplication> RunningApplication::withProcessIdentifier(pid_t pid)
{
    UniqueFd descriptor(openProcessDescriptor(pid));
    if (!descriptor.valid())
        return std::nullopt;
    // Read after the descriptor is open: while the descriptor still shows the process alive, this
    // path belongs to it.
    auto executable = executableOf(pid);
    if (!executable)
        return std::nullopt;
    return RunningApplication(pid, std::move(descriptor), *executable);
}

std::vector<RunningApplication> RunningApplication::withBundleIdentifier(const QString &identifier)
{
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    std::vector<RunningApplication> found;
    for (pid_t pid : pids) {
        auto application = withProcessIdentifier(pid);
        if (!application || application->isTerminated())
            continue;
        if (application->bundleIdentifier() == identifier)
            found.push_back(std::move(*application));
    }
    return found;
}

bool RunningApplication::isTerminated() const
{
    pollfd entry{m_descriptor.get(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        // A descriptor that cannot be polled says nothing good about the process.
        return ready != 0;
    }
}

std::optional<QString> RunningApplication::bundleLocation() const
{
    const QFileInfo executable(m_executable);
    const QDir folder = executable.dir();
    if (folder.dirName() != QLatin1String(layout::executablesFolder))
        return std::nullopt;
    const QString bundle = QFileInfo(folder.absolutePath()).dir().absolutePath();
    const QString resolved = QFileInfo(bundle).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    return resolved;
}

std::optional<QString> RunningApplication::bundleIdentifier() const
{
    const auto bundle = bundleLocation();
    if (!bundle)
        return std::nullopt;
    const auto manifest = readManifest(*bundle);
    if (!manifest)
        return std::nullopt;
    const QJsonValue executable = manifest->value(QStringLiteral("executable"));
    if (!executable.isString() || *bundle + QLatin1Char('/') + executable.toString() != m_executable)
        return std::nullopt;
    const auto build = InstalledBuild::fromManifest(*manifest);
    if (!build)
        return std::nullopt;
    return build->identifier;
}

} // namespace marl::relaunch
