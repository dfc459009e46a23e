/*
 * Loads small QML pages and checks the attachment strip, its image previews, the thumbnail item
 * and the drop area by their geometry, texts, status and signals. The strip tests share one page
 * and five sample attachments, and wait for the thumbnails to settle before measuring, because a
 * tile takes its shape from the decoded picture. Items are looked up by object name and sorted
 * from left to right, so an index stands for a place on screen. The pages' root objects record
 * removed ids and count attach calls, which is how the tests see what the components emit.
 */
#include "Appearance/FakeAppearance.h"
#include "ChatViews/ChatAttachmentDropDelegate.h"
#include "ChatViews/ChatAttachmentImage.h"
#include "ChatViewsFixture.h"
#include "QmlHarness.h"
#include "Components/Theme.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>


using marl::test::QmlHarness;

namespace {

// The host page for the strip tests, which set its root properties from C++. It only notes the ids
// it is asked to remove and leaves attachments alone, so items stay in place after a click.
// Assigning a new array through concat notifies bindings, which changing the old one in place
// would not.
const QByteArray kStripPage = R"(
import QtQuick
import Marl

Rectangle {
    id: page
    property var attachments: []
    property bool removable: true
    property var removed: []
    property real stripWidth: 800
    width: 860
    height: 240
    color: Theme.raised
    ChatAttachmentStrip {
        objectName: "strip"
        x: 30
        y: 30
        width: page.stripWidth
        attachments: page.attachments
        removable: page.removable
        onRemove: (id) => page.removed = page.removed.concat([id])
    }
}
)";

// Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A gradient, so that the pictures show what was drawn where.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(60 + 140 * x / width, 110, 200 - 120 * y / height));
    QByteArray bytes;
    // Encodes in memory: the buffer writes straight into bytes, so no file is needed.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pads n to twelve decimal digits, so id(1) ends in 000000000001 and the whole has the shape of a
// UUID.
QString id(int n)
{
    return QStringLiteral("0d9c4b9e-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The data is passed on as given, not encoded here, which lets a sample carry text that is not
// valid base64.
QVariant attachment(int n, const QString &name, const QString &mimeType, const QString &data)
{
    return marl::MarlChatAttachment{id(n), name, mimeType, data}.toVariant();
}

// A strip of every kind: a PDF, a wide and a tall image, text whose data is not base64, and an
// "image" that is no image.
QVariantList sampleAttachments()
{
    // The order matters, as the tests index into it: chip, tile, tile, chip, tile. Chips and tiles
    // are counted separately, so notes.txt is chip 1 and broken.png is tile 2.
    return {
        attachment(1, QStringLiteral("Quarterly report with a rather long name.pdf"), QStringLiteral("application/pdf"),
                   base64Of(QByteArray(48'200, 'p'))),
        attachment(2, QStringLiteral("panorama.png"), QStringLiteral("image/png"), base64Of(png(4000, 1000))),
        attachment(3, QStringLiteral("portrait.png"), QStringLiteral("image/png"), base64Of(png(800, 1600))),
        attachment(4, QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QStringLiteral("not base64 at all")),
        attachment(5, QStringLiteral("broken.png"), QStringLiteral("image/png"), base64Of("%PDF-1.7 not an image")),
    };
}

// Returns the shown items with this object name, left to right. An item inside a hidden parent is
// left out, but one that is merely at opacity 0 is still included.
std::vector<QQuickItem *> visibleItems(QmlHarness &ui, const QString &name)
{
    std::vector<QQuickItem *> out;
    for (QObject *object : ui.objects(name))
        if (auto *item = qobject_cast<QQuickItem *>(object); item && item->isVisible())
            out.push_back(item);
    // Compares scene positions because x() is relative to each item's own parent, and these items
    // may have different ones.
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x();
    });
    return out;
}

// True once no thumbnail with data is still waiting or decoding. A failed one counts as settled,
// otherwise broken.png would keep the tests waiting until the time limit.
bool thumbnailsSettled(QmlHarness &ui)
{
    for (QObject *object : ui.objects(QStringLiteral("chat.imageThumbnail"))) {
        if (object->property("base64").toString().isEmpty())
            continue; // a file chip's slot
        const QString status = object->property("status").toString();
        // "none" on a thumbnail that has data means its decoding has not begun, so it is not
        // settled either.
        if (status == QLatin1String("decoding") || status == QLatin1String("none"))
            return false;
    }
    return true;
}

} // namespace

TEST(ChatAttachmentViews, ChipsAndTilesShowEachKindInOrder)
{
    // Declared before the harness, so it is destroyed after the page that uses it.
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kStripPage, {{QStringLiteral("attachments"), sampleAttachments()}}));
    ASSERT_TRUE(ui.waitFor([&] { return thumbnailsSettled(ui); }));
    ui.settle();

    // Two chips and three image tiles, in the given order.
    const auto chips = visibleItems(ui, QStringLiteral("chat.attachmentChip"));
    const auto tiles = visibleItems(ui, QStringLiteral("chat.imageAttachment"));
    ASSERT_EQ(chips.size(), 2u);
    ASSERT_EQ(tiles.size(), 3u);
    // The PDF comes before the panorama, and below, notes.txt comes after the portrait. Each list
    // is already sorted, so these two checks compare places between the lists.
    EXPECT_LT(chips[0]->mapToScene(QPointF()).x(), tiles[0]->mapToScene(QPointF()).x());
    EXPECT_LT(tiles[1]->mapToScene(QPointF()).x(), chips[1]->mapToScene(QPointF()).x());

    // Chips: the PDF symbol and size, 0 bytes for data that is not base64, the name cut in the middle.
    const auto symbols = visibleItems(ui, QStringLiteral("chat.attachmentSymbol"));
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0]->property("symbol").toString(), QStringLiteral("doc.richtext"));
    EXPECT_EQ(symbols[1]->property("symbol").toString(), QStringLiteral("doc.text"));
    const auto sizes = visibleItems(ui, QStringLiteral("chat.attachmentSize"));
    ASSERT_EQ(sizes.size(), 2u);
    // 48,200 bytes shown in thousands. The size is that of the decoded data; the base64 text
    // itself is 64,268 characters long.
    EXPECT_EQ(sizes[0]->property("text").toString(), QStringLiteral("48 kB"));
    EXPECT_EQ(sizes[1]->property("text").toString(), QStringLiteral("0 bytes"));
    const auto names = visibleItems(ui, QStringLiteral("chat.attachmentName"));
    EXPECT_LE(names[0]->width(), 155);
    EXPECT_TRUE(names[0]->property("truncated").toBool());

    // Tiles: the thumbnail's shape fitted into 160 × 112, the "photo" symbol for what cannot be decoded.
    EXPECT_EQ(QSizeF(tiles[0]->width(), tiles[0]->height()), QSizeF(160, 40));
    // 800 × 1600 is limited by its height: 112/1600 is 0.07, giving 56 × 112.
    EXPECT_EQ(QSizeF(tiles[1]->width(), tiles[1]->height()), QSizeF(56, 112));
    // With no picture to take a shape from, the tile is a square of the full height.
    EXPECT_EQ(QSizeF(tiles[2]->width(), tiles[2]->height()), QSizeF(112, 112));
    const auto thumbnails = ui.objects(QStringLiteral("chat.imageThumbnail"));
    QStringList statuses;
    for (QObject *thumbnail : thumbnails)
        if (!thumbnail->property("base64").toString().isEmpty())
            statuses.append(thumbnail->property("status").toString());
    // Sorted because the harness's object order is not part of what is checked. Slots without
    // data, as in file chips, were skipped above.
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{"failed", "ready", "ready"}));
    EXPECT_EQ(visibleItems(ui, QStringLiteral("chat.imagePlaceholder")).size(), 1u);
    EXPECT_EQ(marl::test::accessibleName(tiles[0]), QStringLiteral("Preview panorama.png"));
    // Index 1 is the second chip's button; image tiles have remove buttons under another name.
    EXPECT_EQ(marl::test::accessibleName(visibleItems(ui, QStringLiteral("chat.attachmentRemove"))[1]),
              QStringLiteral("Remove notes.txt"));

    // The strip fits: no scrolling. The row takes its tiles' widths when the window next lays
    // out, which a loaded machine may not have reached since the last thumbnail was decoded (with
    // only the wide one decoded the row is wider than the strip).
    EXPECT_TRUE(ui.waitFor([&] { return !ui.property(QStringLiteral("strip"), "scrolls").toBool(); }));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-strip")).isEmpty());
}

TEST(ChatAttachmentViews, AStripThatDoesNotFitScrollsAndKeepsItsHeight)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kStripPage, {{QStringLiteral("attachments"), sampleAttachments()}}));
    ASSERT_TRUE(ui.waitFor([&] { return thumbnailsSettled(ui); }));
    // Measured while the strip is 800 wide, to compare with its height once it has to scroll.
    const qreal height = ui.item(QStringLiteral("strip"))->height();
    // Too narrow for certain: the three tiles alone take 160 + 56 + 112 = 328.
    ui.root()->setProperty("stripWidth", 300);
    ui.settle();
    EXPECT_TRUE(ui.property(QStringLiteral("strip"), "scrolls").toBool());
    EXPECT_TRUE(ui.property(QStringLiteral("chat.attachmentScroll"), "interactive").toBool());
    EXPECT_EQ(ui.item(QStringLiteral("strip"))->height(), height);
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-strip-scrolling")).isEmpty());
}

TEST(ChatAttachmentViews, RemoveButtonsOnlyWhereTheHostRemoves)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(kStripPage, {{QStringLiteral("attachments"), sampleAttachments()}}));
    ASSERT_TRUE(ui.waitFor([&] { return thumbnailsSettled(ui); }));
    ui.settle();

    // A chip's remove button and its 6-point trailing inset.
    const auto chipButtons = visibleItems(ui, QStringLiteral("chat.attachmentRemove"));
    ASSERT_EQ(chipButtons.size(), 2u);
    QQuickItem *chip = visibleItems(ui, QStringLiteral("chat.attachmentChip"))[0];
    // The width with a remove button, kept for the comparison with the read-only chip at the end.
    const qreal removable = chip->width();
    // Maps the button's right edge into the chip's coordinates, where it must lie 6 short of the
    // chip's own edge.
    EXPECT_NEAR(chip->mapFromItem(chipButtons[0], QPointF(chipButtons[0]->width(), 0)).x(), chip->width() - 6, 0.5);
    ASSERT_TRUE(ui.click(chipButtons[0]));
    EXPECT_EQ(ui.root()->property("removed").toStringList(), QStringList{id(1)});

    // An image tile's button shows only while the pointer is over the tile.
    QQuickItem *tile = visibleItems(ui, QStringLiteral("chat.imageAttachment"))[0];
    QQuickItem *imageRemove = nullptr;
    // Every image tile can have such a button, so the right one is found by its parent.
    for (QObject *object : ui.objects(QStringLiteral("chat.imageRemove"))) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->parentItem() == tile)
            imageRemove = item;
    }
    ASSERT_TRUE(imageRemove);
    // The last click left the pointer over a chip. This point is inside the window but below the
    // tiles, which are at most 112 high.
    ui.hover(ui.item(QStringLiteral("strip")), QPointF(2, 200));
    ui.settle();
    // Hidden here means transparent, so opacity is read; isVisible() would not show the
    // difference.
    EXPECT_EQ(imageRemove->opacity(), 0);
    ui.hover(tile);
    ASSERT_TRUE(ui.waitFor([&] { return imageRemove->opacity() == 1; }));
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-strip-hover")).isEmpty());
    ASSERT_TRUE(ui.click(imageRemove));
    // The first id is still there: the page appends, and the ids follow the order of the clicks.
    EXPECT_EQ(ui.root()->property("removed").toStringList(), (QStringList{id(1), id(2)}));

    // Read-only: no remove buttons, and a chip's trailing inset of 12.
    ui.root()->setProperty("removable", false);
    ui.settle();
    EXPECT_TRUE(visibleItems(ui, QStringLiteral("chat.attachmentRemove")).empty());
    EXPECT_TRUE(visibleItems(ui, QStringLiteral("chat.imageRemove")).empty());
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-strip-readonly")).isEmpty());
    chip = visibleItems(ui, QStringLiteral("chat.attachmentChip"))[0];
    // Dropping the button takes away 24, 10 and 6, and the wider inset gives back 12, so the chip
    // is 28 narrower.
    EXPECT_NEAR(removable - chip->width(), 24 + 10 + 6 - 12, 0.5); // the button, its spacing, the other inset
}

TEST(ChatAttachmentViews, ThePreviewShowsTheImageFittedOrNothing)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    // The preview's frame is up to 400 high and the page only 240, hence the larger window.
    ASSERT_TRUE(ui.loadData(kStripPage, {{QStringLiteral("attachments"), sampleAttachments()}}, QSize(900, 700)));
    ASSERT_TRUE(ui.waitFor([&] { return thumbnailsSettled(ui); }));
    const auto tiles = visibleItems(ui, QStringLiteral("chat.imageAttachment"));
    ASSERT_EQ(tiles.size(), 3u);

    ASSERT_TRUE(ui.click(tiles[0]));
    QObject *popup = nullptr;
    // There may be a popup for each tile; the click opened just one of them.
    for (QObject *object : ui.objects(QStringLiteral("chat.imagePreview")))
        if (object->property("opened").toBool())
            popup = object;
    ASSERT_TRUE(popup);
    EXPECT_TRUE(tiles[0]->property("previewing").toBool());
    QQuickItem *image = nullptr;
    // The preview decodes on its own, apart from the thumbnail, so its picture may arrive after
    // the popup has opened.
    ASSERT_TRUE(ui.waitFor([&] {
        for (QObject *object : ui.objects(QStringLiteral("chat.imagePreviewImage")))
            if (object->property("ready").toBool())
                image = qobject_cast<QQuickItem *>(object);
        return image != nullptr;
    }));
    // 4000 × 1000 fits the 560 × 400 frame as 560 × 140; it was read at that size, not whole.
    ui.settle();
    // The scale is the smaller of 560/4000 and 400/1000, which is 0.14.
    EXPECT_NEAR(image->width(), 560, 0.5);
    EXPECT_NEAR(image->height(), 140, 0.5);
    // Allows up to twice the shown width, still far below the 4000 of the source.
    EXPECT_LE(image->property("imageSize").toSize().width(), 1120);
    EXPECT_EQ(visibleItems(ui, QStringLiteral("chat.imagePreviewContent")).size(), 1u);
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-preview")).isEmpty());
    // The first preview has to be closed before the next tile is clicked.
    ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(ui.waitFor([&] { return !tiles[0]->property("previewing").toBool(); }));

    // An image that cannot be decoded opens an empty popover.
    ASSERT_TRUE(ui.click(tiles[2]));
    ASSERT_TRUE(ui.waitFor([&] { return tiles[2]->property("previewing").toBool(); }));
    QObject *broken = nullptr;
    ASSERT_TRUE(ui.waitFor([&] {
        // Asks for data as well as failure, so that an image item without any data is not taken
        // for the broken one.
        for (QObject *object : ui.objects(QStringLiteral("chat.imagePreviewImage")))
            if (object->property("status").toString() == QLatin1String("failed") && object->property("base64").toString() != "")
                broken = object;
        return broken != nullptr;
    }));
    ui.settle();
    // The popover is open, as previewing showed, but has no content item on view.
    EXPECT_TRUE(visibleItems(ui, QStringLiteral("chat.imagePreviewContent")).empty());
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-preview-empty")).isEmpty());
}

// Works on a single thumbnail item whose attachment is swapped in the middle of decoding, where a
// late result could show the wrong picture.
TEST(ChatAttachmentViews, AThumbnailIsAppliedOnlyForTheAttachmentShown)
{
    marl::test::FakeAppModel model;
    QmlHarness ui;
    ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
ChatAttachmentImage {
    objectName: "image"
    width: 160
    height: 112
    mimeType: "image/png"
    maxPixelSize: 256
}
)"));
    auto *image = qobject_cast<marl::ChatAttachmentImage *>(ui.object(QStringLiteral("image")));
    ASSERT_TRUE(image);
    image->setAttachmentId(id(1));
    image->setBase64(base64Of(png(3000, 1500)));
    // Makes sure that the first picture's decoding is under way before it is replaced.
    ASSERT_TRUE(ui.waitFor([&] { return image->status() == QLatin1String("decoding"); }));

    // Another attachment while the first still decodes: only the second's thumbnail shows.
    QList<QSize> shown;
    // Notes the picture size at each change to ready. If the first attachment's thumbnail were
    // applied at any point, the list would hold another entry.
    QObject::connect(image, &marl::ChatAttachmentImage::statusChanged, [&] {
        if (image->ready())
            shown.append(image->imageSize());
    });
    image->setAttachmentId(id(2));
    image->setBase64(base64Of(png(100, 200)));
    ASSERT_TRUE(ui.waitFor([&] { return image->ready(); }));
    // Gives a late result from the first picture time to arrive before the list is checked.
    ui.settle();
    EXPECT_EQ(shown, QList<QSize>{QSize(100, 200)});
    // The scale is 112/200 = 0.56, so the tile is 56 × 112, while imageSize stays at 100 × 200:
    // the 256 limit does not enlarge a small picture.
    EXPECT_EQ(image->tileSize(), QSizeF(56, 112));

    // Data that stops being an image shows nothing again.
    image->setBase64(QStringLiteral("@@@@"));
    ASSERT_TRUE(ui.waitFor([&] { return image->status() == QLatin1String("failed"); }));
    // The old 56 × 112 shape is not kept; a failed item goes back to the square.
    EXPECT_EQ(image->tileSize(), QSizeF(112, 112));
}

// Adds nothing of its own. The test takes the listening flag and the store from the base fixture.
class ChatAttachmentDropTest : public marl::test::ChatViewsFixture {};

// Sends drag events to the window by hand and goes through four drags: text, files while dropping
// is off, files while it is on, and an image the host declines.
TEST_F(ChatAttachmentDropTest, TakesFileAndImageDragsOnlyWhileTheHostCan)
{
    ASSERT_TRUE(listening);
    QmlHarness ui;
    // The take property decides whether the handler passes the board on to the chat. The call is
    // counted either way, so a declined drop can be told from one that never reached the host.
    ASSERT_TRUE(ui.loadData(R"(
import QtQuick
import Marl
Rectangle {
    property bool canDrop: true
    property bool take: true
    property int attachCalls: 0
    width: 400
    height: 300
    color: drop.targeted ? Theme.selection : Theme.raised
    ChatAttachmentDropDelegate {
        id: drop
        objectName: "drop"
        anchors.fill: parent
        canDrop: parent.canDrop
        onAttach: (board) => {
            parent.attachCalls += 1
            if (parent.take)
                board.attachTo(AppModel.chat)
        }
    }
}
)"));
    QQuickWindow *window = ui.window();
    auto *drop = qobject_cast<marl::ChatAttachmentDropDelegate *>(ui.object(QStringLiteral("drop")));
    ASSERT_TRUE(drop);
    const QPoint at(200, 150);

    // What a drag looked like at each event, copied at once because targeted changes with later
    // events.
    struct Outcome {
        bool enterAccepted;
        bool targeted;
        Qt::DropAction moveAction;
        bool moveAccepted;
    };
    // Enter and then move, in the order Qt delivers them. Both copy and move are offered, so the
    // action that comes back is the drop area's own choice.
    const auto dragOver = [&](const QMimeData &data) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        Outcome out{enter.isAccepted(), drop->targeted(), Qt::IgnoreAction, false};
        QDragMoveEvent move(at + QPoint(3, 3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        out.moveAccepted = move.isAccepted();
        out.moveAction = move.dropAction();
        return out;
    };
    // Ends a drag without a drop, so the next one starts afresh.
    const auto leave = [&] {
        QDragLeaveEvent leaving;
        QCoreApplication::sendEvent(window, &leaving);
    };

    // Text passes through: not targeted, nothing proposed.
    QMimeData text;
    text.setText(QStringLiteral("some words"));
    const Outcome textDrag = dragOver(text);
    EXPECT_FALSE(textDrag.targeted);
    EXPECT_FALSE(textDrag.moveAccepted);
    leave();

    // Files while the host cannot attach: forbidden, not targeted.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    {
        // The inner block closes the file, so its contents are on disk before the drop reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(64, 48));
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    ui.root()->setProperty("canDrop", false);
    const Outcome refused = dragOver(files);
    EXPECT_FALSE(refused.targeted);
    EXPECT_FALSE(refused.moveAccepted);
    // The drop is sent even though the move was refused; it must be refused too, without calling
    // the host.
    QDropEvent refusedDrop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &refusedDrop);
    EXPECT_FALSE(refusedDrop.isAccepted());
    EXPECT_EQ(ui.root()->property("attachCalls").toInt(), 0);
    EXPECT_FALSE(drop->targeted());

    // Files while it can: targeted, a copy; the drop goes to the store as attachments.
    ui.root()->setProperty("canDrop", true);
    const Outcome accepted = dragOver(files);
    EXPECT_TRUE(accepted.enterAccepted);
    EXPECT_TRUE(accepted.targeted);
    EXPECT_TRUE(accepted.moveAccepted);
    EXPECT_EQ(accepted.moveAction, Qt::CopyAction);
    EXPECT_FALSE(ui.grab(QStringLiteral("chat-attachment-drop-targeted")).isEmpty());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    // The drop itself clears the highlight, with no leave event sent.
    EXPECT_FALSE(drop->targeted());
    // The attachment reaches the store some time after the drop event returns, so the test has to
    // wait for it.
    ASSERT_TRUE(spinUntil([&] { return store.attachments().size() == 1; }));
    EXPECT_EQ(store.attachments().first().name, QStringLiteral("photo.png"));

    // A host that does not take the drop: refused, and not targeted afterwards.
    ui.root()->setProperty("take", false);
    QMimeData image;
    // Image data without any file behind it is also a drag the area takes.
    image.setData(QStringLiteral("image/png"), png(8, 8));
    EXPECT_TRUE(dragOver(image).targeted);
    QDropEvent declined(QPointF(at), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &declined);
    EXPECT_FALSE(declined.isAccepted());
    EXPECT_FALSE(drop->targeted());
    // The accepted file drop and this declined one. The drop made while canDrop was false added
    // nothing.
    EXPECT_EQ(ui.root()->property("attachCalls").toInt(), 2);
}
