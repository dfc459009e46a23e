#pragma once

#include "Environment/AuthUser.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

namespace marl {

// The whole sign-in session as it is kept in memory and in the keychain item.
struct StoredSession {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // stored as seconds since 2001-01-01
    AuthUser user;

    bool operator==(const StoredSession &) const = default;

    QByteArray encode() const; // compact JSON
    // All four keys required; anything unreadable gives none.
    static std::optional<StoredSession> decode(const QByteArray &data);
};

// The hosted-auth service's token and verify replies (and, for `User`, the user endpoint's).
struct TokenResponse {
    struct Metadata {
        std::optional<QString> full_name;
        std::optional<QString> name;
        std::optional<QString> avatar_url;
        std::optional<QString> picture;
        bool operator==(const Metadata &) const = default;
        static std::optional<Metadata> fromJson(const QJsonValue &value);
    };
    struct Identity {
        std::optional<Metadata> identity_data;
        bool operator==(const Identity &) const = default;
    };
    struct User {
        QString id;
        std::optional<QString> email;
        std::optional<Metadata> user_metadata;
        std::optional<QList<Identity>> identities;
        bool operator==(const User &) const = default;

        // The application's view of this user: name from the metadata, the first secure photo.
        AuthUser authUser() const;
        static std::optional<User> fromJson(const QJsonValue &value);
        static std::optional<User> decode(const QByteArray &data);
    };

    QString access_token;
    QString refresh_token;
    std::optional<double> expires_in; // seconds from now
    std::optional<double> expires_at; // seconds since 1970
    std::optional<User> user;

    bool operator==(const TokenResponse &) const = default;

    // Listed keys must have their types (optional ones may be missing or null); others are ignored.
    static std::optional<TokenResponse> decode(const QByteArray &data);
};

} // namespace marl
