// tools/check-build-warnings against real compiles: a small checkout built with the project's
// warning flags by cmake, ninja and ccache (with a cache of its own), as CI builds the plain tree.
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Ran {
    int exitCode = -1;
    QString output;
};

class BuildWarnings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        checkout = m_dir.filePath(QStringLiteral("checkout"));
        for (const char *folder : {"tools", "cmake", "src", "third_party/include"})
            ASSERT_TRUE(QDir().mkpath(checkout + QLatin1Char('/') + QString::fromLatin1(folder)));
        // A library outside the checkout, as the system's are.
        systemHeaders = m_dir.filePath(QStringLiteral("usr/include"));
        ASSERT_TRUE(QDir().mkpath(systemHeaders));
        const QString source = qEnvironmentVariable("MARL_SOURCE_DIR");
        for (const char *file : {"tools/check-build-warnings", "cmake/MarlWarnings.cmake"}) {
            const QString name = QLatin1Char('/') + QString::fromLatin1(file);
            ASSERT_TRUE(QFile::copy(source + name, checkout + name)) << file;
        }
        write(checkout + QStringLiteral("/CMakeLists.txt"), R"(cmake_minimum_required(VERSION 3.25)
project(Small LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_COMPILER_LAUNCHER ccache)
include(cmake/MarlWarnings.cmake)
# Code the build generates from one of our files, as moc and the QML compiler do.
add_custom_command(OUTPUT generated.cpp
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/generated.cpp.in generated.cpp
    DEPENDS src/generated.cpp.in)
add_library(own STATIC src/own.cpp src/clean.cpp ${CMAKE_BINARY_DIR}/generated.cpp)
target_include_directories(own SYSTEM PRIVATE third_party/include )" + systemHeaders.toUtf8() + R"()
marl_warnings(own)
)");
        // Third-party code that warns even as a system header.
        write(checkout + QStringLiteral("/third_party/include/vendored.h"), "#pragma once\n#warning \"vendored header\"\n");
        write(systemHeaders + QStringLiteral("/system.h"), "#pragma once\n#warning \"system header\"\n");
        write(checkout + QStringLiteral("/src/clean.cpp"), "#include <vendored.h>\n#include <system.h>\nint clean(int x) { return x; }\n");
    }

    void write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        file.write(text);
    }

    void writeSources(bool warning)
    {
        write(checkout + QStringLiteral("/src/own.cpp"), warning ? "int own(int x)\n{\n    int unused;\n    return x;\n}\n"
                                                                 : "int own(int x)\n{\n    return x;\n}\n");
        write(checkout + QStringLiteral("/src/generated.cpp.in"), warning ? "int generated(int unusedParameter) { return 0; }\n"
                                                                          : "int generated(int) { return 0; }\n");
    }

    Ran run(const QString &program, const QStringList &arguments, const QString &outputFile = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As ./marl sets them: paths in the cache relative to the checkout, so another tree hits.
        env.insert(QStringLiteral("CCACHE_DIR"), m_dir.filePath(QStringLiteral("ccache")));
        env.insert(QStringLiteral("CCACHE_BASEDIR"), checkout);
        env.insert(QStringLiteral("CCACHE_NOHASHDIR"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(checkout);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        process.start(program, arguments);
        Ran ran;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << qPrintable(program) << " did not finish";
            return ran;
        }
        ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ran.output = QString::fromUtf8(process.readAll());
        return ran;
    }

    // Configures and builds a fresh tree, keeping the build's output as ./marl's build log does.
    void build(const QString &tree)
    {
        const Ran configure = run(QStringLiteral("cmake"), {QStringLiteral("-S"), QStringLiteral("."), QStringLiteral("-B"), tree,
                                                            QStringLiteral("-G"), QStringLiteral("Ninja")});
        ASSERT_EQ(configure.exitCode, 0) << qPrintable(configure.output);
        const Ran built = run(QStringLiteral("cmake"), {QStringLiteral("--build"), tree}, logOf(tree));
        ASSERT_EQ(built.exitCode, 0) << qPrintable(readAll(logOf(tree)));
    }

    Ran check(const QString &tree) { return run(checkout + QStringLiteral("/tools/check-build-warnings"), {tree, logOf(tree)}); }

    QString logOf(QString tree) const { return m_dir.filePath(tree.replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".log")); }

    static QString readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    int cacheHits()
    {
        const Ran stats = run(QStringLiteral("ccache"), {QStringLiteral("--print-stats")});
        int hits = 0;
        for (const QString &line : stats.output.split(QLatin1Char('\n'))) {
            const QStringList field = line.split(QLatin1Char('\t'));
            if (field.size() == 2 && field.at(0).endsWith(QStringLiteral("_cache_hit")))
                hits += field.at(1).toInt();
        }
        return hits;
    }

    QString checkout;
    QString systemHeaders;

private:
    QTemporaryDir m_dir;
};

// A warning in our own code fails the check with the warning listed, also in a fresh tree whose
// every compile the cache served; third-party and system headers' warnings never count.
TEST_F(BuildWarnings, AWarningInOurCodeFailsTheCheckAlsoWhenTheCacheBuiltTheTree)
{
    writeSources(true);
    const QStringList ours = {QStringLiteral("src/own.cpp:3:9: warning: unused variable"),
                              QStringLiteral("build/first/generated.cpp:1:19: warning: unused parameter")};
    const auto expectFailureListingOurs = [&](const QString &tree) {
        const Ran checked = check(tree);
        EXPECT_EQ(checked.exitCode, 1) << qPrintable(checked.output);
        EXPECT_TRUE(checked.output.contains(QStringLiteral("2 warnings in the project's own code"))) << qPrintable(checked.output);
        for (QString warning : ours)
            EXPECT_TRUE(checked.output.contains(warning.replace(QStringLiteral("build/first"), tree))) << qPrintable(warning) << "\n" << qPrintable(checked.output);
        EXPECT_FALSE(checked.output.contains(QStringLiteral("header"))) << qPrintable(checked.output);
    };

    ASSERT_NO_FATAL_FAILURE(build(QStringLiteral("build/first")));
    const QString firstLog = readAll(logOf(QStringLiteral("build/first")));
    // The headers' warnings were in the build's output, to be left out by the check.
    ASSERT_TRUE(firstLog.contains(QStringLiteral("#warning \"vendored header\""))) << qPrintable(firstLog);
    ASSERT_TRUE(firstLog.contains(QStringLiteral("#warning \"system header\""))) << qPrintable(firstLog);
    expectFailureListingOurs(QStringLiteral("build/first"));

    ASSERT_TRUE(QDir(checkout + QStringLiteral("/build/first")).removeRecursively());
    const int hitsBefore = cacheHits();
    ASSERT_NO_FATAL_FAILURE(build(QStringLiteral("build/second")));
    EXPECT_EQ(cacheHits() - hitsBefore, 3) << "each of the three sources came from the cache";
    expectFailureListingOurs(QStringLiteral("build/second"));
}

// A build without a warning of ours passes, though third-party headers warned.
TEST_F(BuildWarnings, ABuildWithoutWarningsOfOursPasses)
{
    writeSources(false);
    ASSERT_NO_FATAL_FAILURE(build(QStringLiteral("build/clean")));
    const Ran checked = check(QStringLiteral("build/clean"));
    EXPECT_EQ(checked.exitCode, 0) << qPrintable(checked.output);
    EXPECT_TRUE(checked.output.contains(QStringLiteral("no warning in the project's own code (3 compiles read; "))) << qPrintable(checked.output);
}

// A log that did not compile the whole tree (a tree built before) cannot show every warning: the
// check says so instead of passing.
TEST_F(BuildWarnings, ALogOfAPartialBuildIsNotReadAsClean)
{
    writeSources(true);
    ASSERT_NO_FATAL_FAILURE(build(QStringLiteral("build/tree")));
    writeSources(false);
    const Ran rebuilt = run(QStringLiteral("cmake"), {QStringLiteral("--build"), QStringLiteral("build/tree")}, logOf(QStringLiteral("build/tree")));
    ASSERT_EQ(rebuilt.exitCode, 0);
    const Ran checked = check(QStringLiteral("build/tree"));
    EXPECT_EQ(checked.exitCode, 1) << qPrintable(checked.output);
    EXPECT_TRUE(checked.output.contains(QStringLiteral("shows 2 compiles of the tree's 3"))) << qPrintable(checked.output);
    EXPECT_TRUE(checked.output.contains(QStringLiteral("own.dir/src/clean.cpp.o"))) << qPrintable(checked.output);
}

} // namespace
