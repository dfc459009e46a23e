/*
 * Checks how files and pasted images become chat attachments: which bytes are kept, which are
 * re-encoded, and which message a refusal carries. The fixture writes input to a temporary folder
 * or loads it from the fixtures folder, passes it to MarlChatAttachment::prepare() and compares
 * the name, type and decoded data of the result. Images are mostly generated, in plain colour
 * where a small file is needed and as noise where a large one is. Two further groups cover
 * isValid() on attachments built by hand and the choice of sources from clipboard data.
 */
#include "Chat/ChatAttachmentPasteboard.h"
#include "Chat/MarlChatAttachment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

namespace marl {
namespace {

// Returns the bytes of the image file without touching the disk. A format Qt has no writer for
// leaves the result empty.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Random pixels do not compress: a PNG of them is as large as its pixels.
QImage noise(int width, int height, bool alpha = false)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so the encoded sizes do not vary.
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | (alpha ? 0 : 0xff000000u);
    }
    return image;
}

// One colour compresses very well, which gives images with many pixels and few bytes.
QImage plain(int width, int height, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray decoded(const MarlChatAttachment &a)
{
    return QByteArray::fromBase64(a.data.toLatin1());
}

class ChatAttachmentTest : public ::testing::Test {
protected:
    // Returns the full path for use in prepareFile(). The file is closed, and so flushed, when
    // this function returns, before anyone reads it.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    Result<MarlChatAttachment> prepareFile(const QString &path)
    {
        return MarlChatAttachment::prepare(MarlChatAttachment::File{QUrl::fromLocalFile(path)});
    }
    // A missing fixture fails the test but still returns empty bytes, since EXPECT does not stop
    // here.
    static QByteArray fixture(const char *name)
    {
        QFile file(QStringLiteral(CHAT_FIXTURES "/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }
    QTemporaryDir dir;
};

TEST_F(ChatAttachmentTest, KeepsSmallImagesAndReencodesLargeOnes)
{
    // A compressible 3000 x 2000 PNG under 2 MB is kept as it is.
    const QByteArray small = encoded(plain(3000, 2000), "png");
    // Guards the premise: over 2 MB, the image would take the re-encoding path and the checks
    // below would test something else.
    ASSERT_LT(small.size(), 2000000);
    const auto kept = prepareFile(write(QStringLiteral("wide.png"), small));
    ASSERT_TRUE(kept) << kept.error().message().toStdString();
    EXPECT_EQ(kept->name, QStringLiteral("wide.png"));
    EXPECT_EQ(kept->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(decoded(*kept), small);
    EXPECT_TRUE(kept->isValid());

    // A side over 4096 is re-encoded at 2048.
    const auto longStrip = prepareFile(write(QStringLiteral("strip.PNG"), encoded(plain(5000, 100), "png")));
    ASSERT_TRUE(longStrip);
    // The extension is written anew in lower case to match the type of the result.
    EXPECT_EQ(longStrip->name, QStringLiteral("strip.png"));
    EXPECT_EQ(QImage::fromData(decoded(*longStrip)).width(), 2048);

    // Noise does not fit as a PNG at 2048 but does as a JPEG; transparent parts turn white.
    QImage photo = noise(2400, 1800);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            photo.setPixel(x, y, qRgba(0, 0, 0, 0));
    // RGB32 has no alpha, so the corner painted above is opaque black, and it stays opaque in the
    // conversion. Only painting it again in ARGB32 makes it transparent.
    photo = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            photo.setPixel(x, y, qRgba(0, 0, 0, 0));
    const QByteArray big = encoded(photo, "png");
    // 2400 x 1800 random pixels at 3 bytes each come to about 13 MB, far above the limit.
    ASSERT_GT(big.size(), 2000000);
    const auto jpeg = prepareFile(write(QStringLiteral("photo.png"), big));
    ASSERT_TRUE(jpeg) << jpeg.error().message().toStdString();
    EXPECT_EQ(jpeg->mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(jpeg->name, QStringLiteral("photo.jpg"));
    const QImage back = QImage::fromData(decoded(*jpeg));
    EXPECT_EQ(std::max(back.width(), back.height()), 2048);
    // At 2048 wide the 200-pixel corner still covers about 170 pixels, so (10, 10) lies well
    // inside it. Its colour values are 0, so dropping the alpha would give black. The margin below
    // 255 allows for JPEG loss.
    EXPECT_GT(qRed(back.pixel(10, 10)), 240); // white, not black
}

TEST_F(ChatAttachmentTest, PastedImagesAndHeic)
{
    // A pasted image is bytes without a file name, so the name is made up and the type comes from
    // the content.
    const auto png = MarlChatAttachment::prepare(MarlChatAttachment::Image{encoded(plain(40, 30), "png")});
    ASSERT_TRUE(png);
    EXPECT_EQ(png->name, QStringLiteral("Pasted image.png"));
    const auto jpeg = MarlChatAttachment::prepare(MarlChatAttachment::Image{encoded(plain(40, 30), "jpeg")});
    ASSERT_TRUE(jpeg);
    // Bytes kept as they are get ".jpeg" here, while the re-encoded photo in the test above ends
    // in ".jpg".
    EXPECT_EQ(jpeg->name, QStringLiteral("Pasted image.jpeg"));
    EXPECT_EQ(jpeg->mimeType, QStringLiteral("image/jpeg"));
    const auto tiff = MarlChatAttachment::prepare(MarlChatAttachment::Image{encoded(plain(40, 30), "tiff")});
    ASSERT_TRUE(tiff) << tiff.error().message().toStdString();
    EXPECT_EQ(tiff->name, QStringLiteral("Pasted image.png")); // TIFF is never sent as it is

    // A HEIC photo is always re-encoded.
    const auto heic = prepareFile(write(QStringLiteral("IMG_0001.HEIC"), fixture("photo.heic")));
    ASSERT_TRUE(heic) << heic.error().message().toStdString();
    EXPECT_EQ(heic->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(heic->name, QStringLiteral("IMG_0001.png"));
    // A small image is converted but not scaled.
    EXPECT_EQ(QImage::fromData(decoded(*heic)).size(), QSize(64, 48));
}

TEST_F(ChatAttachmentTest, ImagesPastTheAllocationLimitAreRefusedInEveryFormat)
{
    // One colour, 640 x 640, written by libheif's HEVC encoder (whose own allocations outlive it).
    const QByteArray photo = fixture("plain-640.heic");
    ASSERT_FALSE(photo.isEmpty());
    const QByteArray tiff = encoded(plain(640, 640), "tiff");
    // The limit belongs to the whole process, so it must be put back or it would affect the tests
    // that run later.
    const int before = QImageReader::allocationLimit();
    struct Case {
        const char *name;
        QByteArray bytes;
        // In megabytes, as QImageReader counts them. 640 x 640 pixels at 4 bytes are 1,638,400
        // bytes, which lies between 1 MB (1,048,576) and 2 MB (2,097,152).
        int limitMB;
        std::optional<QSize> size; // none: refused
    };
    // 640 x 640 pixels take 1.6 MB once decoded.
    const Case cases[] = {
        {"HEIC within the limit", photo, 2, QSize(640, 640)},
        {"HEIC past the limit", photo, 1, std::nullopt},
        {"TIFF within the limit", tiff, 2, QSize(640, 640)},
        {"TIFF past the limit", tiff, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        QImageReader::setAllocationLimit(c.limitMB);
        const auto result = MarlChatAttachment::prepare(MarlChatAttachment::Image{c.bytes});
        // Restored before the checks, because a failing ASSERT leaves the test at once, and
        // because the result is decoded again below.
        QImageReader::setAllocationLimit(before);
        if (c.size) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message().toStdString();
            EXPECT_EQ(QImage::fromData(decoded(*result)).size(), *c.size) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message(), QStringLiteral("This image could not be read.")) << c.name;
        }
    }
}

TEST_F(ChatAttachmentTest, RefusalsSayWhatToDo)
{
    struct Case {
        const char *name;
        QString path;
        const char *message;
    };
    // The files are written while the table is built. The oversized ones are just past decimal
    // limits: 40,001, 2,000,006 and 32,000,001 bytes would all pass if KB and MB were powers of
    // two. The big PDF and the huge JPEG hold no real document or image, yet the message is about
    // size, so size is judged before content.
    const Case cases[] = {
        {"docx", write(QStringLiteral("letter.docx"), "PK"), "Choose an image, PDF, TXT, Markdown, or CSV file."},
        {"folder", dir.path(), "Choose a file, not a folder."},
        {"40,001-byte text", write(QStringLiteral("long.txt"), QByteArray(40001, 'a')), "Choose a text file under 40 KB."},
        {"text with a zero byte", write(QStringLiteral("z.txt"), fixture("zero-byte.txt")), "This file is empty, damaged, or uses an unsupported format."},
        {"invalid UTF-8", write(QStringLiteral("latin.csv"), fixture("invalid-utf8.txt")), "This file is empty, damaged, or uses an unsupported format."},
        {"empty text", write(QStringLiteral("empty.md"), QByteArray()), "This file is empty, damaged, or uses an unsupported format."},
        {"locked PDF", write(QStringLiteral("locked.pdf"), fixture("locked.pdf")), "This file is empty, damaged, or uses an unsupported format."},
        {"truncated PDF", write(QStringLiteral("cut.pdf"), fixture("truncated.pdf")), "This file is empty, damaged, or uses an unsupported format."},
        {"big PDF", write(QStringLiteral("big.pdf"), "%PDF-" + QByteArray(2000001, ' ')), "Choose a PDF under 2 MB."},
        {"not an image", write(QStringLiteral("fake.png"), "not a png"), "This image could not be read."},
        {"image over 32 MB", write(QStringLiteral("huge.jpg"), QByteArray(32000001, 'x')), "Choose an image under 32 MB."},
    };
    for (const Case &c : cases) {
        const auto result = prepareFile(c.path);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message(), QString::fromUtf8(c.message)) << c.name;
    }
    // A real GIF over 2 MB (one pixel, then padding after its trailer) is never re-encoded.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    // Shows that the GIF itself can be read, so the refusal below comes from its size and not from
    // damage.
    ASSERT_FALSE(QImage::fromData(gif).isNull());
    const auto tooBig = prepareFile(write(QStringLiteral("anim.gif"), gif + QByteArray(3000000, '\0')));
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.error().message(), QStringLiteral("Choose a GIF under 2 MB and 4,096 pixels per side."));
    const auto remote = MarlChatAttachment::prepare(MarlChatAttachment::File{QUrl(QStringLiteral("https://example.com/a.png"))});
    EXPECT_EQ(remote.error().message(), QStringLiteral("Choose a file stored on this computer."));
}

TEST_F(ChatAttachmentTest, DocumentsAndNames)
{
    // The extension is matched without regard to case.
    const auto pdf = prepareFile(write(QStringLiteral("report.PDF"), fixture("report.pdf")));
    ASSERT_TRUE(pdf) << pdf.error().message().toStdString();
    EXPECT_EQ(pdf->mimeType, QStringLiteral("application/pdf"));
    const auto md = prepareFile(write(QStringLiteral("notes.markdown"), "# Notes\n"));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->mimeType, QStringLiteral("text/markdown"));
    // 197 letters and ".txt" make 201, too long for an attachment's name but still allowed by the
    // usual Linux file systems. The file is accepted and only its name is replaced.
    const QString longName = QString(197, QLatin1Char('n')) + QStringLiteral(".txt"); // 201 units
    const auto renamed = prepareFile(write(longName, "text"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, QStringLiteral("Attachment"));
    EXPECT_EQ(renamed->id, renamed->id.toLower());
}

TEST(ChatAttachmentValidity, ChecksIdNameAndData)
{
    // A valid attachment as the starting point. Each case below spoils one thing in a copy of it,
    // so a failure points to one rule.
    MarlChatAttachment a{QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), QStringLiteral("a.txt"), QStringLiteral("text/plain"),
                         QString::fromLatin1(QByteArray("hello world").toBase64())};
    EXPECT_TRUE(a.isValid());
    struct Case {
        const char *name;
        std::function<void(MarlChatAttachment &)> change;
    };
    // "hello" is 5 bytes, so its Base64 form ends in one "="; without it the length is no longer a
    // multiple of 4. The PNG case leaves the data alone, so the type must also agree with the
    // first bytes.
    const Case cases[] = {
        {"line break in data", [](MarlChatAttachment &x) { x.data.insert(4, QLatin1Char('\n')); }},
        {"id not a uuid", [](MarlChatAttachment &x) { x.id = QStringLiteral("attachment-1"); }},
        {"blank name", [](MarlChatAttachment &x) { x.name = QStringLiteral("  "); }},
        {"unknown type", [](MarlChatAttachment &x) { x.mimeType = QStringLiteral("application/zip"); }},
        {"missing padding", [](MarlChatAttachment &x) { x.data = QString::fromLatin1(QByteArray("hello").toBase64()).remove(QLatin1Char('=')); }},
        {"png type for text", [](MarlChatAttachment &x) { x.mimeType = QStringLiteral("image/png"); }},
        {"webp without its tag", [](MarlChatAttachment &x) {
             x.mimeType = QStringLiteral("image/webp");
             // A WebP file has "RIFF" at byte 0, a size at byte 4 and "WEBP" at byte 8. Here only
             // the tag at byte 8 is wrong.
             x.data = QString::fromLatin1(QByteArray("RIFF0000WEBXVP8 ").toBase64());
         }},
    };
    for (const Case &c : cases) {
        MarlChatAttachment changed = a;
        c.change(changed);
        EXPECT_FALSE(changed.isValid()) << c.name;
    }
    // The counterpart with the right tag passes although these 16 bytes hold no picture: isValid()
    // looks at the signature and does not decode.
    a.mimeType = QStringLiteral("image/webp");
    a.data = QString::fromLatin1(QByteArray("RIFF0000WEBPVP8 ").toBase64());
    EXPECT_TRUE(a.isValid());
}

TEST(ChatAttachmentPasteboard, FilesFirstThenTheFirstImageType)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.pdf"))});
    files.setData(QStringLiteral("image/png"), "png");
    // Two and not three: image data offered next to local files is left out.
    EXPECT_EQ(ChatAttachmentPasteboard::sources(files).size(), 2);

    QMimeData six;
    QList<QUrl> urls;
    for (int i = 0; i < 6; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/%1.png").arg(i)));
    six.setUrls(urls);
    // Of six files four are taken; the rest are dropped without an error.
    EXPECT_EQ(ChatAttachmentPasteboard::sources(six).size(), 4);

    // TIFF is offered first, yet PNG is chosen: the pasteboard's own preference counts, not the
    // order of the offer.
    QMimeData image;
    image.setData(QStringLiteral("image/tiff"), "tiff");
    image.setData(QStringLiteral("image/png"), "png");
    const auto sources = ChatAttachmentPasteboard::sources(image);
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(std::get<MarlChatAttachment::Image>(sources.first()).bytes, "png");

    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    // Remote addresses give no source at all, so prepare() is not reached with them by this way.
    EXPECT_TRUE(ChatAttachmentPasteboard::sources(remote).isEmpty());

    // Text is dropped and the image types are sorted by preference: offered as BMP, TIFF, JPEG,
    // they come back as JPEG, TIFF, BMP.
    EXPECT_EQ(ChatAttachmentPasteboard::imageTypes({QStringLiteral("text/plain"), QStringLiteral("image/bmp"), QStringLiteral("image/tiff"),
                                                    QStringLiteral("image/jpeg")}),
              (QStringList{QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"), QStringLiteral("image/bmp")}));
}

} // namespace
} // namespace marl
