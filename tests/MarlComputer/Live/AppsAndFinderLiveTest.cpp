// Launching from desktop entries and the file-manager adapter against the test application.
#include "LiveFixture.h"

#include "Adapters/ComputerPolicy.h"
#include "Adapters/FinderClipboard.h"
#include "Adapters/Linux/LinuxCatalog.h"
#include "Adapters/Linux/LiveApps.h"
#include "Adapters/Linux/LiveFinder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

using namespace marl;
using namespace marl::testing;

namespace {

// Creates the parent folders first, since opening a file does not, and replaces any content
// already there. The assertion leaves only this function: the test is marked failed, but its
// caller goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("content");
}

// Unwraps both layers of the result unchecked, so the path must exist and be readable when this is
// called.
FinderItemIdentity identity(const QString &path)
{
    return **FinderItemIdentity::read(QUrl::fromLocalFile(path));
}

// Adds the trailing slash that the file manager's folder URLs carry. QUrl treats "/x/A" and
// "/x/A/" as different, so a plain path would not compare equal.
QUrl folderUrl(const QString &path)
{
    return QUrl::fromLocalFile(path + u'/');
}

// Ends the launched process when the test leaves its scope, also when an assertion returns early.
// The check for a positive id matters: kill with 0 would signal the test's own process group.
struct Ended {
    qint64 pid = 0;
    ~Ended()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }
};

} // namespace

TEST(LiveApps, LaunchesADesktopEntryAndFindsItRunning)
{
    TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    // Entries have to be on disk before the catalog is refreshed below, or the lookup by id would
    // not find them.
    TestDesktop::writeEntry(QStringLiteral("org.marl.TestApp"), QStringLiteral("Marl Test App"),
                            {QStringLiteral("--window-title"), QStringLiteral("Launched Form")});
    TestDesktop::writeEntry(QStringLiteral("org.marl.Broken"), QStringLiteral("Broken"), {}, QString());
    QFile broken(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/org.marl.Broken.desktop"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The quote in Exec is not closed, so the entry is listed as an app but yields no command to
    // run.
    broken.write("[Desktop Entry]\nType=Application\nName=Broken\nExec=marl-adapter-testapp \"--unbalanced\n");
    broken.close();
    LinuxCatalog::install();
    const auto catalog = ComputerPolicy::refreshCatalog({});
    EXPECT_EQ(catalog->displayName(QStringLiteral("org.marl.TestApp")), QStringLiteral("Marl Test App"));

    LiveApps apps(std::make_shared<SystemClock>());
    // Nothing runs yet, so the process found after the launch can only come from it.
    EXPECT_FALSE(apps.running(QStringLiteral("org.marl.TestApp")).has_value());
    const auto launched = run(apps.launch(QStringLiteral("org.marl.TestApp"), false));
    ASSERT_TRUE(launched.has_value()) << launched.error().message.toStdString();
    // Set up straight after the launch is confirmed, so that each later exit from the test ends
    // the process.
    Ended end{launched->pid};
    EXPECT_EQ(launched->bundleId, QStringLiteral("org.marl.TestApp"));
    EXPECT_EQ(launched->name, QStringLiteral("Marl Test App"));
    const auto running = apps.running(QStringLiteral("org.marl.TestApp"));
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->pid, launched->pid);
    LiveAccessibility ax;
    const auto window = waitForWindow(ax, launched->pid, QStringLiteral("Launched Form"));
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(ax, launched->pid));
    // Compares the whole record and not just the process id. Raising a window takes effect with a
    // delay, hence the long wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return apps.frontmost() == running; }, 30000));
    // Already running: answered at once with the same process.
    const auto again = run(apps.launch(QStringLiteral("org.marl.TestApp"), false));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->pid, launched->pid);

    // An id without an entry is reported as stale. An entry that cannot be run, tested next, is
    // reported as uncertain and with another message.
    EXPECT_EQ(run(apps.launch(QStringLiteral("org.unknown.App"), false)),
              std::unexpected(ComputerError::stale(QStringLiteral("org.unknown.App is not installed on this computer."))));
    EXPECT_EQ(run(apps.launch(QStringLiteral("org.marl.Broken"), false)),
              std::unexpected(ComputerError::uncertain(QStringLiteral("The system did not open the app: its desktop entry has no command Marl can run."))));
    EXPECT_EQ(run(apps.openURL(QUrl(QStringLiteral("https://example.com/")), QStringLiteral("org.unknown.App"))),
              std::unexpected(ComputerError::stale(QStringLiteral("The requested app is not installed."))));
    // A browser whose starter hands the address on and ends, with no window anywhere, opened nothing.
    QFile gone(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/org.marl.Gone.desktop"));
    ASSERT_TRUE(gone.open(QIODevice::WriteOnly | QIODevice::Truncate));
    gone.write("[Desktop Entry]\nType=Application\nName=Gone\nExec=/bin/true %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    gone.close();
    // /bin/true ends at once and successfully, so a clean exit of the starter must not be taken as
    // proof that the page opened. The message also shows that the entry was found, though it was
    // written after the catalog refresh.
    EXPECT_EQ(run(apps.openURL(QUrl(QStringLiteral("https://example.com/")), QStringLiteral("org.marl.Gone"))),
              std::unexpected(ComputerError::uncertain(QStringLiteral("The system did not confirm opening the URL. Observe before trying again."))));

    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/folder"));
    touch(dir.path() + QStringLiteral("/file"));
    ASSERT_EQ(::symlink(qPrintable(dir.path() + QStringLiteral("/folder")), qPrintable(dir.path() + QStringLiteral("/link"))), 0);
    EXPECT_TRUE(apps.isOrdinaryFolder(QUrl::fromLocalFile(dir.path() + QStringLiteral("/folder"))));
    // The link is followed, so a link to a folder counts as a folder.
    EXPECT_TRUE(apps.isOrdinaryFolder(QUrl::fromLocalFile(dir.path() + QStringLiteral("/link"))));
    EXPECT_FALSE(apps.isOrdinaryFolder(QUrl::fromLocalFile(dir.path() + QStringLiteral("/file"))));
    EXPECT_FALSE(apps.isOrdinaryFolder(QUrl::fromLocalFile(dir.path() + QStringLiteral("/missing"))));
    // A file URL may name localhost as its host. With another host the same path is refused,
    // although the folder exists here.
    EXPECT_TRUE(apps.isOrdinaryFolder(QUrl(QStringLiteral("file://localhost") + dir.path() + QStringLiteral("/folder"))));
    EXPECT_FALSE(apps.isOrdinaryFolder(QUrl(QStringLiteral("file://elsewhere") + dir.path() + QStringLiteral("/folder"))));
    EXPECT_FALSE(apps.isOrdinaryFolder(QUrl(QStringLiteral("https://example.com/"))));
    // The policy's environment is static and outlives the test, so it is reset here; FileManager
    // does the same in TearDown.
    ComputerPolicy::setEnvironment({});
}

namespace {

// Runs the test application as a file manager with one window for each of two folders, A with
// content and B empty. The live adapters are built on top and both windows awaited, so tests can
// start from windowA at once.
struct FileManager : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
        a = root.path() + QStringLiteral("/A");
        b = root.path() + QStringLiteral("/B");
        touch(a + QStringLiteral("/a.txt"));
        touch(a + QStringLiteral("/b.txt"));
        touch(a + QStringLiteral("/sub/inner.txt"));
        QDir().mkpath(b);
        // The inode/directory type is what gives the entry the file manager role in the catalog.
        // It must be written before refreshCatalog, and the application is started with this
        // entry.
        const QString entry = TestDesktop::writeEntry(QStringLiteral("org.marl.Files"), QStringLiteral("Marl Files"),
                                                      {QStringLiteral("--file-manager")}, QStringLiteral("MimeType=inode/directory;\n"));
        app = std::make_unique<TestApp>(QStringList{QStringLiteral("--file-manager"), a, b}, entry);
        ASSERT_TRUE(app->started());
        // The application prints one line per window, so two lines mean that both folders were
        // opened.
        ASSERT_EQ(app->lines().filter(QStringLiteral("window ")).size(), 2);
        adapters = ComputerAdapters::live(std::make_shared<PostedInputClock>());
        ComputerPolicy::refreshCatalog({});
        // A borrowed pointer into adapters, which keeps ownership. The cast gives access to calls
        // of the live class, such as documentURL.
        ax = dynamic_cast<LiveAccessibility *>(adapters.ax.get());
        windowA = waitForWindow(*ax, app->pid(), QStringLiteral("A"));
        ASSERT_TRUE(windowA.has_value());
        ASSERT_TRUE(waitForWindow(*ax, app->pid(), QStringLiteral("B")).has_value());
    }
    // gtest calls this even after a fatal failure in SetUp, so the shared environment is reset in
    // that case too.
    void TearDown() override { ComputerPolicy::setEnvironment({}); }

    // Reads the tree anew, finds the row by its file name and returns only once the row reports
    // itself selected, so a caller can query the selection straight away. A failed assertion
    // leaves only this function, not the test.
    void select(const QString &name)
    {
        const AXTreeRead read = ax->readTree(windowA->handle, qint32(app->pid()), {});
        const AXTreeItem *row = find(read, QStringLiteral("AXRow"), name);
        ASSERT_TRUE(row) << name.toStdString();
        ASSERT_EQ(ax->setBool(QStringLiteral("AXSelected"), true, row->handle), AXCallResult::success);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ax->info(row->handle)->selected == true; }, 5000));
    }

    // Destroyed from the bottom up: the adapters first, then the application, then the temporary
    // folder it was showing, and the desktop last.
    TestDesktop desktop;
    QTemporaryDir root;
    QString a, b;
    std::unique_ptr<TestApp> app;
    ComputerAdapters adapters;
    LiveAccessibility *ax = nullptr;
    std::optional<AXWindowInfo> windowA;
};

} // namespace

TEST_F(FileManager, WindowFoldersSelectionAndDocumentURL)
{
    EXPECT_EQ(ComputerPolicy::catalog()->idsWith(ComputerPolicy::AppRole::fileManager),
              std::vector<QString>{QStringLiteral("org.marl.Files")});
    EXPECT_EQ(ComputerPolicy::catalog()->ids.front(), QStringLiteral("org.marl.Files"));
    const auto folders = run(adapters.finder->windowFolders());
    ASSERT_TRUE(folders.has_value());
    ASSERT_EQ(folders->size(), 2u);
    // Both windows' folders are in the list, and this has to pick the one that belongs to windowA.
    EXPECT_EQ(FinderClipboard::folder(*windowA, *folders), folderUrl(a));
    EXPECT_EQ(ax->documentURL(windowA->handle), folderUrl(a).toString(QUrl::FullyEncoded));

    // With nothing selected the list is empty; the folder shown is not offered in its place.
    EXPECT_TRUE(adapters.finder->selectedItems(*windowA).empty());
    select(QStringLiteral("b.txt"));
    EXPECT_EQ(adapters.finder->selectedItems(*windowA), std::vector<QUrl>{QUrl::fromLocalFile(a + QStringLiteral("/b.txt"))});
}

TEST_F(FileManager, CopyThenMoveByIdentity)
{
    const QUrl item = QUrl::fromLocalFile(a + QStringLiteral("/a.txt"));
    // Taken before the move, because afterwards the old path no longer exists to be read.
    const FinderItemIdentity before = identity(a + QStringLiteral("/a.txt"));
    const auto copy = run(adapters.finder->copyWithReceipt({item}));
    ASSERT_TRUE(copy.copied);
    ASSERT_TRUE(copy.receipt.has_value());
    EXPECT_EQ(run(adapters.finder->clipboardItems()), std::vector<QUrl>{item});
    // The move needs the receipt of the copy, the target's URL and the target's identity, so the
    // folder is named by more than its path.
    const auto moved = run(adapters.finder->move(*copy.receipt, folderUrl(b), identity(b)));
    ASSERT_TRUE(moved.has_value()) << moved.error().message.toStdString();
    EXPECT_EQ(*moved, std::vector<QUrl>{QUrl::fromLocalFile(b + QStringLiteral("/a.txt"))});
    EXPECT_FALSE(QFileInfo::exists(a + QStringLiteral("/a.txt")));
    // A and B lie under the same temporary root, so the file can be renamed and keeps its inode. A
    // copy followed by a delete would give a new one.
    EXPECT_EQ(identity(b + QStringLiteral("/a.txt")).inode, before.inode) << "the same file, moved";

    // The clipboard changed between the copy and the move: nothing moves.
    const auto second = run(adapters.finder->copyWithReceipt({QUrl::fromLocalFile(a + QStringLiteral("/b.txt"))}));
    ASSERT_TRUE(second.receipt.has_value());
    // This second copy takes over the clipboard and so outdates the receipt held in second.
    ASSERT_TRUE(run(adapters.finder->copyToClipboard({QUrl::fromLocalFile(a + QStringLiteral("/sub"))})));
    const auto refused = run(adapters.finder->move(*second.receipt, folderUrl(b), identity(b)));
    EXPECT_EQ(refused, std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::changedSelection)));
    EXPECT_TRUE(QFileInfo::exists(a + QStringLiteral("/b.txt")));
}

TEST_F(FileManager, PasteNeverReplacesAndMovesAcrossFileSystems)
{
    const auto pasted = run(adapters.finder->duplicate({QUrl::fromLocalFile(a + QStringLiteral("/sub"))}, folderUrl(b)));
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(*pasted, std::vector<QUrl>{QUrl::fromLocalFile(b + QStringLiteral("/sub"))});
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/sub/inner.txt")));
    EXPECT_TRUE(QFileInfo::exists(a + QStringLiteral("/sub/inner.txt")));
    // The first paste left a "sub" in B, so the same paste now fails as a whole: it neither merges
    // the folders nor picks another name.
    EXPECT_EQ(run(adapters.finder->duplicate({QUrl::fromLocalFile(a + QStringLiteral("/sub"))}, folderUrl(b))),
              std::unexpected(FinderClipboardError::of(FinderClipboardError::Kind::alreadyExists)));

    // /dev/shm is normally a memory file system of its own, where a rename to the temporary folder
    // cannot work. The move then has to copy the file and remove the source, and both ends are
    // checked below.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir shm(QStringLiteral("/dev/shm/marl-files-XXXXXX"));
    touch(shm.path() + QStringLiteral("/c.txt"));
    const auto copy = run(adapters.finder->copyWithReceipt({QUrl::fromLocalFile(shm.path() + QStringLiteral("/c.txt"))}));
    ASSERT_TRUE(copy.receipt.has_value());
    const auto moved = run(adapters.finder->move(*copy.receipt, folderUrl(b), identity(b)));
    ASSERT_TRUE(moved.has_value()) << moved.error().message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/c.txt")));
    EXPECT_FALSE(QFileInfo::exists(shm.path() + QStringLiteral("/c.txt")));
}
