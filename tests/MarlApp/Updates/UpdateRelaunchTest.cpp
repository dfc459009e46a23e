// The application's side of the relaunch handshake, against small stand-in helpers and the real
// relaunch helper.
#include "Updates/UpdateRelaunch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <csignal>

#include <sys/types.h>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh folder for its scripts and its record. A test that needs to know what a
// helper did polls the record, as the helper runs on its own.
class Handshake : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A stand-in helper: a shell script; $RECORD names a file it may write into.
    QString helper(const QByteArray &body)
    {
        // The counter gives every script its own name (helper-1, helper-2), so a test can write
        // several without touching one that still runs.
        const QString path = dir.filePath(QStringLiteral("helper-%1").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nRECORD='" + QFile::encodeName(record()) + "'\n" + body + "\n");
        // Linux refuses to execute a file that is open for writing, so the script is closed before
        // anyone starts it.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QString record() const { return dir.filePath(QStringLiteral("record")); }

    // The process id a helper wrote into the record.
    pid_t waitForPid()
    {
        // Returns at the first successful open, so the helper has to put the record there
        // complete, by renaming a finished file. A half-written one would be read as a wrong
        // number or as 0.
        QElapsedTimer timer;
        timer.start();
        do {
            QFile file(record());
            if (file.open(QIODevice::ReadOnly))
                return pid_t(file.readAll().toInt());
            QThread::msleep(10);
        } while (timer.elapsed() < 5000);
        // Timed out. waitForEnd returns false for 0, so the caller's assertion fails.
        return 0;
    }

    // Until the process has exited (its descriptors are closed from then on, reaped or not).
    static bool waitForEnd(pid_t pid)
    {
        QElapsedTimer timer;
        timer.start();
        while (pid > 0 && timer.elapsed() < 10000) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // No entry under /proc means the process has exited and been reaped.
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray line = stat.readAll();
            // The command name stands in parentheses and may itself hold spaces or parentheses, so
            // the last one is sought. In "4711 (helper-1) Z 1" it is at index 14 and the state
            // letter at 16.
            const qsizetype close = line.lastIndexOf(')');
            // Z is a process that has exited but was not reaped yet.
            if (close < 0 || line.mid(close + 2, 1) == "Z")
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // Gives back the last content read even when the time runs out, so the caller's comparison
    // prints what was there instead.
    QByteArray waitForRecord(const QByteArray &expected, int ms = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray content;
        do {
            QFile file(record());
            if (file.open(QIODevice::ReadOnly))
                content = file.readAll();
            if (content == expected)
                break;
            QThread::msleep(10);
        } while (timer.elapsed() < ms);
        return content;
    }

    // Blocks the test until the handshake has succeeded or failed, running the event loop
    // meanwhile. A helper sees 813 as its second argument.
    Result<UpdateRelaunch> start(const QString &program, std::chrono::milliseconds wait = 2000ms)
    {
        return QCoro::waitFor(UpdateRelaunch::start(QStringLiteral("813"), program, wait));
    }

    QTemporaryDir dir;
    int count = 0;
};

TEST_F(Handshake, AConfirmedHelperGetsItsArgumentsAndExactlyOneCommitByte)
{
    // The arguments are written before READY, so they are complete once start returns. cat ends at
    // end of input, so the record appears only after the application's end of the pipe is closed
    // and holds everything that was sent.
    const QString program = helper(R"sh(printf '%s %s\n' "$1" "$2" > "$RECORD.args"; printf 'READY\n'; cat > "$RECORD.tmp"; mv "$RECORD.tmp" "$RECORD")sh");
    auto relaunch = start(program);
    ASSERT_TRUE(relaunch.has_value()) << relaunch.error().message().toStdString();
    ASSERT_TRUE(relaunch->commit().has_value());
    EXPECT_EQ(waitForRecord(QByteArray("\x01", 1)), QByteArray("\x01", 1));
    QFile args(record() + QStringLiteral(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), QByteArray::number(QCoreApplication::applicationPid()) + " 813\n");
}

// wc counts what cat received before its input ended, so "read 0" shows both that the input was
// closed and that no commit byte came first.
TEST_F(Handshake, CancellingGivesTheHelperEndOfInputWithoutAByte)
{
    // The helper ignores the termination so it can report what it read.
    const QString program = helper(R"sh(trap '' TERM; printf 'READY\n'; cat > "$RECORD.tmp"; echo "read $(wc -c < "$RECORD.tmp")" > "$RECORD")sh");
    auto relaunch = start(program);
    ASSERT_TRUE(relaunch.has_value());
    relaunch->cancel();
    EXPECT_EQ(waitForRecord("read 0\n"), QByteArray("read 0\n"));
}

TEST_F(Handshake, AnythingButTheSixReadyBytesIsRejected)
{
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"no line feed", "printf 'READY'; cat > /dev/null"},
        {"carriage return", "printf 'READY\\r\\n'; cat > /dev/null"},
        {"lower case", "printf 'ready\\n'; cat > /dev/null"},
        {"other text", "printf 'HELLO!\\n'; cat > /dev/null"},
        {"nothing, then exit", "exit 1"},
        {"end of output only", "exec >&-; cat > /dev/null"},
    };
    // The limit of 1500 ms lies below start's default wait of 2000 ms, so a rejection by timeout
    // would fail the case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const auto relaunch = start(helper(c.body));
        EXPECT_FALSE(relaunch.has_value());
        // Rejected at once, not after the whole wait (the output ended or held the wrong bytes).
        EXPECT_LT(timer.elapsed(), 1500);
    }
}

// The helper would speak after 600 ms but is given 200. Returning within 550 ms shows that the
// wait ended by itself, not by the late READY.
TEST_F(Handshake, ALateHelperIsTerminatedAndRejected)
{
    const QString program = helper(R"sh(sleep 0.6; printf 'READY\n'; echo late > "$RECORD")sh");
    QElapsedTimer timer;
    timer.start();
    const auto relaunch = start(program, 200ms);
    EXPECT_FALSE(relaunch.has_value());
    EXPECT_LT(timer.elapsed(), 550);
    // Goes past the 600 ms at which a surviving script would write its record, so a missing record
    // means it was stopped.
    QThread::msleep(700);
    EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(Handshake, CommittingToAHelperThatDiedFailsInsteadOfEndingTheApplication)
{
    // No SIGPIPE handler: if the write raised SIGPIPE, this test process would die.
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    // $$ is the script's own process id. It is renamed into place complete, as waitForPid reads
    // the record once.
    const QString program = helper(R"sh(printf 'READY\n'; printf '%s' $$ > "$RECORD.tmp"; mv "$RECORD.tmp" "$RECORD"; exit 0)sh");
    auto relaunch = start(program);
    ASSERT_TRUE(relaunch.has_value());
    // While the helper lives, the pipe still has a reader and the write could succeed. Only after
    // its end does the commit meet a closed pipe.
    ASSERT_TRUE(waitForEnd(waitForPid()));
    const auto committed = relaunch->commit();
    EXPECT_FALSE(committed.has_value());
}

TEST_F(Handshake, AHelperThatCannotBeStartedIsAnError)
{
    EXPECT_FALSE(start(dir.filePath(QStringLiteral("missing"))).has_value());
}

TEST_F(Handshake, TheRealHelperRefusesAnApplicationOutsideABuildFolder)
{
    QElapsedTimer timer;
    timer.start();
    // The application asking here is this test program. An answer within 3000 ms of a 5000 ms wait
    // shows that the helper refused, not that the time ran out.
    const auto relaunch = start(QStringLiteral(MARL_RELAUNCH_HELPER), 5000ms);
    EXPECT_FALSE(relaunch.has_value());
    EXPECT_LT(timer.elapsed(), 3000);
}

} // namespace
