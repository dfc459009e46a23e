#pragma once

#include "Runtime/Result.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace marl {

// The account's profile as the service keeps it: the chosen name and where the photo comes from.
struct AccountProfile {
    std::optional<QString> name;
    std::optional<QString> avatarSource; // "none", "custom", or the sign-in provider's photo
    std::optional<QString> avatarUrl;
    std::optional<double> avatarUrlExpiresAt; // milliseconds since 1970

    bool operator==(const AccountProfile &) const = default;

    // Missing or null members are absent; a member of another type fails the whole profile.
    static std::optional<AccountProfile> fromJson(const QJsonValue &value);

    // An https address with a host and no user name or password; anything else gives none.
    static std::optional<QUrl> secureURL(const std::optional<QString> &text);
    // Which photo the account wants, given the sign-in provider's photo.
    std::optional<QUrl> photoURL(const std::optional<QUrl> &provider, const QDateTime &now) const;
};

} // namespace marl
