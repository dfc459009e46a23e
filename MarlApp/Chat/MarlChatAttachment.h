#pragma once

#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <variant>

namespace marl {

// A file or image ready to go with a chat message: a kind the service takes, within its size
// limits, images re-encoded when they are too large, and bytes that really are what the MIME
// type says.
struct MarlChatAttachment {
    QString id;       // a new lower-case UUID
    QString name;     // shown and sent; not blank, at most 200 UTF-16 units
    QString mimeType; // image/png, image/jpeg, image/webp, image/gif, application/pdf, text/plain, text/markdown, text/csv
    QString data;     // standard base64 with padding, no line breaks; at most 2,000,000 bytes

    // What the user supplied: a file, or image bytes from the clipboard or a drop.
    struct File {
        QUrl url;
        bool operator==(const File &) const = default;
    };
    struct Image {
        QByteArray bytes;
        bool operator==(const Image &) const = default;
    };
    using Source = std::variant<File, Image>;

    // Blocking (image re-encoding may take long): callers run it on a worker. Checks the token
    // when it starts and before each step of the image ladder.
    static Result<MarlChatAttachment> prepare(const Source &source, CancelToken token = {});
    static Result<MarlChatAttachment> prepareImage(const QByteArray &bytes, const QString &name, CancelToken token = {});

    bool isValid() const;

    // The file chooser's filters: every supported kind together, then image, PDF, plain text,
    // comma-separated text and Markdown.
    static const QStringList &supportedTypes();

    QJsonObject toJson() const;
    static Result<MarlChatAttachment> decode(const QJsonValue &json);

    // The views' form, {id, name, mimeType, data}, and back (none unless all four are text).
    QVariantMap toVariant() const;
    static std::optional<MarlChatAttachment> fromVariant(const QVariant &value);

    static constexpr qsizetype maxBytes = 2000000;
    static constexpr qsizetype maxBase64 = 2666668;
    static constexpr qsizetype maxImageFile = 32000000;
    static constexpr qsizetype maxTextFile = 40000;

    bool operator==(const MarlChatAttachment &) const = default;
};

} // namespace marl
