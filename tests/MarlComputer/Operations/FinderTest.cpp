// File-manager copy, paste and move over real folders.
#include "OperationsFixture.h"

#include "Operations/OperationSteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;

namespace {

// The windows sit side by side: the source spans x 0 to 500 and the destination starts at 520.
// Each rectangle goes both to the accessibility window and to the finder's folder entry, so the
// two descriptions agree.
const QRectF sourceFrame(0, 0, 500, 400);
const QRectF destinationFrame(520, 0, 500, 400);

// ASSERT_TRUE can only be used in a function returning void and leaves only that function, so
// after a failed open the calling test still runs on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("content");
}

// Pairs real folders on disk with faked windows. A test sends keys and open requests to the
// broker, changes what the fake finder selects or shows in between, and then looks on disk for the
// files. Window 20 shows the source from the start; window 21 exists only once the destination was
// opened.
class FileManager : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        folders = std::make_shared<FakeFolderFinder>();
        // Assigned before makeBroker, so that the broker is built with this finder in place.
        finder = folders;
        makeBroker();
        source = root.filePath(QStringLiteral("src"));
        destination = root.filePath(QStringLiteral("dst"));
        QDir().mkpath(source);
        QDir().mkpath(destination);
        touch(source + QStringLiteral("/a.txt"));
        touch(source + QStringLiteral("/b.txt"));

        addApp(files, filesPid, "Files");
        // Window 20 is described to accessibility and to the finder with the same title, frame and
        // URL. Change these values in both places, or the window and its folder no longer agree.
        addWindow(filesPid, 20, "src", sourceFrame);
        fake.ax->documentURLs[20] = url(source);
        folders->folders = {{QStringLiteral("src"), sourceFrame, url(source)}};
        folders->selections[20] = {file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))};
        // Opening the destination shows it in a second window.
        fake.apps->onOpen = [this](const QUrl &opened, const QString &) {
            // Takes the path with or without a closing slash: url() appends one and toLocalFile
            // keeps it, so openDestination arrives here as .../dst/ while destination ends in dst.
            // Any other URL opens no window.
            if (opened.toLocalFile() != destination && opened.toLocalFile() != destination + u'/')
                return;
            addWindow(filesPid, 21, "dst", destinationFrame);
            fake.ax->documentURLs[21] = url(destination);
            // Appended last, so a test can reach the destination's entry with
            // folders->folders.back() once it was opened.
            folders->folders.push_back({QStringLiteral("dst"), destinationFrame, url(destination)});
        };
        lease({files});
    }

    static QString url(const QString &path) { return QUrl::fromLocalFile(path + u'/').toString(); }
    QUrl file(const QString &name) const { return QUrl::fromLocalFile(source + u'/' + name); }
    BrokerResponse press(const char *keys) { return run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), QString::fromLatin1(keys)}}); }
    BrokerResponse openDestination()
    {
        return run(QStringLiteral("cu_open_url"), {{QStringLiteral("app"), files}, {QStringLiteral("url"), url(destination)}});
    }
    bool exists(const QString &path) const { return QFileInfo::exists(path); }

    QTemporaryDir root;
    QString source;
    QString destination;
    std::shared_ptr<FakeFolderFinder> folders;
};

} // namespace

// The order matters: observing gives the source folder, cmd+c records the copy, opening the
// destination moves the keyboard target to window 21, and only then can cmd+alt+v put the files
// there.
TEST_F(FileManager, CopyOpenTheDestinationObserveAndMove)
{
    const auto seen = observe(files);
    EXPECT_EQ(member(seen, "documentURL"), ComputerJSON(url(source)));
    ASSERT_TRUE(broker->observedFinderFolder());

    const auto copied = press("cmd+c");
    ASSERT_EQ(statusOf(copied), QStringLiteral("done")) << line(copied).constData();
    EXPECT_EQ(messageOf(copied), QStringLiteral("Copied 2 items from src. To move them, open the destination in the file manager and press cmd+alt+v."));
    ASSERT_TRUE(broker->finderCopy());
    // The clipboard holds exactly the selected URLs and no key event was posted: the copy went
    // through the finder, not through simulated typing.
    EXPECT_EQ(folders->clipboard, folders->selections[20]);
    EXPECT_TRUE(fake.input->posted.empty());

    const auto opened = openDestination();
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).constData();
    EXPECT_TRUE(messageOf(opened).startsWith(QStringLiteral("The file manager opened the requested folder.")));
    EXPECT_EQ(*member(opened, "observation")[QStringLiteral("documentURL")], ComputerJSON(url(destination)));
    // Nothing in the test focuses window 21; the open request made it the keyboard target, so the
    // next key means the destination and not the source.
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 21);

    const auto moved = press("cmd+alt+v");
    ASSERT_EQ(statusOf(moved), QStringLiteral("done")) << line(moved).constData();
    EXPECT_EQ(messageOf(moved), QStringLiteral("Moved 2 items into dst."));
    EXPECT_TRUE(exists(destination + QStringLiteral("/a.txt")));
    EXPECT_TRUE(exists(destination + QStringLiteral("/b.txt")));
    EXPECT_FALSE(exists(source + QStringLiteral("/a.txt")));
    // One move per copy.
    EXPECT_FALSE(broker->finderCopy());
    EXPECT_TRUE(messageOf(press("cmd+alt+v")).startsWith(QStringLiteral("This task has no verified file manager selection to move.")));
}

TEST_F(FileManager, AMoveNeedsTheSameClipboardAndTheSameFolder)
{
    observe(files);
    press("cmd+c");
    openDestination();
    // Someone copies something else meanwhile: nothing moves, and the copy is spent.
    folders->replaceClipboard({QUrl::fromLocalFile(root.filePath(QStringLiteral("elsewhere")))});
    // The only thing that differs from a good move is the clipboard. That alone must refuse it, or
    // the move would act on items other than those the task copied.
    const auto changed = press("cmd+alt+v");
    EXPECT_EQ(statusOf(changed), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(changed), QStringLiteral("The file manager's selection or clipboard changed. Select the intended items in their "
                                                 "source folder and copy again."));
    EXPECT_TRUE(exists(source + QStringLiteral("/a.txt")));
    // The second try gets another sentence than the first, because the refusal dropped the
    // recorded copy. A new cmd+c is needed before a move can work again.
    EXPECT_TRUE(messageOf(press("cmd+alt+v")).startsWith(QStringLiteral("This task has no verified file manager selection to move.")));

}

TEST_F(FileManager, AMoveGoesToTheObservedFolderItselfNotOneOfItsName)
{
    observe(files);
    press("cmd+c");
    openDestination();
    // The destination window now shows another folder called dst.
    const QString twin = root.filePath(QStringLiteral("other/dst"));
    // The twin keeps the title, frame and window id of the real destination, and both the
    // accessibility URL and the finder entry point to it. Only a comparison with the folder
    // observed earlier can tell them apart.
    QDir().mkpath(twin);
    fake.ax->documentURLs[21] = url(twin);
    folders->folders.back().folder = url(twin);
    const auto moved = press("cmd+alt+v");
    EXPECT_EQ(messageOf(moved), QStringLiteral("Marl could not match the destination to the observed file manager folder. Open its "
                                               "folder URL in the file manager and observe it again."));
    EXPECT_TRUE(exists(source + QStringLiteral("/a.txt")));
    EXPECT_FALSE(exists(twin + QStringLiteral("/a.txt")));

    // The observed folder replaced by another under the same path is not it either.
    fake.ax->documentURLs[21] = url(destination);
    folders->folders.back().folder = url(destination);
    // Removing and recreating gives a different directory under an unchanged path and URL. A check
    // of path, title or URL alone would pass here, so the refusal has to rest on the directory
    // itself.
    ASSERT_TRUE(QDir(destination).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(destination));
    EXPECT_TRUE(messageOf(press("cmd+alt+v")).startsWith(QStringLiteral("Marl could not match the destination")));
    EXPECT_TRUE(exists(source + QStringLiteral("/a.txt")));
}

TEST_F(FileManager, CopiesThatCannotBeMovedAndPastes)
{
    observe(files);
    folders->selections[20] = {};
    const auto nothing = press("cmd+c");
    EXPECT_EQ(messageOf(nothing), QStringLiteral("Nothing is selected in src. Select the items, then copy. The clipboard did not change."));
    EXPECT_TRUE(folders->clipboard.empty());

    // A link in the selection: what it points to can be pasted, not moved.
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/a.txt"), source + QStringLiteral("/link.txt")));
    folders->selections[20] = {file(QStringLiteral("link.txt"))};
    const auto linked = press("cmd+c");
    // The answer names a.txt, the file the link leads to, and not link.txt. The clipboard can
    // still be pasted, but with finderCopy empty there is nothing recorded to move.
    EXPECT_EQ(messageOf(linked), QStringLiteral("Copied “a.txt” from src. Paste is available. Marl could not verify this selection for a move."));
    EXPECT_FALSE(broker->finderCopy());

    folders->selections[20] = {file(QStringLiteral("a.txt"))};
    press("cmd+c");
    openDestination();
    const auto pasted = press("cmd+v");
    EXPECT_EQ(messageOf(pasted), QStringLiteral("Pasted “a.txt” into dst."));
    EXPECT_TRUE(exists(destination + QStringLiteral("/a.txt")));
    EXPECT_TRUE(exists(source + QStringLiteral("/a.txt")));
    // The clipboard still holds a.txt, and the first paste has put that name in the destination,
    // so the repeat must be refused rather than replace the file.
    const auto again = press("cmd+v");
    EXPECT_EQ(statusOf(again), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(again), QStringLiteral("An item with the same name is already in this folder. Marl does not replace items. Nothing was pasted."));
    folders->replaceClipboard({});
    EXPECT_EQ(messageOf(press("cmd+v")), QStringLiteral("The clipboard holds no file manager items. Select them and copy first. Nothing was pasted."));
}

TEST_F(FileManager, AFolderShownTwiceIsNotVerified)
{
    // Replaces the handler from SetUp. Both new windows show the same folder, and translated(0,
    // 420) puts the second one 20 below the 400-high first. The finder's own list gets no entry
    // for either.
    fake.apps->onOpen = [this](const QUrl &, const QString &) {
        addWindow(filesPid, 21, "dst", destinationFrame);
        addWindow(filesPid, 22, "dst", destinationFrame.translated(0, 420));
        fake.ax->documentURLs[21] = url(destination);
        fake.ax->documentURLs[22] = url(destination);
    };
    const QDateTime before = fake.clock->now();
    const auto opened = openDestination();
    EXPECT_EQ(statusOf(opened), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(opened), QStringLiteral("The folder window is not verified. Observe the file manager before another action."));
    EXPECT_FALSE(member(opened, "observation").objectValue());
    // Measured on the fake clock: at least 1000 ms must pass on it before the open request gives
    // up and answers uncertain.
    EXPECT_GE(before.msecsTo(fake.clock->now()), 1000);
    EXPECT_FALSE(broker->observedFinderFolder());

    const auto notAFolder = run(QStringLiteral("cu_open_url"), {{QStringLiteral("app"), files},
                                                                {QStringLiteral("url"), QUrl::fromLocalFile(source + QStringLiteral("/a.txt")).toString()}});
    EXPECT_EQ(messageOf(notAFolder), QStringLiteral("The file manager needs a file URL for an existing folder, not an app or document package."));
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_open_url"), {{QStringLiteral("app"), files}, {QStringLiteral("url"), "https://example.com"}})),
              QStringLiteral("The file manager needs a file URL for an existing folder, not an app or document package."));
}

TEST_F(FileManager, AnApprovedMoveChecksItsCopyAgain)
{
    // Set before makeBroker, so that the new broker asks for approval. It gets its own lease under
    // task-2, and the requests below must carry that taskId, which as2 adds or replaces in a copy
    // of the parameters.
    approvals = true;
    makeBroker();
    lease({files}, {}, QStringLiteral("task-2"));
    const auto as2 = [](ComputerJSON::Object params) {
        params.insert_or_assign(QStringLiteral("taskId"), QStringLiteral("task-2"));
        return params;
    };
    run(QStringLiteral("cu_observe"), as2({{QStringLiteral("app"), files}}));
    run(QStringLiteral("cu_key"), as2({{QStringLiteral("keys"), "cmd+c"}}));
    run(QStringLiteral("cu_open_url"), as2({{QStringLiteral("app"), files}, {QStringLiteral("url"), url(destination)}}));
    const auto asked = run(QStringLiteral("cu_key"), as2({{QStringLiteral("keys"), "cmd+alt+v"}}));
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).constData();
    // The summary has the canonical path, with symbolic links resolved, so the user approves the
    // real place even when the temporary folder is reached through a link.
    EXPECT_EQ(*member(asked, "approval")[QStringLiteral("summary")],
              ComputerJSON(QStringLiteral("Move 2 items to ") + QFileInfo(destination).canonicalFilePath()));
    EXPECT_TRUE(exists(source + QStringLiteral("/a.txt")));
    const QString id = text(*member(asked, "approval")[QStringLiteral("approvalId")]);

    // A new copy before the approval is used: the approved move no longer matches; the copy stays.
    folders->selections[20] = {QUrl::fromLocalFile(source + QStringLiteral("/a.txt"))};
    // Opening the destination left window 21 as the target, so cmd+c would act there. The target
    // is set to window 20 by hand for the copy and back to 21 for the move.
    broker->keyboardTarget() = ComputerBroker::KeyboardTarget{filesPid, *fake.ax->windowInfo(FakeAccessibility::handle(20))};
    run(QStringLiteral("cu_key"), as2({{QStringLiteral("keys"), "cmd+c"}}));
    broker->keyboardTarget() = ComputerBroker::KeyboardTarget{filesPid, *fake.ax->windowInfo(FakeAccessibility::handle(21))};
    // Approval was asked for two items, while the copy now holds one. It must not carry over to
    // the newer copy, yet that copy stays usable for a new request.
    const auto mismatch = run(QStringLiteral("cu_approve"), as2({{QStringLiteral("approvalId"), id}}));
    EXPECT_EQ(messageOf(mismatch), QStringLiteral("The approved selection or destination changed. Observe the file manager and request a new move."));
    EXPECT_TRUE(broker->finderCopy());

    const auto again = run(QStringLiteral("cu_key"), as2({{QStringLiteral("keys"), "cmd+alt+v"}}));
    const auto approved = run(QStringLiteral("cu_approve"), as2({{QStringLiteral("approvalId"), *member(again, "approval")[QStringLiteral("approvalId")]}}));
    ASSERT_EQ(statusOf(approved), QStringLiteral("done")) << line(approved).constData();
    EXPECT_EQ(messageOf(approved), QStringLiteral("Moved “a.txt” into dst."));
    EXPECT_TRUE(exists(destination + QStringLiteral("/a.txt")));
    // b.txt staying behind shows that the newer one-item copy was moved, and not the two items
    // first asked for.
    EXPECT_TRUE(exists(source + QStringLiteral("/b.txt")));
}

TEST(FinderErrors, EachFailureHasItsSentence)
{
    using Kind = FinderClipboardError::Kind;
    // Dereferences status(), so it fits only errors that carry one. The moving flag selects the
    // wording, as one failure reads differently after a paste and after a move.
    const auto say = [](FinderClipboardError e, bool moving) {
        const ComputerError error = operations::finderError(e, moving);
        return std::pair(rawValue(*error.status()), error.message);
    };
    EXPECT_EQ(say(FinderClipboardError::of(Kind::alreadyExists), true).second,
              QStringLiteral("An item with the same name is already in this folder. Marl does not replace items. Nothing was moved."));
    // A timeout is uncertain and not stale, because the file manager may still be at work and a
    // quick repeat could paste the items twice.
    EXPECT_EQ(say(FinderClipboardError::of(Kind::timedOut), false),
              std::pair(QStringLiteral("uncertain"), QStringLiteral("The file manager is still copying. Observe the folder before you paste again.")));
    EXPECT_EQ(say(FinderClipboardError::of(Kind::timedOut), true).second,
              QStringLiteral("The file manager may still be moving items. Check the source and destination before another action."));
    EXPECT_EQ(say(FinderClipboardError::failed(QStringLiteral("Disk full.")), false).second,
              QStringLiteral("The file manager did not finish: Disk full. Observe the folder before you try again."));
    EXPECT_EQ(say(FinderClipboardError::failed(QStringLiteral("Disk full.")), true),
              std::pair(QStringLiteral("uncertain"), QStringLiteral("The file manager could not confirm the whole move. Disk full. Check the source and "
                                                                    "destination before another action.")));
    // No file manager to reach (or, where a desktop asks, not yet allowed): what to do here, not
    // a settings pane this desktop does not have.
    EXPECT_EQ(say(FinderClipboardError::of(Kind::notPermitted), false),
              std::pair(QStringLiteral("stale"), QStringLiteral("Marl may not control the file manager. Ask the user to open the "
                                                                "file manager in this session. Nothing changed.")));
    EXPECT_EQ(say(FinderClipboardError::of(Kind::askingPermission), true),
              std::pair(QStringLiteral("stale"), QStringLiteral("The desktop now asks the user whether Marl may control the file "
                                                                "manager. When the user chooses Allow on this computer, try again. "
                                                                "Nothing changed.")));
    EXPECT_TRUE(operations::finderError(FinderClipboardError::of(Kind::changedSelection), true).fields.empty());
}
