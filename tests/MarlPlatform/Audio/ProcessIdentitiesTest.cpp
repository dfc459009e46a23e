/*
 * Builds a small imitation of /proc in a temporary folder and checks which name each process gets:
 * the Flatpak application id if there is one, else the file name of its executable. The real table
 * is then asked about the test's own process.
 */
#include "Apps/ProcessIdentities.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace marl {
namespace {

TEST(ProcessIdentities, FlatpakIdElseTheExecutableName)
{
    QTemporaryDir proc;
    const auto process = [&](const char *pid, const QString &exe, const QByteArray &flatpakInfo = {}) {
        const QString dir = proc.filePath(QString::fromLatin1(pid));
        QDir().mkpath(dir + QStringLiteral("/root"));
        // The target need not exist, since a symbolic link may dangle.
        if (!exe.isEmpty())
            QFile::link(exe, dir + QStringLiteral("/exe"));
        if (!flatpakInfo.isEmpty()) {
            QFile f(dir + QStringLiteral("/root/.flatpak-info"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(flatpakInfo);
        }
    };
    process("10", QStringLiteral("/opt/zoom/zoom"));
    // Linux adds " (deleted)" to the link once the running executable has been removed or
    // replaced; it must not end up in the name.
    process("11", QStringLiteral("/usr/lib/firefox-esr/firefox-esr (deleted)"));
    process("12", QStringLiteral("/app/bin/zoom"), "[Context]\nname=wrong\n[Application]\nname=us.zoom.Zoom\nruntime=x\n");
    process("13", QStringLiteral("/app/bin/chrome"), "[Application]\n");
    process("14", QString());
    QDir().mkpath(proc.filePath(QStringLiteral("self")));

    const ProcessIdentities ids(proc.path());
    EXPECT_EQ(ids.identity(10), QStringLiteral("zoom"));
    EXPECT_EQ(ids.identity(11), QStringLiteral("firefox-esr"));
    EXPECT_EQ(ids.identity(12), QStringLiteral("us.zoom.Zoom"));
    EXPECT_EQ(ids.identity(13), QStringLiteral("chrome"));
    EXPECT_EQ(ids.identity(14), QString());
    EXPECT_EQ(ids.identity(99), QString());
    const auto running = ids.running();
    EXPECT_EQ(running.value(QStringLiteral("zoom")), QList<qint64>{10});
    // Processes 10 to 13. Process 14 has no identity, and "self" is not a process number.
    EXPECT_EQ(running.size(), 4);

    // The real table knows this very process.
    EXPECT_EQ(ProcessIdentities().identity(QCoreApplication::applicationPid()), QStringLiteral("MarlPlatformAudioTests"));
}

} // namespace
} // namespace marl
