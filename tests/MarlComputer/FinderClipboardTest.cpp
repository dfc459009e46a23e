// The file-manager copy and move rules, on real folders.
#include "Adapters/FinderClipboard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;
using Kind = FinderClipboardError::Kind;

namespace {

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

struct Tree {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString at(const char *relative) const { return dir.path() + u'/' + QString::fromUtf8(relative); }
};

FinderItemIdentity identityOf(const QString &path)
{
    return **FinderItemIdentity::read(url(path));
}

} // namespace

TEST(FinderClipboard, WindowFolder)
{
    AXWindowInfo window{{}, QStringLiteral("Documents"), QRectF(100, 100, 600, 400), false};
    const QUrl docs = url(QStringLiteral("/home/u/Documents"));
    const QUrl other = url(QStringLiteral("/srv/Documents"));
    EXPECT_EQ(FinderClipboard::folder(window, {{QStringLiteral("Documents"), QRectF(102, 98, 602, 398), docs}}), docs);
    EXPECT_FALSE(FinderClipboard::folder(window, {{QStringLiteral("Documents"), QRectF(102.01, 100, 600, 400), docs}}));
    EXPECT_FALSE(FinderClipboard::folder(window, {{QStringLiteral("Documents"), QRectF(101.5, 100, 600, 400), docs},
                                                  {QStringLiteral("Documents"), QRectF(100, 101.5, 600, 400), other}}));
    EXPECT_EQ(FinderClipboard::folder(window, {{QStringLiteral("Downloads"), window.frame, other},
                                               {QStringLiteral("Documents"), window.frame, docs}}),
              docs);
}

TEST(FinderClipboard, CopyableItems)
{
    Tree t;
    touch(t.at("shown/A/b"));
    touch(t.at("shown/c"));
    touch(t.at("outside"));
    const QUrl shown = url(t.at("shown"));
    const std::vector<QUrl> selection{url(t.at("shown/c")), url(t.at("shown/A")), url(t.at("shown/A/b")),
                                      url(t.at("shown/./c")), shown, url(t.at("outside")),
                                      QUrl(QStringLiteral("https://example.com/shown/c"))};
    EXPECT_EQ(FinderClipboard::copyable(selection, shown),
              (std::vector<QUrl>{url(t.at("shown/A/b")), url(t.at("shown/c"))}));
    EXPECT_TRUE(FinderClipboard::copyable({shown}, shown).empty());
    // A sibling whose name extends the folder's is not inside it.
    touch(t.at("shown-2/x"));
    EXPECT_TRUE(FinderClipboard::copyable({url(t.at("shown-2/x"))}, shown).empty());
}

TEST(FinderClipboard, MovableSelection)
{
    Tree t;
    touch(t.at("shown/file"));
    touch(t.at("shown/sub/deep"));
    touch(t.at("elsewhere/real"));
    ASSERT_EQ(::symlink(qPrintable(t.at("elsewhere")), qPrintable(t.at("shown/link"))), 0);
    ASSERT_EQ(::symlink(qPrintable(t.at("shown/sub")), qPrintable(t.at("intoShown"))), 0);
    ASSERT_EQ(::symlink(qPrintable(t.at("shown")), qPrintable(t.at("shownLink"))), 0);
    const QUrl shown = url(t.at("shown"));
    EXPECT_TRUE(FinderClipboard::canMoveSelection({url(t.at("shown/file")), url(t.at("shown/sub/deep"))}, shown));
    EXPECT_FALSE(FinderClipboard::canMoveSelection({url(t.at("shown/link/real"))}, shown));
    EXPECT_FALSE(FinderClipboard::canMoveSelection({url(t.at("shown/file")), url(t.at("intoShown/deep"))}, shown));
    EXPECT_FALSE(FinderClipboard::canMoveSelection({url(t.at("elsewhere/real"))}, shown));
    // The folder itself reached through a link: its items are read in the resolved folder.
    EXPECT_TRUE(FinderClipboard::canMoveSelection({url(t.at("shownLink/file"))}, url(t.at("shownLink"))));
}

TEST(FinderClipboard, NamesAndPaths)
{
    EXPECT_EQ(FinderClipboard::names({url(QStringLiteral("/x/Report.pdf"))}), QStringLiteral("\u201CReport.pdf\u201D"));
    EXPECT_EQ(FinderClipboard::names({url(QStringLiteral("/a")), url(QStringLiteral("/b"))}), QStringLiteral("2 items"));
    EXPECT_EQ(FinderClipboard::names({}), QStringLiteral("0 items"));
    Tree t;
    touch(t.at("real/f"));
    ASSERT_EQ(::symlink(qPrintable(t.at("real")), qPrintable(t.at("link"))), 0);
    const QString real = QFileInfo(t.at("real")).canonicalFilePath();
    EXPECT_EQ(FinderClipboard::resolvedPath(url(t.at("link/./f"))), real + QStringLiteral("/f"));
    EXPECT_EQ(FinderClipboard::resolvedPath(url(t.at("link/missing/x"))), real + QStringLiteral("/missing/x"));
    EXPECT_EQ(FinderClipboard::resolvedPath(url(t.at("link/"))), real);
    EXPECT_EQ(FinderClipboard::resolvedPath(url(QStringLiteral("/"))), QStringLiteral("/"));
}

TEST(FinderClipboard, IdentityAndReceipt)
{
    Tree t;
    touch(t.at("a.txt"));
    touch(t.at("dir/inner"));
    ASSERT_EQ(::symlink(qPrintable(t.at("a.txt")), qPrintable(t.at("link"))), 0);
    EXPECT_FALSE(*FinderItemIdentity::read(url(t.at("missing"))));
    const auto underFile = FinderItemIdentity::read(url(t.at("a.txt/x")));
    ASSERT_FALSE(underFile.has_value());
    EXPECT_EQ(underFile.error(), FinderClipboardError::failed(QStringLiteral("Marl could not inspect a file or folder (error 20).")));
    const FinderItemIdentity link = identityOf(t.at("link"));
    EXPECT_EQ(link.kind, S_IFLNK);
    EXPECT_NE(link.inode, identityOf(t.at("a.txt")).inode);

    const auto receipt = FinderMoveReceipt::capture({url(t.at("a.txt")), url(t.at("dir"))}, 7);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->changeCount, 7);
    EXPECT_EQ(receipt->identities, (std::vector{identityOf(t.at("a.txt")), identityOf(t.at("dir"))}));
    EXPECT_FALSE(FinderMoveReceipt::capture({}, 1));
    EXPECT_FALSE(FinderMoveReceipt::capture({url(t.at("a.txt")), url(t.at("link"))}, 1));
    EXPECT_FALSE(FinderMoveReceipt::capture({url(t.at("missing"))}, 1));
    EXPECT_FALSE(FinderMoveReceipt::capture({QUrl(QStringLiteral("https://example.com/a"))}, 1));
}

TEST(FinderClipboard, DestinationChecks)
{
    Tree t;
    touch(t.at("Photos/2024/p.jpg"));
    touch(t.at("from/a.txt"));
    touch(t.at("x/a.txt"));
    touch(t.at("y/A.txt"));
    touch(t.at("to/A.TXT"));
    QDir().mkpath(t.at("empty"));
    const auto into = [&](const std::vector<QUrl> &items, const char *folder) {
        const auto receipt = FinderMoveReceipt::capture(items, 1);
        EXPECT_TRUE(receipt.has_value());
        return receipt->destinations(url(t.at(folder)), identityOf(t.at(folder)));
    };
    const FinderClipboardError outside = FinderClipboardError::failed(QStringLiteral("Choose a destination outside the selected item."));
    EXPECT_EQ(into({url(t.at("Photos"))}, "Photos/2024").error(), outside);
    EXPECT_EQ(into({url(t.at("Photos"))}, "Photos").error(), outside);
    EXPECT_EQ(into({url(t.at("from/a.txt"))}, "from").error().kind, Kind::alreadyExists);
    // This file system tells names apart by case, so a.txt may join A.TXT, and x/a.txt with y/A.txt.
    EXPECT_EQ(*into({url(t.at("from/a.txt"))}, "to"), (std::vector<QUrl>{url(t.at("to/a.txt"))}));
    EXPECT_EQ(into({url(t.at("x/a.txt")), url(t.at("y/A.txt"))}, "empty")->size(), 2u);
    EXPECT_EQ(into({url(t.at("x/a.txt")), url(t.at("from/a.txt"))}, "empty").error().kind, Kind::alreadyExists);

    // Anything that changed since the copy or the observation refuses the move.
    const auto receipt = FinderMoveReceipt::capture({url(t.at("from/a.txt"))}, 1);
    const FinderItemIdentity emptyId = identityOf(t.at("empty"));
    EXPECT_EQ(receipt->destinations(url(t.at("empty")), identityOf(t.at("to"))).error().kind, Kind::changedSelection);
    FinderItemIdentity notDirectory = emptyId;
    notDirectory.kind = S_IFREG;
    EXPECT_EQ(receipt->destinations(url(t.at("empty")), notDirectory).error().kind, Kind::changedSelection);
    ASSERT_TRUE(QFile::remove(t.at("from/a.txt")));
    touch(t.at("from/a.txt"), "replaced");
    EXPECT_EQ(receipt->destinations(url(t.at("empty")), emptyId).error().kind, Kind::changedSelection);
}

TEST(FinderClipboard, VerifyAfterAMove)
{
    Tree t;
    touch(t.at("src/a.txt"));
    QDir().mkpath(t.at("dst"));
    const auto receipt = FinderMoveReceipt::capture({url(t.at("src/a.txt"))}, 1);
    const auto targets = receipt->destinations(url(t.at("dst")), identityOf(t.at("dst")));
    ASSERT_TRUE(targets.has_value());
    const FinderClipboardError unverified = FinderClipboardError::failed(
        QStringLiteral("Marl could not verify the move. Check the original and destination folders before trying again."));
    // Not moved yet: the item is still where it was.
    EXPECT_EQ(receipt->verify(*targets, *targets).error(), unverified);
    ASSERT_EQ(::rename(qPrintable(t.at("src/a.txt")), qPrintable(t.at("dst/a.txt"))), 0);
    EXPECT_TRUE(receipt->verify(*targets, *targets).has_value());
    EXPECT_EQ(receipt->verify({}, *targets).error(), unverified);
    EXPECT_EQ(receipt->verify({url(t.at("dst/other.txt"))}, *targets).error(), unverified);
    // Another item of the same name on the same volume is not the moved one.
    ASSERT_TRUE(QFile::remove(t.at("dst/a.txt")));
    touch(t.at("dst/a.txt"));
    EXPECT_EQ(receipt->verify(*targets, *targets).error(), unverified);
}

TEST(FinderClipboard, MoveToAnotherFileSystemIsCheckedByKind)
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no /dev/shm";
    Tree t;
    QTemporaryDir shm(QStringLiteral("/dev/shm/marl-finder-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    touch(shm.path() + QStringLiteral("/note.txt"));
    const auto receipt = FinderMoveReceipt::capture({url(shm.path() + QStringLiteral("/note.txt"))}, 1);
    const auto targets = receipt->destinations(url(t.root()), identityOf(t.root()));
    ASSERT_TRUE(targets.has_value());
    ASSERT_NE(identityOf(shm.path()).device, identityOf(t.root()).device);
    ASSERT_TRUE(QFile::copy(shm.path() + QStringLiteral("/note.txt"), t.at("note.txt")));
    ASSERT_TRUE(QFile::remove(shm.path() + QStringLiteral("/note.txt")));
    EXPECT_TRUE(receipt->verify(*targets, *targets).has_value());
    // A folder where a file was is not it, whatever the volume.
    ASSERT_TRUE(QFile::remove(t.at("note.txt")));
    QDir().mkpath(t.at("note.txt"));
    EXPECT_FALSE(receipt->verify(*targets, *targets).has_value());
}
