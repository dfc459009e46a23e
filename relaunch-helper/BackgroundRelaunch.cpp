#include "BackgroundRelaunch.h"

#include "BundleLayout.h"
#include "InstalledBuild.h"
#include "RunningApplication.h"
#include "StaticCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

extern char **environ;

namespace marl::relaunch {

namespace {

constexpr char readyLine[] = "READY\n";
constexpr unsigned char commitByte = 0x01;
constexpr char logIdentifier[] = "com.marlworks.marl.mac";
constexpr char logCategory[] = "UpdateRelaunch";

const QStringList &applicationIdentifiers()
{
    static const QStringList identifiers{QStringLiteral("com.marlworks.marl.mac"),
                                         QStringLiteral("com.marlworks.marl.mac.dev")};
    return identifiers;
}

std::optional<QString> ownExecutable()
{
    char buffer[4096];
    std::memset(buffer, 0, sizeof buffer);
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n < 1)
        return std::nullopt;
    const QString resolved = QFileInfo(QFile::decodeName(buffer)).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    return resolved;
}

QString resolved(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

Outcome<void> writeReady()
{
    for (;;) {
        const ssize_t n = ::write(STDOUT_FILENO, readyLine, 6);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(RelaunchFailure::system(errno));
        if (n != 6)
            return std::unexpected(RelaunchFailure::system(EIO));
        return {};
    }
}

// True only for the commit byte; end of input and any other byte mean "do nothing".
Outcome<bool> readCommit()
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(RelaunchFailure::system(errno));
        return n == 1 && byte == commitByte;
    }
}

Outcome<void> sleepMonotonic(std::chrono::milliseconds duration)
{
    timespec remaining{time_t(duration.count() / 1000), long(duration.count() % 1000) * 1'000'000L};
    for (;;) {
        const int result = ::clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining);
        if (result == 0)
            return {};
        if (result != EINTR)
            return std::unexpected(RelaunchFailure::system(result));
    }
}

bool sameFolder(int directory, const QString &path)
{
    struct stat held {};
    struct stat named {};
    if (::fstat(directory, &held) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Starts the verified executable itself (by its descriptor), in a session of its own, with the
// argument that keeps its window closed. Returns once the program has been started.
Outcome<void> openApplication(int executable, const QString &path)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::unexpected(RelaunchFailure::system(errno));
    QByteArray program = QFile::encodeName(path);
    QByteArray hidden = BackgroundRelaunch::hiddenArgument().toUtf8();
    char *argv[] = {program.data(), hidden.data(), nullptr};

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(RelaunchFailure::system(error));
    }
    if (child == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            if (null > STDERR_FILENO)
                ::close(null);
        }
        ::fexecve(executable, argv, environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof error)) {
        ::waitpid(child, nullptr, 0);
        return std::unexpected(RelaunchFailure::system(error));
    }
    return {};
}

} // namespace

std::optional<std::int32_t> BackgroundRelaunch::processIdentifier(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return std::int32_t(value);
}

std::optional<QString> BackgroundRelaunch::enclosingApp(const QString &executable)
{
    const QString helpers = QFileInfo(executable).absolutePath();
    const QString libexec = QFileInfo(helpers).absolutePath();
    if (QFileInfo(helpers).fileName() != QLatin1String(layout::helpersFolder)
        || QFileInfo(libexec).fileName() != QLatin1String(layout::helpersParentFolder))
        return std::nullopt;
    return QFileInfo(libexec).absolutePath();
}

int BackgroundRelaunch::compareNumerically(const QString &left, const QString &right)
{
    const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            qsizetype endLeft = i;
            qsizetype endRight = j;
            while (endLeft < left.size() && isDigit(left[endLeft]))
                ++endLeft;
            while (endRight < right.size() && isDigit(right[endRight]))
                ++endRight;
            // Compare the runs by value without converting: drop leading zeros, then the longer
            // run is larger, and equal lengths compare digit by digit.
            qsizetype a = i;
            qsizetype b = j;
            while (a + 1 < endLeft && left[a] == QLatin1Char('0'))
                ++a;
            while (b + 1 < endRight && right[b] == QLatin1Char('0'))
                ++b;
            const qsizetype lengthLeft = endLeft - a;
            const qsizetype lengthRight = endRight - b;
            if (lengthLeft != lengthRight)
                return lengthLeft < lengthRight ? -1 : 1;
            for (; a < endLeft; ++a, ++b) {
                if (left[a] != right[b])
                    return left[a] < right[b] ? -1 : 1;
            }
            i = endLeft;
            j = endRight;
            continue;
        }
        if (left[i] != right[j])
            return left[i] < right[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < left.size())
        return 1;
    if (j < right.size())
        return -1;
    return 0;
}

Outcome<std::vector<CodeRequirement>> BackgroundRelaunch::signingRequirements(pid_t pid, const QString &identifier,
                                                                              const QByteArray &updateKey)
{
    const auto missing = std::unexpected(RelaunchFailure(RelaunchError::signingIdentityMissing));
    const auto application = RunningApplication::withProcessIdentifier(pid);
    if (!application || application->isTerminated())
        return missing;
    const auto bundle = application->bundleLocation();
    if (!bundle)
        return missing;
    const auto code = StaticCode::create(*bundle);
    if (!code)
        return missing;
    const auto information = code->signingInformation();
    if (!information || information->identifier != identifier)
        return missing;

    std::vector<CodeRequirement> requirements;
    if (information->certificate)
        requirements.push_back({identifier, *information->certificate});
    if (applicationIdentifiers().contains(identifier) && updateKey.size() == 32)
        requirements.push_back({identifier, updateKey});
    if (requirements.empty())
        return missing;
    return requirements;
}

Outcome<void> BackgroundRelaunch::run(const QStringList &arguments, const RelaunchSettings &settings)
{
    const auto fail = [](RelaunchError error) { return std::unexpected(RelaunchFailure(error)); };

    if (arguments.size() != 2)
        return fail(RelaunchError::invalidArguments);
    const auto pid = processIdentifier(arguments[0]);
    if (!pid || *pid < 2)
        return fail(RelaunchError::invalidArguments);
    const QString expectedBuild = arguments[1];
    if (expectedBuild.isEmpty())
        return fail(RelaunchError::invalidArguments);

    const auto executable = ownExecutable();
    if (!executable)
        return fail(RelaunchError::originalAppMissing);
    const auto enclosing = enclosingApp(*executable);
    if (!enclosing)
        return fail(RelaunchError::originalAppMissing);
    const QString applicationLocation = resolved(*enclosing);
    if (applicationLocation.isEmpty())
        return fail(RelaunchError::originalAppMissing);

    const auto oldApplication = RunningApplication::withProcessIdentifier(*pid);
    if (!oldApplication)
        return fail(RelaunchError::originalAppMissing);
    if (oldApplication->bundleLocation() != applicationLocation)
        return fail(RelaunchError::originalAppMissing);
    if (oldApplication->isTerminated())
        return fail(RelaunchError::originalAppMissing);
    const auto oldBuild = InstalledBuild::read(applicationLocation);
    if (!oldBuild)
        return fail(RelaunchError::originalAppMissing);
    if (oldApplication->bundleIdentifier() != oldBuild->identifier)
        return fail(RelaunchError::originalAppMissing);
    if (compareNumerically(expectedBuild, oldBuild->build) <= 0)
        return fail(RelaunchError::originalAppMissing);

    const auto requirements = signingRequirements(*pid, oldBuild->identifier, settings.updateKey);
    if (!requirements)
        return std::unexpected(requirements.error());

    if (auto written = writeReady(); !written)
        return written;
    const auto commit = readCommit();
    if (!commit)
        return std::unexpected(commit.error());
    if (!*commit)
        return {};

    const InstalledBuild accepted{oldBuild->identifier, expectedBuild};
    const auto deadline = std::chrono::steady_clock::now() + settings.waitLimit;
    for (;;) {
        if (oldApplication->isTerminated() && InstalledBuild::read(applicationLocation) == accepted)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(RelaunchError::timedOut);
        if (auto slept = sleepMonotonic(settings.pollInterval); !slept)
            return slept;
    }
    if (settings.afterWait)
        settings.afterWait();

    const auto code = StaticCode::create(applicationLocation);
    if (!code)
        return fail(RelaunchError::signatureChanged);
    std::optional<UniqueFd> verifiedExecutable;
    for (const CodeRequirement &requirement : *requirements) {
        verifiedExecutable = code->checkValidity(requirement);
        if (verifiedExecutable)
            break;
    }
    // What was checked is the folder held open: it must be the build the wait accepted (the wait
    // read it by path, so another build signed with the same key may have been swapped in since),
    // and it must still be the folder at the location.
    if (!verifiedExecutable || InstalledBuild::fromManifest(code->manifest()) != accepted
        || !sameFolder(code->directory(), applicationLocation))
        return fail(RelaunchError::signatureChanged);

    for (const RunningApplication &running : RunningApplication::withBundleIdentifier(oldBuild->identifier)) {
        if (running.isTerminated())
            continue;
        if (running.bundleLocation() == applicationLocation)
            return {};
    }

    const QString executablePath = applicationLocation + QLatin1Char('/')
        + code->manifest().value(QStringLiteral("executable")).toString();
    return openApplication(verifiedExecutable->get(), executablePath);
}

void BackgroundRelaunch::report(const RelaunchFailure &failure)
{
    const std::string message = failure.message();
    ::openlog(logIdentifier, LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%s: %s", logCategory, message.c_str());
    ::closelog();
    const std::string line = message + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

int BackgroundRelaunch::main(int argc, char **argv, const RelaunchSettings &settings)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto outcome = run(arguments, settings);
    if (outcome)
        return 0;
    report(outcome.error());
    return 1;
}

} // namespace marl::relaunch
