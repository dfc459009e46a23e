/*
 * Reads an account profile from JSON and decides which photo address to show. fromJson() accepts
 * or refuses the profile as a whole, while photoURL() picks between the provider's photo, the
 * custom one and none, and passes a custom address through secureURL() first.
 */
#include "Environment/AccountProfile.h"

#include "Runtime/IsoDate.h"
#include "Runtime/Json.h"
#include "Runtime/Text.h"

#include <QJsonObject>

namespace marl {

std::optional<AccountProfile> AccountProfile::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Cleared by a member of the wrong type and tested once all four are read: a name of 5 refuses
    // the profile, a null name does not.
    bool ok = true;
    const auto text = [&](QStringView key) -> std::optional<QString> {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            ok = false;
        return v.toString();
    };
    AccountProfile p;
    p.name = text(u"name");
    p.avatarSource = text(u"avatarSource");
    p.avatarUrl = text(u"avatarUrl");
    const QJsonValue expires = o.value(u"avatarUrlExpiresAt");
    if (!expires.isUndefined() && !expires.isNull()) {
        p.avatarUrlExpiresAt = json::number(expires);
        if (!p.avatarUrlExpiresAt)
            ok = false;
    }
    if (!ok)
        return std::nullopt;
    return p;
}

std::optional<QUrl> AccountProfile::secureURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text::trimmed(*text);
    // The scheme as written: QUrl lower-cases it, so "HTTPS://" would pass the check below.
    if (!trimmed.startsWith(QLatin1String("https:")))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userName().isEmpty()
        || !url.password().isEmpty())
        return std::nullopt;
    // QUrl forgets an empty user part ("https://@host"); the text must not carry one.
    const QString authority = trimmed.section(QStringLiteral("//"), 1).section(QLatin1Char('/'), 0, 0);
    if (authority.contains(QLatin1Char('@')))
        return std::nullopt;
    return url;
}

std::optional<QUrl> AccountProfile::photoURL(const std::optional<QUrl> &provider, const QDateTime &now) const
{
    if (!avatarSource)
        return provider;
    // A missing or unrecognised source falls through to the provider's photo.
    if (*avatarSource == QLatin1String("none"))
        return std::nullopt;
    if (*avatarSource == QLatin1String("custom")) {
        // Without an expiry time a custom photo is not shown. The comparison is strict and in
        // milliseconds: an expiry of 5000 counts at 4999 but no longer at 5000.
        if (avatarUrlExpiresAt && *avatarUrlExpiresAt > double(epoch::millisSince1970(now)))
            return secureURL(avatarUrl);
        return std::nullopt;
    }
    return provider;
}

} // namespace marl
