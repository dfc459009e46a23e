#include "Updates/UpdateFeed.h"

#include "Models/RequiredUpdatePolicy.h"
#include "Runtime/Json.h"

#include <QJsonDocument>

namespace marl {

namespace {

bool acceptableArchiveURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain HTTP only on this machine (tests and local mirrors): the archive is signed, but the
    // feed's offer itself should not travel in the clear.
    return url.scheme() == QLatin1String("http")
        && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"));
}

std::optional<UpdateItem> decodeItem(const QJsonValue &value)
{
    const auto object = json::object(value);
    if (!object)
        return std::nullopt;
    UpdateItem item;
    const auto build = json::string(object->value(QStringLiteral("build")));
    if (!build || build->isEmpty())
        return std::nullopt;
    item.versionString = *build;
    item.displayVersionString = json::string(object->value(QStringLiteral("version"))).value_or(*build);
    item.informationOnly = json::boolean(object->value(QStringLiteral("informationOnly"))).value_or(false);
    if (item.informationOnly)
        return item;
    const auto url = json::string(object->value(QStringLiteral("url")));
    const auto length = json::integer(object->value(QStringLiteral("length")));
    const auto signature = json::string(object->value(QStringLiteral("signature")));
    if (!url || !length || *length <= 0 || !signature)
        return std::nullopt;
    item.archiveURL = QUrl(*url, QUrl::StrictMode);
    if (!acceptableArchiveURL(item.archiveURL))
        return std::nullopt;
    item.length = quint64(*length);
    const auto decoded = QByteArray::fromBase64Encoding(signature->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).size() != 64)
        return std::nullopt;
    item.signature = *decoded;
    return item;
}

} // namespace

Error UpdateFeed::unreadable()
{
    return Error::user(QStringLiteral("The update feed could not be read."));
}

Result<UpdateFeed> UpdateFeed::decode(const QByteArray &bytes)
{
    if (bytes.size() > sizeLimit)
        return fail(unreadable());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(unreadable());
    const auto items = json::array(document.object().value(QStringLiteral("items")), itemLimit);
    if (!items)
        return fail(unreadable());
    UpdateFeed feed;
    for (const QJsonValue &value : *items) {
        if (auto item = decodeItem(value))
            feed.items.push_back(std::move(*item));
    }
    return feed;
}

std::optional<UpdateItem> UpdateFeed::newestAfter(const QString &installedBuild) const
{
    const UpdateItem *best = nullptr;
    for (const UpdateItem &item : items) {
        if (!RequiredUpdatePolicy::newer(item.versionString, installedBuild))
            continue;
        if (!best || RequiredUpdatePolicy::newer(item.versionString, best->versionString))
            best = &item;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

NoUpdateReason UpdateFeed::reasonNothingNewer(const QString &installedBuild) const
{
    bool anyOlder = false;
    for (const UpdateItem &item : items) {
        if (item.versionString == installedBuild)
            return NoUpdateReason::onLatestVersion;
        anyOlder = anyOlder || RequiredUpdatePolicy::newer(installedBuild, item.versionString);
    }
    return anyOlder ? NoUpdateReason::onNewerThanLatestVersion : NoUpdateReason::onLatestVersion;
}

} // namespace marl
