// The tree's qmlcachegen wrapper (cmake/stable-qmlcachegen.in) against Qt's own qmlcachegen: the
// same QML gives the same C++ in every run and every folder, so the compiler cache serves it.
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Bindings and a function with several locals of several types, which qmlcachegen declares in an
// order of its own.
const QByteArray probeQml = R"(import QtQuick
Item {
    property int count: 3
    property string label: "x"
    property real ratio: width > 0 ? height / width : 1
    property bool wide: width > height && count > 2
    function describe(n) { var s = label + n; var t = count * 2; return s + t + (wide ? "w" : "n") + ratio }
    width: count * 10
    height: label.length * 4 + (wide ? 1 : 2)
}
)";

QByteArray compileQml(const QString &tool, const QString &folder)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile qml(folder + QStringLiteral("/Probe.qml"));
    EXPECT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write(probeQml);
    qml.close();
    const QString out = folder + QStringLiteral("/Probe_qml.cpp");
    QProcess process;
    // With Qt Quick's types known, the bindings and the function compile to C++.
    process.start(tool, {QStringLiteral("--bare"), QStringLiteral("--resource-path"), QStringLiteral("/Probe.qml"),
                         QStringLiteral("-I"), QLibraryInfo::path(QLibraryInfo::QmlImportsPath),
                         QStringLiteral("-o"), out, qml.fileName()});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(QString::fromUtf8(process.readAllStandardError()));
    QFile result(out);
    EXPECT_TRUE(result.open(QIODevice::ReadOnly));
    return result.readAll();
}

QList<QByteArray> sortedLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(StableQmlCache, TheSameQmlCompilesToTheSameCodeInEveryRunAndFolder)
{
    const QString wrapper = qEnvironmentVariable("MARL_BUILD_DIR") + QStringLiteral("/tools/stable-qmlcachegen");
    ASSERT_TRUE(QFile::exists(wrapper)) << qPrintable(wrapper);
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The Qt tool the wrapper runs, named on its line of its own.
    QString qtTool;
    for (const QByteArray &line : script.readAll().split('\n')) {
        if (line.startsWith('\'') && line.endsWith("' \"$@\""))
            qtTool = QString::fromUtf8(line.mid(1, line.indexOf('\'', 1) - 1));
    }
    ASSERT_TRUE(QFile::exists(qtTool)) << qPrintable(qtTool);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray first = compileQml(wrapper, dir.filePath(QStringLiteral("a")));
    // Locals to put in order: declarations such as "QString r2_3;".
    ASSERT_GE(QString::fromUtf8(first).count(QRegularExpression(QStringLiteral("(?m)^[A-Za-z][^=;]* \\*?r\\d+_\\d+;$"))), 4)
        << first.left(3000).constData();
    for (const QString &folder : {QStringLiteral("a"), QStringLiteral("a/much/longer/folder"), QStringLiteral("b")}) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(qPrintable(folder));
            EXPECT_EQ(compileQml(wrapper, dir.filePath(folder)), first);
        }
    }
    // Nothing but the order changed: the lines are qmlcachegen's own.
    EXPECT_EQ(sortedLines(compileQml(qtTool, dir.filePath(QStringLiteral("c")))), sortedLines(first));
}

} // namespace
