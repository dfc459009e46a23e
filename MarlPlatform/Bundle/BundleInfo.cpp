#include "Bundle/BundleInfo.h"

#include "Runtime/BuildFlavour.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace marl {

namespace {

BundleInfo loadMain()
{
    const std::optional<BundleInfo> info = BundleInfo::compiledIn(BuildFlavour::development());
    if (!info)
        qFatal("The compiled-in bundle information is missing or not a JSON object");
    return BundleInfo::withDevelopmentOverrides(*info, QProcessEnvironment::systemEnvironment());
}

} // namespace

BundleInfo BundleInfo::withDevelopmentOverrides(const BundleInfo &info, const QProcessEnvironment &environment)
{
    const QString override = environment.value(QStringLiteral("MARL_DEV_SERVICE_URL"));
    if (!info.isDevelopment() || override.isEmpty())
        return info;
    QJsonObject dictionary = info.dictionary();
    dictionary.insert(apiURLKey, override);
    // The development service answers the hosted-auth requests on the same origin.
    dictionary.insert(QStringLiteral("MarlSupabaseURL"), override);
    return BundleInfo(std::move(dictionary));
}

std::optional<BundleInfo> BundleInfo::compiledIn(bool development)
{
    QFile file(development ? QStringLiteral(":/marl/bundle-info-development.json") : QStringLiteral(":/marl/bundle-info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(file.readAll());
}

const BundleInfo &BundleInfo::main()
{
    static const BundleInfo info = loadMain();
    return info;
}

std::optional<BundleInfo> BundleInfo::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return BundleInfo(document.object());
}

std::optional<QJsonValue> BundleInfo::value(const QString &key) const
{
    const auto it = m_dictionary.constFind(key);
    if (it == m_dictionary.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<QString> BundleInfo::string(const QString &key) const
{
    const auto found = value(key);
    if (!found || !found->isString())
        return std::nullopt;
    return found->toString();
}

QString BundleInfo::identifier() const
{
    return string(identifierKey).value_or(QString());
}

QString BundleInfo::name() const
{
    const auto found = string(nameKey);
    return found && !found->isEmpty() ? *found : identifier();
}

QString BundleInfo::shortVersion() const
{
    return string(shortVersionKey).value_or(QStringLiteral("0.0.0"));
}

QString BundleInfo::build() const
{
    return string(buildKey).value_or(QString());
}

bool BundleInfo::isDevelopment() const
{
    return string(environmentKey) == QStringLiteral("development");
}

std::optional<QString> BundleInfo::updateFeedURL() const
{
    return string(updateFeedURLKey);
}

std::optional<QString> BundleInfo::updatePublicKey() const
{
    return string(updatePublicKeyKey);
}

} // namespace marl
