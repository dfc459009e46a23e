/*
 * Checks the rules behind the chat's attachment tiles, drops, pastes, composer and saved-note
 * texts by feeding them small inputs and comparing the results with expected values written beside
 * them. Many tests are tables run through one loop, so a new case is usually a new row. The
 * helpers build pictures and note references in memory, and day words are worked out against one
 * constant moment, so results do not depend on the day of the run. Model tests fill a model with a
 * single set call and read it back through its roles; two call the setter again to check how
 * existing rows change.
 */
#include "ChatViews/ChatAttachmentDropDelegate.h"
#include "ChatViews/ChatAttachmentImage.h"
#include "ChatViews/ChatAttachmentStripModel.h"
#include "ChatViews/ChatDatedNoteRowsModel.h"
#include "ChatViews/ChatNoteChoiceModel.h"
#include "ChatViews/ChatNoteTexts.h"
#include "ChatViews/ComposerPaste.h"
#include "ChatViews/ComposerTextRules.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

using namespace marl;

namespace {

// Gives the standard alphabet with padding, the only form the byte-count table accepts; the
// URL-safe form with - and _ counts as zero there.
QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Encodes a real picture of exactly the given pixel size, so a test can compare a decoded size
// with numbers it chose itself.
QByteArray png(int width, int height, QColor colour = QColor(80, 120, 160))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into bytes, and QImage::save needs a device that is already open for
    // writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A JPEG whose EXIF data says to turn it a quarter clockwise before showing it.
QByteArray turnedJpeg(int width, int height)
{
    // Width and height are those stored in the file, before turning: 800 × 400 here is shown as
    // 400 × 800.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // APP1 "Exif": a big-endian TIFF header and one entry, Orientation (0x0112) = 6.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray::fromHex("4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
    // FFE1 is the APP1 marker. The explicit count of 6 above matters too: without it the array
    // would end at the first zero byte of the Exif header.
    QByteArray segment = QByteArray::fromHex("FFE1");
    // A JPEG segment's length counts its own two bytes but not the marker: 6 bytes of header and
    // 26 of TIFF data make 32, so 34 is written.
    const quint16 length = quint16(exif.size() + 2);
    // The length is stored high byte first, whatever the byte order of the machine running the
    // test.
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    // The first two bytes are the JPEG start-of-image marker, which must stay in front; the new
    // segment goes directly after it and the rest of the file follows unchanged.
    return bytes.left(2) + segment + bytes.mid(2);
}

// The source is left at its default; a test that depends on it sets it afterwards.
MarlChatNoteReference note(const QString &id, const QString &title, std::optional<QDateTime> date = std::nullopt,
                           bool starred = false)
{
    MarlChatNoteReference n;
    n.id = id;
    n.title = title;
    n.date = date;
    n.starred = starred;
    return n;
}

// Mid-afternoon in UTC, so an hour earlier is still the same day and whole-day steps land clearly
// on yesterday or tomorrow.
const QDateTime kNow(QDate(2026, 3, 11), QTime(15, 30), QTimeZone::utc());

} // namespace

// ---- attachments ----

TEST(ChatAttachmentRules, TileKindsSymbolsAndByteCounts)
{
    // Only the "image/" prefix counts: an unknown subtype still passes, while a capital letter in
    // the prefix does not.
    EXPECT_TRUE(ChatAttachmentStripModel::isImage(QStringLiteral("image/png")));
    EXPECT_TRUE(ChatAttachmentStripModel::isImage(QStringLiteral("image/x-anything")));
    EXPECT_FALSE(ChatAttachmentStripModel::isImage(QStringLiteral("Image/png")));
    EXPECT_FALSE(ChatAttachmentStripModel::isImage(QStringLiteral("application/pdf")));
    EXPECT_EQ(ChatAttachmentStripModel::chipSymbol(QStringLiteral("application/pdf")), QStringLiteral("doc.richtext"));
    EXPECT_EQ(ChatAttachmentStripModel::chipSymbol(QStringLiteral("text/plain")), QStringLiteral("doc.text"));
    // The PDF type has to match in full; a longer type that merely begins with it gets the plain
    // document symbol.
    EXPECT_EQ(ChatAttachmentStripModel::chipSymbol(QStringLiteral("application/pdfx")), QStringLiteral("doc.text"));

    // The count follows from the length and the padding: "QUJDRA==" has 8 characters, so 8 / 4 × 3
    // = 6, less 2 for the padding, gives 4. Malformed text counts as 0: a line break or space, a
    // length that is not a multiple of four, padding in the middle or three deep, URL-safe
    // letters, or a character outside ASCII.
    const struct {
        const char *base64;
        qint64 bytes;
    } counts[] = {
        {"", 0},          {"QQ==", 1},      {"QUI=", 2},        {"QUJD", 3},      {"QUJDRA==", 4},
        {"QUJD\n", 0},    {"QUJ", 0},       {"QU=D", 0},        {"Q===", 0},      {"QUJD RA=", 0},
        {"QUJD-A==", 0},  {"QUJD_A==", 0},  {"\xc3\xa9QUI", 0},
    };
    for (const auto &c : counts)
        EXPECT_EQ(ChatAttachmentStripModel::byteCount(QString::fromUtf8(c.base64)), c.bytes) << c.base64;
    // One byte more than a multiple of three, so the long text also ends in two padding
    // characters: 411,523 groups × 3 − 2 = 1,234,567.
    const QByteArray megabytes(1'234'567, 'x');
    EXPECT_EQ(ChatAttachmentStripModel::byteCount(base64Of(megabytes)), 1'234'567);
}

TEST(ChatAttachmentRules, SizesReadInSiUnits)
{
    // Units step by 1000, not 1024. Kilobytes are whole numbers, so 1499 reads "1 kB", while
    // megabytes keep one decimal even when it is zero, as in "2.0 MB". Only a count of exactly one
    // takes the singular.
    const struct {
        qint64 bytes;
        const char *text;
    } sizes[] = {
        {0, "0 bytes"}, {1, "1 byte"}, {532, "532 bytes"}, {999, "999 bytes"}, {1000, "1 kB"},
        {1499, "1 kB"}, {40'000, "40 kB"}, {999'499, "999 kB"}, {1'234'567, "1.2 MB"}, {2'000'000, "2.0 MB"},
    };
    for (const auto &s : sizes)
        EXPECT_EQ(ChatAttachmentStripModel::sizeText(s.bytes), QString::fromLatin1(s.text)) << s.bytes;
}

TEST(ChatAttachmentRules, TileSizeFollowsTheThumbnailsShape)
{
    // Two steps are checked in each row. The stored size shrinks until its longer side is at most
    // 256, then the tile scales that result to fit 160 × 112: 800 × 1600 becomes 128 × 256, and
    // 112 / 256 = 0.4375 gives 56 × 112. In the last row the height would round down to nothing,
    // so it is held at one pixel.
    const struct {
        QSize stored;
        QSize thumbnail;
        QSizeF tile;
    } cases[] = {
        {{4000, 1000}, {256, 64}, {160, 40}},
        {{800, 1600}, {128, 256}, {56, 112}},
        {{100, 50}, {100, 50}, {160, 80}}, // a small image keeps its pixels; its tile is enlarged
        {{256, 256}, {256, 256}, {112, 112}},
        {{3000, 1}, {256, 1}, {160, 0.625}},
    };
    for (const auto &c : cases) {
        const QSize thumbnail = ChatAttachmentImage::thumbnailSize(c.stored, 256);
        EXPECT_EQ(thumbnail, c.thumbnail) << c.stored.width() << "x" << c.stored.height();
        const QSizeF tile = ChatAttachmentImage::previewSize(thumbnail);
        // Tile sizes are fractional, so they are compared within a tolerance rather than exactly.
        EXPECT_NEAR(tile.width(), c.tile.width(), 1e-9);
        EXPECT_NEAR(tile.height(), c.tile.height(), 1e-9);
    }
    // With no thumbnail size, or one with an empty side, there is no shape to follow, and a square
    // as high as the tile limit stands in. This also avoids dividing by zero.
    EXPECT_EQ(ChatAttachmentImage::previewSize(std::nullopt), QSizeF(112, 112));
    EXPECT_EQ(ChatAttachmentImage::previewSize(QSize(0, 10)), QSizeF(112, 112));
}

TEST(ChatAttachmentRules, DecodesAtTheSizeItIsDrawn)
{
    const QString image = QStringLiteral("image/png");
    // Read scaled: the longer side within the thumbnail's 256 pixels, or fitted into a preview box.
    EXPECT_EQ(ChatAttachmentImage::decode(image, base64Of(png(4000, 1000)), 256, {}).size(), QSize(256, 64));
    EXPECT_EQ(ChatAttachmentImage::decode(image, base64Of(png(800, 1600)), 256, {}).size(), QSize(128, 256));
    // Already within the limit, so it keeps its 90 × 40 pixels; decoding shrinks but does not
    // enlarge.
    EXPECT_EQ(ChatAttachmentImage::decode(image, base64Of(png(90, 40)), 256, {}).size(), QSize(90, 40));
    // A limit of 0 hands the sizing to the box. The tighter side decides: 1120 / 2000 = 0.56
    // against 800 / 1000 = 0.8, so the height becomes 560.
    EXPECT_EQ(ChatAttachmentImage::decode(image, base64Of(png(2000, 1000)), 0, QSize(1120, 800)).size(), QSize(1120, 560));
    EXPECT_EQ(ChatAttachmentImage::decode(image, base64Of(png(500, 300)), 0, QSize(1120, 800)).size(), QSize(500, 300));

    // The orientation is applied before the size is fitted.
    EXPECT_EQ(ChatAttachmentImage::decode(QStringLiteral("image/jpeg"), base64Of(turnedJpeg(800, 400)), 256, {}).size(),
              QSize(128, 256));
    // Turned first, the picture is 400 × 800 and fits the box as it is. Fitting the stored 800 ×
    // 400 first would give the same pixels here, but the thumbnail case above fixes the swapped
    // sides as well.
    EXPECT_EQ(ChatAttachmentImage::decode(QStringLiteral("image/jpeg"), base64Of(turnedJpeg(800, 400)), 0, QSize(1120, 800)).size(),
              QSize(400, 800));

    // Bad input: no image.
    EXPECT_TRUE(ChatAttachmentImage::decode(QStringLiteral("application/pdf"), base64Of(png(10, 10)), 256, {}).isNull());
    // The type says image, but the text is not Base64, so no bytes reach the image reader.
    EXPECT_TRUE(ChatAttachmentImage::decode(image, QStringLiteral("not base64!"), 256, {}).isNull());
    // Cutting two characters leaves a length that is not a multiple of four, so the text is
    // refused even though most of the picture is there.
    EXPECT_TRUE(ChatAttachmentImage::decode(image, base64Of(png(10, 10)).chopped(2), 256, {}).isNull());
    // Valid Base64 around bytes that are no picture: the declared type alone is not enough to get
    // an image.
    EXPECT_TRUE(ChatAttachmentImage::decode(image, base64Of("%PDF-1.4 not an image"), 256, {}).isNull());
}

TEST(ChatAttachmentRules, AnImageOfHugeDimensionsStaysUndecodable)
{
    // 60,000 × 60,000 pixels in a few hundred bytes. Read whole it would take over 14 GB, and even
    // read scaled every row would be decoded: past Qt's allocation limit it is not read at all.
    QByteArray bomb = QByteArray::fromHex("89504E470D0A1A0A");
    // Builds one PNG chunk: the data's length, the four-letter type, the data, then a checksum.
    // The length covers the data alone, while the checksum covers type and data together.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        const quint32 size = quint32(data.size());
        // Shifts of 24, 16, 8 and 0 write the number high byte first, as PNG requires.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((size >> shift) & 0xFF));
        out += type + data;
        // The CRC-32 that PNG uses, worked bit by bit: start from all ones, fold in each byte, and
        // invert at the end. Correct checksums matter because a reader could otherwise turn the
        // file down for damage instead of for its size.
        const quint32 crc = [](const QByteArray &bytes) {
            quint32 c = 0xFFFFFFFFu;
            for (const char b : bytes) {
                // The cast keeps a byte above 127 from being sign-extended, which would flip the
                // upper 24 bits as well. In the loop below, 0 − (c & 1) is all ones when the low
                // bit is set and zero otherwise, so the polynomial is applied only when needed.
                c ^= quint8(b);
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
            return ~c;
        }(type + data);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((crc >> shift) & 0xFF));
        return out;
    };
    const QByteArray ihdr = QByteArray::fromHex("0000EA600000EA60" "0802000000"); // 60000², 8-bit RGB
    // One row of the picture: a filter byte and three bytes for each of 60,000 pixels, 180,001 in
    // all. Being all zeros, it compresses to very little.
    QByteArray rows(60'000 * 3 + 1, '\0');
    QByteArray compressed = qCompress(rows, 9).mid(4); // zlib stream without Qt's length prefix
    bomb += chunk("IHDR", ihdr) + chunk("IDAT", compressed) + chunk("IEND", {});
    // Confirms that the input really is small, so a rule based on the size of the file could not
    // be what refuses it.
    ASSERT_LT(bomb.size(), 4000);
    EXPECT_TRUE(ChatAttachmentImage::decode(QStringLiteral("image/png"), base64Of(bomb), 256, {}).isNull());
    // The preview path must refuse it too, not just the thumbnail path above.
    EXPECT_TRUE(ChatAttachmentImage::decode(QStringLiteral("image/png"), base64Of(bomb), 0, QSize(1120, 800)).isNull());
}

TEST(ChatAttachmentRules, StripRowsAreOnePerAttachmentWithTheirSizes)
{
    ChatAttachmentStripModel model;
    const QString a = QStringLiteral("0d9c4b9e-0000-4000-8000-00000000000a");
    const QString b = QStringLiteral("0d9c4b9e-0000-4000-8000-00000000000b");
    // Two entries share id a and the last lacks most fields, so four entries make two rows: the
    // first entry with an id wins and later ones are skipped.
    QVariantList attachments{
        MarlChatAttachment{a, QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), base64Of(QByteArray(2048, 'p'))}.toVariant(),
        MarlChatAttachment{b, QStringLiteral("photo.png"), QStringLiteral("image/png"), base64Of(png(4, 4))}.toVariant(),
        MarlChatAttachment{a, QStringLiteral("again.pdf"), QStringLiteral("application/pdf"), QString()}.toVariant(),
        QVariantMap{{QStringLiteral("id"), QStringLiteral("broken")}}, // not an attachment: left out
    };
    model.setAttachments(attachments);
    ASSERT_EQ(model.count(), 2);
    // Makes a fresh index on every read, so it stays usable after rows have moved.
    const auto role = [&](int row, int r) { return model.data(model.index(row), r); };
    EXPECT_EQ(role(0, ChatAttachmentStripModel::NameRole).toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(role(0, ChatAttachmentStripModel::SymbolRole).toString(), QStringLiteral("doc.richtext"));
    EXPECT_EQ(role(0, ChatAttachmentStripModel::SizeTextRole).toString(), QStringLiteral("2 kB"));
    EXPECT_FALSE(role(0, ChatAttachmentStripModel::IsImageRole).toBool());
    EXPECT_TRUE(role(1, ChatAttachmentStripModel::IsImageRole).toBool());

    // Removing the first keeps the second's row (and its tile).
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Both spies must exist before the second setAttachments call, or its signals would be missed.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Takes away the entry that hid "again.pdf", so id a now belongs to that later entry and the
    // order becomes b, a.
    attachments.removeFirst();
    model.setAttachments(attachments);
    EXPECT_EQ(model.count(), 2); // the later entry with id a now comes after b
    EXPECT_EQ(role(0, KeyListModel::KeyRole).toString(), b);
    // The row for id a has moved and also taken the new entry's contents: its data is empty, so
    // the size changes from "2 kB" to "0 bytes".
    EXPECT_EQ(role(1, ChatAttachmentStripModel::SizeTextRole).toString(), QStringLiteral("0 bytes"));
    EXPECT_EQ(removed.size() + inserted.size(), 0); // a move, not a rebuild
}

TEST(ChatAttachmentRules, DropOperationsFollowTheHostAndTheDrag)
{
    using Rules = ChatAttachmentDropDelegate::Rules;
    // A drop needs both a host that takes drops and a drag that carries something usable. The
    // three handlers must agree on this, so one expectation covers validating and entering, and
    // its action is copy or ignore accordingly.
    const struct {
        bool canDrop;
        bool hasItems;
        bool accepted;
        Qt::DropAction action;
    } cases[] = {
        {true, true, true, Qt::CopyAction},
        {false, true, false, Qt::IgnoreAction},
        {true, false, false, Qt::IgnoreAction},
        {false, false, false, Qt::IgnoreAction},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Rules::validateDrop(c.canDrop, c.hasItems), c.accepted);
        EXPECT_EQ(Rules::dropEntered(c.canDrop, c.hasItems), c.accepted);
        EXPECT_EQ(Rules::dropUpdated(c.canDrop, c.hasItems), c.action);
    }

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    // A web address is not an attachment even when its path ends in .png; only the local file
    // below is.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    QMimeData image;
    image.setData(QStringLiteral("image/png"), png(2, 2));
    EXPECT_FALSE(ChatPasteboard::holdsAttachments(text));
    EXPECT_FALSE(ChatPasteboard::holdsAttachments(web));
    EXPECT_TRUE(ChatPasteboard::holdsAttachments(files));
    EXPECT_TRUE(ChatPasteboard::holdsAttachments(image));
}

// ---- composer ----

TEST(ComposerRules, WhatAPasteOffersToTheHostFirst)
{
    // False means the host gets the first chance at the paste. That holds for missing or blank
    // text and for a lone http or https address, in either case and with space around it. Any
    // space or tab inside the address, another scheme, or no scheme at all makes it ordinary text.
    const struct {
        std::optional<const char *> text;
        bool prefersText;
    } texts[] = {
        {std::nullopt, false},
        {"", false},
        {"  \n\t ", false},
        {"https://example.com/page", false},
        {"  HTTP://EXAMPLE.COM  \n", false},
        {"https:", false},
        {"Read https://example.com/page today", true},
        {"https://example.com/a\tb", true},
        {"ftp://example.com/file", true},
        {"mailto:ada@example.com", true},
        {"example.com", true},
        {"hello", true},
        {"two\u00A0words", true},
    };
    for (const auto &t : texts) {
        // Keeps "no text" apart from "empty text", so both are tested although they give the same
        // answer.
        const std::optional<QString> text = t.text ? std::optional(QString::fromUtf8(*t.text)) : std::nullopt;
        EXPECT_EQ(ComposerPaste::prefersText(text), t.prefersText) << (t.text ? *t.text : "(none)");
    }

    // Local files go to the host whatever text comes with them.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
    files.setText(QStringLiteral("a long sentence"));
    EXPECT_FALSE(ComposerPaste::prefersText(&files));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/x"))});
    web.setText(QStringLiteral("see this page"));
    // A web address in the URL list does not count as a file, so the sentence beside it decides.
    EXPECT_TRUE(ComposerPaste::prefersText(&web));
    QMimeData image;
    image.setData(QStringLiteral("image/png"), png(2, 2));
    EXPECT_FALSE(ComposerPaste::prefersText(&image));
    // The cast picks the overload that takes mime data, which must accept a null pointer.
    EXPECT_FALSE(ComposerPaste::prefersText(static_cast<const QMimeData *>(nullptr)));
}

TEST(ComposerRules, ReturnSubmitsUnlessShiftOrAComposition)
{
    // Shift adds a line break instead of submitting, and a Return during a composition belongs to
    // the input method. Alt, Control and Meta do not stop it. The keypad's Enter carries its own
    // modifier, so testing for "no modifiers" would break that key.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool composing;
        bool submits;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, false, true},
        {Qt::Key_Enter, Qt::KeypadModifier, false, true},
        {Qt::Key_Return, Qt::ShiftModifier, false, false},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, false, false},
        {Qt::Key_Return, Qt::AltModifier, false, true},
        {Qt::Key_Return, Qt::ControlModifier, false, true},
        {Qt::Key_Return, Qt::MetaModifier, false, true},
        {Qt::Key_Return, Qt::NoModifier, true, false},
        {Qt::Key_A, Qt::NoModifier, false, false},
        {Qt::Key_Tab, Qt::NoModifier, false, false},
    };
    for (const auto &k : keys)
        EXPECT_EQ(ComposerTextRules::submits(k.key, k.modifiers, k.composing), k.submits) << k.key << " " << int(k.modifiers);
}

TEST(ComposerRules, HeightGrowsWithTheTextBetweenItsBounds)
{
    // The height is the content plus 4, rounded up, then raised to the minimum and last cut to the
    // maximum: 20.2 gives 24.2 and so 25, while 157 gives 161 and is cut to 160. In the crossed
    // case 14 is raised to 200 and then cut to 160, which is why the maximum has to be applied
    // last.
    const struct {
        qreal content;
        qreal minimum;
        qreal maximum;
        int height;
    } cases[] = {
        {0, 24, 160, 24},      {18, 24, 160, 24},  {20, 24, 160, 24},  {20.2, 24, 160, 25},
        {38, 24, 160, 42},     {156, 24, 160, 160}, {157, 24, 160, 160}, {900, 24, 160, 160},
        {10, 200, 160, 160}, // the maximum wins when the bounds cross
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComposerTextRules::fieldHeight(c.content, c.minimum, c.maximum), c.height) << c.content;
}

// ---- saved notes ----

TEST(ChatNoteRules, ChipAndChoiceTexts)
{
    EXPECT_EQ(ChatNoteTexts::chipSubtitle(std::nullopt), QStringLiteral("Saved note"));
    EXPECT_EQ(ChatNoteTexts::chipSubtitle(QStringLiteral("Today")), QStringLiteral("Saved note \u00B7 Today"));
    EXPECT_EQ(ChatNoteTexts::chipSubtitle(QStringLiteral("Yesterday")), QStringLiteral("Saved note \u00B7 Yesterday"));

    EXPECT_EQ(ChatNoteTexts::choiceValue(QStringLiteral("Today"), true), QStringLiteral("Today, Starred"));
    EXPECT_EQ(ChatNoteTexts::choiceValue(std::nullopt, true), QStringLiteral("Starred"));
    EXPECT_EQ(ChatNoteTexts::choiceValue(QStringLiteral("Yesterday"), false), QStringLiteral("Yesterday"));
    // With neither a day nor a star the text is empty, with no stray comma.
    EXPECT_EQ(ChatNoteTexts::choiceValue(std::nullopt, false), QString());

    const GregorianCalendar utc = GregorianCalendar::utc();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ChatNoteChoiceModel choices;
    // The second entry with id a is dropped, leaving five rows in the order given. The calendar
    // and locale are passed in, so the machine's own settings do not alter the day texts.
    choices.setChoices({note(QStringLiteral("a"), QStringLiteral("Weekly review"), kNow.addSecs(-3600), true),
                        note(QStringLiteral("b"), QStringLiteral("Launch"), kNow.addDays(-1)),
                        note(QStringLiteral("c"), QStringLiteral("Ideas"), kNow.addDays(1)),
                        note(QStringLiteral("d"), QStringLiteral("Old"), kNow.addDays(-20)),
                        note(QStringLiteral("e"), QStringLiteral("Undated"), std::nullopt, true),
                        note(QStringLiteral("a"), QStringLiteral("Duplicate id"))},
                       kNow, utc, english);
    ASSERT_EQ(choices.count(), 5);
    const auto role = [&](int row, int r) { return choices.data(choices.index(row), r).toString(); };
    const QStringList days{role(0, ChatNoteChoiceModel::DayRole), role(1, ChatNoteChoiceModel::DayRole),
                           role(2, ChatNoteChoiceModel::DayRole), role(3, ChatNoteChoiceModel::DayRole),
                           role(4, ChatNoteChoiceModel::DayRole)};
    // Only the days next to today get a word; 20 days before March 11 is spelled out as "Thu, Feb
    // 19". A note without a date has an empty day.
    EXPECT_EQ(days, (QStringList{"Today", "Yesterday", "Tomorrow", "Thu, Feb 19", ""}));
    EXPECT_EQ(role(0, ChatNoteChoiceModel::AccessibleValueRole), QStringLiteral("Today, Starred"));
    EXPECT_EQ(role(4, ChatNoteChoiceModel::AccessibleValueRole), QStringLiteral("Starred"));
    EXPECT_EQ(role(3, ChatNoteChoiceModel::AccessibleValueRole), QStringLiteral("Thu, Feb 19"));
}

TEST(ChatNoteRules, DatedRowsTellTwinsApartAndDivideRows)
{
    const GregorianCalendar utc = GregorianCalendar::utc();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime nine(QDate(2026, 3, 11), QTime(9, 15, 20), QTimeZone::utc());
    ChatDatedNoteRowsModel rows;
    // Notes a, b and c have the same title, ignoring case, in the same minute, so their labels
    // gain seconds. Notes b and c still tie at 9:15:30 and are numbered in list order. Lunch
    // shares the minute but not the title, so it keeps the short time.
    rows.setNotes({note(QStringLiteral("a"), QStringLiteral("Standup"), nine),
                   note(QStringLiteral("b"), QStringLiteral("standup"), nine.addSecs(10)),
                   note(QStringLiteral("c"), QStringLiteral("Standup"), nine.addSecs(10)),
                   note(QStringLiteral("d"), QStringLiteral("Lunch"), nine),
                   note(QStringLiteral("e"), QStringLiteral("No date"))},
                  utc, english);
    ASSERT_EQ(rows.count(), 5);
    QStringList labels;
    QList<bool> dividers;
    for (int row = 0; row < rows.count(); ++row) {
        labels.append(rows.data(rows.index(row), ChatDatedNoteRowsModel::TimeLabelRole).toString());
        dividers.append(rows.data(rows.index(row), ChatDatedNoteRowsModel::DividerRole).toBool());
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("9:15:20\u202FAM"), QStringLiteral("9:15:30\u202FAM \u00B7 1 of 2"),
                                   QStringLiteral("9:15:30\u202FAM \u00B7 2 of 2"), QStringLiteral("9:15\u202FAM"), QString()}));
    // The divider belongs above a row, so the first row has none, and a list of one note shows no
    // divider at all.
    EXPECT_EQ(dividers, (QList<bool>{false, true, true, true, true}));

    rows.setNotes({note(QStringLiteral("only"), QStringLiteral("One note"), nine)}, utc, english);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_FALSE(rows.data(rows.index(0), ChatDatedNoteRowsModel::DividerRole).toBool());
}

TEST(ChatNoteRules, PreviewTitleAndDetailsByState)
{
    const GregorianCalendar utc = GregorianCalendar::utc();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    MarlChatNoteReference reference = note(QStringLiteral("n1"), QStringLiteral("Reference title"), kNow.addDays(-1));
    // Set on purpose: the loading, unavailable and failed cases below expect the day alone, which
    // shows that the reference's source is not used before a note has been read.
    reference.source = MarlChatNoteReference::Source::passage;
    const auto saved = [](std::optional<QString> title, std::optional<QDateTime> date,
                          std::optional<MarlChatNoteReference::Source> source) {
        MarlSavedNote n;
        n.title = std::move(title);
        n.date = std::move(date);
        n.source = source;
        return n;
    };
    using Source = MarlChatNoteReference::Source;
    // A loaded or stale note supplies its own title and date, and the reference fills in whichever
    // is missing. The source adds the second part: window and passage both read "From a
    // conversation", unlinked reads "Conversation unavailable". The separator appears only when
    // both parts exist, and with neither the details are empty.
    const struct {
        const char *name;
        MarlChatNoteReference reference;
        MarlNotePreview state;
        const char *title;
        const char *details;
    } cases[] = {
        {"loaded today from a conversation", reference, MarlNotePreview::loaded(saved(QStringLiteral("Own title"), kNow, Source::passage)),
         "Own title", "Today \u00B7 From a conversation"},
        {"loaded without a title", reference, MarlNotePreview::loaded(saved(std::nullopt, std::nullopt, Source::window)),
         "Reference title", "Yesterday \u00B7 From a conversation"},
        {"stale and unlinked", reference, MarlNotePreview::stale(saved(QStringLiteral("Copy"), kNow.addDays(1), Source::unlinked)),
         "Copy", "Tomorrow \u00B7 Conversation unavailable"},
        {"loading shows the reference's day only", reference, MarlNotePreview::loadingState(), "Reference title", "Yesterday"},
        {"unavailable", reference, MarlNotePreview::unavailable(), "Reference title", "Yesterday"},
        {"failed", reference, MarlNotePreview::failed(), "Reference title", "Yesterday"},
        {"undated and unlinked", note(QStringLiteral("n2"), QStringLiteral("Undated")),
         MarlNotePreview::loaded(saved(std::nullopt, std::nullopt, Source::unlinked)), "Undated", "Conversation unavailable"},
        {"no source at all", note(QStringLiteral("n3"), QStringLiteral("Plain")), MarlNotePreview::loaded(saved(std::nullopt, std::nullopt, std::nullopt)),
         "Plain", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ChatNoteTexts::previewTitle(c.reference, c.state), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(ChatNoteTexts::previewDetails(c.reference, c.state, kNow, utc, english), QString::fromUtf8(c.details)) << c.name;
    }
}

TEST(ChatNoteRules, LinesKeepOnlyWebLinks)
{
    // A link survives only with http or https, a host, and no user name or password in the
    // address; otherwise just its label is left as text. Bold and italic marks become tags, while
    // HTML typed in the note is escaped so that it shows as written.
    const struct {
        const char *line;
        const char *html;
    } cases[] = {
        {"see [the plan](https://example.com/plan)", "see <a href=\"https://example.com/plan\">the plan</a>"},
        {"[plain http](http://example.com)", "<a href=\"http://example.com\">plain http</a>"},
        {"[mail](mailto:ada@example.com)", "mail"},
        {"[file](file:///etc/passwd)", "file"},
        {"[no host](https:///path)", "no host"},
        {"[user](https://ada@example.com/x)", "user"},
        {"[secret](https://ada:pw@example.com/x)", "secret"},
        {"[connect](marl://connect?target=claude)", "connect"},
        {"[script](javascript:alert(1))", "script"},
        {"**Decide** by *Friday* <b>now</b>", "<b>Decide</b> by <i>Friday</i> &lt;b&gt;now&lt;/b&gt;"},
        {"two  spaces\nand a break", "two  spaces<br>and a break"},
    };
    // HTML normally folds runs of spaces into one; pre-wrap keeps the two spaces of the last case.
    const QString open = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const auto &c : cases)
        EXPECT_EQ(ChatNoteTexts::lineText(QString::fromUtf8(c.line)), open + QString::fromUtf8(c.html) + QStringLiteral("</span>"))
            << c.line;
}

TEST(ChatNoteRules, ReferencesSurviveTheViewsForm)
{
    // The 123 milliseconds check that the round trip does not cut the date to whole seconds.
    MarlChatNoteReference original = note(QStringLiteral("n1"), QStringLiteral("Title"), kNow.addMSecs(123), true);
    original.source = MarlChatNoteReference::Source::unlinked;
    // A date comes back from the views in local time; it is the same moment.
    QVariantMap form = original.toVariant();
    form.insert(QStringLiteral("date"), form.value(QStringLiteral("date")).toDateTime().toLocalTime());
    const auto back = MarlChatNoteReference::fromVariant(form);
    // Must be fatal, since the next line dereferences the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
    // A number as the id is refused rather than turned into text, and so is a form with no id.
    EXPECT_FALSE(MarlChatNoteReference::fromVariant(QVariantMap{{QStringLiteral("id"), 3}, {QStringLiteral("title"), QStringLiteral("x")}}));
    EXPECT_FALSE(MarlChatNoteReference::fromVariant(QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}}));
}
