/*
 * Runs LoginShellPath against small scripts that take the place of the user's login shell, and
 * checks which folders it reports. The scripts leave their arguments and process numbers as files
 * in a temporary folder, where read() picks them up. Results are examined after waiting on
 * ready(), which must complete even when the shell hangs, fails or does not exist. The last test
 * calls the parsing functions directly and starts no process.
 */
#include "Connector/LoginShellPath.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using namespace marl;
using namespace std::chrono_literals;

namespace {

class LoginShellPathTest : public ::testing::Test {
protected:
    QString shell(const QByteArray &body)
    {
        const QString path = root.path() + QStringLiteral("/shell");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }

    // A missing file gives an empty string, the same as an empty one; trimming removes the newline
    // that echo adds.
    QString read(const QString &name) const
    {
        QFile file(root.path() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    // The scripts place this between single quotes, so the path must not contain an apostrophe.
    QByteArray dir() const { return QFile::encodeName(root.path()); }

    QTemporaryDir root;
};

bool running(const QString &pid)
{
    // Gone, or a zombie left for its new parent: either way it no longer runs.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may contain some itself, so the last one ends it.
    // In "123 (sh) Z 1" it is at index 7 and the state letter at index 9.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

} // namespace

TEST_F(LoginShellPathTest, ReadsThePathTheLoginShellSetsUp)
{
    // A stand-in login shell: its profile talks and extends PATH the way version managers do,
    // then it runs the command it was given; it records its arguments and its session.
    const QString path = shell("printf '%s\\n' \"$@\" > '" + dir() + "/arguments'\n"
                               "echo 'Welcome back'\n"
                               "PATH=\"/opt/fnm/bin:relative/bin:/opt/pnpm//:/opt/fnm/bin:$PATH\"; export PATH\n"
                               "cut -d' ' -f6 /proc/$$/stat > '" + dir() + "/session'; echo $$ > '" + dir() + "/pid'\n"
                               "exec /bin/sh -c \"$4\"\n");
    // The arguments are -l, -i, -c and the command, hence $4 in the script. Field 6 of the stat
    // line is the session number, which equals the process number only for the leader of a
    // session.
    LoginShellPath login({path});
    int finished = 0;
    QObject::connect(&login, &LoginShellPath::finished, [&] { ++finished; });
    EXPECT_TRUE(login.folders().isEmpty());
    QCoro::waitFor(login.ready());
    EXPECT_TRUE(login.isDone());
    EXPECT_EQ(finished, 1);
    const QStringList folders = login.folders();
    ASSERT_GE(folders.size(), 2);
    // The relative entry and the repeat are dropped, and "/opt/pnpm//" loses its slashes. What
    // follows comes from the machine's own PATH, so only the first two are compared.
    EXPECT_EQ(folders.mid(0, 2), (QStringList{"/opt/fnm/bin", "/opt/pnpm"}));
    EXPECT_EQ(folders.count(QStringLiteral("/opt/fnm/bin")), 1);
    EXPECT_FALSE(folders.contains(QStringLiteral("relative/bin")));
    const QStringList arguments = read(QStringLiteral("arguments")).split(QLatin1Char('\n'));
    EXPECT_EQ(arguments.mid(0, 3), (QStringList{"-l", "-i", "-c"}));
    // Its own session: an interactive shell finds no terminal to take over.
    EXPECT_EQ(read(QStringLiteral("session")), read(QStringLiteral("pid")));

    // Read once: a second wait runs nothing again.
    QFile::remove(root.path() + QStringLiteral("/arguments"));
    QCoro::waitFor(login.ready());
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/arguments")));
    EXPECT_EQ(finished, 1);
}

TEST_F(LoginShellPathTest, AHangingShellIsKilledWithWhatItStarted)
{
    const QString path = shell("echo $$ > '" + dir() + "/pid'\n"
                               "sleep 1000 & echo $! > '" + dir() + "/child'\n"
                               "trap '' TERM\n"
                               "wait\n");
    // The script ignores TERM and has a background child, so neither a polite request nor killing
    // the shell alone would be enough. The short limits keep the test quick.
    LoginShellPath login({path, 200ms, 200ms});
    QCoro::waitFor(login.ready());
    EXPECT_TRUE(login.isDone());
    EXPECT_TRUE(login.folders().isEmpty());
    const QString pid = read(QStringLiteral("pid"));
    const QString child = read(QStringLiteral("child"));
    // running() answers false for an empty number, so without this check the test could pass with
    // nothing started.
    ASSERT_FALSE(pid.isEmpty());
    // The processes may take a moment to disappear, so this polls for up to 200 times 10 ms, about
    // two seconds.
    for (int k = 0; k < 200 && (running(pid) || running(child)); ++k)
        QThread::msleep(10);
    EXPECT_FALSE(running(pid));
    EXPECT_FALSE(running(child));
}

TEST_F(LoginShellPathTest, NothingUsableGivesNoFolders)
{
    // The first two print a path without the command ever running, so no markers appear. The third
    // does run it, but with nothing in PATH to report.
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"fails before the command", "echo 'PATH=/opt/x/bin'; exit 1\n"},
        {"prints no marker", "echo /opt/x/bin\n"},
        {"empty PATH", "PATH=; exec /bin/sh -c \"$4\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoginShellPath login({shell(c.body)});
        QCoro::waitFor(login.ready());
        EXPECT_TRUE(login.isDone());
        EXPECT_TRUE(login.folders().isEmpty()) << login.folders().join(QLatin1Char(':')).toStdString();
    }
    LoginShellPath missing({root.path() + QStringLiteral("/no-such-shell")});
    QCoro::waitFor(missing.ready());
    EXPECT_TRUE(missing.isDone());
    EXPECT_TRUE(missing.folders().isEmpty());
}

TEST(LoginShellPathParse, OnlyBetweenTheMarkers)
{
    const QString m = QStringLiteral("_M_");
    EXPECT_EQ(LoginShellPath::parse(QStringLiteral("noise /a\n_M_\n/usr/bin:/opt/b/\n_M_\nbye /c"), m),
              (QStringList{"/usr/bin", "/opt/b"}));
    // An opening marker without a closing one counts as cut-off output and gives nothing.
    EXPECT_TRUE(LoginShellPath::parse(QStringLiteral("_M_\n/usr/bin\n"), m).isEmpty());
    EXPECT_TRUE(LoginShellPath::parse(QStringLiteral("/usr/bin"), m).isEmpty());
    // Empty parts, the relative "./b", the entry with a tab and the second "/a" are dropped, while
    // "/a/../c" is reduced to "/c".
    EXPECT_EQ(LoginShellPath::cleaned(QStringLiteral(":/a::./b:/a/../c:/tab\there:/a")), (QStringList{"/a", "/c"}));
}
