#include "Connector/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

using namespace marl;
using namespace std::chrono_literals;

namespace {

Result<ProcessResult> runSync(ProcessRunner::Request request)
{
    return QCoro::waitFor(ProcessRunner::run(std::move(request)));
}

ProcessRunner::Request shell(const QString &script)
{
    ProcessRunner::Request r;
    r.executable = QStringLiteral("/bin/sh");
    r.arguments = {QStringLiteral("-c"), script};
    r.environment = QMap<QString, QString>{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    r.timeout = 20s;
    return r;
}

// Collects lines from the runner's thread.
struct Lines {
    std::mutex lock;
    QStringList lines;
    std::set<std::thread::id> threads;

    std::function<void(const QString &)> sink()
    {
        return [this](const QString &line) {
            std::lock_guard guard(lock);
            lines.append(line);
            threads.insert(std::this_thread::get_id());
        };
    }
};

bool processGone(pid_t pid)
{
    // Gone or a zombie waiting for its new parent: either way it no longer runs.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ProcessRunner, CollectsStatusOutputAndErrors)
{
    const auto result = runSync(shell(QStringLiteral("printf 'out\\n'; printf 'err' >&2; exit 3")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 3);
    EXPECT_EQ(result->output, "out\n");
    EXPECT_EQ(result->errorOutput, "err");
    EXPECT_FALSE(result->timedOut);

    const auto signalled = runSync(shell(QStringLiteral("kill -TERM $$")));
    ASSERT_TRUE(signalled);
    EXPECT_EQ(signalled->status, SIGTERM);

    // Invalid UTF-8 is replaced in the collected output.
    const auto replaced = runSync(shell(QStringLiteral("printf 'a\\377b'")));
    EXPECT_EQ(replaced->output, QStringLiteral("a\uFFFDb"));
}

TEST(ProcessRunner, EnvironmentAndDirectoryAreExactlyTheGivenOnes)
{
    qputenv("MARL_RUNNER_SECRET", "leak");
    auto request = shell(QStringLiteral("env | sort; pwd"));
    request.environment->insert(QStringLiteral("ONLY"), QStringLiteral("this"));
    request.directory = QStringLiteral("/tmp");
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->output.contains(QLatin1String("ONLY=this\n")));
    EXPECT_FALSE(result->output.contains(QLatin1String("MARL_RUNNER_SECRET")));
    EXPECT_TRUE(result->output.endsWith(QLatin1String("/tmp\n")));
}

TEST(ProcessRunner, CapsOutputButDeliversEveryLine)
{
    Lines lines;
    // 150,000 lines of 20 bytes: three million bytes.
    auto request = shell(QStringLiteral("yes 0123456789012345678 | head -n 150000"));
    request.onLine = lines.sink();
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output.toUtf8().size(), ProcessRunner::outputCap);
    EXPECT_EQ(lines.lines.size(), 150000);
    EXPECT_EQ(lines.lines.last(), "0123456789012345678");
}

TEST(ProcessRunner, DropsAnOverlongLineWhileOthersArrive)
{
    Lines lines;
    auto request = shell(QStringLiteral("echo first; head -c 524289 /dev/zero | tr '\\0' x; echo; "
                                        "echo second; head -c 524288 /dev/zero | tr '\\0' y; echo; printf tail"));
    request.onLine = lines.sink();
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    ASSERT_EQ(lines.lines.size(), 4);
    EXPECT_EQ(lines.lines[0], "first");
    EXPECT_EQ(lines.lines[1], "second");
    EXPECT_EQ(lines.lines[2].size(), 524288);
    EXPECT_EQ(lines.lines[3], "tail");
}

TEST(ProcessRunner, TailComesLastFromTheSameThread)
{
    Lines lines;
    auto request = shell(QStringLiteral("i=0; while [ $i -lt 200 ]; do echo line$i; i=$((i+1)); done; printf last"));
    request.onLine = lines.sink();
    ASSERT_TRUE(runSync(request));
    ASSERT_EQ(lines.lines.size(), 201);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(lines.lines[i], QStringLiteral("line%1").arg(i));
    EXPECT_EQ(lines.lines.last(), "last");
    EXPECT_EQ(lines.threads.size(), 1u);
}

TEST(ProcessRunner, TimeOutKillsAChildThatIgnoresTerm)
{
    auto request = shell(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done"));
    request.timeout = 200ms;
    request.killAfter = 300ms;
    QElapsedTimer clock;
    clock.start();
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->status, SIGKILL);
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(result->output, "ready\n");
}

TEST(ProcessRunner, CancellationStopsTheWholeGroup)
{
    // The grandchild holds standard output; if the group stop missed it, the run would wait out the grace.
    Lines lines;
    auto request = shell(QStringLiteral("sleep 30 & echo $!; wait"));
    request.onLine = lines.sink();
    request.pipeGrace = 10s;
    CancelSource cancel;
    request.token = cancel.token();
    QTimer::singleShot(300ms, [&] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(result->timedOut);
    EXPECT_EQ(result->status, SIGTERM);
    ASSERT_EQ(lines.lines.size(), 1);
    // A dying process closes its files a moment before it is a zombie.
    const pid_t grandchild = pid_t(lines.lines[0].toInt());
    QElapsedTimer gone;
    gone.start();
    while (!processGone(grandchild) && gone.elapsed() < 2000)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(processGone(grandchild));
}

TEST(ProcessRunner, TheGroupKillReachesAGrandchildThatIgnoresTerm)
{
    // The leader ends at the polite stop; the grandchild ignores it and holds standard output. The
    // forced stop must still reach it, though the leader has already exited.
    Lines lines;
    auto request = shell(QStringLiteral("(trap '' TERM; exec sleep 30) & echo $!; wait"));
    request.onLine = lines.sink();
    request.timeout = 200ms;
    request.killAfter = 300ms;
    request.pipeGrace = 20s;
    QElapsedTimer clock;
    clock.start();
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->status, SIGTERM);
    EXPECT_LT(clock.elapsed(), 10000); // not the whole pipe grace
    ASSERT_EQ(lines.lines.size(), 1);
    // Its pipe closes while it is still being torn down.
    const pid_t grandchild = pid_t(lines.lines[0].toInt());
    QElapsedTimer gone;
    gone.start();
    while (!processGone(grandchild) && gone.elapsed() < 2000)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(processGone(grandchild));
}

TEST(ProcessRunner, AChildThatFloodsItsOutputIsStillStoppedOnTime)
{
    // It ignores the polite stop and writes faster than its lines are taken, so the pipe never
    // runs empty and only the kill ends it.
    std::atomic<qint64> count{0};
    std::atomic<bool> intact{true};
    auto request = shell(QStringLiteral("trap '' TERM; exec yes 0123456789"));
    request.onLine = [&](const QString &line) {
        ++count;
        if (line != QLatin1String("0123456789"))
            intact = false;
        // A receiver that takes a few microseconds a line.
        const auto until = std::chrono::steady_clock::now() + 5us;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    request.timeout = 500ms;
    request.killAfter = 500ms;
    std::shared_ptr<RunningProcess> handle;
    request.started = [&](const std::shared_ptr<RunningProcess> &h) { handle = h; };
    // Should the stop never come, end the child from here so the test fails instead of hanging.
    bool rescued = false;
    QTimer::singleShot(30s, [&] {
        rescued = true;
        if (handle)
            ::killpg(handle->pid(), SIGKILL);
    });
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->status, SIGKILL);
    EXPECT_TRUE(result->output.startsWith(QStringLiteral("0123456789\n0123456789\n")));
    EXPECT_GT(count.load(), 0);
    EXPECT_TRUE(intact.load()); // every line whole
}

TEST(ProcessRunner, EndsAGraceAfterTheExitWhenAGrandchildHoldsThePipe)
{
    std::shared_ptr<RunningProcess> handle;
    auto request = shell(QStringLiteral("sleep 20 & exit 4"));
    request.pipeGrace = 300ms;
    request.started = [&](const std::shared_ptr<RunningProcess> &h) { handle = h; };
    QElapsedTimer clock;
    clock.start();
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 4);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->hasEnded());
    // The child has been reaped: a stop now must not signal anything (its group id may be reused).
    handle->stop(0ms);
    ::killpg(handle->pid(), SIGKILL); // clean up the grandchild
}

TEST(ProcessRunner, StandardInput)
{
    // Closed at once: the child reads end of file immediately.
    const auto closed = runSync(shell(QStringLiteral("cat; echo done")));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->output, "done\n");

    std::shared_ptr<RunningProcess> handle;
    auto request = shell(QStringLiteral("read line; echo \"got $line\""));
    request.keepInputOpen = true;
    request.started = [&](const std::shared_ptr<RunningProcess> &h) {
        handle = h;
        h->write(QStringLiteral("code-123\n"));
        h->closeInput();
        h->closeInput();
        h->write(QStringLiteral("ignored\n"));
    };
    const auto result = runSync(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output, "got code-123\n");
    handle->write(QStringLiteral("after the end\n")); // nothing happens
}

TEST(ProcessRunner, AMissingExecutableCannotStart)
{
    ProcessRunner::Request request;
    request.executable = QStringLiteral("/nonexistent/folder/nosuch-tool");
    request.timeout = 100ms;
    const auto result = runSync(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Error::user(QStringLiteral("nosuch-tool could not start.")));

    request.executable = QStringLiteral("/tmp");
    const auto folder = runSync(request);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "tmp could not start.");
}
