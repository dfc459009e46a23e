#include "Models/ShellQuote.h"
#include "Models/TerminalLaunchScript.h"

#include "ModelsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marl;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
};

// Runs a script with the shell its first line names, as the terminal would.
Run runScript(const QString &script, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("launch.command"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.toUtf8());
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/zsh"), {QStringLiteral("-l"), path});
    EXPECT_TRUE(p.waitForFinished(10'000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

TEST(ShellQuote, Words)
{
    EXPECT_EQ(ShellQuote::word(QString()), QStringLiteral("''"));
    EXPECT_EQ(ShellQuote::word(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    EXPECT_EQ(ShellQuote::word(QStringLiteral("a b $HOME")), QStringLiteral("'a b $HOME'"));
}

TEST(TerminalLaunchScript, Text)
{
    const QString script = TerminalLaunchScript::make(QStringLiteral("/w"), QStringLiteral("/usr/bin/env"),
                                                      {QStringLiteral("A=1"), QStringLiteral("codex")},
                                                      QStringLiteral("Connect Codex"));
    EXPECT_EQ(script, QStringLiteral("#!/bin/zsh -l\n"
                                     "# Opened by Marl for Mac. It runs one assistant session in the folder below.\n"
                                     "clear\n"
                                     "printf '%s\\n\\n' 'Connect Codex'\n"
                                     "cd -- '/w' || { printf 'The folder could not be opened.\\n'; exit 1; }\n"
                                     "'/usr/bin/env' 'A=1' 'codex'\n"));
    EXPECT_TRUE(TerminalLaunchScript::make("/w", "codex", {}, "b").endsWith(QStringLiteral("\n'codex'\n")));
    EXPECT_EQ(TerminalLaunchScript::make("/w", "codex", {}, "b").count(u'\n'), 6);
}

TEST(TerminalLaunchScript, RunsLiterallyUnderZsh)
{
    if (!QFile::exists(QStringLiteral("/bin/zsh")))
        GTEST_SKIP() << "zsh is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("-it's $HOME `x` ü"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QStringList arguments = {QStringLiteral("%s"), QStringLiteral("$HOME"), QStringLiteral("a b"),
                                   QStringLiteral("it's"), QStringLiteral("`id`!*"), QStringLiteral("line\nfeed"), QString()};
    const auto run = runScript(TerminalLaunchScript::make(folder, QStringLiteral("printf"),
                                                          QStringList{QStringLiteral("[%s]")} + arguments + QStringList{},
                                                          QStringLiteral("100% done \\n here")),
                               dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("100% done \\n here\n\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("[%s][$HOME][a b][it's][`id`!*][line\nfeed][]")))
        << run.out.toStdString();

    // The working folder is the quoted one.
    const auto pwd = runScript(TerminalLaunchScript::make(folder, QStringLiteral("pwd"), {}, QStringLiteral("b")), dir);
    EXPECT_TRUE(pwd.out.trimmed().endsWith(folder)) << pwd.out.toStdString();

    const auto missing = runScript(
        TerminalLaunchScript::make(dir.filePath(QStringLiteral("missing")), QStringLiteral("echo"), {"ran"}, "b"), dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.contains(QStringLiteral("The folder could not be opened.\n")));
    EXPECT_FALSE(missing.out.contains(QStringLiteral("ran")));
}
