// The editors found through desktop entries in a temporary applications folder, whose entries
// run a script that records its arguments.
#include "WorkspaceInspector/WorkspaceEditors.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace marl {
namespace {

using WorkspaceEditors::Editor;

// The fixture keeps a lookup and a launch inside one temporary folder. install() writes desktop
// entries whose Exec line names record.sh, folders() hands that folder to the code under test in
// place of the real application folders, and a launched entry leaves its arguments in a file
// beside the script, which recorded() waits for and reads back.
class WorkspaceEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("applications")));
        script = home.filePath(QStringLiteral("record.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments go to a temporary name first, one to a line, and mv then gives the file
        // its final name. recorded() waits for the final name to exist, so it can't read a
        // half-written list.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        // A file made by QFile has no execute permission, so without this line the launch would
        // fail to start.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The file name decides the id an entry is found by, and name becomes its Name key. Both
    // values are put in by one arg() call, and %F stays as it is because it is not a numbered
    // marker. The file is flushed and closed when f goes out of scope.
    void install(const QString &file, const QString &name)
    {
        QFile f(folders().first() + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 --new-window %F\n").arg(name, script).toUtf8());
    }
    void uninstall(const QString &file) { QFile::remove(folders().first() + QLatin1Char('/') + file); }
    QStringList folders() const { return {home.filePath(QStringLiteral("applications"))}; }
    // The launched program runs on its own, so this polls for up to five seconds of real time. An
    // empty list means that the script did not run or did not finish.
    QStringList recorded() const
    {
        QFile f(script + QStringLiteral(".args"));
        const QDeadlineTimer deadline(5000);
        while (!f.exists() && !deadline.hasExpired())
            QThread::msleep(5);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The script ends each argument with a newline, so the split leaves an empty last element:
        // "a\nb\n" gives "a", "b" and "". An argument that held a newline itself would come back
        // as two.
        lines.removeLast();
        return lines;
    }

    QTemporaryDir home;
    QString script;
};

// Rows share one applications folder, which is emptied and refilled for each of them. A row gives
// the entry files to install, the preferred id, the editors expected in their order, and the label
// that the menu should take from them.
TEST_F(WorkspaceEditorsTest, MenuFollowsWhatIsInstalled)
{
    const struct {
        const char *name;
        QStringList entries;
        QString preferred;
        QList<Editor> editors;
        QString label;
    } cases[] = {
        {"none installed", {}, {}, {}, QStringLiteral("Show in Files")},
        {"a preference naming nothing installed", {}, QStringLiteral("com.microsoft.VSCode"), {}, QStringLiteral("Show in Files")},
        {"cursor and code in table order",
         {"code.desktop", "cursor.desktop"},
         {},
         {{"com.todesktop.230313mzl4w4u92", "Cursor"}, {"com.microsoft.VSCode", "Visual Studio Code"}},
         QStringLiteral("Open in Cursor")},
        {"the preferred one labels the menu",
         {"code.desktop", "cursor.desktop"},
         QStringLiteral("com.microsoft.VSCode"),
         {{"com.todesktop.230313mzl4w4u92", "Cursor"}, {"com.microsoft.VSCode", "Visual Studio Code"}},
         QStringLiteral("Open in Visual Studio Code")},
        {"the packaged code id",
         {"com.visualstudio.code.desktop"},
         {},
         {{"com.microsoft.VSCode", "Visual Studio Code"}},
         QStringLiteral("Open in Visual Studio Code")},
        {"a chosen app is listed last by its name",
         {"cursor.desktop", "org.example.Zed.desktop"},
         QStringLiteral("org.example.Zed.desktop"),
         {{"com.todesktop.230313mzl4w4u92", "Cursor"}, {"org.example.Zed.desktop", "org.example.Zed"}},
         QStringLiteral("Open in org.example.Zed")},
        {"the other editor's own platform id is never listed", {}, QStringLiteral("com.apple.dt.Xcode"), {}, QStringLiteral("Show in Files")},
    };
    for (const auto &row : cases) {
        // The file names are read once before the loop starts, so removing files does not disturb
        // it. Entries left from the row before would otherwise be listed too.
        for (const QString &e : QDir(folders().first()).entryList(QDir::Files))
            uninstall(e);
        // Chopping eight characters takes off ".desktop", so cursor.desktop gets the name
        // "cursor". The table expects "Cursor", which shows that a known editor's title does not
        // come from its entry.
        for (const QString &e : row.entries)
            install(e, e.chopped(8));
        const QList<Editor> editors = WorkspaceEditors::installed(row.preferred, folders());
        EXPECT_EQ(editors, row.editors) << row.name;
        // With no preference the first editor gives the label, and with no editor at all it falls
        // back to "Show in Files".
        EXPECT_EQ(WorkspaceEditors::menuLabel(WorkspaceEditors::chosen(editors, row.preferred)), row.label) << row.name;
    }
}

// The same id is looked up before and after the entry is deleted, so an answer remembered from the
// first lookup would fail the test.
TEST_F(WorkspaceEditorsTest, RemovedAppIsNoLongerFound)
{
    install(QStringLiteral("cursor.desktop"), QStringLiteral("Cursor"));
    ASSERT_TRUE(WorkspaceEditors::locate(QStringLiteral("com.todesktop.230313mzl4w4u92"), folders()));
    uninstall(QStringLiteral("cursor.desktop"));
    EXPECT_FALSE(WorkspaceEditors::locate(QStringLiteral("com.todesktop.230313mzl4w4u92"), folders()));
}

TEST_F(WorkspaceEditorsTest, FolderArrivesAsOneArgument)
{
    install(QStringLiteral("code.desktop"), QStringLiteral("Code"));
    const auto entry = WorkspaceEditors::locate(QStringLiteral("com.microsoft.VSCode"), folders());
    ASSERT_TRUE(entry);
    // Spaces, both kinds of quotes, a semicolon and a command substitution would be split or run
    // if the command line passed through a shell.
    const QString folder = home.filePath(QStringLiteral("my \"odd\" project's tree; $(rm -rf x)"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WorkspaceEditors::open(*entry, folder));
    // The fixed option from the Exec line comes first and the folder takes the place of %F, so
    // exactly two arguments are expected.
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--new-window"), folder}));
}

// The entry itself is well formed, so locate() finds it, and the missing program shows up when
// open() tries to start it.
TEST_F(WorkspaceEditorsTest, AMissingProgramFailsToStart)
{
    QFile f(folders().first() + QStringLiteral("/cursor.desktop"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Cursor\nExec=/nonexistent/cursor %F\n");
    f.close();
    const auto entry = WorkspaceEditors::locate(QStringLiteral("com.todesktop.230313mzl4w4u92"), folders());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(WorkspaceEditors::open(*entry, home.path()));
}

} // namespace
} // namespace marl

namespace marl {
namespace {

// Takes the place of the file manager. It notes each folder it is asked to show, even when it then
// answers false, and the one flag drives both available() and reveal().
struct RecordingRevealer : FolderRevealer {
    bool answers = true;
    QStringList revealed;
    bool reveal(const QString &folder) override
    {
        revealed.append(folder);
        return answers;
    }
    bool available() const override { return answers; }
};

// The cases follow the order of the checks: the folder must exist, then a named editor must have
// an entry, then its program must start. With no editor named, the folder goes to the revealer.
TEST(WorkspaceEditorsOpen, FolderChecksAndOutcomes)
{
    using Kind = WorkspaceEditors::OpenResult::Kind;
    QTemporaryDir home;
    const QStringList folders{home.filePath(QStringLiteral("applications"))};
    QDir(home.path()).mkpath(QStringLiteral("applications"));
    QDir(home.path()).mkpath(QStringLiteral("tree"));
    const QString tree = home.filePath(QStringLiteral("tree"));
    RecordingRevealer revealer;

    EXPECT_EQ(WorkspaceEditors::openWorktree(home.filePath(QStringLiteral("gone")), std::nullopt, std::nullopt, revealer,
                                             folders),
              (WorkspaceEditors::OpenResult{Kind::failed, WorkspaceEditors::folderUnavailable, false}));
    // The editor named here has no entry either, yet the missing folder is the error reported, so
    // the folder is checked first.
    EXPECT_EQ(WorkspaceEditors::openWorktree(home.filePath(QStringLiteral("gone")), QStringLiteral("com.microsoft.VSCode"),
                                             std::nullopt, revealer, folders)
                  .error,
              WorkspaceEditors::folderUnavailable);
    EXPECT_TRUE(revealer.revealed.isEmpty()) << "a deleted worktree launches nothing";

    EXPECT_EQ(WorkspaceEditors::openWorktree(tree, std::nullopt, std::nullopt, revealer, folders).kind, Kind::revealed);
    EXPECT_EQ(revealer.revealed, QStringList{tree});
    revealer.answers = false;
    EXPECT_EQ(WorkspaceEditors::openWorktree(tree, std::nullopt, std::nullopt, revealer, folders).error,
              WorkspaceEditors::noFileManager);

    // The revealer still answers false at this point, so a quiet fallback to the file manager
    // would give noFileManager instead of notInstalled.
    EXPECT_EQ(WorkspaceEditors::openWorktree(tree, QStringLiteral("com.microsoft.VSCode"), std::nullopt, revealer, folders)
                  .error,
              WorkspaceEditors::notInstalled);

    // openWorktree() takes the entry as an argument, so it can be built by hand without a desktop
    // file. The last member of the expected result is true here, but false for a missing folder.
    DesktopEntries::Entry broken;
    broken.id = QStringLiteral("broken");
    broken.exec = QStringLiteral("/nonexistent/editor %F");
    EXPECT_EQ(WorkspaceEditors::openWorktree(tree, QStringLiteral("broken.desktop"), broken, revealer, folders),
              (WorkspaceEditors::OpenResult{Kind::failed, WorkspaceEditors::couldNotOpen, true}));
}

} // namespace
} // namespace marl
