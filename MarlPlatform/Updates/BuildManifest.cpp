#include "Updates/BuildManifest.h"

#include "Runtime/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace marl {

namespace {

const QString invalidManifest = QStringLiteral("The build manifest is not valid.");
const QString invalidSignature = QStringLiteral("The build signature is not valid.");

std::optional<QByteArray> strictBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool isDigest(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

} // namespace

QByteArray BuildManifest::toJson() const
{
    QJsonObject fileObject;
    for (auto it = files.begin(); it != files.end(); ++it)
        fileObject.insert(it.key(), QString::fromLatin1(it.value()));
    const QJsonObject object{
        {QStringLiteral("identifier"), identifier}, {QStringLiteral("shortVersion"), shortVersion},
        {QStringLiteral("build"), build},           {QStringLiteral("executable"), executable},
        {QStringLiteral("files"), fileObject},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Result<BuildManifest> BuildManifest::fromJson(const QByteArray &bytes)
{
    if (bytes.size() > sizeLimit)
        return failUser(invalidManifest);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failUser(invalidManifest);
    const QJsonObject object = document.object();
    BuildManifest manifest;
    const auto text = [&](const char *key) { return json::string(object.value(QLatin1String(key))); };
    const auto identifier = text("identifier");
    const auto shortVersion = text("shortVersion");
    const auto build = text("build");
    const auto executable = text("executable");
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!identifier || identifier->isEmpty() || !build || build->isEmpty() || !executable || !files.isObject())
        return failUser(invalidManifest);
    manifest.identifier = *identifier;
    manifest.shortVersion = shortVersion.value_or(QString());
    manifest.build = *build;
    manifest.executable = *executable;
    const QJsonObject fileObject = files.toObject();
    for (auto it = fileObject.begin(); it != fileObject.end(); ++it) {
        const auto digest = json::string(it.value());
        if (!digest || !isDigest(*digest))
            return failUser(invalidManifest);
        manifest.files.insert(it.key(), digest->toLatin1());
    }
    if (!manifest.files.contains(manifest.executable))
        return failUser(invalidManifest);
    return manifest;
}

QByteArray ManifestSignature::toJson() const
{
    const QJsonObject object{
        {QStringLiteral("publicKey"), QString::fromLatin1(publicKey.toBase64())},
        {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Result<ManifestSignature> ManifestSignature::fromJson(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failUser(invalidSignature);
    const auto key = strictBase64(document.object().value(QStringLiteral("publicKey")));
    const auto signature = strictBase64(document.object().value(QStringLiteral("signature")));
    if (!key || key->size() != 32 || !signature || signature->size() != 64)
        return failUser(invalidSignature);
    return ManifestSignature{*key, *signature};
}

} // namespace marl
