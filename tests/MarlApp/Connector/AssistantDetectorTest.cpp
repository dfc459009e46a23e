/*
 * Builds throwaway home folders on disk and checks which claude and codex executables the detector
 * reports for them. The tests go from the ordered folder list, through detection in that list, to
 * the fallbacks that look inside desktop applications. A test plants small script files or links,
 * calls the static detector functions with the temporary home, and compares full paths. The
 * detector also looks in absolute system folders, so a tool installed on the test machine can show
 * up; two tests allow for that explicitly.
 */
#include "Connector/AssistantDetector.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

namespace {

// The ASSERT inside returns from this helper alone, so a failed open marks the test as failed but
// the caller runs on. The mode is set with chmod after writing because a newly created file gets
// no execute bit; passing 0644 makes a file that exists but can't be run.
void makeExecutable(const QString &path, mode_t mode = 0755)
{
    // QFile creates the file but not its parent folders, so they have to exist before the open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// The temporary folder is a member, so each test starts with an empty home and the folder is
// removed when the fixture is destroyed.
class AssistantDetectorTest : public ::testing::Test {
protected:
    QString at(const QString &rel) const { return root.path() + QLatin1Char('/') + rel; }
    QTemporaryDir root;
};

} // namespace

TEST_F(AssistantDetectorTest, SearchFoldersWithNvmNewestFirst)
{
    // Just the version folders are made, without a bin inside, so the expected bin paths come from
    // the names alone. The name "system" is no version and must not appear in the result.
    for (const char *name : {"v18.20.0", "v22.11.0", "v20.9.0", "system", "v9.1.0"})
        QDir().mkpath(at(QStringLiteral(".nvm/versions/node/") + QLatin1String(name)));
    const QStringList folders = AssistantDetector::searchFolders(root.path());
    // Fourteen folders under the home take indexes 0 to 13, four system folders 14 to 17, and the
    // four nvm versions 18 to 21. Adding a fixed folder shifts every index checked below.
    ASSERT_EQ(folders.size(), 14 + 4 + 4);
    EXPECT_EQ(folders[0], at(QStringLiteral(".local/bin")));
    EXPECT_EQ(folders[14], "/opt/homebrew/bin");
    EXPECT_EQ(folders[15], "/home/linuxbrew/.linuxbrew/bin");
    EXPECT_EQ(folders[17], "/usr/bin");
    // Newest first by number: v9.1.0 comes last, although as text it would sort above v22.11.0.
    EXPECT_EQ(folders.mid(18), (QStringList{at(QStringLiteral(".nvm/versions/node/v22.11.0/bin")),
                                            at(QStringLiteral(".nvm/versions/node/v20.9.0/bin")),
                                            at(QStringLiteral(".nvm/versions/node/v18.20.0/bin")),
                                            at(QStringLiteral(".nvm/versions/node/v9.1.0/bin"))}));
}

// Where users' package managers put command-line tools: each case installs a stand-in codex as a
// link in a fresh home, and the search must find the link.
TEST(AssistantDetectorLocations, EveryInstallLocationIsFound)
{
    struct Case {
        const char *name;
        const char *folder;     // relative to the home folder
        const char *npmrc;      // ~/.npmrc, or nothing
        bool onlyOnShellPath;   // the folder is known from the login shell alone
    };
    // For the rows with an npmrc the expected folder is the prefix plus /bin. In the last of them
    // the file names ~/a and then $HOME/b; the link exists in b/bin alone, so taking the first
    // prefix would find nothing there.
    const Case cases[] = {
        {"pnpm", ".local/share/pnpm", nullptr, false},
        {"pnpm 10", ".local/share/pnpm/bin", nullptr, false},
        {"fnm default", ".local/share/fnm/aliases/default/bin", nullptr, false},
        {"fnm, older layout", ".fnm/aliases/default/bin", nullptr, false},
        {"~/bin", "bin", nullptr, false},
        {"Homebrew in the home", ".linuxbrew/bin", nullptr, false},
        {"npm prefix with a tilde", ".npm-packages/bin", "; user settings\nprefix=~/.npm-packages\n", false},
        {"npm prefix with HOME, quoted, spaces", "my npm/bin", "prefix = \"${HOME}/my npm\"\ncolor=false\n", false},
        {"npm prefix, the last one wins", "b/bin", "prefix=~/a\nprefix=$HOME/b\n", false},
        {"a folder only the shell knows", "opt/custom/bin", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home per row keeps a link from an earlier row from satisfying a later one.
        QTemporaryDir home;
        // The real file lies in a store folder of its own. The expected result is the link's path,
        // so the detector must report the link and not resolve it to this target.
        const QString tool = home.path() + QStringLiteral("/store/codex-1.0/codex.js");
        makeExecutable(tool);
        const QString folder = home.path() + QLatin1Char('/') + QString::fromUtf8(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(tool, folder + QStringLiteral("/codex")));
        if (c.npmrc) {
            QFile npmrc(home.path() + QStringLiteral("/.npmrc"));
            ASSERT_TRUE(npmrc.open(QIODevice::WriteOnly));
            npmrc.write(c.npmrc);
        }
        // For the other rows the shell path is empty, so their folder has to come from the fixed
        // list or from .npmrc.
        const QStringList shellPath = c.onlyOnShellPath ? QStringList{folder} : QStringList{};
        EXPECT_EQ(AssistantDetector::detect(home.path(), {}, shellPath).at(AssistantProvider::codex).executable,
                  folder + QStringLiteral("/codex"));
    }
    EXPECT_TRUE(AssistantDetector::searchFolders(QStringLiteral("/home/ada")).contains("/home/linuxbrew/.linuxbrew/bin"));
}

TEST_F(AssistantDetectorTest, FnmsPerShellLinkIsFollowedToItsInstallation)
{
    // fnm's shell PATH names a link of that shell's own, which points at the installed version.
    const QString installation = at(QStringLiteral(".local/share/fnm/node-versions/v22.11.0/installation"));
    makeExecutable(installation + QStringLiteral("/bin/codex"));
    const QString multishells = at(QStringLiteral(".local/state/fnm_multishells"));
    ASSERT_TRUE(QDir().mkpath(multishells));
    // The link stands for the whole installation, so in the shell entry ending in /bin it is a
    // middle part of the path. Resolving it turns that entry into installation/bin.
    ASSERT_TRUE(QFile::link(installation, multishells + QStringLiteral("/4242_1700000000000")));
    const QStringList shell{multishells + QStringLiteral("/4242_1700000000000/bin"),
                            multishells + QStringLiteral("/4343_1700000000001/bin"), // its shell's link is gone
                            QStringLiteral("/usr/bin")};
    const QStringList folders = AssistantDetector::searchFolders(root.path(), shell);
    // The dangling 4343 entry is dropped, which moves /usr/bin from third place in the shell's
    // list to second here.
    EXPECT_EQ(folders.value(0), installation + QStringLiteral("/bin"));
    EXPECT_EQ(folders.value(1), QStringLiteral("/usr/bin"));
    for (const QString &folder : folders)
        EXPECT_FALSE(folder.contains(QStringLiteral("fnm_multishells"))) << folder.toStdString();
    // The reported path runs through the installation, so it stays valid after the shell's own
    // link has gone.
    EXPECT_EQ(AssistantDetector::detect(root.path(), {}, shell).at(AssistantProvider::codex).executable,
              installation + QStringLiteral("/bin/codex"));
}

TEST_F(AssistantDetectorTest, TheShellsOrderComesFirst)
{
    const QString nvm = at(QStringLiteral(".nvm/versions/node/v20.11.0/bin"));
    makeExecutable(nvm + QStringLiteral("/codex"));
    makeExecutable(at(QStringLiteral(".local/bin/codex")));
    // Without the shell the fixed order holds: the system folders before nvm.
    QStringList folders = AssistantDetector::searchFolders(root.path());
    EXPECT_LT(folders.indexOf("/usr/bin"), folders.indexOf(nvm));
    EXPECT_EQ(AssistantDetector::detect(root.path()).at(AssistantProvider::codex).executable, at(QStringLiteral(".local/bin/codex")));

    // The shell puts nvm before everything: so does the search, without repeating a folder.
    const QStringList shell{nvm, QStringLiteral("/usr/bin"), at(QStringLiteral(".local/bin")), QStringLiteral("relative/bin")};
    folders = AssistantDetector::searchFolders(root.path(), shell);
    // The three absolute entries lead in the shell's order; the relative one is left out.
    EXPECT_EQ(folders.mid(0, 3), shell.mid(0, 3));
    // Both folders are also known without the shell, so simply joining the two lists would name
    // them twice.
    EXPECT_EQ(folders.count(QStringLiteral("/usr/bin")), 1);
    EXPECT_EQ(folders.count(nvm), 1);
    EXPECT_FALSE(folders.contains(QStringLiteral("relative/bin")));
    // The same two files as before now give the nvm one, so the folder order alone decides.
    EXPECT_EQ(AssistantDetector::detect(root.path(), {}, shell).at(AssistantProvider::codex).executable, nvm + QStringLiteral("/codex"));
}

TEST(AssistantDetectorOrder, NumericVersionNames)
{
    EXPECT_TRUE(AssistantDetector::newerVersionName(QStringLiteral("v22.11.0"), QStringLiteral("v9.1.0")));
    // Parts compare as numbers: 10 is greater than 9, while as text "1.10" would sort before
    // "1.9".
    EXPECT_TRUE(AssistantDetector::newerVersionName(QStringLiteral("1.10"), QStringLiteral("1.9")));
    EXPECT_TRUE(AssistantDetector::newerVersionName(QStringLiteral("2.0.10"), QStringLiteral("2.0.9")));
    EXPECT_FALSE(AssistantDetector::newerVersionName(QStringLiteral("2.0.9"), QStringLiteral("2.0.10")));
    // Equal names are not newer than each other, which is the strict ordering a sort predicate
    // needs.
    EXPECT_FALSE(AssistantDetector::newerVersionName(QStringLiteral("1.0"), QStringLiteral("1.0")));
}

TEST_F(AssistantDetectorTest, KnownPathFirstAndFoldersRefused)
{
    // Both claude files can run. This one must win although .local/bin heads the folder list, so
    // the known path is tried before the folders.
    makeExecutable(at(QStringLiteral(".claude/local/claude")));
    makeExecutable(at(QStringLiteral(".local/bin/claude")));
    QDir().mkpath(at(QStringLiteral(".npm-global/bin/codex"))); // a folder, even if executable
    makeExecutable(at(QStringLiteral(".volta/bin/codex")));
    makeExecutable(at(QStringLiteral(".bun/bin/cursor-agent")), 0644); // not executable
    const auto installs = AssistantDetector::detect(root.path());
    // There is an entry for each of the three providers, found or not; a missing tool shows as an
    // unset executable, so at() works for grok below.
    ASSERT_EQ(installs.size(), 3u);
    EXPECT_EQ(installs.at(AssistantProvider::claude).executable, at(QStringLiteral(".claude/local/claude")));
    EXPECT_EQ(installs.at(AssistantProvider::codex).executable, at(QStringLiteral(".volta/bin/codex")));
    EXPECT_FALSE(AssistantDetector::isRunnable(at(QStringLiteral(".npm-global/bin/codex"))));
    const auto &grok = installs.at(AssistantProvider::grok);
    if (grok.executable) { // a system-wide install may exist on this machine
        EXPECT_NE(grok.executable, at(QStringLiteral(".bun/bin/cursor-agent")));
    }
}

TEST_F(AssistantDetectorTest, ClaudeDownloadsNeedTheVerifiedMarker)
{
    const QString downloads = AssistantDetector::claudeDownloads(root.path());
    // Lays out version/entry/claude.app under the downloads folder and returns the path of the
    // tool inside. The marker is an empty file, so its presence is what counts.
    const auto build = [&](const QString &version, const QString &entry, bool verified) {
        const QString folder = downloads + QLatin1Char('/') + version + QLatin1Char('/') + entry;
        makeExecutable(folder + QStringLiteral("/claude.app/Contents/MacOS/claude"));
        if (verified) {
            QFile marker(folder + QStringLiteral("/.verified"));
            EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        return folder + QStringLiteral("/claude.app/Contents/MacOS/claude");
    };
    const QString older = build(QStringLiteral("2.0.9"), QStringLiteral("a"), true);
    // 2.0.10 is newer but has no marker, and "latest" has a marker but is no version number, so
    // 2.0.9 is still the answer.
    build(QStringLiteral("2.0.10"), QStringLiteral("a"), false);
    build(QStringLiteral("latest"), QStringLiteral("a"), true);
    EXPECT_EQ(AssistantDetector::newestClaudeCode(downloads), older);
    // Entry b sits beside the unmarked entry a of the same version, so the marker is judged per
    // entry and not per version.
    const QString newer = build(QStringLiteral("2.0.10"), QStringLiteral("b"), true);
    EXPECT_EQ(AssistantDetector::newestClaudeCode(downloads), newer);

    // Only the desktop application and its verified download: the tool comes from the app.
    const auto findApp = [&](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("com.anthropic.claudefordesktop"))
            return at(QStringLiteral("apps/Claude.app"));
        return std::nullopt;
    };
    const auto claude = AssistantDetector::detect(root.path(), findApp).at(AssistantProvider::claude);
    // bundledIn is set when the tool came from an application. A claude found elsewhere leaves it
    // unset and the checks below would not apply.
    if (!claude.bundledIn)
        GTEST_SKIP() << "a claude tool is installed system-wide";
    EXPECT_EQ(claude.executable, newer);
    EXPECT_EQ(claude.desktopApp, at(QStringLiteral("apps/Claude.app")));
    EXPECT_EQ(claude.bundledIn, "the Claude app");
}

TEST_F(AssistantDetectorTest, CodexInsideItsApplication)
{
    const QString app = at(QStringLiteral("apps/Codex.app"));
    const QString cli = app + QStringLiteral("/Contents/Resources/codex-cli");
    makeExecutable(cli + QStringLiteral("/bin/codex"));
    // With no manifest yet, bin/codex under codex-cli is the default.
    EXPECT_EQ(AssistantDetector::codexInApp(app), cli + QStringLiteral("/bin/codex"));

    const auto manifest = [&](const QByteArray &json) {
        QFile file(cli + QStringLiteral("/codex-package.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    };
    // bin/codex stays in place, so the next result shows that the manifest's entrypoint wins over
    // the default.
    makeExecutable(cli + QStringLiteral("/dist/codex-main"));
    manifest(R"({"entrypoint":"dist/codex-main"})");
    EXPECT_EQ(AssistantDetector::codexInApp(app), cli + QStringLiteral("/dist/codex-main"));
    for (const QByteArray &bad : {QByteArray(R"({"entrypoint":"../../../bin/codex"})"),
                                  QByteArray(R"({"entrypoint":"/usr/bin/codex"})"),
                                  QByteArray(R"({"entrypoint":"bin/co\u0007dex"})"), QByteArray(R"({"entrypoint":""})")})
    {
        manifest(bad);
        EXPECT_FALSE(AssistantDetector::codexInApp(app)) << bad.constData();
    }
    // A manifest that does not parse counts as absent, so the default applies again.
    manifest("not json");
    EXPECT_EQ(AssistantDetector::codexInApp(app), cli + QStringLiteral("/bin/codex"));

    const auto bundled = AssistantDetector::bundledTool(AssistantProvider::codex, {app}, root.path());
    ASSERT_TRUE(bundled);
    EXPECT_EQ(bundled->second, "Codex");
}
