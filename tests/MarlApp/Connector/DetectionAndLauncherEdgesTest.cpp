// Detection limits and orders, manifest entry points, and the Claude launcher agreeing with the
// detector on which download is newest.
#include "Connector/AssistantDetector.h"
#include "Connector/ClaudeAppLauncher.h"
#include "Connector/TerminalLauncher.h"
#include "NamedPipes.h"
#include "Terminal/TerminalOpener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

// Parent folders are made first, so a test can name a deep path in one step. The assertion needs a
// void function and, when it fails, leaves just this helper: the calling test goes on. The mode is
// set with chmod after the close because the umask would otherwise decide it.
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closing flushes the buffered bytes, so whoever opens or runs the path next finds the whole
    // content.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// A downloaded build that prints its version and build name when run.
QString addBuild(const QString &downloads, const QString &version, const QString &build, bool verified)
{
    // The layout is downloads/version/build, with the application and its marker side by side in
    // the build folder. The script prints the same "version/build" part, for example
    // "1.10.0/build", so a test can turn the output of a run back into the path that was run.
    const QString folder = downloads + QLatin1Char('/') + version + QLatin1Char('/') + build;
    const QString tool = folder + QStringLiteral("/claude.app/Contents/MacOS/claude");
    writeFile(tool, "#!/bin/sh\necho " + version.toUtf8() + "/" + build.toUtf8() + "\n", 0755);
    if (verified)
        writeFile(folder + QStringLiteral("/.verified"), "");
    return tool;
}

// Each test gets a fresh object and with it an empty temporary folder, which is deleted when the
// test ends. Nothing made by one test is seen by the next.
class DetectionEdges : public ::testing::Test {
protected:
    QString at(const QString &rel) const { return root.path() + QLatin1Char('/') + rel; }
    QTemporaryDir root;
};

} // namespace

TEST_F(DetectionEdges, VersionListsAreCapped)
{
    // One version more than the 20 expected below. Just the version folders are made, without a
    // "bin" inside, so a search folder is listed whether or not it exists.
    for (int major = 1; major <= 21; ++major)
        QDir().mkpath(at(QStringLiteral(".nvm/versions/node/v%1.0.0").arg(major)));
    const QStringList folders = AssistantDetector::searchFolders(root.path());
    const QStringList nvm = folders.filter(QStringLiteral("/.nvm/"));
    ASSERT_EQ(nvm.size(), 20);
    // The order is by number, newest first: sorted as text, v9 would stand ahead of v21. With 21
    // versions the list runs from v21 down to v2, and v1 is the one cut off.
    EXPECT_EQ(nvm.first(), at(QStringLiteral(".nvm/versions/node/v21.0.0/bin")));
    EXPECT_EQ(nvm.last(), at(QStringLiteral(".nvm/versions/node/v2.0.0/bin")));

    // Twelve versions, only the two oldest verified: beyond the ten newest nothing is tried.
    const QString downloads = at(QStringLiteral("downloads"));
    // Versions 1.12 down to 1.3 are the ten newest and carry no marker. The verified 1.2 and 1.1
    // are the eleventh and twelfth, so the answer is empty rather than an old build.
    for (int minor = 1; minor <= 12; ++minor)
        addBuild(downloads, QStringLiteral("1.%1").arg(minor), QStringLiteral("b"), minor <= 2);
    EXPECT_FALSE(AssistantDetector::newestClaudeCode(downloads));
    // The limit counts versions, not builds. Version 1.3 is the tenth newest and now holds the
    // unverified "b" and the verified "c". Counted by builds, "c" would be the eleventh and out of
    // reach.
    addBuild(downloads, QStringLiteral("1.3"), QStringLiteral("c"), true);
    EXPECT_EQ(AssistantDetector::newestClaudeCode(downloads), downloads + QStringLiteral("/1.3/c/claude.app/Contents/MacOS/claude"));
}

TEST_F(DetectionEdges, BuildsInsideAVersionInNameOrderSkippingHiddenOnes)
{
    const QString downloads = at(QStringLiteral("downloads"));
    // This build is verified and executable, so its leading dot is the one reason to pass it over.
    // By name it would come first, since a dot sorts before letters.
    addBuild(downloads, QStringLiteral("3.1.4"), QStringLiteral(".staging"), true);
    addBuild(downloads, QStringLiteral("3.1.4"), QStringLiteral("zeta"), true);
    // Added after "zeta", so the answer follows the names and not the order in which the builds
    // were made.
    const QString alpha = addBuild(downloads, QStringLiteral("3.1.4"), QStringLiteral("alpha"), true);
    EXPECT_EQ(AssistantDetector::newestClaudeCode(downloads), alpha);

    // A marker on a build whose tool is not executable does not count.
    ::chmod(QFile::encodeName(alpha).constData(), 0644);
    // The search moves on to the next build of the same version instead of giving up on the
    // version.
    EXPECT_EQ(AssistantDetector::newestClaudeCode(downloads), downloads + QStringLiteral("/3.1.4/zeta/claude.app/Contents/MacOS/claude"));
    EXPECT_FALSE(AssistantDetector::newestClaudeCode(at(QStringLiteral("missing"))));
}

TEST_F(DetectionEdges, ManifestEntryPoints)
{
    const QString app = at(QStringLiteral("apps/Codex Beta.app"));
    const QString cli = app + QStringLiteral("/Contents/Resources/codex-cli");
    writeFile(cli + QStringLiteral("/bin/codex"), "#!/bin/sh\n", 0755);
    // With "bin/" in front, 196 characters make an entry point of exactly 200, the longest one
    // accepted; the extra "y" makes 201. Both files exist and are executable, so the length alone
    // tells the two apart.
    const QString longName = QString(196, QLatin1Char('x'));
    writeFile(cli + QStringLiteral("/bin/") + longName, "#!/bin/sh\n", 0755);
    writeFile(cli + QStringLiteral("/bin/") + longName + QLatin1Char('y'), "#!/bin/sh\n", 0755);
    struct Case {
        QJsonValue entrypoint;
        std::optional<QString> expected;
    };
    // The refused "bin/../bin/codex" would lead to a tool that exists, so it is the ".." part that
    // rules it out. The accepted "bin//codex" comes back with both slashes: the entry point is
    // appended as written, not tidied. A refused or missing entry point gives no tool at all; it
    // does not fall back to the default.
    const Case cases[] = {
        {QJsonValue(42), cli + QStringLiteral("/bin/codex")},                   // not a string: the default
        {QJsonValue(QStringLiteral("bin//codex")), cli + QStringLiteral("/bin//codex")}, // empty parts are harmless
        {QJsonValue(QStringLiteral("bin/") + longName), cli + QStringLiteral("/bin/") + longName}, // 200 characters
        {QJsonValue(QStringLiteral("bin/") + longName + QLatin1Char('y')), std::nullopt},          // 201
        {QJsonValue(QStringLiteral("bin/../bin/codex")), std::nullopt},
        {QJsonValue(QStringLiteral("bin/codex\u007f")), std::nullopt},
        {QJsonValue(QStringLiteral("bin/missing")), std::nullopt},
    };
    // Each pass overwrites the manifest of the same application, so the cases differ in nothing
    // but the entry point.
    for (const Case &c : cases) {
        writeFile(cli + QStringLiteral("/codex-package.json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("entrypoint"), c.entrypoint}}).toJson());
        EXPECT_EQ(AssistantDetector::codexInApp(app), c.expected) << c.entrypoint.toVariant().toString().left(40).toStdString();
    }
    // Valid JSON, but an array where an object belongs. It counts as naming no entry point, so the
    // default is used.
    writeFile(cli + QStringLiteral("/codex-package.json"), "[\"bin/elsewhere\"]");
    EXPECT_EQ(AssistantDetector::codexInApp(app), cli + QStringLiteral("/bin/codex"));
}

TEST_F(DetectionEdges, NamedPipesAreNeverOpenedForReading)
{
    // A pipe where the manifest belongs: the default entry point, without waiting on the pipe.
    const QString app = at(QStringLiteral("apps/Codex.app"));
    const QString cli = app + QStringLiteral("/Contents/Resources/codex-cli");
    writeFile(cli + QStringLiteral("/bin/codex"), "#!/bin/sh\n", 0755);
    const QString manifest = cli + QStringLiteral("/codex-package.json");
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // The detector therefore has to settle what the path is before it opens it.
    ASSERT_TRUE(test::makeNamedPipe(manifest));
    std::optional<QString> codex;
    EXPECT_TRUE(test::endsPromptly([&] { codex = AssistantDetector::codexInApp(app); }, {manifest}));
    EXPECT_EQ(codex, cli + QStringLiteral("/bin/codex"));

    // A pipe where the Claude launcher belongs is replaced by the launcher.
    const QString folder = at(QStringLiteral("bin"));
    ASSERT_TRUE(test::makeNamedPipe(folder + QStringLiteral("/claude")));
    // Starts out as a failure, so if the call below never delivers a result, the assertion after
    // it stops the test with this message.
    Result<QString> installed = failUser(QStringLiteral("not run"));
    EXPECT_TRUE(test::endsPromptly([&] { installed = ClaudeAppLauncher::install(at(QStringLiteral("downloads")), folder); },
                                   {folder + QStringLiteral("/claude")}));
    ASSERT_TRUE(installed) << installed.error().message().toStdString();
    // Checked before the file is opened: if the pipe were still there, reading it would block the
    // test itself.
    EXPECT_TRUE(QFileInfo(*installed).isFile());
    QFile launcher(*installed);
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    EXPECT_EQ(launcher.readAll(), ClaudeAppLauncher::script(at(QStringLiteral("downloads"))));
}

TEST_F(DetectionEdges, CodexFromTheFirstApplicationThatCarriesIt)
{
    const QString chat = at(QStringLiteral("apps/Chat.app"));
    const QString codex = at(QStringLiteral("apps/Codex Beta.app"));
    QDir().mkpath(chat);
    writeFile(codex + QStringLiteral("/Contents/Resources/codex-cli/bin/codex"), "#!/bin/sh\n", 0755);
    // Plays the part of the system's lookup from identifier to application. Both applications are
    // found, but just the second holds a tool, so the search has to go past the first hit.
    const auto findApp = [&](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("com.openai.codex"))
            return chat; // the first identifier's application has no tool
        if (id == QLatin1String("com.openai.chat"))
            return codex;
        return std::nullopt;
    };
    EXPECT_EQ(AssistantDetector::desktopApps(AssistantProvider::codex, findApp), (QStringList{chat, codex}));
    const auto install = AssistantDetector::detect(root.path(), findApp).at(AssistantProvider::codex);
    // A tool found in an ordinary system folder is taken ahead of a bundled one, and then no
    // application is named. The checks below would not fit such a machine.
    if (!install.bundledIn)
        GTEST_SKIP() << "a codex tool is installed system-wide";
    // The fields may come from different applications. The tool and the name in bundledIn belong
    // to the second, while desktopApp stays the first one found. The name is the bundle's folder
    // without ".app".
    EXPECT_EQ(install.executable, codex + QStringLiteral("/Contents/Resources/codex-cli/bin/codex"));
    EXPECT_EQ(install.desktopApp, chat);
    EXPECT_EQ(install.bundledIn, "Codex Beta");
}

TEST_F(DetectionEdges, TheLauncherAndTheDetectorPickTheSameDownload)
{
    const QList<QStringList> sets{
        {QStringLiteral("1.9.0"), QStringLiteral("1.10.0")},
        {QStringLiteral("2.0"), QStringLiteral("2.0.1"), QStringLiteral("1.99.99.99")},
        {QStringLiteral("9.99.99"), QStringLiteral("10.0"), QStringLiteral("2.0.10")},
        {QStringLiteral("1.10.0"), QStringLiteral("1.10.0.1"), QStringLiteral("1.9.9.9")},
    };
    int index = 0;
    for (const QStringList &versions : sets) {
        // Every set has its own folder, so no earlier download can win. The index goes up here,
        // which pairs set0 with bin1 further down.
        const QString downloads = at(QStringLiteral("set%1/claude-code").arg(index++));
        for (const QString &version : versions)
            addBuild(downloads, version, QStringLiteral("build"), true);
        // Higher than any other version, so if one side ignored the missing marker, the two would
        // disagree.
        addBuild(downloads, QStringLiteral("99.0"), QStringLiteral("build"), false); // never trusted
        const auto chosen = AssistantDetector::newestClaudeCode(downloads);
        ASSERT_TRUE(chosen);

        const auto launcher = ClaudeAppLauncher::install(downloads, at(QStringLiteral("bin%1").arg(index)));
        ASSERT_TRUE(launcher);
        QProcess run;
        // The launcher is handed to sh as a script and ends up running the chosen build, whose
        // output names its version and build.
        run.start(QStringLiteral("/bin/sh"), {*launcher});
        ASSERT_TRUE(run.waitForFinished(10000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QString printed = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
        EXPECT_EQ(downloads + QLatin1Char('/') + printed + QStringLiteral("/claude.app/Contents/MacOS/claude"), *chosen)
            << versions.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(TerminalLauncherEdges, NamesContentAndFailures)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/Launch");
    // The letters outside ASCII make the later byte comparison check that the file is written as
    // UTF-8.
    const QString script = QStringLiteral("#!/bin/sh\necho 'Grüße'\n");
    const auto file = TerminalLauncher::commandFile(script, AssistantProvider::grok, folder, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(file);
    // Anchored, so the whole file name has to fit: the provider, a UUID in capitals without
    // braces, and the suffix.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("grok-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.command")));
    EXPECT_TRUE(name.match(QFileInfo(*file).fileName()).hasMatch()) << file->toStdString();
    QFile written(*file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), script.toUtf8());

    // A folder that happens to end in ".command" is never pruned.
    QDir().mkpath(folder + QStringLiteral("/old.command"));
    // Writing a script also clears out old ones. The time passed in is a day ahead, so the first
    // script and the folder both count as old without any waiting.
    ASSERT_TRUE(TerminalLauncher::commandFile(script, AssistantProvider::grok, folder, QDateTime::currentDateTimeUtc().addDays(1)));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/old.command")).isDir());
    EXPECT_FALSE(QFile::exists(*file)); // a day later the script itself is gone

    // The launch folder cannot be made beneath a file.
    writeFile(root.path() + QStringLiteral("/blocker"), "");
    // A folder cannot be created below a regular file, whatever the user's rights, so this fails
    // for root as well.
    EXPECT_FALSE(TerminalLauncher::commandFile(script, AssistantProvider::claude, root.path() + QStringLiteral("/blocker/Launch")));
}

TEST(TerminalOpenerEdges, TheScriptPathReachesEachEmulatorAsOneWord)
{
    // The launch folder's name has spaces; a quote in the home folder must not break it either.
    const QString script = QStringLiteral("/home/o'neil/.local/share/Marl for Mac/Launch/claude-1.command");
    const char *emulators[] = {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal",
                               "tilix", "kitty", "alacritty", "foot", "xterm"};
    for (const char *name : emulators) {
        const QString only = QString::fromLatin1(name);
        // The first function finds a single emulator and returns an empty string for the rest, so
        // each pass gets the arguments meant for that one. The second would start the program;
        // here it just reports success.
        LinuxTerminalOpener opener([&](const QString &n) { return n == only ? QStringLiteral("/usr/bin/") + n : QString(); },
                                   [](const QString &, const QStringList &) { return true; });
        const auto launch = opener.launchFor(script);
        ASSERT_TRUE(launch) << name;
        EXPECT_EQ(launch->program, QStringLiteral("/usr/bin/") + only);
        ASSERT_FALSE(launch->arguments.isEmpty());
        const QString last = launch->arguments.last();
        if (only == QLatin1String("tilix")) {
            // Tilix splits its command like a shell does: what a shell makes of it is the path.
            QProcess shell;
            // printf repeats its format for each argument, so a bar follows every word. One word
            // gives the path and a single bar; a path split at its spaces would give
            // "Marl|for|Mac/Launch/claude-1.command|" at the end.
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + last});
            ASSERT_TRUE(shell.waitForFinished(10000));
            EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), script + QLatin1Char('|'));
        } else {
            EXPECT_EQ(last, script) << name;
        }
    }
}
