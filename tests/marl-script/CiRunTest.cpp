// .ci/run from a copy of the checkout whose ./marl and CI tools are stand-ins: each notes its
// call and ends with the status the case gives it, so every step's failure can be seen without a
// build.
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// In the order CI records them.
const QStringList ciSteps = {QStringLiteral("plain-build"), QStringLiteral("warnings"), QStringLiteral("plain-suite"),
                             QStringLiteral("sanitize-build"), QStringLiteral("sanitize"), QStringLiteral("package")};

struct CiRun {
    int exitCode = -1;
    QString output;
    QStringList calls; // one line per stand-in call: "<step> <arguments>"
    QString steps;     // build/ci/steps.txt
};

class CiScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        checkout = m_dir.path();
        ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/.ci")));
        ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/tools")));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("MARL_SOURCE_DIR") + QStringLiteral("/.ci/run"),
                                checkout + QStringLiteral("/.ci/run")));
    }

    // A stand-in that notes which step called it, runs <extra> and ends with the status the file
    // statuses/<step> holds (0 without one).
    void standIn(const QString &path, const QByteArray &extra = {})
    {
        QFile file(checkout + QLatin1Char('/') + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/bash\n"
                   "case \"$*\" in\n"
                   "  build) step=plain-build ;; test) step=plain-suite ;;\n"
                   "  'build --sanitize') step=sanitize-build ;; 'test --sanitize') step=sanitize ;;\n"
                   "  build/default\\ *) step=warnings ;; *) step=package ;;\n"
                   "esac\n"
                   "echo \"$step $*\" >>'" + checkout.toUtf8() + "/calls'\n"
                   "echo \"output of $step\"\n"
                   + extra
                   + "echo \"end $step\" >>'" + checkout.toUtf8() + "/calls'\n"
                   + "exit $(cat '" + checkout.toUtf8() + "/statuses/'$step 2>/dev/null || echo 0)\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void standIns(const QByteArray &marlExtra = {}, const QByteArray &packageExtra = {})
    {
        standIn(QStringLiteral("marl"), marlExtra);
        standIn(QStringLiteral("tools/check-build-warnings"));
        standIn(QStringLiteral("tools/check-release-package"), packageExtra);
    }

    CiRun run(const QStringList &failing = {}, const QString &pathFirst = {})
    {
        QDir(checkout + QStringLiteral("/statuses")).removeRecursively();
        QDir().mkpath(checkout + QStringLiteral("/statuses"));
        for (const QString &step : failing) {
            QFile status(checkout + QStringLiteral("/statuses/") + step);
            EXPECT_TRUE(status.open(QIODevice::WriteOnly));
            status.write("3\n");
        }
        QFile::remove(checkout + QStringLiteral("/calls"));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        if (!pathFirst.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PATH"), pathFirst + u':' + env.value(QStringLiteral("PATH")));
            process.setProcessEnvironment(env);
        }
        process.start(QStringLiteral("bash"), {checkout + QStringLiteral("/.ci/run")});
        CiRun result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << ".ci/run did not finish";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromUtf8(process.readAll());
        QFile calls(checkout + QStringLiteral("/calls"));
        if (calls.open(QIODevice::ReadOnly))
            result.calls = QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QFile steps(checkout + QStringLiteral("/build/ci/steps.txt"));
        if (steps.open(QIODevice::ReadOnly))
            result.steps = QString::fromUtf8(steps.readAll());
        return result;
    }

    static QStringList stepsCalled(const CiRun &r)
    {
        QStringList names;
        for (const QString &call : r.calls) {
            if (!call.startsWith(QStringLiteral("end ")))
                names << call.section(QLatin1Char(' '), 0, 0);
        }
        return names;
    }

    // Where in the stand-ins' notes a step started ("<step> ...") or ended ("end <step>").
    static qsizetype noted(const CiRun &r, const QString &what)
    {
        for (qsizetype i = 0; i < r.calls.size(); ++i) {
            if (r.calls.at(i) == what || r.calls.at(i).startsWith(what + u' '))
                return i;
        }
        return -1;
    }

    QString checkout;

private:
    QTemporaryDir m_dir;
};

// Whichever step fails, the others still run, the run fails and names that step; when none
// fails, the run passes. Each step's time and result is in the table at the end.
TEST_F(CiScript, EveryStepRunsAndAFailedOneFailsTheRunByName)
{
    ASSERT_NO_FATAL_FAILURE(standIns());
    QList<QStringList> cases = {{}};
    for (const QString &step : ciSteps)
        cases.append({step});
    cases.append({QStringLiteral("warnings"), QStringLiteral("sanitize")});
    for (const QStringList &failing : cases) {
        SCOPED_TRACE(qPrintable(failing.join(u' ')));
        const CiRun r = run(failing);
        QStringList called = stepsCalled(r);
        called.sort();
        QStringList all = ciSteps;
        all.sort();
        EXPECT_EQ(called, all) << qPrintable(r.output);
        for (const QString &step : ciSteps) {
            const QStringList row = r.steps.split(u'\n').filter(QRegularExpression(QStringLiteral("^%1 +\\d+ s ").arg(step)));
            ASSERT_EQ(row.size(), 1) << qPrintable(step) << "\n" << qPrintable(r.steps);
            EXPECT_EQ(row.first().contains(QStringLiteral("FAILED (3)")), failing.contains(step)) << qPrintable(row.first());
            EXPECT_EQ(r.output.contains(QStringLiteral("[ci] step %1 FAILED").arg(step)), failing.contains(step)) << qPrintable(r.output);
        }
        if (failing.isEmpty()) {
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.output);
            EXPECT_TRUE(r.output.contains(QStringLiteral("[ci] every step passed"))) << qPrintable(r.output);
        } else {
            EXPECT_EQ(r.exitCode, 1) << qPrintable(r.output);
            QStringList inOrder;
            for (const QString &step : ciSteps) {
                if (failing.contains(step))
                    inOrder << step;
            }
            EXPECT_TRUE(r.output.contains(QStringLiteral("[ci] FAILED: ") + inOrder.join(u' '))) << qPrintable(r.output);
        }
    }
}

// A failed suite's cases are named in the table at the end, which is often all of a run that is
// kept; a passing step names none.
TEST_F(CiScript, AFailedSuitesCasesAreNamedAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(standIns("if [ \"$*\" = test ]; then printf '100%% tests passed\\nThe following tests FAILED:\\n"
                                     "\\t 12 - Chat.AReplyStreams (Failed)\\n\\t1500 - Live.KateTypes (Timeout)\\n"
                                     "Errors while running CTest\\n'; fi\n"));
    const CiRun r = run({QStringLiteral("plain-suite")});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.output);
    const QStringList lines = r.steps.split(u'\n');
    const qsizetype row = lines.indexOf(QRegularExpression(QStringLiteral("plain-suite .*FAILED.*")));
    ASSERT_GE(row, 0) << qPrintable(r.steps);
    const QStringList named = lines.filter(QStringLiteral("failed: "));
    EXPECT_EQ(named, QStringList({QStringLiteral("    failed: 12 - Chat.AReplyStreams (Failed)"),
                                  QStringLiteral("    failed: 1500 - Live.KateTypes (Timeout)")}))
        << qPrintable(r.steps);
    EXPECT_GT(lines.indexOf(named.value(0)), row);
    EXPECT_TRUE(r.output.endsWith(QStringLiteral("[ci] FAILED: plain-suite\n"))) << qPrintable(r.output);

    // A suite that passed names nothing, whatever it printed.
    const CiRun passing = run();
    EXPECT_FALSE(passing.steps.contains(QStringLiteral("failed: "))) << qPrintable(passing.steps);
}

// The warning check reads the output of the plain tree's build; the package's log is kept and,
// when it fails, its end shown.
TEST_F(CiScript, TheWarningCheckReadsThePlainBuildsOutput)
{
    ASSERT_NO_FATAL_FAILURE(standIns());
    const CiRun r = run({QStringLiteral("package")});
    EXPECT_TRUE(r.calls.contains(QStringLiteral("warnings build/default build/ci/plain-build.log"))) << qPrintable(r.calls.join(u'\n'));
    QFile log(checkout + QStringLiteral("/build/ci/plain-build.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("output of plain-build"));
    EXPECT_TRUE(r.output.contains(QStringLiteral("output of package"))) << qPrintable(r.output);
}

// The instrumented tree and the release package are built beside the plain suite, at the lowest
// priority and at the normal one once the suite is done (where the user may raise a priority
// again: root). The sanitized suite waits for its tree and the plain suite.
TEST_F(CiScript, TheSanitizedTreeAndThePackageAreBuiltBesideThePlainSuite)
{
    const QByteArray marker = checkout.toUtf8() + "/suite-running";
    const QByteArray nice = "$(cut -d' ' -f19 /proc/$$/stat)";
    // The suite lasts until the package and the sanitized build have noted their priorities; each
    // notes its priority again once the suite has ended.
    ASSERT_NO_FATAL_FAILURE(standIns(
        "if [ \"$*\" = test ]; then : >'" + marker + "'; for i in $(seq 600); do [ -s '" + checkout.toUtf8() + "/nice-during' ] && [ -s '" + checkout.toUtf8() + "/sanitize-nice-during' ] && break; sleep 0.05; done; rm '" + marker + "'; fi\n"
        "if [ \"$*\" = 'build --sanitize' ]; then echo " + nice + " >'" + checkout.toUtf8() + "/sanitize-nice-during'; "
        "for i in $(seq 600); do [ -e '" + marker + "' ] || break; sleep 0.05; done; "
        + (geteuid() == 0 ? "for i in $(seq 600); do [ " + nice + " = 19 ] || break; sleep 0.05; done; " : QByteArray())
        + "echo " + nice + " >'" + checkout.toUtf8() + "/sanitize-nice-after'; fi\n",
        "for i in $(seq 600); do [ -e '" + marker + "' ] && break; sleep 0.05; done\n"
        "echo " + nice + " >'" + checkout.toUtf8() + "/nice-during'\n"
        "for i in $(seq 600); do [ -e '" + marker + "' ] || break; sleep 0.05; done\n"
        // Only root may lower a priority; for root, CI does so right after the suite.
        + (geteuid() == 0 ? "for i in $(seq 600); do [ " + nice + " = 19 ] || break; sleep 0.05; done\n" : QByteArray()) +
        "echo " + nice + " >'" + checkout.toUtf8() + "/nice-after'\n"));
    const CiRun r = run();
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.output);
    const auto read = [this](const char *name) {
        QFile file(checkout + QLatin1Char('/') + QString::fromLatin1(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unread");
    };
    EXPECT_EQ(read("nice-during"), QByteArray("19"));
    EXPECT_EQ(read("nice-after"), geteuid() == 0 ? QByteArray("0") : QByteArray("19"));
    EXPECT_EQ(read("sanitize-nice-during"), QByteArray("19"));
    EXPECT_EQ(read("sanitize-nice-after"), geteuid() == 0 ? QByteArray("0") : QByteArray("19"));
    const QString calls = r.calls.join(u'\n');
    EXPECT_LT(noted(r, QStringLiteral("end plain-build")), noted(r, QStringLiteral("sanitize-build"))) << qPrintable(calls);
    EXPECT_LT(noted(r, QStringLiteral("end plain-build")), noted(r, QStringLiteral("package"))) << qPrintable(calls);
    EXPECT_LT(noted(r, QStringLiteral("sanitize-build")), noted(r, QStringLiteral("end plain-suite"))) << qPrintable(calls);
    EXPECT_LT(noted(r, QStringLiteral("end sanitize-build")), noted(r, QStringLiteral("sanitize"))) << qPrintable(calls);
    EXPECT_LT(noted(r, QStringLiteral("end plain-suite")), noted(r, QStringLiteral("sanitize"))) << qPrintable(calls);
}

// An instrumented tree configured earlier (with other options, or none) is not reused: the run
// builds its own from nothing.
TEST_F(CiScript, AnEarlierSanitizerTreeIsNotReused)
{
    ASSERT_NO_FATAL_FAILURE(standIns("if [ \"$*\" = 'build --sanitize' ] && [ -e build/sanitize/CMakeCache.txt ]; then "
                                     "echo 'found an earlier tree' >>'" + checkout.toUtf8() + "/calls'; fi\n"));
    ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/build/sanitize")));
    QFile cache(checkout + QStringLiteral("/build/sanitize/CMakeCache.txt"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("MARL_SANITIZE:STRING=\n");
    cache.close();
    const CiRun r = run();
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.output);
    EXPECT_NE(noted(r, QStringLiteral("sanitize-build")), -1) << qPrintable(r.calls.join(u'\n'));
    EXPECT_FALSE(r.calls.contains(QStringLiteral("found an earlier tree"))) << qPrintable(r.calls.join(u'\n'));
}

// Without root the builds beside the suite cannot be given their priority back once it is done:
// the run says so for each, since their times then differ from the figures.
TEST_F(CiScript, WithoutRootTheBuildsBesideTheSuiteSayTheyKeepTheLowestPriority)
{
    const QString tools = checkout + QStringLiteral("/stand-in-tools");
    ASSERT_TRUE(QDir().mkpath(tools));
    const QByteArray asked = checkout.toUtf8() + "/renice-calls";
    {
        // As renice is for a user without root: a priority may be lowered, never raised.
        QFile renice(tools + QStringLiteral("/renice"));
        ASSERT_TRUE(renice.open(QIODevice::WriteOnly));
        renice.write("#!/bin/sh\necho \"$*\" >>'" + asked + "'\n[ \"$2\" -lt 19 ] || exit 0\n"
                     "echo \"renice: failed to set priority for $4 (process group ID): Permission denied\" >&2\nexit 1\n");
        renice.close();
        renice.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Both builds last until they were asked back to the normal priority.
    const QByteArray waitForRenice = "for i in $(seq 600); do n=$(grep -c -- '-n 0' '" + asked
                                     + "' 2>/dev/null); [ \"${n:-0}\" -ge 2 ] && break; sleep 0.05; done\n";
    ASSERT_NO_FATAL_FAILURE(standIns("[ \"$*\" = 'build --sanitize' ] && " + waitForRenice, waitForRenice));
    const CiRun r = run({}, tools);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.output);
    for (const char *step : {"sanitize-build", "package"}) {
        EXPECT_TRUE(r.output.contains(QRegularExpression(
            QStringLiteral(R"(\[ci\] step %1 stays at the lowest priority \(renice: failed to set priority for \d+ \(process group ID\): )"
                           R"(Permission denied\): without root its time differs from the figures in bench/README.md)")
                .arg(QString::fromLatin1(step)))))
            << step << "\n" << qPrintable(r.output);
    }
}

} // namespace
