// tools/check-release-package from a copy of the checkout whose ./marl only names a package and
// whose lintian prints what the case gives it and ends with the case's status: the check passes
// only when lintian checked the package and found nothing.
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void writeProgram(const QString &path, const QByteArray &body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(ReleasePackageCheck, PassesOnlyWhenLintianCheckedThePackageAndFoundNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString checkout = dir.filePath(QStringLiteral("checkout"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(checkout + QStringLiteral("/tools")));
    ASSERT_TRUE(QDir().mkpath(bin));
    // QFile::copy carries the permissions over, so the copy stays executable. With MARL_SOURCE_DIR
    // unset the path would start at /tools and the test would end here.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("MARL_SOURCE_DIR") + QStringLiteral("/tools/check-release-package"),
                            checkout + QStringLiteral("/tools/check-release-package")));
    // The script later gets bin as its whole PATH, so a program it calls by name must be linked
    // here first.
    for (const char *tool : {"bash", "grep", "dirname", "cat"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(real.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
    }
    const QString deb = checkout + QStringLiteral("/build/release/packages/marl_1.0_amd64.deb");
    ASSERT_NO_FATAL_FAILURE(writeProgram(checkout + QStringLiteral("/marl"), "echo '" + deb.toUtf8() + "'\n"));
    const QString report = dir.filePath(QStringLiteral("report"));
    const QString status = dir.filePath(QStringLiteral("status"));
    // A call with --version is answered before the report and status files are read.
    ASSERT_NO_FATAL_FAILURE(writeProgram(bin + QStringLiteral("/lintian"),
                                         "[ \"$1\" = --version ] && { echo 'Lintian v2.116.3'; exit 0; }\n"
                                         "cat '" + report.toUtf8() + "'\nexit $(cat '" + status.toUtf8() + "')\n"));

    struct Case {
        const char *name;
        QByteArray output;
        int status;
        QByteArray verdict; // the check's last line
    };
    const QByteArray skipped = "Skipping " + deb.toUtf8() + ": Cannot unpack the package\n";
    // The status alone does not decide: the warning case exits 0 and must still fail the check,
    // while the "N:" line with status 0 passes.
    const Case cases[] = {
        {"nothing found", "", 0, "[check-release-package] lintian is clean"},
        {"information only", "N: 1 hint overridden (1 info)\n", 0, "[check-release-package] lintian is clean"},
        {"an error", "E: marl: some-error usr/bin/Marl\n", 2, "E: marl: some-error usr/bin/Marl"},
        {"a warning", "W: marl: some-warning\n", 0, "W: marl: some-warning"},
        {"missing hardening", "I: marl: hardening-no-fortify-functions usr/bin/Marl\n", 0,
         "I: marl: hardening-no-fortify-functions usr/bin/Marl"},
        {"the package skipped", skipped, 1, "Skipping " + deb.toUtf8() + ": Cannot unpack the package"},
        {"no package selected", "No packages selected.\n", 0, "No packages selected."},
        {"a failure without a word", "", 1, "[check-release-package] lintian did not check the package (status 1)"},
        {"an error status without a finding", "", 2,
         "[check-release-package] lintian failed the package (status 2) without a finding read here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes both files, which flushes them to disk before the script
            // starts.
            QFile file(report);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.output);
            QFile code(status);
            ASSERT_TRUE(code.open(QIODevice::WriteOnly | QIODevice::Truncate));
            code.write(QByteArray::number(c.status));
        }
        QProcess process;
        // This environment starts empty, so the script inherits nothing from the test's own.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(checkout + QStringLiteral("/tools/check-release-package"), {});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // Other verdicts expect exit code 1 exactly, even where lintian's status was 2.
        const bool clean = c.verdict.endsWith("is clean");
        EXPECT_EQ(process.exitCode(), clean ? 0 : 1) << qPrintable(errors);
        QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
        // With no output the index is -1 and value() gives an empty string, so the comparison
        // fails without reading out of range.
        EXPECT_EQ(lines.value(lines.size() - 1), QString::fromUtf8(c.verdict)) << qPrintable(errors);
    }
}

} // namespace
