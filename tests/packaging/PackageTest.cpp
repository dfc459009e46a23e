// The Debian package that cpack made from this build (the PackageBuild fixture), inspected as a
// package and run from its unpacked tree.
#include "FakeLogind.h"
#include "FakePolkit.h"

#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeHelperXPC.h"
#include "AwakeShared/AwakeReply.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace marl;
using namespace marl::testing;

namespace {

const QString folder = QStringLiteral(MARL_PACKAGE_FOLDER);
const QString root = folder + QStringLiteral("/root");
const QString identifier = QStringLiteral(MARL_PACKAGE_IDENTIFIER);
// This one string is the helper's bus name and the base name of its unit, activation, bus policy
// and polkit files, so a package built with another label shows up as missing files.
const QString label = AwakeHelperIdentity::build().label;

// A status of -1 means there is no exit code: the program did not start, ran out of time or
// crashed. Real exit codes on Linux lie between 0 and 255, so the two cannot be confused. For the
// first two cases err holds the reason in place of the program's stderr.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Waits up to ten seconds for the start and then up to timeoutMs for the end. An empty environment
// means that the child inherits the test's own, so a caller that wants a bare one must put at
// least one variable in it.
Outcome run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {},
        int timeoutMs = 60000)
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait collects the killed child before the QProcess goes out of scope. What it
        // had printed until then is dropped.
        process.kill();
        process.waitForFinished(5000);
        result.err = QStringLiteral("timed out");
        return result;
    }
    // exitCode() means something only after a normal exit, so a crash is reported as -1 and cannot
    // pass for a success.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Gives an empty string both for no package and for more than one, because with two archives in
// the folder there is no telling which one this build made.
QString package()
{
    const QStringList debs = QDir(folder + QStringLiteral("/cpack")).entryList({QStringLiteral("*.deb")}, QDir::Files);
    return debs.size() == 1 ? folder + QStringLiteral("/cpack/") + debs.first() : QString();
}

// A file that cannot be opened and an empty file both give an empty result. Callers for whom that
// matters check the contents or the file's existence themselves.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the missing parent folders and replaces earlier contents. A failed ASSERT leaves only
// this function: the test is marked as failed, but the caller goes on. Without permissions the
// file keeps the mode that the umask gives it.
void write(const QString &path, const QByteArray &data, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
    file.close();
    // The flags replace the whole mode and are not added to it, so a caller names the read and
    // write bits along with the executable one.
    if (permissions) {
        ASSERT_TRUE(file.setPermissions(permissions));
    }
}

class PackageTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so the tests can hand package()
    // to other programs without checking it again.
    void SetUp() override { ASSERT_FALSE(package().isEmpty()) << "the PackageBuild fixture made no package"; }
};

// The mode is the type letter followed by nine permission letters. The path has lost its leading
// "./", so it compares directly with names such as usr/bin/Marl; a folder's path ends with a
// slash.
struct Entry {
    QString mode;
    QString owner;
    QString path;
};

// `dpkg-deb -c` lists tar's long form: mode, owner/group, size, date, time, ./path.
std::vector<Entry> contents()
{
    const Outcome listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package()});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    std::vector<Entry> entries;
    // Size, date and time must be there but are not captured. A line that ends in "./usr/bin/Marl"
    // gives the path usr/bin/Marl, and the archive's top folder, listed as "./", gives an empty
    // path.
    static const QRegularExpression line(QStringLiteral(R"(^(\S{10}) (\S+)\s+\d+ \S+ \S+ \./(.*)$)"));
    for (const QString &text : listed.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        // A line of another shape fails the test but is then left out, so the remaining entries
        // are still checked.
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        if (match.hasMatch())
            entries.push_back({match.captured(1), match.captured(2), match.captured(3)});
    }
    return entries;
}

} // namespace

// Exactly the installed system's files, each root's and writable by root alone; only the programs
// are executable; nothing setuid, nothing outside the system's own folders, nothing of the tests.
TEST_F(PackageTest, HoldsExactlyTheSystemsFilesOwnedByRoot)
{
    // The %1 stays open here and is filled twice below: with "scalable" for the SVG and with a
    // size for each PNG.
    const QString icon = QStringLiteral("usr/share/icons/hicolor/%1/apps/") + identifier;
    QSet<QString> expectedFiles{
        QStringLiteral("usr/bin/Marl"),
        QStringLiteral("usr/libexec/marl/MarlAwakeHelper"),
        QStringLiteral("usr/libexec/marl/MarlUpdateRelaunch"),
        QStringLiteral("usr/libexec/marl/marl-awake-setup"),
        QStringLiteral("usr/share/marl/licenses/lucide-static.txt"),
        QStringLiteral("usr/share/marl/licenses/nunito.txt"),
        QStringLiteral("usr/share/applications/") + identifier + QStringLiteral(".desktop"),
        icon.arg(QStringLiteral("scalable")) + QStringLiteral(".svg"),
        QStringLiteral("usr/share/doc/marl/copyright"),
        QStringLiteral("usr/share/doc/marl/changelog.gz"),
        QStringLiteral("usr/share/man/man1/Marl.1.gz"),
        QStringLiteral("usr/share/lintian/overrides/marl"),
        QStringLiteral("usr/lib/systemd/system/") + label + QStringLiteral(".service"),
        QStringLiteral("usr/share/dbus-1/system-services/") + label + QStringLiteral(".service"),
        QStringLiteral("usr/share/dbus-1/system.d/") + label + QStringLiteral(".conf"),
        QStringLiteral("usr/share/polkit-1/actions/") + label + QStringLiteral(".policy"),
        QStringLiteral("usr/lib/pam.d/marl-unlock"),
    };
    // arg() fills both places of "%1x%1" with the same number, so 16 becomes 16x16 and the icon is
    // expected in usr/share/icons/hicolor/16x16/apps.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        expectedFiles.insert(icon.arg(QStringLiteral("%1x%1").arg(size)) + QStringLiteral(".png"));
    // A tree that links the application's libraries shared ships them in its private folder.
    for (const QString &library : QStringLiteral(MARL_PACKAGE_PRIVATE_LIBRARIES).split(u',', Qt::SkipEmptyParts))
        expectedFiles.insert(library);
    // Membership here decides the mode a file must have: 0755 for these programs and 0644 for the
    // rest, private libraries included. A new program has to be added both here and to
    // expectedFiles.
    const QSet<QString> programs{QStringLiteral("usr/bin/Marl"), QStringLiteral("usr/libexec/marl/MarlAwakeHelper"),
                                 QStringLiteral("usr/libexec/marl/MarlUpdateRelaunch"),
                                 QStringLiteral("usr/libexec/marl/marl-awake-setup")};

    // Folders do not go into this set. They are checked for owner, mode and place, while the files
    // are also compared by name.
    QSet<QString> files;
    for (const Entry &entry : contents()) {
        const std::string path = entry.path.toStdString();
        EXPECT_EQ(entry.owner, QStringLiteral("root/root")) << path;
        // This flag hides the file-wide path of the same name for the rest of the loop body.
        const bool folder = entry.mode.startsWith(u'd');
        if (folder) {
            EXPECT_EQ(entry.mode, QStringLiteral("drwxr-xr-x")) << path;
        } else {
            files.insert(entry.path);
            EXPECT_EQ(entry.mode, programs.contains(entry.path) ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"))
                << path;
        }
        // Paths in the archive have no leading slash, so the prefixes have none either. The
        // closing slash matters too: "root/" matches that folder and what lies below it, but not a
        // name that merely begins with those letters.
        for (const QString &outside : {QStringLiteral("usr/local/"), QStringLiteral("opt/"), QStringLiteral("home/"),
                                       QStringLiteral("root/"), QStringLiteral("etc/"), QStringLiteral("var/")})
            EXPECT_FALSE(entry.path.startsWith(outside)) << path;
        // The development flavour, the stand-in connector and the development service stay in
        // test builds.
        for (const QString &test : {QStringLiteral(".dev"), QStringLiteral("Connection"), QStringLiteral("MarlRuntime"),
                                    QStringLiteral("dev-service"), QStringLiteral("fake"), QStringLiteral("test")})
            EXPECT_FALSE(entry.path.contains(test, Qt::CaseInsensitive)) << path;
    }
    // Comparing whole sets catches a missing file as well as an extra one, so a change to what the
    // package installs must also change expectedFiles.
    EXPECT_EQ(files, expectedFiles);
}

TEST_F(PackageTest, ControlDataNamesTheVersionAndWhatTheProgramsNeedAtRunTime)
{
    // With a single field named, dpkg-deb prints the value without the field's name, so only the
    // line end has to be trimmed before comparing.
    const auto field = [](const QString &name) {
        const Outcome shown = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package(), name});
        EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
        return shown.out.trimmed();
    };
    EXPECT_EQ(field(QStringLiteral("Package")), QStringLiteral("marl"));
    EXPECT_EQ(field(QStringLiteral("Version")), QStringLiteral(MARL_PACKAGE_VERSION));
    EXPECT_FALSE(field(QStringLiteral("Maintainer")).isEmpty());

    // Holds bare package names. An item such as " libc6 (>= 2)" is trimmed and cut at its first
    // space, which leaves "libc6"; of alternatives written "a | b" only the first is kept.
    QSet<QString> depends;
    for (const QString &item : field(QStringLiteral("Depends")).split(u','))
        depends.insert(item.trimmed().section(u' ', 0, 0));
    // Every QML module the build machine needs and the image plugins, which no library link reveals.
    QStringList wanted{QStringLiteral("zsh"), QStringLiteral("dbus"), QStringLiteral("libqt6svg6"),
                       QStringLiteral("qt6-image-formats-plugins"),
                       // Found by dpkg-shlibdeps.
                       QStringLiteral("libc6"), QStringLiteral("libqt6core6"), QStringLiteral("libqt6quick6")};
    const QByteArray list = read(QStringLiteral(MARL_DEBIAN_PACKAGES));
    // The prefix is tested before trimming, so a name counts only when it starts its line.
    // Trimming then removes blanks or a carriage return behind it.
    for (const QByteArray &line : list.split('\n')) {
        if (line.startsWith("qml6-module-"))
            wanted.append(QString::fromUtf8(line.trimmed()));
    }
    EXPECT_GT(wanted.size(), 6);
    for (const QString &name : wanted)
        EXPECT_TRUE(depends.contains(name)) << name.toStdString() << " missing from " << field(QStringLiteral("Depends")).toStdString();
    EXPECT_TRUE(field(QStringLiteral("Recommends")).contains(QStringLiteral("xdg-desktop-portal")));
    // The desktop's own file dialogs, where its platform theme has them.
    EXPECT_TRUE(field(QStringLiteral("Recommends")).contains(QStringLiteral("qt6-gtk-platformtheme")));
}

// The machine-readable copyright file: each paragraph's fields, a field's text after its first line
// on lines that begin with a space (" ." for a blank one).
TEST_F(PackageTest, TheCopyrightFileCarriesTheLicencesOfWhatIsBundled)
{
    using Paragraph = QMap<QString, QStringList>;
    // Starts with one empty paragraph so that last() is valid from the first line on.
    QList<Paragraph> paragraphs(1);
    QString field;
    const QString text = QString::fromUtf8(read(root + QStringLiteral("/usr/share/doc/marl/copyright")));
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty()) {
            // Several blank lines in a row make a single break. The line end at the close of the
            // file can leave one empty paragraph behind, which the lookups below pass over because
            // its fields read as empty.
            if (!paragraphs.last().isEmpty())
                paragraphs.append(Paragraph());
        } else if (line.startsWith(u' ')) {
            // A continuation line needs a field before it; without this check its text would be
            // filed under an empty name.
            ASSERT_FALSE(field.isEmpty()) << line.toStdString();
            // Only the first space is the format's own. Deeper indentation is kept, so a licence
            // line that is indented further keeps its extra spaces.
            paragraphs.last()[field].append(line == QLatin1String(" .") ? QString() : line.mid(1));
        } else {
            field = line.section(u':', 0, 0);
            paragraphs.last()[field].append(line.section(u':', 1).trimmed());
        }
    }
    ASSERT_FALSE(paragraphs.isEmpty());
    EXPECT_EQ(paragraphs.first().value(QStringLiteral("Format")),
              QStringList{QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")});
    // Returns the License field of the first paragraph whose first Files line contains the text,
    // so the paragraphs' order matters when several match. The list's first entry is the licence's
    // short name and the others are the lines of its text. No match gives an empty list.
    const auto licenceOf = [&](const QString &files) {
        for (const Paragraph &paragraph : paragraphs) {
            if (paragraph.value(QStringLiteral("Files")).value(0).contains(files))
                return paragraph.value(QStringLiteral("License"));
        }
        return QStringList();
    };
    const QStringList nunito = licenceOf(QStringLiteral("nunito"));
    // first() may not be called on an empty list, so the test stops here when the paragraph is
    // missing.
    ASSERT_FALSE(nunito.isEmpty());
    EXPECT_EQ(nunito.first(), QStringLiteral("OFL-1.1"));
    EXPECT_TRUE(nunito.contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007")));
    const QStringList lucide = licenceOf(QStringLiteral("lucide"));
    ASSERT_FALSE(lucide.isEmpty());
    EXPECT_EQ(lucide.first(), QStringLiteral("ISC and MIT"));
    EXPECT_TRUE(lucide.contains(QStringLiteral("ISC License")));
    EXPECT_TRUE(lucide.contains(QStringLiteral("The MIT License (MIT) (for the icons listed above)")));
    EXPECT_FALSE(licenceOf(QStringLiteral("*")).isEmpty());
}

// No error, and no warning that the package does not explain in its overrides.
TEST_F(PackageTest, LintianFindsNothingToReport)
{
    // The empty environment is passed only to reach the timeout, which is longer than the usual
    // minute. --no-cfg keeps the machine's own lintian configuration from changing the result.
    const Outcome lint = run(QStringLiteral("lintian"), {QStringLiteral("--no-cfg"), package()}, {}, 200000);
    // Other statuses are let through because the findings decide: lintian may exit with an error
    // for what the loop below reports more precisely.
    ASSERT_NE(lint.status, -1) << lint.err.toStdString();
    QStringList reported;
    // Both streams are searched. Lines with other prefixes, such as "I: " and "N: ", are not
    // counted.
    for (const QString &line : (lint.out + lint.err).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            reported.append(line);
    }
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST_F(PackageTest, TheDesktopEntryAndTheUnitPassTheirValidators)
{
    const QString entry = root + QStringLiteral("/usr/share/applications/") + identifier + QStringLiteral(".desktop");
    const Outcome validated = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validated.status, 0) << validated.out.toStdString() << validated.err.toStdString();
    // The validator can exit with 0 and still print hints, so its output has to be empty as well.
    EXPECT_EQ(validated.out.trimmed(), QString()) << "its hints and warnings";
    const QByteArray text = read(entry);
    // Each text ends with the line break, so a value with something added behind it does not
    // match.
    for (const QByteArray &line : {QByteArray("Exec=/usr/bin/Marl %u\n"), QByteArray("MimeType=x-scheme-handler/marl;\n"),
                                   "Icon=" + identifier.toUtf8() + '\n'})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();

    // The unit names the helper where the package puts it (also for its stop step); systemd checks
    // it with the helper of the unpacked tree in that place.
    const QString unitName = label + QStringLiteral(".service");
    const QByteArray unit = read(root + QStringLiteral("/usr/lib/systemd/system/") + unitName);
    // The line breaks at both ends make this a whole-line match, so the command must have neither
    // arguments nor a prefix.
    EXPECT_TRUE(unit.contains("\nExecStart=/usr/libexec/marl/MarlAwakeHelper\n")) << unit.toStdString();
    QTemporaryDir units;
    QByteArray moved = unit;
    // replace() changes every occurrence, so the stop step points into the unpacked tree too. The
    // copy is altered and not the text read above, which is what the package really installs.
    moved.replace("/usr/libexec/marl/MarlAwakeHelper", root.toUtf8() + "/usr/libexec/marl/MarlAwakeHelper");
    // The file keeps the unit's name: systemd takes the unit's type from the suffix, and the check
    // of the messages below searches for this name.
    write(units.filePath(unitName), moved);
    const Outcome verified = run(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--man=no"),
                                                                 units.filePath(unitName)});
    EXPECT_EQ(verified.status, 0) << verified.out.toStdString() << verified.err.toStdString();
    // systemd can complain about a unit and still exit with 0. Only messages that name this unit
    // count, since the machine's other units may draw some of their own.
    EXPECT_FALSE(verified.err.contains(unitName)) << verified.err.toStdString();

    // The bus starts that unit for the helper's name.
    const QByteArray activation = read(root + QStringLiteral("/usr/share/dbus-1/system-services/") + unitName);
    // The line break in front keeps "Name=" from matching the end of a longer key.
    EXPECT_TRUE(activation.contains("\nName=" + label.toUtf8() + '\n'));
    EXPECT_TRUE(activation.contains("\nSystemdService=" + unitName.toUtf8() + '\n'));
}

TEST_F(PackageTest, TheApplicationLoadsFromTheUnpackedTree)
{
    const Outcome loaded = run(root + QStringLiteral("/usr/bin/Marl"), {QStringLiteral("--verify-bundle-load")});
    EXPECT_EQ(loaded.status, 0) << loaded.err.toStdString();
    // The programs find the application's own libraries beside themselves, never in the build tree.
    for (const QString &program : {QStringLiteral("/usr/bin/Marl"), QStringLiteral("/usr/libexec/marl/MarlAwakeHelper")}) {
        // A successful start does not show which copy of a library was used, so ldd is asked where
        // each one is found.
        const Outcome linked = run(QStringLiteral("ldd"), {root + program});
        ASSERT_EQ(linked.status, 0) << linked.err.toStdString();
        for (const QString &library : QStringLiteral(MARL_PACKAGE_PRIVATE_LIBRARIES).split(u',', Qt::SkipEmptyParts)) {
            // Takes the part behind the last slash, the name under which ldd lists the library.
            const QString name = library.section(u'/', -1);
            for (const QString &line : linked.out.split(u'\n')) {
                // From "libx.so => /some/folder/libx.so (0x1234)" the first section keeps what
                // follows the arrow and the second cuts it at the space, leaving the path. A
                // program that does not link a given library has no such line and is not faulted
                // for it.
                if (line.trimmed().startsWith(name + QStringLiteral(" => "))) {
                    const QString found = line.section(QStringLiteral(" => "), 1).section(u' ', 0, 0);
                    // Both paths are made canonical because the loader may report one that goes
                    // through ".." or a link although it leads to the same file.
                    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(root + QLatin1Char('/') + library).canonicalFilePath())
                        << line.toStdString();
                }
            }
        }
        EXPECT_FALSE(linked.out.contains(QStringLiteral("not found"))) << linked.out.toStdString();
    }
}

// A bus set up like the system bus (nobody owns a name the policies do not grant) with the packaged
// policy included: another user cannot take the helper's name; the unpacked helper, run as root,
// owns it and answers the helper's interface and nothing else.
TEST_F(PackageTest, ThePackagedPolicyGivesTheHelpersNameOnlyToRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may own the helper's name, and only root can act as another user";
    QTemporaryDir dir;
    // Another user must reach the socket.
    ASSERT_TRUE(QFile(dir.path()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    // The bus lets the last matching rule decide, so the general denials stand first, the
    // exceptions after them and the packaged policy is included at the end. The two arguments are
    // filled in a single pass: %1 is the folder for the socket and %2 the packaged policy's path.
    write(config, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <!-- What logind's and polkit's own packages allow on the system bus. -->
    <allow own="org.freedesktop.login1"/>
    <allow send_destination="org.freedesktop.login1"/>
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>%2</include>
</busconfig>
)")
                      .arg(dir.path(), root + QStringLiteral("/usr/share/dbus-1/system.d/") + label + QStringLiteral(".conf"))
                      .toUtf8());
    QProcess daemon;
    // --nofork keeps the daemon a child of this test, so that kill() below reaches it. The
    // configuration names only a folder to listen in, so the actual address has to be read from
    // the daemon's output.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // The address is printed once the daemon has its socket, so waiting for it also waits until
    // clients can connect.
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    // Another user reaches the bus, but may not take the name.
    const auto asNobody = [&](const QStringList &call) {
        // setpriv changes user, group and supplementary groups before it starts dbus-send, so the
        // bus sees an unprivileged client. The method's name and its typed arguments follow the
        // fixed part, as dbus-send expects them.
        return run(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                          QStringLiteral("--clear-groups"), QStringLiteral("dbus-send"),
                                                          QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                                                          QStringLiteral("--dest=org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus")}
                                                  + call);
    };
    // This call is the control: because it succeeds with the same user and address, the refusal
    // that follows comes from the policy and not from an unreachable socket.
    const Outcome reached = asNobody({QStringLiteral("org.freedesktop.DBus.GetId")});
    ASSERT_EQ(reached.status, 0) << reached.err.toStdString();
    const Outcome taken = asNobody({QStringLiteral("org.freedesktop.DBus.RequestName"), QStringLiteral("string:") + label,
                                QStringLiteral("uint32:4")});
    EXPECT_NE(taken.status, 0) << taken.out.toStdString();
    // The error's name is checked as well, since a mistyped call would also give a status other
    // than 0.
    EXPECT_TRUE(taken.err.contains(QStringLiteral("AccessDenied"))) << taken.err.toStdString();

    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("package-bus"));
    ASSERT_TRUE(bus.isConnected());
    {
        // Both fakes are built on this connection before the helper starts, and the enclosing
        // block ends them before the connection is given up.
        FakeLogind logind(bus);
        FakePolkit polkit(bus);
        // These files describe one mains supply that is online. They lie below the folder that the
        // helper receives as --sys-root, so the test does not depend on the machine's real power
        // state.
        write(dir.filePath(QStringLiteral("sys/class/power_supply/AC/type")), "Mains\n");
        write(dir.filePath(QStringLiteral("sys/class/power_supply/AC/online")), "1\n");

        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The helper is started with --session-bus, so this address is what leads it to the test's
        // bus and away from the user's own.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The client is this test program itself and the owner is uid 0, the user under which the
        // calls below are made. State and sys folders lie in the temporary folder.
        helper.start(root + QStringLiteral("/usr/libexec/marl/MarlAwakeHelper"),
                     {QStringLiteral("--session-bus"), QStringLiteral("--state-dir"), dir.filePath(QStringLiteral("state")),
                      QStringLiteral("--client"), QCoreApplication::applicationFilePath(), QStringLiteral("--owner-uid"),
                      QStringLiteral("0"), QStringLiteral("--sys-root"), dir.filePath(QStringLiteral("sys"))});
        ASSERT_TRUE(helper.waitForStarted(5000));
        QDeadlineTimer deadline(10000);
        // qWait() keeps this thread's events running between the checks; a plain sleep would hold
        // up whatever this process has to answer for the helper.
        while (!bus.interface()->isServiceRegistered(label).value() && !deadline.hasExpired())
            QTest::qWait(10);
        ASSERT_TRUE(bus.interface()->isServiceRegistered(label).value());
        // Shows that the name belongs to the very process started above and not to another one on
        // the bus.
        EXPECT_EQ(qint64(bus.interface()->servicePid(label).value()), helper.processId());

        QDBusMessage status = QDBusMessage::createMethodCall(label, AwakeHelperXPC::objectPath(),
                                                             AwakeHelperXPC::interfaceName(), QStringLiteral("Status"));
        const QDBusMessage answered = bus.call(status, QDBus::Block, 30000);
        ASSERT_EQ(answered.type(), QDBusMessage::ReplyMessage) << answered.errorMessage().toStdString();
        // Qt can deliver a map either as a QDBusArgument still to be unpacked or as a ready map,
        // so both forms are handled. An answer without arguments gives an invalid variant and from
        // it an empty map.
        const QVariant first = answered.arguments().value(0);
        const auto reply =
            AwakeReply::fromMap(first.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(first) : first.toMap());
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->message, std::nullopt);
        EXPECT_TRUE(reply->data.has_value());

        // Properties is a standard interface that objects on a bus commonly answer. The test's
        // configuration denies method calls in general, so a call that the packaged policy does
        // not allow comes back from the bus as AccessDenied.
        QDBusMessage other = QDBusMessage::createMethodCall(label, AwakeHelperXPC::objectPath(),
                                                            QStringLiteral("org.freedesktop.DBus.Properties"),
                                                            QStringLiteral("GetAll"));
        other << AwakeHelperXPC::interfaceName();
        EXPECT_EQ(bus.call(other, QDBus::Block, 5000).errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));

        // The helper is ended and collected while the bus is still up and before the temporary
        // folder with its state is deleted.
        helper.kill();
        helper.waitForFinished(5000);
    }
    // connectToBus() registers the connection under this name for the whole process, so it has to
    // be dropped by the same name.
    QDBusConnection::disconnectFromBus(QStringLiteral("package-bus"));
    daemon.kill();
    daemon.waitForFinished(5000);
}


namespace {

// Stand-ins for the programs through which the scripts reach the running system; each records
// its name and arguments.
struct StandIns {
    explicit StandIns(const QString &folder) : bin(folder + QStringLiteral("/bin")), log(folder + QStringLiteral("/calls.log"))
    {
        for (const char *name : {"systemctl", "deb-systemd-invoke", "deb-systemd-helper"})
            write(bin + u'/' + QLatin1String(name), "#!/bin/sh\necho \"${0##*/} $*\" >> \"" + log.toUtf8() + "\"\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Lists the calls in the order they were made. Before the first call there is no log file,
    // which reads as an empty list.
    QStringList calls() const { return QString::fromUtf8(read(log)).split(u'\n', Qt::SkipEmptyParts); }

    QString bin;
    QString log;
};

// Every file, folder and link below a folder with its type, mode and contents, but dpkg's own
// database and log.
QMap<QString, QByteArray> snapshot(const QString &top)
{
    QMap<QString, QByteArray> entries;
    // Hidden adds dot files and System adds broken links and special files, which would otherwise
    // be left out unnoticed. Links to folders are listed but not entered, so the walk stays below
    // top.
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(top).relativeFilePath(path);
        // dpkg rewrites its database and log whenever it runs, so they would differ even after a
        // perfect purge.
        if (relative.startsWith(QLatin1String("var/lib/dpkg")) || relative == QLatin1String("dpkg.log"))
            continue;
        const QFileInfo info(path);
        // These are Qt's own permission flags, so the number is not the mode that chmod takes. It
        // only has to be equal in both snapshots.
        QByteArray entry = QByteArray::number(int(info.permissions()), 8);
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be noted as a folder and its target lost.
        if (info.isSymLink())
            entry += " link " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entry += " folder";
        else
            entry += " file " + read(path);
        entries.insert(relative, entry);
    }
    return entries;
}

} // namespace

// Installed and purged with dpkg into a root of the test's own that also holds other programs'
// files: afterwards those are there byte for byte, and nothing of Marl is left, its state folder
// and a lid-switch setting a helper left behind included. Nothing reaches the running system.
TEST_F(PackageTest, InstallAndPurgeInAnotherRootLeaveOtherProgramsFilesAlone)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    StandIns standIns(dir.path());
    // Several of these share a folder with files of the package or its helper, such as
    // run/systemd/logind.conf.d, and var/lib/marl-other shares the beginning of a name, so a purge
    // that deletes too widely is noticed. The binary entry states its length, 7, because it begins
    // with a null byte: two bytes and the five letters of "state".
    const QList<std::pair<QString, QByteArray>> others{
        {QStringLiteral("var/lib/apt/lists/deb.debian.org_dists_bookworm_InRelease"), "Origin: Debian\n"},
        {QStringLiteral("var/lib/other-program/state.db"), QByteArray("\x00\x01state", 7)},
        {QStringLiteral("var/lib/marl-other/keep"), "a neighbour with a similar name\n"},
        {QStringLiteral("var/lib/systemd/timers/stamp-apt-daily.timer"), ""},
        {QStringLiteral("etc/other/other.conf"), "setting=1\n"},
        {QStringLiteral("etc/systemd/logind.conf.d/90-admin.conf"), "[Login]\nHandleLidSwitch=suspend\n"},
        {QStringLiteral("run/systemd/logind.conf.d/10-other.conf"), "[Login]\nIdleAction=ignore\n"},
        {QStringLiteral("usr/share/other/data.txt"), "data\n"},
        {QStringLiteral("usr/lib/systemd/system/other.service"), "[Service]\nExecStart=/bin/true\n"},
        {QStringLiteral("usr/bin/other"), "#!/bin/sh\n"},
    };
    for (const auto &[path, data] : others)
        write(target + u'/' + path, data);
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/var/lib/dpkg/updates")));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/var/lib/dpkg/info")));
    // An empty status file is a database in which no package is installed.
    write(target + QStringLiteral("/var/lib/dpkg/status"), "");
    // Taken after the setup and before dpkg's first run, so any later difference comes from the
    // package.
    const QMap<QString, QByteArray> before = snapshot(target);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), standIns.bin + QStringLiteral(":/usr/sbin:/usr/bin:/sbin:/bin"));
    // The options below name the root; an inherited DPKG_ROOT would be a second and possibly
    // different answer.
    environment.remove(QStringLiteral("DPKG_ROOT"));
    // The scripts run without a chroot because the target holds no shell or libraries to run them
    // with. The new database contains none of the packages that Marl depends on, so dependencies
    // must not stop the installation, and the not-root option lets an ordinary user run the test.
    const QStringList dpkgArguments{QStringLiteral("--force-script-chrootless"), QStringLiteral("--force-not-root"),
                                    QStringLiteral("--force-depends"), QStringLiteral("--force-unsafe-io"),
                                    QStringLiteral("--instdir=") + target,
                                    QStringLiteral("--admindir=") + target + QStringLiteral("/var/lib/dpkg"),
                                    QStringLiteral("--log=") + target + QStringLiteral("/dpkg.log")};
    // A failed action is reported but does not end the test, so the comparisons after it still
    // show what was left in the target.
    const auto dpkg = [&](const QStringList &action) {
        const Outcome ran = run(QStringLiteral("dpkg"), dpkgArguments + action, environment, 120000);
        EXPECT_EQ(ran.status, 0) << action.join(u' ').toStdString() << ": " << ran.out.toStdString() << ran.err.toStdString();
    };

    dpkg({QStringLiteral("--install"), package()});
    QStringList packaged;
    for (const Entry &entry : contents()) {
        if (!entry.mode.startsWith(u'd'))
            packaged.append(entry.path);
    }
    // With an empty list the loops over the packaged files would pass without having looked at
    // anything.
    ASSERT_FALSE(packaged.isEmpty());
    for (const QString &path : packaged)
        EXPECT_TRUE(QFileInfo::exists(target + u'/' + path)) << path.toStdString();
    // What the running helper would have made and left.
    const QString state = target + AwakeHelperIdentity::build().stateFolder;
    // dpkg removes only files that it installed. This one and the lid-switch setting below are not
    // in the package, so it is up to the maintainer scripts to delete them.
    write(state + QStringLiteral("/awake-hold.json"), "{}");
    write(target + QStringLiteral("/run/systemd/logind.conf.d/50-marl-lid-switch.conf"), "[Login]\nLidSwitchIgnoreInhibited=no\n");
    // Reinstalling runs the scripts of an upgrade.
    dpkg({QStringLiteral("--install"), package()});

    // Purging an installed package removes it first, so the scripts for both removing and purging
    // run here.
    dpkg({QStringLiteral("--purge"), QStringLiteral("marl")});
    for (const QString &path : packaged)
        EXPECT_FALSE(QFileInfo::exists(target + u'/' + path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(state));
    const QMap<QString, QByteArray> after = snapshot(target);
    // A deleted file reads as "missing". No snapshot entry can equal that, since each begins with
    // a number.
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key(), "missing"), it.value()) << it.key().toStdString();
    // Folders are entries too, so an empty folder that the package made and left behind is
    // reported as well.
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_TRUE(before.contains(it.key())) << "left behind: " << it.key().toStdString();
    EXPECT_EQ(standIns.calls(), QStringList()) << "nothing reaches the running system for another root";
}

// The scripts run again and again in another root; each is strict and passes shellcheck.
TEST_F(PackageTest, MaintainerScriptsAreStrictAndRunAgainSafely)
{
    const QString control = folder + QStringLiteral("/control/");
    for (const QString &script : {QStringLiteral("postinst"), QStringLiteral("prerm"), QStringLiteral("postrm")}) {
        const QByteArray text = read(control + script);
        EXPECT_TRUE(text.startsWith("#!/bin/sh\n")) << script.toStdString();
        // -e ends a script at the first command that fails and -u at a variable that is not set,
        // so a broken step shows in the exit status.
        EXPECT_TRUE(text.contains("\nset -eu\n")) << script.toStdString();
        // CMake marks the placeholders of its templates with this sign, so one in the finished
        // script points to a value that was not filled in. The test forbids the sign altogether,
        // which also rules out "$@" and addresses in comments.
        EXPECT_FALSE(text.contains('@')) << script.toStdString();
    }
    const Outcome checked = run(QStringLiteral("shellcheck"),
                                {QStringLiteral("--shell=sh"), control + QStringLiteral("postinst"), control + QStringLiteral("prerm"),
                                 control + QStringLiteral("postrm"), root + QStringLiteral("/usr/libexec/marl/marl-awake-setup")});
    EXPECT_EQ(checked.status, 0) << checked.out.toStdString() << checked.err.toStdString();

    QTemporaryDir dir;
    StandIns standIns(dir.path());
    const QString other = dir.filePath(QStringLiteral("target"));
    const QString state = other + AwakeHelperIdentity::build().stateFolder;
    write(other + QStringLiteral("/var/lib/other/keep"), "keep\n");
    write(state + QStringLiteral("/awake-hold.json"), "{}");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), standIns.bin + u':' + environment.value(QStringLiteral("PATH")));
    // The scripts are started directly here, so the test has to set the variable that dpkg would
    // otherwise give them.
    environment.insert(QStringLiteral("DPKG_ROOT"), other);
    // The order follows a package's life: installed, upgraded to a new version and configured
    // again, removed and at last purged. The scripts receive the action alone, without the version
    // numbers that dpkg may add.
    const std::vector<std::pair<QString, QString>> steps{
        {QStringLiteral("postinst"), QStringLiteral("configure")}, {QStringLiteral("prerm"), QStringLiteral("upgrade")},
        {QStringLiteral("postrm"), QStringLiteral("upgrade")},     {QStringLiteral("postinst"), QStringLiteral("configure")},
        {QStringLiteral("prerm"), QStringLiteral("remove")},       {QStringLiteral("postrm"), QStringLiteral("remove")},
        {QStringLiteral("postrm"), QStringLiteral("purge")},
    };
    // The first pass starts with a state folder in place. The second starts after a purge, so the
    // scripts must also succeed when there is nothing left to stop or delete.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto &[script, action] : steps) {
            const Outcome ran = run(control + script, {action}, environment);
            EXPECT_EQ(ran.status, 0) << script.toStdString() << ' ' << action.toStdString() << ": " << ran.err.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(state));
    }
    EXPECT_EQ(read(other + QStringLiteral("/var/lib/other/keep")), "keep\n");
    EXPECT_EQ(standIns.calls(), QStringList());
}

// prerm stops the helper's own unit, the one the package installs, whose stop takes the lid-switch
// setting away. It runs with the stand-ins as the only programs it can reach.
TEST_F(PackageTest, PrermStopsTheHelpersUnit)
{
    const QString unit = label + QStringLiteral(".service");
    const QByteArray installed = read(root + QStringLiteral("/usr/lib/systemd/system/") + unit);
    // read() gives the same empty result for a missing file, so this stops the test when the
    // package has no unit of that name.
    ASSERT_FALSE(installed.isEmpty()) << unit.toStdString();
    // The "-" before the path tells systemd to disregard a failure of this step.
    EXPECT_TRUE(installed.contains("\nExecStopPost=-/usr/libexec/marl/MarlAwakeHelper --restore-lid-switch\n"))
        << installed.toStdString();

    QTemporaryDir dir;
    StandIns standIns(dir.path());
    QProcessEnvironment environment;
    // PATH is the only variable, so DPKG_ROOT is unset and the script acts as it would on the
    // running system. The shell itself is still found, because the script's first line names it by
    // its full path.
    environment.insert(QStringLiteral("PATH"), standIns.bin);
    for (const QString &action : {QStringLiteral("upgrade"), QStringLiteral("remove"), QStringLiteral("deconfigure")}) {
        QFile::remove(standIns.log);
        const Outcome ran = run(folder + QStringLiteral("/control/prerm"), {action}, environment);
        EXPECT_EQ(ran.status, 0) << action.toStdString() << ": " << ran.err.toStdString();
        // The whole list is compared: a second call, or a stop made through systemctl instead,
        // fails just as a missing call does.
        EXPECT_EQ(standIns.calls(), QStringList{QStringLiteral("deb-systemd-invoke stop ") + unit}) << action.toStdString();
    }
}
