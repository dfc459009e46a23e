// The whole background restart across processes: a stand-in application in a signed build folder
// runs the handshake with the real relaunch helper and quits; the new build takes the folder's
// place; the helper checks it and opens it hidden.
#include "Updates/BuildFolder.h"
#include "Updates/Ed25519.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fcntl.h>

using namespace marl;

namespace {

// QFile::copy does not overwrite, so the target must not exist yet. A failed assertion returns
// from this function alone; the caller carries on.
void copyExecutable(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to));
    // Starting the copy needs the owner's execute bit, whatever mode the source had.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Puts bin/Marl and the relaunch helper in place first and writes the signed manifest last, when
// the files it goes with are there.
void makeBuild(const QString &folder, const QString &build, const QString &program, const QByteArray &privateKey)
{
    copyExecutable(program, folder + QStringLiteral("/bin/Marl"));
    copyExecutable(QStringLiteral(MARL_RELAUNCH_HELPER), folder + QStringLiteral("/libexec/marl/MarlUpdateRelaunch"));
    BuildManifest manifest;
    manifest.identifier = QStringLiteral("com.marlworks.marl.mac");
    manifest.build = build;
    manifest.executable = QStringLiteral("bin/Marl");
    ASSERT_TRUE(BuildFolder::writeSigned(folder, manifest, privateKey));
}

TEST(RelaunchEndToEnd, TheApplicationCommitsQuitsAndTheNewBuildIsOpenedHidden)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.filePath(QStringLiteral("Marl"));
    const QString staged = dir.filePath(QStringLiteral("Marl.staged"));
    const QString log = dir.filePath(QStringLiteral("opened.log"));
    // One key signs both folders, so build 813 has the same signer as the running 812.
    const QByteArray key = ed25519::generate()->privateKey;
    makeBuild(app, QStringLiteral("812"), QStringLiteral(MARL_HANDSHAKE_APP), key);
    makeBuild(staged, QStringLiteral("813"), QStringLiteral(MARL_RELAUNCH_FAKE_APP), key);

    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MARL_FAKE_APP_LOG"), log);
    application.setProcessEnvironment(environment);
    // The folder still holds build 812; the argument names the staged build, 813, that is to
    // replace it.
    application.start(app + QStringLiteral("/bin/Marl"), {QStringLiteral("813")});
    // The folders are exchanged after the application has ended, so this wait has to come first.
    ASSERT_TRUE(application.waitForFinished(10000));
    EXPECT_EQ(application.readAllStandardOutput(), QByteArray("committed\n"));
    EXPECT_EQ(application.exitCode(), 0);

    // What the update driver does as the application ends.
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(staged).constData(), AT_FDCWD,
                          QFile::encodeName(app).constData(), RENAME_EXCHANGE),
              0);

    QElapsedTimer timer;
    timer.start();
    QByteArray opened;
    // The application started the helper, so the test has no process of its own to wait on and
    // polls the log instead. A missing or empty log counts as not opened yet.
    while (opened.isEmpty() && timer.elapsed() < 10000) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            opened = file.readAll();
        QThread::msleep(20);
    }
    // After the exchange this path leads to build 813, although it is the path the old build was
    // started from.
    EXPECT_EQ(opened, app.toUtf8() + "/bin/Marl --hidden\n");
}

} // namespace
