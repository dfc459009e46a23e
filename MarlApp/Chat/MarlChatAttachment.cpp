/*
 * Turns a file or a pasted image into an attachment within the size limits, and checks and
 * converts attachments. prepare() chooses a Kind by extension, reads the file and passes images to
 * prepareImage(), which keeps or re-encodes them; both paths end in build(), which adds the id and
 * base64 and runs isValid(). Verdicts on content are shared through one cache. decode() and
 * fromVariant() check only that the fields are strings, so isValid() is a separate step after
 * them.
 */
#include "Chat/MarlChatAttachment.h"

#include "Chat/ChatAttachmentCodec.h"
#include "Runtime/Text.h"
#include "Workspace/MarlComputerTaskReference.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

namespace marl {

namespace {

const QString unsupportedFile = QStringLiteral("Choose an image, PDF, TXT, Markdown, or CSV file.");
const QString imageTooBig = QStringLiteral("Choose an image under 32 MB.");
const QString pdfTooBig = QStringLiteral("Choose a PDF under 2 MB.");
const QString textTooBig = QStringLiteral("Choose a text file under 40 KB.");
const QString unreadableImage = QStringLiteral("This image could not be read.");
const QString gifTooBig = QStringLiteral("Choose a GIF under 2 MB and 4,096 pixels per side.");
const QString imageWontFit = QStringLiteral("This image is too large. Choose a smaller image.");
const QString damaged = QStringLiteral("This file is empty, damaged, or uses an unsupported format.");

// What a file extension allows: limit bounds the file as read from disk, and tooLarge is the
// sentence for passing it. mimeType stays empty for images, whose type prepareImage() takes from
// the bytes.
struct Kind {
    bool image = false;
    QString mimeType;
    qsizetype limit = 0;
    QString tooLarge;
};

std::optional<Kind> kindFor(const QString &extension)
{
    const QString e = extension.toLower();
    static const QStringList images = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
                                       QStringLiteral("gif"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tif"),
                                       QStringLiteral("tiff")};
    // Images have a file limit of their own because prepareImage() can re-encode one that is over
    // maxBytes; the other kinds are attached as they are.
    if (images.contains(e))
        return Kind{true, {}, MarlChatAttachment::maxImageFile, imageTooBig};
    if (e == QLatin1String("pdf"))
        return Kind{false, QStringLiteral("application/pdf"), MarlChatAttachment::maxBytes, pdfTooBig};
    if (e == QLatin1String("txt"))
        return Kind{false, QStringLiteral("text/plain"), MarlChatAttachment::maxTextFile, textTooBig};
    if (e == QLatin1String("md") || e == QLatin1String("markdown"))
        return Kind{false, QStringLiteral("text/markdown"), MarlChatAttachment::maxTextFile, textTooBig};
    if (e == QLatin1String("csv"))
        return Kind{false, QStringLiteral("text/csv"), MarlChatAttachment::maxTextFile, textTooBig};
    return std::nullopt;
}

// The extension as a path's extension reads: after the last ".", not for a leading dot.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "notes.md" gives "md", while ".md", "notes." and "a.b/c" give an empty string.
    if (dot <= 0 || dot == name.size() - 1 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    return name.mid(dot + 1);
}

QString withoutExtension(const QString &name)
{
    const QString extension = extensionOf(name);
    // The extra 1 is the dot: "photo.heic" becomes "photo", and "archive.tar.gz" becomes
    // "archive.tar".
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

Result<MarlChatAttachment> build(QString name, QString mimeType, const QByteArray &bytes)
{
    name = text::trimmed(name);
    // isValid() refuses names over 200 characters, so a long one is replaced instead of failing
    // the whole attachment.
    if (name.size() > 200)
        name = QStringLiteral("Attachment");
    MarlChatAttachment attachment{QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), std::move(name),
                                  std::move(mimeType), QString::fromLatin1(bytes.toBase64())};
    // The one content check for each prepared attachment: an empty file, or a .txt that is not
    // UTF-8, ends here.
    if (!attachment.isValid())
        return failUser(damaged);
    return attachment;
}

std::optional<QByteArray> encode(const QImage &image, const char *format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

// Transparent parts turn white: JPEG has no alpha.
QImage onWhite(const QImage &image)
{
    QImage canvas(image.size(), QImage::Format_RGB32);
    // A null canvas means its pixels could not be allocated; the image then goes on unchanged.
    if (canvas.isNull())
        return image;
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
    painter.end();
    return canvas;
}

// Also serves as the list of accepted types: anything not named here is false, so HEIC and TIFF
// images can only be attached after conversion to PNG or JPEG.
bool hasSignature(const QByteArray &bytes, const QString &mimeType)
{
    if (mimeType == QLatin1String("image/png"))
        return bytes.startsWith(QByteArray::fromHex("89504E470D0A1A0A"));
    if (mimeType == QLatin1String("image/jpeg"))
        return bytes.startsWith(QByteArray::fromHex("FFD8"));
    if (mimeType == QLatin1String("image/gif"))
        return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
    // Bytes 4 to 7 of a RIFF file hold its size, so the "WEBP" mark is looked for at offset 8.
    if (mimeType == QLatin1String("image/webp"))
        return bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
    // The cheap prefix test comes first, so Poppler parses only data that starts like a PDF.
    if (mimeType == QLatin1String("application/pdf"))
        return bytes.startsWith("%PDF-") && chatcodec::isReadablePdf(bytes);
    if (mimeType == QLatin1String("text/plain") || mimeType == QLatin1String("text/markdown") || mimeType == QLatin1String("text/csv")) {
        // A zero byte is valid UTF-8 and would pass the decoder below, so it is refused
        // separately.
        if (bytes.size() > MarlChatAttachment::maxTextFile || bytes.contains('\0'))
            return false;
        // Stateless makes a character cut off at the end of the data an error; otherwise the
        // decoder would wait for the rest.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() is lazy: storing its result as a QString runs the conversion, so hasError()
        // means something only after this line.
        const QString decoded = decoder.decode(bytes);
        return !decoder.hasError();
    }
    return false;
}

// Accepts only padded base64 without spaces or line breaks: "QUI=" gives "AB", but "QUI" fails the
// length test. Empty text passes and gives empty bytes, which isValid() refuses.
std::optional<QByteArray> strictBase64(const QString &data)
{
    static const QRegularExpression alphabet(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9+/]*={0,2}")));
    if (data.size() % 4 != 0 || !alphabet.match(data).hasMatch())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

namespace {

// The content checks of attachments already seen, by id, type and length of their data: every
// poll decodes the same messages again, and the check decodes the base64 and opens PDFs.
class ContentChecks {
public:
    std::optional<bool> find(const QString &key)
    {
        // Lookups need the lock too, because QCache::object() reorders its entries. The value is
        // copied out under it, since a later insert may delete the stored bool.
        QMutexLocker lock(&m_mutex);
        if (const bool *known = m_known.object(key))
            return *known;
        return std::nullopt;
    }
    void insert(const QString &key, bool valid)
    {
        QMutexLocker lock(&m_mutex);
        m_known.insert(key, new bool(valid));
    }

private:
    QMutex m_mutex;
    // Owns the inserted bools. Each costs the default 1, so it holds up to 4096 verdicts and drops
    // the least recently used first.
    QCache<QString, bool> m_known{4096};
};

ContentChecks &contentChecks()
{
    static ContentChecks checks;
    return checks;
}

} // namespace

bool MarlChatAttachment::isValid() const
{
    if (!isUuidText(id))
        return false;
    // The name is not part of the cache key, so it has to be checked on each call, before the
    // lookup.
    if (text::trimmed(name).isEmpty() || name.size() > 200)
        return false;
    // Bounds the work: longer text is refused before it is matched or decoded.
    if (data.size() > maxBase64)
        return false;
    // With the data's first and last characters, which hold the signatures: a hash of the whole
    // text would cost as much as the page's parse.
    const QString key = id + QLatin1Char('\n') + mimeType + QLatin1Char('\n') + QString::number(data.size()) + QLatin1Char('\n')
                        + data.left(64) + QLatin1Char('\n') + data.right(64);
    if (const auto known = contentChecks().find(key))
        return *known;
    const auto bytes = strictBase64(data);
    const bool valid = bytes && !bytes->isEmpty() && bytes->size() <= maxBytes && hasSignature(*bytes, mimeType);
    // Refusals are remembered as well, so a damaged PDF is not opened again while its entry stays
    // in the cache.
    contentChecks().insert(key, valid);
    return valid;
}

Result<MarlChatAttachment> MarlChatAttachment::prepareImage(const QByteArray &bytes, const QString &name, CancelToken token)
{
    if (bytes.size() > maxImageFile)
        return failUser(imageTooBig);
    const auto info = chatcodec::inspect(bytes);
    if (!info)
        return failUser(unreadableImage);
    static const QStringList keepable = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp"),
                                         QStringLiteral("image/gif")};
    // Both limits count: a small file of 5000 x 100 pixels still has to be re-encoded.
    const bool fits = bytes.size() <= maxBytes && info->size.width() <= 4096 && info->size.height() <= 4096;
    if (keepable.contains(info->mimeType) && fits) {
        // The original bytes are kept, so a GIF keeps its animation. A name with an extension
        // stays as it is; one without gets the extension of the detected type, so "Pasted image"
        // holding a PNG becomes "Pasted image.png".
        QString kept = name;
        if (extensionOf(kept).isEmpty())
            kept += QLatin1Char('.') + (info->extension.isEmpty() ? QStringLiteral("png") : info->extension);
        return build(kept, info->mimeType, bytes);
    }
    // Re-encoding would keep only the first frame, so a GIF that does not fit is refused.
    if (info->mimeType == QLatin1String("image/gif"))
        return failUser(gifTooBig);
    const QString base = withoutExtension(name);
    // Decoded once, at the largest step; the smaller steps scale that copy.
    const QImage largest = chatcodec::thumbnail(bytes, 2048);
    if (largest.isNull())
        return failUser(unreadableImage);
    // Size is given up last: each step tries PNG, then JPEG, before going smaller. A 4000 x 3000
    // photo is tried as PNG and JPEG at 2048 x 1536, then at 1600 x 1200, then at 1200 x 900.
    for (const int side : {2048, 1600, 1200}) {
        // Encoding is the slow part, so a cancellation is noticed between steps, not within one.
        if (token.isCancelled())
            return failCancelled();
        const QImage image = chatcodec::fitted(largest, side);
        if (const auto png = encode(image, "png", -1); png && png->size() <= maxBytes)
            return build(base + QStringLiteral(".png"), QStringLiteral("image/png"), *png);
        if (const auto jpeg = encode(onWhite(image), "jpeg", 85); jpeg && jpeg->size() <= maxBytes)
            return build(base + QStringLiteral(".jpg"), QStringLiteral("image/jpeg"), *jpeg);
    }
    return failUser(imageWontFit);
}

Result<MarlChatAttachment> MarlChatAttachment::prepare(const Source &source, CancelToken token)
{
    // Looks at the token before touching the disk; after that only the image steps look at it
    // again.
    if (token.isCancelled())
        return failCancelled();
    if (const auto *image = std::get_if<Image>(&source))
        return prepareImage(image->bytes, QStringLiteral("Pasted image"), token);
    const QUrl url = std::get<File>(source).url;
    if (!url.isLocalFile())
        return failUser(QStringLiteral("Choose a file stored on this computer."));
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    if (!info.exists())
        return failUser(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.").arg(fileName));
    if (!info.isFile())
        return failUser(QStringLiteral("Choose a file, not a folder."));
    const auto kind = kindFor(extensionOf(fileName));
    if (!kind)
        return failUser(unsupportedFile);
    // Spares opening a file already known to be too large; the test after reading decides.
    if (info.size() > kind->limit)
        return failUser(kind->tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failUser(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened.").arg(fileName));
    // At most one byte past the limit: a file that grew or lied about its size is not read whole.
    const QByteArray bytes = file.read(kind->limit + 1);
    // Taken before close(), which can reset the error. A failed read could otherwise pass for a
    // short or empty file.
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed)
        return failUser(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be read.").arg(fileName));
    // The extra byte tells the cases apart: a file of exactly the limit is accepted, and one byte
    // more means too large.
    if (bytes.size() > kind->limit)
        return failUser(kind->tooLarge);
    if (kind->image)
        return prepareImage(bytes, fileName, token);
    return build(fileName, kind->mimeType, bytes);
}

// Name filters in the form Qt's file dialogs take. Keep the patterns in step with kindFor(): an
// extension added only here could be chosen and would then be refused by prepare().
const QStringList &MarlChatAttachment::supportedTypes()
{
    static const QStringList filters = {
        QStringLiteral("Images, PDFs and text (*.png *.jpg *.jpeg *.webp *.gif *.heic *.heif *.tif *.tiff *.pdf *.txt *.csv *.md *.markdown)"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.heic *.heif *.tif *.tiff)"),
        QStringLiteral("PDF documents (*.pdf)"),
        QStringLiteral("Plain text (*.txt)"),
        QStringLiteral("Comma-separated text (*.csv)"),
        QStringLiteral("Markdown (*.md *.markdown)"),
    };
    return filters;
}

// Writes the same four keys that decode() requires; rename them in both places.
QJsonObject MarlChatAttachment::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("mimeType"), mimeType},
                       {QStringLiteral("data"), data}};
}

Result<MarlChatAttachment> MarlChatAttachment::decode(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue name = o.value(QLatin1String("name"));
    const QJsonValue mime = o.value(QLatin1String("mimeType"));
    const QJsonValue data = o.value(QLatin1String("data"));
    // toObject() gives an empty object for any other JSON value, so the lookups above are harmless
    // and the refusal happens here.
    if (!json.isObject() || !id.isString() || !name.isString() || !mime.isString() || !data.isString())
        return failUser(QStringLiteral("Invalid attachment"));
    return MarlChatAttachment{id.toString(), name.toString(), mime.toString(), data.toString()};
}

QVariantMap MarlChatAttachment::toVariant() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("mimeType"), mimeType},
            {QStringLiteral("data"), data}};
}

std::optional<MarlChatAttachment> MarlChatAttachment::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant v = map.value(QLatin1String(key));
        // Tests the exact type because toString() would turn the number 5 into "5". A missing key
        // gives an invalid variant and is refused the same way.
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    };
    const auto id = text("id");
    const auto name = text("name");
    const auto mimeType = text("mimeType");
    const auto data = text("data");
    if (!id || !name || !mimeType || !data)
        return std::nullopt;
    return MarlChatAttachment{*id, *name, *mimeType, *data};
}

} // namespace marl
