// The package step of `./marl` as a fresh machine sees it: dpkg-query knows none of the packages
// (and fails for them), apt-get only records what it was asked. The script runs from a copy of the
// checkout with nothing but stand-ins and a few basic tools on PATH, so a build never starts.
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utility>

#include <unistd.h>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("MARL_SOURCE_DIR");
}

QStringList wantedPackages()
{
    QFile file(sourceDir() + QStringLiteral("/tools/debian-packages.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList wanted;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            wanted.append(line);
    }
    return wanted;
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

enum class Sudo { absent, withoutPassword, needsPassword };

struct Machine {
    int uid = 0;
    Sudo sudo = Sudo::absent;
    QStringList installed;  // packages dpkg-query reports installed
    bool aptFails = false;
    bool hasNpm = false;    // an npm command is on PATH (Node.js brought its own)
    QMap<QString, QString> statuses; // dpkg-query's status of an installed package, "install ok installed" if not given
};

struct ScriptRun {
    int exitCode = -1;
    QString stderrText;
    QStringList apt;    // one line per apt-get call: "[sudo] DEBIAN_FRONTEND=<value> <arguments>"
    QStringList build;  // cmake and ctest calls
    QStringList buildSloppiness;  // CCACHE_SLOPPINESS as each cmake call saw it
    QStringList npm;    // npm calls, each with the folder it ran in
};

class PackageStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        checkout = m_dir.filePath(QStringLiteral("checkout"));
        bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/tools")));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/marl"), checkout + QStringLiteral("/marl")));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/tools/debian-packages.txt"),
                                checkout + QStringLiteral("/tools/debian-packages.txt")));
        ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/third_party/npm")));
        for (const char *file : {"package.json", "package-lock.json"}) {
            const QString name = QStringLiteral("/third_party/npm/") + QString::fromLatin1(file);
            ASSERT_TRUE(QFile::copy(sourceDir() + name, checkout + name)) << file;
        }
        // The development service's port: one nothing listens on (8787, the script's own, may be
        // another run's on this machine).
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            servicePort = QString::number(probe.serverPort());
        }
        extraEnvironment.insert(QStringLiteral("MARL_DEV_SERVICE_PORT"), servicePort);
        // The only real programs the script may reach.
        for (const char *tool : {"bash", "grep", "awk", "dirname", "nproc", "cat", "env", "mkdir", "touch", "ln"}) {
            const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            ASSERT_FALSE(real.isEmpty()) << tool;
            ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
        }
    }

    ScriptRun run(const Machine &machine, const QStringList &arguments)
    {
        const QString log = m_dir.filePath(QStringLiteral("calls.log"));
        const QString installedList = m_dir.filePath(QStringLiteral("installed.txt"));
        QFile::remove(log);
        {
            QFile file(installedList);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            for (const QString &p : machine.installed)
                file.write(p.toUtf8() + '\t' + machine.statuses.value(p, QStringLiteral("install ok installed")).toUtf8() + '\n');
        }
        // As dpkg-query does: a line for each package it knows, an error and status 1 for any other.
        writeScript(bin + QStringLiteral("/dpkg-query"), R"(
shift 2  # -W -f=...
status=0
for p in "$@"; do
    known=$(awk -F'\t' -v p="$p" '$1 == p { print $2; exit }' ")" + installedList.toUtf8() + R"(")
    if [ -n "$known" ]; then
        echo "$p $known"
    else
        echo "dpkg-query: no packages found matching $p" >&2
        status=1
    fi
done
exit $status
)");
        // npm as it is once installed: `npm ci` fills node_modules.
        const QString npmCommand = m_dir.filePath(QStringLiteral("npm-package/npm"));
        QDir().mkpath(QFileInfo(npmCommand).path());
        writeScript(npmCommand, "echo \"$PWD $*\" >>'" + log.toUtf8() + ".npm'\nmkdir -p node_modules\n");
        QFile::remove(bin + QStringLiteral("/npm"));
        if (machine.hasNpm) {
            EXPECT_TRUE(QFile::link(npmCommand, bin + QStringLiteral("/npm")));
        }
        QDir(checkout + QStringLiteral("/third_party/npm/node_modules")).removeRecursively();
        QFile::remove(log + QStringLiteral(".npm"));
        // Installing Debian's npm package puts the command on PATH.
        writeScript(bin + QStringLiteral("/apt-get"), "echo \"${MARL_TEST_VIA:-}DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*\" >>'" + log.toUtf8() + "'\n"
                    + (machine.aptFails ? QByteArray("exit 100\n")
                                        : "case \" $* \" in *\" npm \"*) ln -s '" + npmCommand.toUtf8() + "' '" + bin.toUtf8() + "/npm' ;; esac\nexit 0\n"));
        writeScript(bin + QStringLiteral("/id"), "[ \"$1\" = -u ] && echo " + QByteArray::number(machine.uid) + "\n");
        QFile::remove(bin + QStringLiteral("/sudo"));
        if (machine.sudo != Sudo::absent) {
            // Like sudo: the environment is cleared before the command runs.
            writeScript(bin + QStringLiteral("/sudo"),
                        (machine.sudo == Sudo::needsPassword ? "exit 1\n" : "")
                        + QByteArray("[ \"$1\" = -n ] && exit 0\nexec env -i PATH=\"$PATH\" MARL_TEST_VIA='sudo ' \"$@\"\n"));
        }
        const QByteArray noteSloppiness = "echo \"${CCACHE_SLOPPINESS:-}\" >>'" + log.toUtf8() + ".ccache'\n";
        writeScript(bin + QStringLiteral("/ctest"), "echo \"ctest $*\" >>'" + log.toUtf8() + ".build'\n" + ctestExtra);
        writeScript(bin + QStringLiteral("/cmake"), "echo \"cmake $*\" >>'" + log.toUtf8() + ".build'\n" + noteSloppiness + cmakeExtra);
        // Like cmake, a configure can leave the tree's build.ninja behind for the next run to find.
        // A fresh tree's cache holds the options it was configured with.
        if (configureMakesTrees)
            writeScript(bin + QStringLiteral("/cmake"), "echo \"cmake $*\" >>'" + log.toUtf8() + ".build'\n" + noteSloppiness
                        + "[ \"$1\" = -S ] || exit 0\nmkdir -p \"$4\" && : >\"$4/build.ninja\"\n[ -f \"$4/CMakeCache.txt\" ] && exit 0\n"
                          "for a in \"$@\"; do case \"$a\" in -D*=*) n=${a#-D}; v=${n#*=}; n=${n%%=*}\n"
                          "  case \"$n\" in *:*) ;; *) n=\"$n:STRING\" ;; esac; echo \"$n=$v\" ;; esac; done >\"$4/CMakeCache.txt\"\nexit 0\n");
        QFile::remove(log + QStringLiteral(".build"));
        QFile::remove(log + QStringLiteral(".ccache"));

        QProcess process;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        for (const QString &name : extraEnvironment.keys())
            env.insert(name, extraEnvironment.value(name));
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(checkout + QStringLiteral("/marl"), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        ScriptRun result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.stderrText = QString::fromUtf8(process.readAllStandardError());
        result.apt = readLines(log);
        result.build = readLines(log + QStringLiteral(".build"));
        result.buildSloppiness = readLines(log + QStringLiteral(".ccache"));
        result.npm = readLines(log + QStringLiteral(".npm"));
        return result;
    }

    // A machine with clang 16 and a checkout with fuzz targets, and one more real tool on PATH.
    void standInFuzzTree(const char *tool)
    {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
        writeScript(bin + QStringLiteral("/clang++-16"), "exit 0\n");
        ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/fuzz")));
        writeScript(checkout + QStringLiteral("/fuzz/CMakeLists.txt"), "");
    }

    QString checkout;
    QString bin;
    QProcessEnvironment extraEnvironment;
    QString servicePort;
    bool configureMakesTrees = false;
    // What the stand-ins do after noting their call.
    QByteArray cmakeExtra;
    QByteArray ctestExtra;

private:
    QTemporaryDir m_dir;
};

// apt-get waits for another apt-get's or dpkg's lock rather than failing at once.
QString installLine(const QStringList &packages, const QString &via = {})
{
    return via + QStringLiteral("DEBIAN_FRONTEND=noninteractive -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends ")
           + packages.join(QLatin1Char(' '));
}

QString updateLine(const QString &via = {})
{
    return via + QStringLiteral("DEBIAN_FRONTEND= -o DPkg::Lock::Timeout=900 update -qq");
}

TEST_F(PackageStep, InstallsWhatIsMissingThenGoesOnToTheBuild)
{
    const QStringList wanted = wantedPackages();
    ASSERT_GT(wanted.size(), 3);
    const QStringList some = wanted.mid(0, 2);
    const QStringList rest = wanted.mid(2);

    struct Case {
        const char *name;
        Machine machine;
        QStringList expectedApt;
    };
    const Case cases[] = {
        {"fresh machine as root", {0, Sudo::absent, {}, false, true},
         {updateLine(), installLine(wanted)}},
        {"fresh machine, sudo without a password", {1000, Sudo::withoutPassword, {}, false, true},
         {updateLine(QStringLiteral("sudo ")), installLine(wanted, QStringLiteral("sudo "))}},
        {"some packages already there", {0, Sudo::absent, some, false, true},
         {updateLine(), installLine(rest)}},
        {"everything there: no apt call", {1000, Sudo::absent, wanted, false, true}, {}},
        // Debian's Node.js has no npm: it is installed with the rest, then brings the assets.
        {"fresh machine without npm", {0, Sudo::absent, {}, false, false},
         {updateLine(), installLine(wanted + QStringList{QStringLiteral("npm")})}},
        {"everything there but npm", {0, Sudo::absent, wanted, false, false},
         {updateLine(), installLine({QStringLiteral("npm")})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun r = run(c.machine, {QStringLiteral("test")});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
        EXPECT_EQ(r.apt, c.expectedApt);
        // The build and the suite ran once the packages were in place, and a failing test gets no
        // second run that would hide a race.
        ASSERT_EQ(r.build.size(), 3) << qPrintable(r.build.join(QLatin1Char('\n')));
        EXPECT_TRUE(r.build.at(0).startsWith(QStringLiteral("cmake -S . -B build/default"))) << qPrintable(r.build.at(0));
        EXPECT_TRUE(r.build.at(2).startsWith(QStringLiteral("ctest --test-dir build/default"))) << qPrintable(r.build.at(2));
        EXPECT_FALSE(r.build.at(2).contains(QStringLiteral("--repeat"))) << qPrintable(r.build.at(2));
        // A tree in which ctest finds no test fails instead of passing.
        EXPECT_TRUE(r.build.at(2).contains(QStringLiteral(" --no-tests=error "))) << qPrintable(r.build.at(2));
        // The fonts and icons were installed before the build.
        EXPECT_EQ(r.npm, QStringList{checkout + QStringLiteral("/third_party/npm ci --no-audit --no-fund --no-update-notifier --loglevel=error")});
    }
}

TEST_F(PackageStep, WithoutAWayToInstallItSaysTheCommandToRun)
{
    const QString packages = wantedPackages().join(QLatin1Char(' '));
    struct Case {
        const char *name;
        Machine machine;
        QString expectedLine;
    };
    const Case cases[] = {
        {"no sudo", {1000, Sudo::absent, {}, false, true},
         QStringLiteral("[marl] install them as root with: apt-get install --no-install-recommends ") + packages},
        {"sudo needs a password and nobody can type it", {1000, Sudo::needsPassword, {}, false, true},
         QStringLiteral("[marl] install them with: sudo apt-get install --no-install-recommends ") + packages},
        {"apt-get fails", {0, Sudo::absent, {}, true, true},
         QStringLiteral("[marl] the Debian packages could not be installed; install them with: apt-get install --no-install-recommends ") + packages},
    };
    for (const Case &c : cases) {
        for (const char *command : {"run", "test"}) {
            SCOPED_TRACE(std::string(c.name) + ", ./marl " + command);
            const ScriptRun r = run(c.machine, {QString::fromLatin1(command)});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.stderrText.split(QLatin1Char('\n')).contains(c.expectedLine)) << qPrintable(r.stderrText);
            EXPECT_TRUE(r.build.isEmpty()) << "nothing is built without the packages";
            if (!c.machine.aptFails) {
                EXPECT_TRUE(r.apt.isEmpty());
            }
        }
    }
}

// A package whose triggers wait for another package's dpkg run (another apt-get touching a shared
// trigger) is installed: the run goes on without apt. A package that is not fully installed is
// missing.
TEST_F(PackageStep, APackageWhoseTriggersWaitIsInstalled)
{
    const QStringList wanted = wantedPackages();
    ASSERT_GT(wanted.size(), 1);
    const QString first = wanted.first();
    struct Case {
        QString status;
        bool installed;
    };
    const Case cases[] = {
        {QStringLiteral("install ok triggers-pending"), true},
        {QStringLiteral("install ok triggers-awaited"), true},
        {QStringLiteral("hold ok installed"), true},
        {QStringLiteral("install ok half-configured"), false},
        {QStringLiteral("install ok unpacked"), false},
        {QStringLiteral("deinstall ok config-files"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.status));
        Machine machine{0, Sudo::absent, wanted, false, true};
        machine.statuses.insert(first, c.status);
        const ScriptRun r = run(machine, {QStringLiteral("build")});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
        EXPECT_EQ(r.apt, c.installed ? QStringList() : QStringList({updateLine(), installLine({first})}));
        EXPECT_EQ(r.build.size(), 2) << qPrintable(r.build.join(u'\n'));
    }
}

} // namespace

// The Debian package is made in a release tree of its own (Debian's hardening flags, no tests or
// benchmarks), never from the test tree.
TEST_F(PackageStep, ThePackageIsMadeInItsOwnReleaseTree)
{
    for (const char *tool : {"rm", "realpath"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        const QString link = bin + QLatin1Char('/') + QString::fromLatin1(tool);
        // The fixture may have given it already.
        ASSERT_TRUE(QFileInfo::exists(link) || QFile::link(real, link)) << tool;
    }
    const QString cpackLog = bin + QStringLiteral("/../cpack.log");
    // Like cpack: the package appears in the folder after -B.
    writeScript(bin + QStringLiteral("/cpack"), "echo \"cpack $*\" >>'" + cpackLog.toUtf8()
                    + "'\nfor a; do out=$a; done\nmkdir -p \"$out\"\n: >\"$out/marl_1.0.0_amd64.deb\"\n");

    const ScriptRun r = run({0, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("package")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
    ASSERT_EQ(r.build.size(), 2) << qPrintable(r.build.join(QLatin1Char('\n')));
    const QString configure = r.build.at(0);
    EXPECT_TRUE(configure.startsWith(QStringLiteral("cmake -S . -B build/release "))) << qPrintable(configure);
    for (const QString &option : {QStringLiteral("-DMARL_RELEASE_PACKAGE=ON"), QStringLiteral("-DMARL_BUILD_TESTS=OFF"),
                                  QStringLiteral("-DMARL_BUILD_BENCH=OFF"), QStringLiteral("-DCMAKE_BUILD_TYPE=None")})
        EXPECT_TRUE(configure.contains(option)) << qPrintable(option);
    // The last build type given is the one CMake keeps.
    EXPECT_TRUE(configure.endsWith(QStringLiteral("-DCMAKE_BUILD_TYPE=None"))) << qPrintable(configure);
    EXPECT_TRUE(r.build.at(1).startsWith(QStringLiteral("cmake --build build/release "))) << qPrintable(r.build.at(1));
    EXPECT_EQ(readLines(cpackLog),
              QStringList{QStringLiteral("cpack --config build/release/CPackConfig.cmake -B build/release/packages")});
}

// The fuzz targets build while the sanitized suite runs; when the step is stopped (here during the
// suite), that build stops with everything it started, and nothing else.
TEST_F(PackageStep, AStoppedStepStopsTheFuzzBuildAlone)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("sleep"));
    const QString started = checkout + QStringLiteral("/fuzz-build.pid");
    // The fuzz build starts a long compile of its own; the suite waits until it has, then the
    // step is told to stop.
    cmakeExtra = "case \" $* \" in *\" --build build/fuzz \"*) sleep 60 & echo $! >'" + started.toUtf8() + "'; wait ;; esac\n";
    ctestExtra = "while [ ! -s '" + started.toUtf8() + "' ]; do sleep 0.05; done\nkill -TERM $PPID\n";
    QProcess bystander;
    bystander.start(bin + QStringLiteral("/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(bystander.waitForStarted());

    QElapsedTimer clock;
    clock.start();
    const ScriptRun r = run({0, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(r.exitCode, 143) << qPrintable(r.stderrText);
    EXPECT_LT(clock.elapsed(), 20000) << "the script waited for the fuzz build";
    QFile pidFile(started);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QByteArray compile = pidFile.readAll().trimmed();
    ASSERT_FALSE(compile.isEmpty());
    const auto running = [&compile] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(compile)));
        // A process that ended but is not yet reaped counts as ended.
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(); }, 5000)) << "the fuzz build's compile is still running";
    EXPECT_EQ(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

// The sanitizer step builds its tree whole but only the fuzz targets of the fuzz tree, and every
// build lets ccache cache the sources that use precompiled headers.
TEST_F(PackageStep, TheFuzzTreeBuildsOnlyTheFuzzTargets)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("rm"));

    const ScriptRun r = run({0, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
    QStringList builds;
    for (const QString &call : r.build) {
        if (call.startsWith(QStringLiteral("cmake --build ")))
            builds << call.section(QLatin1Char(' '), 2, 2) + QStringLiteral(" ->") + call.section(QStringLiteral(" --parallel "), 1).section(QLatin1Char(' '), 1);
    }
    EXPECT_EQ(builds, (QStringList{QStringLiteral("build/sanitize ->"), QStringLiteral("build/fuzz ->--target marl_fuzz_targets")}))
        << qPrintable(r.build.join(u'\n'));
    // Without precompiled headers, which clang is given by the tree's absolute path.
    const QStringList fuzzConfigure = r.build.filter(QStringLiteral("cmake -S . -B build/fuzz "));
    ASSERT_EQ(fuzzConfigure.size(), 1) << qPrintable(r.build.join(u'\n'));
    EXPECT_TRUE(fuzzConfigure.first().contains(QStringLiteral(" -DMARL_PCH=OFF "))) << qPrintable(fuzzConfigure.first());
    ASSERT_FALSE(r.buildSloppiness.isEmpty());
    for (const QString &sloppiness : r.buildSloppiness) {
        const QStringList allowed = sloppiness.split(QLatin1Char(','));
        for (const QString &needed : {QStringLiteral("pch_defines"), QStringLiteral("time_macros"),
                                      QStringLiteral("include_file_mtime"), QStringLiteral("include_file_ctime")})
            EXPECT_TRUE(allowed.contains(needed)) << qPrintable(needed) << " in " << qPrintable(sloppiness);
    }
}

// A failed sanitized suite still has the fuzz targets built and run; the step fails with the
// suite's status and says so.
TEST_F(PackageStep, AFailedSuiteStillRunsTheFuzzTargets)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("rm"));
    for (const char *tool : {"wc", "tail", "tr"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
    }
    const QString targets = checkout + QStringLiteral("/build/fuzz/fuzz/bin");
    ASSERT_TRUE(QDir().mkpath(targets));
    const QString calls = bin + QStringLiteral("/../fuzz-calls");
    writeScript(targets + QStringLiteral("/fuzz_one"), "echo \"${0##*/}\" >>'" + calls.toUtf8() + "'\n");
    writeScript(checkout + QStringLiteral("/fuzz/fuzz_one.cpp"), "");
    ctestExtra = "exit 8\n";

    const ScriptRun r = run({0, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(r.exitCode, 8) << qPrintable(r.stderrText);
    EXPECT_EQ(readLines(calls), QStringList{QStringLiteral("fuzz_one")});
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("[marl] the suite of build/sanitize failed (status 8)"))) << qPrintable(r.stderrText);
}

// `./marl build` builds the tree `./marl test` runs and runs nothing; with --sanitize the
// instrumented tree alone, as the fuzz targets build beside its suite.
TEST_F(PackageStep, BuildBuildsTheTestsTreeAndRunsNothing)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("rm"));
    const Machine ready{0, Sudo::absent, wantedPackages(), false, true};
    for (const auto &[arguments, tree] : {std::pair{QStringList{QStringLiteral("build")}, QStringLiteral("build/default")},
                                          std::pair{QStringList{QStringLiteral("build"), QStringLiteral("--sanitize")},
                                                    QStringLiteral("build/sanitize")}}) {
        SCOPED_TRACE(qPrintable(arguments.join(u' ')));
        const ScriptRun r = run(ready, arguments);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
        ASSERT_EQ(r.build.size(), 2) << qPrintable(r.build.join(u'\n'));
        EXPECT_TRUE(r.build.at(0).startsWith(QStringLiteral("cmake -S . -B ") + tree + u' ')) << qPrintable(r.build.at(0));
        EXPECT_TRUE(r.build.at(1).startsWith(QStringLiteral("cmake --build ") + tree + u' ')) << qPrintable(r.build.at(1));
        EXPECT_FALSE(QFileInfo::exists(checkout + QStringLiteral("/build/fuzz")));
    }
}

// The fuzz build takes what the suite leaves idle; once the suite is done it is what the step
// waits for, and runs at the normal priority (where the user may raise it again: root).
TEST_F(PackageStep, TheFuzzBuildLeavesTheLowestPriorityOnceTheSuiteIsDone)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("renice"));
    for (const char *tool : {"cut", "seq", "sleep", "rm", "wc", "tail", "tr"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
    }
    const QByteArray notes = checkout.toUtf8() + "/fuzz-build-nice";
    const QByteArray suiteDone = checkout.toUtf8() + "/suite-done";
    const QByteArray nice = "$(cut -d' ' -f19 /proc/$$/stat)";
    cmakeExtra = "case \" $* \" in *\" --build build/fuzz \"*)\n"
                 "  echo " + nice + " >>'" + notes + "'\n"
                 "  for i in $(seq 600); do [ -e '" + suiteDone + "' ] && break; sleep 0.05; done\n"
                 + (geteuid() == 0 ? "  for i in $(seq 600); do [ " + nice + " = 19 ] || break; sleep 0.05; done\n" : QByteArray())
                 + "  echo " + nice + " >>'" + notes + "' ;;\n"
                 "esac\n";
    // The suite ends once the build has begun at the lowest priority.
    ctestExtra = "for i in $(seq 600); do [ -s '" + notes + "' ] && break; sleep 0.05; done\n: >'" + suiteDone + "'\n";

    const ScriptRun r = run({0, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
    EXPECT_EQ(readLines(QString::fromUtf8(notes)),
              (QStringList{QStringLiteral("19"), geteuid() == 0 ? QStringLiteral("0") : QStringLiteral("19")}));
}

// Each fuzz target runs for its 20 s from the tree's own findings and, read only, its seeds and
// dictionary in the checkout; a target without seeds runs from the tree's findings alone.
TEST_F(PackageStep, EachFuzzTargetStartsFromItsSeedsAndDictionary)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("rm"));
    for (const char *tool : {"wc", "tail", "tr"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
    }
    const QString targets = checkout + QStringLiteral("/build/fuzz/fuzz/bin");
    ASSERT_TRUE(QDir().mkpath(targets));
    const QString calls = bin + QStringLiteral("/../fuzz-calls");
    for (const char *name : {"fuzz_seeded", "fuzz_bare"}) {
        writeScript(targets + QLatin1Char('/') + QString::fromLatin1(name),
                    "echo \"${0##*/} $*\" >>'" + calls.toUtf8() + "'\n");
        writeScript(checkout + QStringLiteral("/fuzz/") + QString::fromLatin1(name) + QStringLiteral(".cpp"), "");
    }
    ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/fuzz/corpus/fuzz_seeded")));
    ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/fuzz/dictionaries")));
    writeScript(checkout + QStringLiteral("/fuzz/dictionaries/fuzz_seeded.dict"), "\"x\"\n");

    const ScriptRun r = run({0, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
    QStringList ran = readLines(calls);
    ran.sort();
    const QString limits = QStringLiteral("-max_total_time=20 -timeout=5 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/");
    EXPECT_EQ(ran, (QStringList{QStringLiteral("fuzz_bare ") + limits + QStringLiteral("fuzz_bare- build/fuzz/corpus/fuzz_bare"),
                                QStringLiteral("fuzz_seeded ") + limits
                                    + QStringLiteral("fuzz_seeded- build/fuzz/corpus/fuzz_seeded fuzz/corpus/fuzz_seeded "
                                                     "-dict=fuzz/dictionaries/fuzz_seeded.dict")}));
    EXPECT_TRUE(QFileInfo(checkout + QStringLiteral("/build/fuzz/corpus/fuzz_bare")).isDir());
}

// One tree serves the tests and development: after `./marl test`, `./marl run --dev` configures
// nothing, builds that tree and starts its Marl in the development flavour against the
// development service of the same tree.
TEST_F(PackageStep, RunDevUsesTheTreeTheTestsBuilt)
{
    configureMakesTrees = true;
    const Machine ready{0, Sudo::absent, wantedPackages(), false, true};
    const ScriptRun tested = run(ready, {QStringLiteral("test")});
    ASSERT_EQ(tested.exitCode, 0) << qPrintable(tested.stderrText);
    ASSERT_TRUE(tested.build.value(0).startsWith(QStringLiteral("cmake -S . -B build/default "))) << qPrintable(tested.build.join(u'\n'));

    // The tree's programs: the service says it listens and waits to be stopped; Marl notes its
    // environment.
    const QString tree = checkout + QStringLiteral("/build/default");
    const QString started = bin + QStringLiteral("/../marl-started");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/tests/bin")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/bin")));
    writeScript(tree + QStringLiteral("/tests/bin/marl-dev-service"),
                "echo 'marl-dev-service listening on http://127.0.0.1:8787'\nread -r _\n");
    writeScript(tree + QStringLiteral("/bin/Marl"),
                "echo \"MARL_FLAVOUR=$MARL_FLAVOUR MARL_DEV_SERVICE_URL=$MARL_DEV_SERVICE_URL\" >'" + started.toUtf8() + "'\n");

    const ScriptRun dev = run(ready, {QStringLiteral("run"), QStringLiteral("--dev")});
    EXPECT_EQ(dev.exitCode, 0) << qPrintable(dev.stderrText);
    ASSERT_EQ(dev.build.size(), 1) << qPrintable(dev.build.join(u'\n'));
    EXPECT_TRUE(dev.build.at(0).startsWith(QStringLiteral("cmake --build build/default "))) << qPrintable(dev.build.at(0));
    EXPECT_EQ(readLines(started),
              QStringList{QStringLiteral("MARL_FLAVOUR=development MARL_DEV_SERVICE_URL=http://127.0.0.1:") + servicePort});
}

// `./marl run` starts the production settings only where the deployment gave the tree its
// sign-in key and connector; elsewhere it says so in one line and runs as `--dev` does, against a
// development service that keeps its accounts in the tree.
TEST_F(PackageStep, RunWithoutTheDeploymentsSettingsRunsTheDevelopmentService)
{
    configureMakesTrees = true;
    const Machine ready{0, Sudo::absent, wantedPackages(), false, true};
    const QString tree = checkout + QStringLiteral("/build/default");
    const QString started = bin + QStringLiteral("/../marl-started");
    const QString serviceArguments = bin + QStringLiteral("/../service-arguments");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/tests/bin")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/bin")));
    writeScript(tree + QStringLiteral("/tests/bin/marl-dev-service"), "echo \"$*\" >'" + serviceArguments.toUtf8()
                    + "'\necho 'marl-dev-service listening on http://127.0.0.1:8787'\nread -r _\n");
    writeScript(tree + QStringLiteral("/bin/Marl"),
                "echo \"MARL_FLAVOUR=${MARL_FLAVOUR:-} MARL_DEV_SERVICE_URL=${MARL_DEV_SERVICE_URL:-}\" >'" + started.toUtf8() + "'\n");
    const QString development = QStringLiteral("MARL_FLAVOUR=development MARL_DEV_SERVICE_URL=http://127.0.0.1:") + servicePort;
    const QString notice = QStringLiteral("[marl] no deployment settings (sign-in key, connector) in this build: running against "
                                          "the local development service, as --dev does");

    struct Case {
        const char *name;
        QByteArray cache; // the tree's CMakeCache.txt, none when empty
        QStringList arguments;
        bool production;
    };
    const QByteArray key = "MARL_SUPABASE_KEY:STRING=deployment-key\n";
    const QByteArray connector = "MARL_CONNECTOR_BACKEND:STRING=https://connector.example\n";
    const Case cases[] = {
        {"a fresh clone", "MARL_SUPABASE_KEY:STRING=\nMARL_CONNECTOR_BACKEND:STRING=\n", {QStringLiteral("run")}, false},
        {"a sign-in key without a connector", key + "MARL_CONNECTOR_BACKEND:STRING=\n", {QStringLiteral("run")}, false},
        {"a connector without a sign-in key", "MARL_SUPABASE_KEY:STRING=\n" + connector, {QStringLiteral("run")}, false},
        {"the deployment's settings", key + connector, {QStringLiteral("run")}, true},
        {"the deployment's settings, asked for --dev", key + connector, {QStringLiteral("run"), QStringLiteral("--dev")}, false},
        {"every request asked for", key + connector, {QStringLiteral("run"), QStringLiteral("--dev"), QStringLiteral("--requests")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(started);
        QFile::remove(serviceArguments);
        QFile cache(tree + QStringLiteral("/CMakeCache.txt"));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cache.write(c.cache);
        cache.close();
        const ScriptRun r = run(ready, c.arguments);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
        EXPECT_EQ(readLines(started), QStringList{c.production ? QStringLiteral("MARL_FLAVOUR= MARL_DEV_SERVICE_URL=") : development});
        const bool told = r.stderrText.split(u'\n').contains(notice);
        EXPECT_EQ(told, !c.production && c.arguments.size() == 1) << qPrintable(r.stderrText);
        if (c.production) {
            EXPECT_FALSE(QFileInfo::exists(serviceArguments)) << "no development service for the production settings";
        } else {
            const QString requests = c.arguments.contains(QStringLiteral("--requests")) ? QStringLiteral(" --print-requests") : QString();
            // The sample workspace task's scratch folder is in the tree.
            EXPECT_EQ(readLines(serviceArguments),
                      QStringList{QStringLiteral("--port ") + servicePort + QStringLiteral(" --state build/default/dev-service-state.json --workspace ")
                                  + checkout + QStringLiteral("/build/default/dev-workspace") + requests});
        }
    }
}

// A second `./marl run` beside a running one: the development service already on the port is used,
// not started again, and the Marl it starts (which hands its start over to the running Marl, which
// comes to the front) is told that service's address; a port another program holds is named with
// that program, and nothing starts.
TEST_F(PackageStep, ASecondRunUsesTheRunningServiceOrNamesWhatHoldsThePort)
{
    configureMakesTrees = true;
    const Machine ready{0, Sudo::absent, wantedPackages(), false, true};
    const QString real = QStandardPaths::findExecutable(QStringLiteral("find"));
    ASSERT_FALSE(real.isEmpty());
    ASSERT_TRUE(QFile::link(real, bin + QStringLiteral("/find")));
    const QString tree = checkout + QStringLiteral("/build/default");
    const QString started = bin + QStringLiteral("/../marl-started");
    const QString serviceStarted = bin + QStringLiteral("/../service-started");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/tests/bin")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/bin")));
    writeScript(tree + QStringLiteral("/tests/bin/marl-dev-service"), "echo \"$*\" >'" + serviceStarted.toUtf8() + "'\n");
    writeScript(tree + QStringLiteral("/bin/Marl"), "echo \"MARL_DEV_SERVICE_URL=$MARL_DEV_SERVICE_URL\" >'" + started.toUtf8() + "'\n");

    // The first run's service: the development service of this build, on a port of its own.
    QProcess first;
    first.start(qEnvironmentVariable("MARL_BUILD_DIR") + QStringLiteral("/tests/bin/marl-dev-service"), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(first.waitForReadyRead(30000)) << qPrintable(first.readAllStandardError());
    const QUrl address(QString::fromUtf8(first.readLine()).trimmed().section(u' ', -1));
    ASSERT_GT(address.port(), 0);
    const QString port = QString::number(address.port());
    extraEnvironment.insert(QStringLiteral("MARL_DEV_SERVICE_PORT"), port);
    const ScriptRun second = run(ready, {QStringLiteral("run"), QStringLiteral("--dev")});
    EXPECT_EQ(second.exitCode, 0) << qPrintable(second.stderrText);
    EXPECT_TRUE(second.stderrText.contains(QStringLiteral("[marl] using the development service already running on 127.0.0.1:") + port))
        << qPrintable(second.stderrText);
    EXPECT_EQ(readLines(started), QStringList{QStringLiteral("MARL_DEV_SERVICE_URL=http://127.0.0.1:") + port});
    EXPECT_FALSE(QFileInfo::exists(serviceStarted)) << "a second service";
    // The first run's service is left running.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));

    // A port another program holds (this test, which never answers there).
    QFile::remove(started);
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    extraEnvironment.insert(QStringLiteral("MARL_DEV_SERVICE_PORT"), QString::number(other.serverPort()));
    const ScriptRun held = run(ready, {QStringLiteral("run"), QStringLiteral("--dev")});
    EXPECT_EQ(held.exitCode, 1) << qPrintable(held.stderrText);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromUtf8(comm.readAll()).trimmed() + QStringLiteral(" (process ") + QString::number(::getpid()) + u')';
    EXPECT_TRUE(held.stderrText.contains(QStringLiteral("[marl] 127.0.0.1:%1 is held by %2, not by the development service")
                                             .arg(other.serverPort())
                                             .arg(self)))
        << qPrintable(held.stderrText);
    EXPECT_FALSE(QFileInfo::exists(started));
    EXPECT_FALSE(QFileInfo::exists(serviceStarted));
}

// The fuzz half of the sanitizer step is not left out without a word: without clang 16 the suite
// runs and the step fails naming the compiler; a fuzz source whose target was not built fails it
// by the target's name, and a leftover program of a removed source is not run.
TEST_F(PackageStep, FuzzTargetsThatCannotBeBuiltOrWereNotBuiltFailTheStep)
{
    for (const char *tool : {"rm", "wc", "tail", "tr"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
    }
    ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/fuzz")));
    writeScript(checkout + QStringLiteral("/fuzz/CMakeLists.txt"), "");
    for (const char *name : {"fuzz_built", "fuzz_unbuilt"})
        writeScript(checkout + QStringLiteral("/fuzz/") + QString::fromLatin1(name) + QStringLiteral(".cpp"), "");
    const QString targets = checkout + QStringLiteral("/build/fuzz/fuzz/bin");
    ASSERT_TRUE(QDir().mkpath(targets));
    const QString calls = bin + QStringLiteral("/../fuzz-calls");
    for (const char *name : {"fuzz_built", "fuzz_removed"})
        writeScript(targets + QLatin1Char('/') + QString::fromLatin1(name), "echo \"${0##*/}\" >>'" + calls.toUtf8() + "'\n");
    const Machine ready{0, Sudo::absent, wantedPackages(), false, true};

    // No clang++-16 on this machine.
    const ScriptRun without = run(ready, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(without.exitCode, 1) << qPrintable(without.stderrText);
    EXPECT_TRUE(without.stderrText.contains(QStringLiteral("[marl] the fuzz targets were not built or run: clang++-16 is missing")))
        << qPrintable(without.stderrText);
    EXPECT_EQ(without.build.filter(QStringLiteral("ctest ")).size(), 1) << "the suite still runs";
    EXPECT_TRUE(readLines(calls).isEmpty());

    writeScript(bin + QStringLiteral("/clang++-16"), "exit 0\n");
    const ScriptRun unbuilt = run(ready, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(unbuilt.exitCode, 1) << qPrintable(unbuilt.stderrText);
    EXPECT_TRUE(unbuilt.stderrText.contains(QStringLiteral("[marl] these fuzz targets were not built: fuzz_unbuilt\n")))
        << qPrintable(unbuilt.stderrText);
    EXPECT_EQ(readLines(calls), QStringList{QStringLiteral("fuzz_built")});

    // Every target built: the step passes.
    QFile::remove(calls);
    writeScript(targets + QStringLiteral("/fuzz_unbuilt"), "echo \"${0##*/}\" >>'" + calls.toUtf8() + "'\n");
    const ScriptRun built = run(ready, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(built.exitCode, 0) << qPrintable(built.stderrText);
    QStringList ran = readLines(calls);
    ran.sort();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("fuzz_built"), QStringLiteral("fuzz_unbuilt")}));
}

// Without root the fuzz build's lowest priority cannot be given back after the suite: the step
// says so, since its time then differs from the figures.
TEST_F(PackageStep, WithoutRootTheFuzzBuildSaysItKeepsTheLowestPriority)
{
    ASSERT_NO_FATAL_FAILURE(standInFuzzTree("rm"));
    for (const char *tool : {"seq", "sleep", "wc", "tail", "tr"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
    }
    const QByteArray asked = checkout.toUtf8() + "/renice-calls";
    // As renice is for a user without root: a priority may be lowered, never raised.
    writeScript(bin + QStringLiteral("/renice"), "echo \"$*\" >>'" + asked + "'\n"
                "[ \"$2\" -lt 19 ] || exit 0\n"
                "echo \"renice: failed to set priority for $4 (process group ID): Permission denied\" >&2\nexit 1\n");
    // The build lasts until it was asked back to the normal priority.
    cmakeExtra = "case \" $* \" in *\" --build build/fuzz \"*)\n"
                 "  for i in $(seq 600); do grep -q -- '-n 0' '" + asked + "' 2>/dev/null && break; sleep 0.05; done ;;\n"
                 "esac\n";
    const ScriptRun r = run({1000, Sudo::absent, wantedPackages(), false, true}, {QStringLiteral("test"), QStringLiteral("--sanitize")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.stderrText);
    EXPECT_TRUE(r.stderrText.contains(QRegularExpression(QStringLiteral(
        R"(\[marl\] the fuzz build stays at the lowest priority \(renice: failed to set priority for \d+ \(process group ID\): )"
        R"(Permission denied\): without root its time differs from the figures in bench/README.md)"))))
        << qPrintable(r.stderrText);
}

// A tree configured earlier with other options (a plain configure of build/sanitize) is configured
// again with the step's own; one configured as the step asks is only built.
TEST_F(PackageStep, ATreeConfiguredWithOtherOptionsIsConfiguredAgain)
{
    configureMakesTrees = true;
    const Machine ready{0, Sudo::absent, wantedPackages(), false, true};
    const QStringList sanitize{QStringLiteral("build"), QStringLiteral("--sanitize")};
    const ScriptRun fresh = run(ready, sanitize);
    ASSERT_EQ(fresh.exitCode, 0) << qPrintable(fresh.stderrText);
    ASSERT_EQ(fresh.build.size(), 2) << qPrintable(fresh.build.join(u'\n'));

    const ScriptRun again = run(ready, sanitize);
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.stderrText);
    EXPECT_EQ(again.build.size(), 1) << qPrintable(again.build.join(u'\n'));
    EXPECT_FALSE(again.stderrText.contains(QStringLiteral("configured with other options")));

    QFile cache(checkout + QStringLiteral("/build/sanitize/CMakeCache.txt"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cache.write("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nMARL_SANITIZE:STRING=\nMARL_BUILD_BENCH:BOOL=ON\n");
    cache.close();
    const ScriptRun other = run(ready, sanitize);
    EXPECT_EQ(other.exitCode, 0) << qPrintable(other.stderrText);
    ASSERT_EQ(other.build.size(), 2) << qPrintable(other.build.join(u'\n'));
    EXPECT_TRUE(other.build.at(0).startsWith(QStringLiteral("cmake -S . -B build/sanitize ")));
    EXPECT_TRUE(other.build.at(0).contains(QStringLiteral("-DMARL_SANITIZE=address,undefined")));
    EXPECT_TRUE(other.stderrText.contains(QStringLiteral("[marl] build/sanitize was configured with other options: configuring it again")))
        << qPrintable(other.stderrText);
}
