// The helper's registration step (run as root through pkexec by the application), run here on a
// prefix and a system root of the test's own.
#include "AwakeShared/AwakeHelperIdentity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The label ties the fixture together: it is the base name of the four source files and of their
// copies, and the second argument of the step.
const QString label = marl::AwakeHelperIdentity::build().label;

// An ASSERT in here ends only this function, not the test that called it, so a failed write is
// reported while the test goes on. Truncate lets a test write the same path again with shorter
// content.
void write(const QString &path, const QByteArray &data, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    // Set explicitly, since the mode of a newly created file depends on the umask and the step
    // judges a source by who may write to it.
    ASSERT_TRUE(file.setPermissions(permissions));
}

// A file that cannot be opened reads as empty. The sources written in SetUp() have content, so a
// missing copy cannot pass for an equal one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 0644, and 0755 for the programs below: only the owner may write.
const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions program = shared | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// GoogleTest makes a new fixture for each test, so a test starts with a complete prefix and an
// empty root. The prefix holds the files as the application installs them; the root takes the
// place of "/" for the copies.
class HelperSetupStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile script(QStringLiteral(AWAKE_SETUP_PATH));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        // The step is started from its place inside the prefix. run() tells it the root through a
        // variable, but passes no prefix.
        write(step(), script.readAll(), program);
        write(prefix.filePath(QStringLiteral("libexec/marl/MarlAwakeHelper")), "#!/bin/sh\n", program);
        write(unit(), "[Service]\nExecStart=/opt/marl/libexec/marl/MarlAwakeHelper\n", shared);
        write(activation(), "[D-BUS Service]\n", shared);
        write(policy(), "<busconfig/>\n", shared);
        write(actions(), "<policyconfig/>\n", shared);
    }

    QString step() const { return prefix.filePath(QStringLiteral("libexec/marl/marl-awake-setup")); }
    // The directory macros must be relative paths: QTemporaryDir::filePath() returns an empty
    // string for an absolute one.
    QString unit() const { return prefix.filePath(QStringLiteral(AWAKE_UNIT_DIR "/") + label + QStringLiteral(".service")); }
    QString activation() const
    {
        return prefix.filePath(QStringLiteral(AWAKE_SERVICES_DIR "/") + label + QStringLiteral(".service"));
    }
    QString policy() const { return prefix.filePath(QStringLiteral(AWAKE_POLICY_DIR "/") + label + QStringLiteral(".conf")); }
    QString actions() const
    {
        return prefix.filePath(QStringLiteral(AWAKE_ACTIONS_DIR "/") + label + QStringLiteral(".policy"));
    }
    QString copy(const QString &relative) const { return root.filePath(relative); }
    // The order is unit, activation, policy, actions. The install test pairs these with its list
    // of sources by index and names single copies by number, so a new entry belongs in both lists
    // at the same place.
    QStringList copies() const
    {
        return {copy(QStringLiteral("etc/systemd/system/") + label + QStringLiteral(".service")),
                copy(QStringLiteral("usr/local/share/dbus-1/system-services/") + label + QStringLiteral(".service")),
                copy(QStringLiteral("etc/dbus-1/system.d/") + label + QStringLiteral(".conf")),
                copy(QStringLiteral("usr/share/polkit-1/actions/") + label + QStringLiteral(".policy"))};
    }

    struct Run {
        int status = -1;
        QString errors;
    };
    // Runs the step in a bubblewrap sandbox and returns its exit status and error output. bwrap
    // applies its mounts in the order given, so the two writable binds must follow the read-only
    // bind of "/", which would otherwise cover them.
    Run run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MARL_AWAKE_SETUP_ROOT"), root.path());
        process.setProcessEnvironment(environment);
        // The real root is read-only to the step: only the test's two folders can change.
        process.start(QStringLiteral("bwrap"), QStringList{QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                                                           QStringLiteral("--dev"), QStringLiteral("/dev"), QStringLiteral("--proc"),
                                                           QStringLiteral("/proc"), QStringLiteral("--bind"), root.path(), root.path(),
                                                           QStringLiteral("--bind"), prefix.path(), prefix.path(),
                                                           QStringLiteral("--"), step()}
                                                   + arguments);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The wait fails
        // after 10 s or when bwrap cannot be started.
        EXPECT_TRUE(process.waitForFinished(10000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir prefix;
    QTemporaryDir root;
};

} // namespace

TEST_F(HelperSetupStepTest, InstallsCopiesWhereTheSystemReadsThemAndRemovesOnlyItsOwn)
{
    ASSERT_EQ(run({QStringLiteral("install"), label}).status, 0);
    const QStringList installed = copies();
    const QStringList sources{unit(), activation(), policy(), actions()};
    for (qsizetype i = 0; i < installed.size(); ++i) {
        // Byte for byte the same: the unit's ExecStart keeps its /opt/marl path although the
        // prefix is a temporary folder.
        EXPECT_EQ(read(installed[i]), read(sources[i])) << installed[i].toStdString();
        // Masks out all but the two write bits, so the check holds whatever the read bits are.
        EXPECT_EQ(QFile(installed[i]).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    }
    // Again: nothing changes.
    ASSERT_EQ(run({QStringLiteral("install"), label}).status, 0);

    // A copy someone changed meanwhile stays; the others go.
    write(installed[2], "<busconfig><!-- local --></busconfig>\n", shared);
    // A changed copy that is left in place is no failure: the status is still 0.
    ASSERT_EQ(run({QStringLiteral("remove"), label}).status, 0);
    EXPECT_FALSE(QFile::exists(installed[0]));
    EXPECT_FALSE(QFile::exists(installed[1]));
    EXPECT_TRUE(QFile::exists(installed[2]));
    EXPECT_FALSE(QFile::exists(installed[3]));
    EXPECT_FALSE(QDir(copy(QStringLiteral("etc/systemd/logind.conf.d"))).exists()) << "no lid-switch setting for good";
}

// Earlier versions copied logind's lid-switch setting to /etc for good: install (an upgrade
// registers again) and remove take back that copy, word for word, and leave an edited one and the
// folder's other files.
TEST_F(HelperSetupStepTest, InstallAndRemoveTakeBackTheLidSwitchSettingOfEarlierVersions)
{
    const QByteArray earlier = "# Installed by Marl: logind ignores lid-switch inhibitor locks unless told otherwise, and Marl's\n"
                               "# lid-closed mode keeps the computer awake by holding one.\n"
                               "[Login]\n"
                               "LidSwitchIgnoreInhibited=no\n";
    const QString setting = copy(QStringLiteral("etc/systemd/logind.conf.d/50-marl-lid-switch.conf"));
    // Has the exact text of the old setting under another name, so it shows that content alone
    // does not get a file removed.
    const QString neighbour = copy(QStringLiteral("etc/systemd/logind.conf.d/50-marl-lid-switch.conf.bak"));
    const QString admin = copy(QStringLiteral("etc/systemd/logind.conf.d/90-admin.conf"));
    for (const QString &action : {QStringLiteral("install"), QStringLiteral("remove")}) {
        // Four rounds in all, two actions with two texts. The unedited text must be gone after
        // either action; one added line is enough to keep the file.
        for (const auto &[text, kept] : {std::pair{earlier, false}, std::pair{earlier + "HandleLidSwitch=ignore\n", true}}) {
            write(setting, text, shared);
            write(neighbour, earlier, shared);
            write(admin, "[Login]\nHandleLidSwitch=suspend\n", shared);
            ASSERT_EQ(run({action, label}).status, 0) << action.toStdString();
            EXPECT_EQ(QFile::exists(setting), kept) << action.toStdString() << ": " << text.toStdString();
            EXPECT_EQ(read(neighbour), earlier) << action.toStdString();
            EXPECT_EQ(read(admin), "[Login]\nHandleLidSwitch=suspend\n") << action.toStdString();
        }
    }
}

// Status 1 stands for files the step will not install, status 2 for a request it does not accept.
TEST_F(HelperSetupStepTest, RefusesFilesOthersMayChangeAndUnknownRequests)
{
    // One source that others may write to stops the whole install: the three good files are not
    // copied either.
    ASSERT_TRUE(QFile(unit()).setPermissions(shared | QFile::WriteOther));
    const Run refused = run({QStringLiteral("install"), label});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("not a trusted installed file")));
    for (const QString &file : copies())
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();

    // Every file the helper needs must be there, its polkit actions too.
    ASSERT_TRUE(QFile(unit()).setPermissions(shared));
    // The unit's permissions are back in order by now, so the missing actions file is the only
    // reason left for status 1.
    QFile::remove(actions());
    EXPECT_EQ(run({QStringLiteral("install"), label}).status, 1);

    // The actions file is still missing, yet the status is 2 and not 1: the request is judged
    // before the files are.
    EXPECT_EQ(run({QStringLiteral("install"), QStringLiteral("org.example.other")}).status, 2);
    EXPECT_EQ(run({QStringLiteral("reinstall"), label}).status, 2);
    EXPECT_EQ(run({QStringLiteral("install")}).status, 2);
}
