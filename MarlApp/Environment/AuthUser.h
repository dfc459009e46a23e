#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace marl {

// The signed-in user: the hosted-auth id, e-mail address, name and photo address.
struct AuthUser {
    QString id;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QUrl> avatarURL;

    bool operator==(const AuthUser &) const = default;

    QString displayName() const;
    QString initials() const;
    // True for the maker's internal test accounts (a build setting).
    bool excludedFromAnalytics(const QStringList &internalAccounts) const;

    // "id", then "email", "name" and "avatarURL" only when present.
    QJsonObject toJson() const;
    // "id" is required text; the others may be missing or null; a member of another type fails.
    static std::optional<AuthUser> fromJson(const QJsonValue &value);
};

} // namespace marl
