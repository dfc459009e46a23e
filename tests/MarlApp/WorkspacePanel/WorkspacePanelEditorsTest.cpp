// The project section's editors menu on the process's own XDG_DATA_HOME, whose entries run a
// script that records its arguments, and "Show in Files" against a file manager of the test's own
// on the private session bus.
#include "PanelFixture.h"
#include "WorkspaceInspector/WorkspaceEditors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

namespace marl {
namespace {

// Drives the panel's editor actions from desktop entries on disk to a program that really starts.
// SetUp empties the applications folder and writes a shell script; install() adds entries that run
// this script, and recorded() waits for the arguments it received. The tests compare those
// arguments with the menu labels, the stored preference, the error sentence and the last captured
// event. The last test replaces the recording revealer with the real one and answers it over
// D-Bus.
class WorkspacePanelEditorsTest : public test::PanelFixture {
protected:
    void SetUp() override
    {
        // Only the test's applications folder: nothing the machine has installed leaks in.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("system"))));
        applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        ASSERT_TRUE(QDir().mkpath(applications));
        // The folder comes from the process's environment and outlives a single test, so entries
        // left by an earlier one have to go before the menu is read.
        for (const QString &e : QDir(applications).entryList(QDir::Files))
            QFile::remove(applications + QLatin1Char('/') + e);
        script = home.filePath(QStringLiteral("record.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes one argument per line into a temporary file and then renames it, so the final
        // file appears complete and recorded() cannot read half of it.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        // Without the execute permission the entry's Exec line could not start the script.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override { qunsetenv("XDG_DATA_DIRS"); }

    QString install(const QString &file, const QString &name, const QString &folder = QString())
    {
        const QString path = (folder.isEmpty() ? applications : folder) + QLatin1Char('/') + file;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // arg() replaces the numbered places and leaves %F alone; %F is the desktop entry field
        // for a list of files, where the launcher puts the folder.
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 --new-window %F\n").arg(name, script).toUtf8());
        return path;
    }
    QStringList recorded()
    {
        QFile f(script + QStringLiteral(".args"));
        // The script runs as a process of its own, so its file is awaited for up to five seconds;
        // an empty list means that nothing was launched in that time.
        const QDeadlineTimer deadline(5000);
        while (!f.exists() && !deadline.hasExpired())
            QThread::msleep(5);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Each argument ends in a newline, so splitting leaves an empty piece at the end: two
        // arguments give three pieces. Removing the file afterwards makes the next call wait for
        // the next launch.
        lines.removeLast();
        f.remove();
        return lines;
    }
    QString preference() const { return defaults.string(WorkspaceEditors::preferenceKey).value_or(QString()); }
    QStringList items() const
    {
        QStringList labels;
        for (const QVariant &e : panel->editorItems())
            labels.append(e.toMap().value(QStringLiteral("label")).toString());
        return labels;
    }
    QString lastAction() const
    {
        // Joins the newest event as action/outcome, for example open_editor/completed; empty when
        // nothing was captured.
        return model.captured.isEmpty() ? QString()
                                        : model.captured.last().properties.value(QStringLiteral("action")).toString()
                                              + QLatin1Char('/')
                                              + model.captured.last().properties.value(QStringLiteral("outcome")).toString();
    }

    QString applications;
    QString script;
};

TEST_F(WorkspacePanelEditorsTest, NoEditorInstalledShowsTheFolder)
{
    open();
    ASSERT_TRUE(panel->editorMenuShown());
    EXPECT_EQ(panel->editorMenuLabel(), QStringLiteral("Show in Files"));
    EXPECT_TRUE(items().isEmpty());
    // With no editor to open, the primary action falls back to revealing the folder.
    panel->openPrimary();
    EXPECT_EQ(recording.revealed, QStringList{worktree});
    EXPECT_EQ(lastAction(), QStringLiteral("show_in_finder/completed"));
    EXPECT_EQ(panel->editorError(), QString());
    EXPECT_EQ(preference(), QString()) << "revealing is not an editor";
}

TEST_F(WorkspacePanelEditorsTest, AnEditorOpensTheFolderAsOneArgumentAndBecomesPreferred)
{
    install(QStringLiteral("cursor.desktop"), QStringLiteral("Cursor"));
    install(QStringLiteral("code.desktop"), QStringLiteral("Code"));
    open();
    EXPECT_EQ(panel->editorMenuLabel(), QStringLiteral("Open in Cursor"));
    // The second label is not the entry's own Name, which is Code: a known editor is recognised by
    // its desktop file and shown under a fixed name.
    EXPECT_EQ(items(), (QStringList{"Open in Cursor", "Open in Visual Studio Code"}));

    panel->prepareEditorMenu();
    panel->openInEditor(QStringLiteral("com.microsoft.VSCode"));
    // Two recorded lines show that the folder arrived as one argument despite its spaces and
    // quotes.
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--new-window"), worktree}));
    EXPECT_EQ(preference(), QStringLiteral("com.microsoft.VSCode"));
    EXPECT_EQ(lastAction(), QStringLiteral("open_editor/completed"));
    EXPECT_EQ(panel->editorMenuLabel(), QStringLiteral("Open in Visual Studio Code"));

    // Removed after the menu was built: the item reports it, nothing runs, the preference stays.
    panel->prepareEditorMenu();
    QFile::remove(applications + QStringLiteral("/code.desktop"));
    // The menu still lists the editor, so the entry has to be looked up again at the moment of
    // launching.
    panel->openInEditor(QStringLiteral("com.microsoft.VSCode"));
    EXPECT_EQ(panel->editorError(), QStringLiteral("This editor is no longer installed."));
    EXPECT_EQ(preference(), QStringLiteral("com.microsoft.VSCode"));
    EXPECT_EQ(panel->editorMenuLabel(), QStringLiteral("Open in Cursor")) << "falls back to the first known editor";

    // The next open that finds the folder clears the sentence.
    panel->openPrimary();
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--new-window"), worktree}));
    EXPECT_EQ(panel->editorError(), QString());
    // Opening through the fallback counts as a choice: the preference kept through the failed
    // attempt is now replaced.
    EXPECT_EQ(preference(), QStringLiteral("com.todesktop.230313mzl4w4u92"));
}

// The panel reads its editors at every change it shows, so it keeps them; an editor installed or
// removed while it is shown is still seen at once.
TEST_F(WorkspacePanelEditorsTest, AnEditorInstalledOrRemovedWhileThePanelShowsIsSeen)
{
    install(QStringLiteral("cursor.desktop"), QStringLiteral("Cursor"));
    open();
    EXPECT_EQ(items(), QStringList{"Open in Cursor"});
    install(QStringLiteral("code.desktop"), QStringLiteral("Code"));
    // The test runs no event loop between installing and reading, so the change has to be noticed
    // by the read itself.
    EXPECT_EQ(items(), (QStringList{"Open in Cursor", "Open in Visual Studio Code"}));
    QFile::remove(applications + QStringLiteral("/cursor.desktop"));
    EXPECT_EQ(items(), QStringList{"Open in Visual Studio Code"});
    EXPECT_EQ(panel->editorMenuLabel(), QStringLiteral("Open in Visual Studio Code"));
}

TEST_F(WorkspacePanelEditorsTest, AChosenApplicationIsListedLastOnceItOpenedTheFolder)
{
    install(QStringLiteral("cursor.desktop"), QStringLiteral("Cursor"));
    open();
    // A folder outside the searched data directories, so an entry placed there can be reached just
    // by choosing its file.
    const QString elsewhere = home.filePath(QStringLiteral("chosen"));
    QDir().mkpath(elsewhere);
    // Nothing chosen, or a file that is no desktop entry: nothing happens.
    panel->beginChoosing();
    panel->chosenApplication(QUrl::fromLocalFile(script));
    // The script exists but is no desktop entry, so it must be neither run nor remembered.
    EXPECT_EQ(preference(), QString());

    const QString entry = install(QStringLiteral("org.example.Zed.desktop"), QStringLiteral("Zed"));
    panel->beginChoosing();
    panel->chosenApplication(QUrl::fromLocalFile(entry));
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--new-window"), worktree}));
    // An application outside the known editors is remembered by its desktop file name, and its
    // label comes from the entry's Name.
    EXPECT_EQ(preference(), QStringLiteral("org.example.Zed.desktop"));
    EXPECT_EQ(items(), (QStringList{"Open in Cursor", "Open in Zed"}));
    EXPECT_EQ(panel->editorMenuLabel(), QStringLiteral("Open in Zed"));

    // A known editor chosen by hand is stored by its own identifier and listed once.
    const QString code = install(QStringLiteral("code.desktop"), QStringLiteral("Code"), elsewhere);
    panel->beginChoosing();
    panel->chosenApplication(QUrl::fromLocalFile(code));
    // The chosen file is launched although its folder is not searched for applications.
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--new-window"), worktree}));
    EXPECT_EQ(preference(), QStringLiteral("com.microsoft.VSCode"));
}

TEST_F(WorkspacePanelEditorsTest, NothingIsLaunchedOutsideTheGate)
{
    install(QStringLiteral("code.desktop"), QStringLiteral("Code"));
    open();
    // A menu built for a session that changed since.
    panel->prepareEditorMenu();
    MacSnapshot renamed = snapshot();
    // Same session and worktree with a new title: this alone makes the prepared menu stale, and
    // the launch is then refused without an error sentence.
    renamed.sessions[0] = MacSession(QStringLiteral("cx-1"), QStringLiteral("mac-1"), AssistantProvider::codex,
                                     QStringLiteral("Renamed"), QStringLiteral("/home/ada/code/app"), MacSessionState::ready,
                                     true, std::nullopt, worktree, true, false, false);
    model.putSnapshot(renamed);
    panel->openInEditor(QStringLiteral("com.microsoft.VSCode"));
    EXPECT_FALSE(QFile::exists(script + QStringLiteral(".args")));
    EXPECT_EQ(panel->editorError(), QString());

    // A deleted worktree: the sentence, and no editor runs.
    QDir(worktree).removeRecursively();
    panel->openPrimary();
    EXPECT_EQ(panel->editorError(), QStringLiteral("This worktree folder is unavailable."));
    // An absent file cannot be waited for, so a wrongly started script gets a moment to write
    // before the check.
    QThread::msleep(50);
    EXPECT_FALSE(QFile::exists(script + QStringLiteral(".args")));

    // Not this computer's worktree: no menu.
    model.putThisDeviceId(QStringLiteral("mac-2"));
    // The session belongs to mac-1 and this computer is now mac-2, so the folder is not local and
    // cannot be opened from here.
    EXPECT_FALSE(panel->editorMenuShown());
    EXPECT_EQ(panel->deviceName(), QStringLiteral("Ada's laptop")) << "the Mac row stays";
}

// The freedesktop file manager, as far as revealing goes.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Kept apart so the test can tell a request to select the folder in its parent from one to
    // open it.
    QStringList items;
    QStringList folders;
public slots:
    void ShowItems(const QStringList &uris, const QString &) { items.append(uris); }
    void ShowFolders(const QStringList &uris, const QString &) { folders.append(uris); }
};

TEST_F(WorkspacePanelEditorsTest, ShowInFilesSelectsTheFolderInTheFileManager)
{
    FileManagerRevealer desktop;
    // The panel asks for the revealer at each use through this pointer, so it gets the real one
    // from here on.
    revealer = &desktop;
    open();

    // No file manager on the bus: the sentence, nothing recorded.
    ASSERT_FALSE(desktop.available());
    const auto before = model.captured.size();
    panel->showInFiles();
    EXPECT_EQ(panel->editorError(), QStringLiteral("No file manager is available to show this folder."));
    // A failed reveal must not be captured as an event, so the count stays as it was.
    EXPECT_EQ(model.captured.size(), before);

    FakeFileManager manager;
    // A named connection of its own makes the fake a separate client on the bus, apart from the
    // shared session connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    // The object is registered before the service name, so a caller that sees the name also finds
    // the object. The slots are exported under the interface given in Q_CLASSINFO, which has to
    // match the one the caller uses.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    panel->showInFiles();
    // The call arrives through this thread's event loop, so the wait has to process events; a
    // plain sleep would never let the slot run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.items.isEmpty(); }, 5000));
    EXPECT_EQ(manager.items, QStringList{QUrl::fromLocalFile(worktree).toString()});
    EXPECT_TRUE(manager.folders.isEmpty()) << "the folder is shown selected, not opened";
    EXPECT_EQ(panel->editorError(), QString());
    EXPECT_EQ(lastAction(), QStringLiteral("show_in_finder/completed"));
    // The name goes first, so no new call is directed to the fake while its object is being
    // removed.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

} // namespace
} // namespace marl

#include "WorkspacePanelEditorsTest.moc"
