/*
 * Reads and writes the JSON of a sign-in: the authentication service's replies and the session
 * kept in the keychain. TokenResponse::decode hands the reply's "user" to User::fromJson, which in
 * turn reads metadata and identities, and authUser then flattens that nested shape into the
 * AuthUser a StoredSession carries. Parsing is all or nothing: a listed member of the wrong type
 * makes the whole value none instead of a partly filled one. Nothing here holds state between
 * calls.
 */
#include "Environment/AuthTokens.h"

#include "Environment/AccountProfile.h"
#include "Runtime/IsoDate.h"
#include "Runtime/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace marl {

namespace {

// QJsonObject::value returns Undefined for a missing key, so a missing member and an explicit null
// are treated alike.
bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// An optional text member: missing or null is none; another type sets ok to false.
std::optional<QString> optionalText(const QJsonObject &o, QStringView key, bool &ok)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    if (!v.isString()) {
        // The flag is only ever lowered, so a caller can read several members with the same one
        // and test it once at the end.
        ok = false;
        return std::nullopt;
    }
    return v.toString();
}

// Keeps the contract of optionalText: none with ok untouched means absent, none with ok lowered
// means present but not readable as a number.
std::optional<double> optionalNumber(const QJsonObject &o, QStringView key, bool &ok)
{
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    const auto n = json::number(v);
    if (!n)
        ok = false;
    return n;
}

std::optional<QJsonObject> objectOf(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Valid JSON whose top level is an array is refused as well, because every reader here looks
    // members up by key.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

QByteArray StoredSession::encode() const
{
    // The keys must stay the ones decode reads, or sessions already in the keychain become
    // unreadable. The expiry counts from 2001, whereas TokenResponse::expires_at counts from 1970,
    // so the two numbers are not interchangeable.
    const QJsonObject o{{QStringLiteral("accessToken"), accessToken},
                        {QStringLiteral("refreshToken"), refreshToken},
                        {QStringLiteral("expiresAt"), epoch::secondsSince2001(expiresAt)},
                        {QStringLiteral("user"), user.toJson()}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<StoredSession> StoredSession::decode(const QByteArray &data)
{
    const auto o = objectOf(data);
    if (!o)
        return std::nullopt;
    const QJsonValue access = o->value(u"accessToken");
    const QJsonValue refresh = o->value(u"refreshToken");
    const auto expires = json::number(o->value(u"expiresAt"));
    const auto user = AuthUser::fromJson(o->value(u"user"));
    // A missing key reads as Undefined, which is not a string, so this one test covers both
    // absence and a wrong type.
    if (!access.isString() || !refresh.isString() || !expires || !user)
        return std::nullopt;
    const auto date = epoch::fromSecondsSince2001(*expires);
    if (!date)
        return std::nullopt;
    return StoredSession{access.toString(), refresh.toString(), *date, *user};
}

std::optional<TokenResponse::Metadata> TokenResponse::Metadata::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    bool ok = true;
    // One shared flag covers the four members: {"full_name": 5, "name": "Ann"} gives none, not a
    // Metadata holding only the name.
    Metadata m{optionalText(o, u"full_name", ok), optionalText(o, u"name", ok), optionalText(o, u"avatar_url", ok),
               optionalText(o, u"picture", ok)};
    if (!ok)
        return std::nullopt;
    return m;
}

std::optional<TokenResponse::User> TokenResponse::User::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!o.value(u"id").isString())
        return std::nullopt;
    bool ok = true;
    User user;
    user.id = o.value(u"id").toString();
    user.email = optionalText(o, u"email", ok);
    if (const QJsonValue meta = o.value(u"user_metadata"); !absent(meta)) {
        user.user_metadata = Metadata::fromJson(meta);
        if (!user.user_metadata)
            ok = false;
    }
    // Missing or null leaves identities as none, while an empty array gives a list with no
    // entries. Any malformed element refuses the whole user.
    if (const QJsonValue ids = o.value(u"identities"); !absent(ids)) {
        if (!ids.isArray())
            return std::nullopt;
        QList<Identity> list;
        for (const QJsonValue &element : ids.toArray()) {
            if (!element.isObject())
                return std::nullopt;
            Identity identity;
            if (const QJsonValue data = element.toObject().value(u"identity_data"); !absent(data)) {
                identity.identity_data = Metadata::fromJson(data);
                if (!identity.identity_data)
                    return std::nullopt;
            }
            // An identity without identity_data is still appended, so the list keeps the length
            // and order of the reply; authUser skips such entries.
            list.append(identity);
        }
        user.identities = list;
    }
    if (!ok)
        return std::nullopt;
    return user;
}

std::optional<TokenResponse::User> TokenResponse::User::decode(const QByteArray &data)
{
    const auto o = objectOf(data);
    return o ? fromJson(*o) : std::nullopt;
}

AuthUser TokenResponse::User::authUser() const
{
    AuthUser out;
    out.id = id;
    out.email = email;
    // A present full_name wins even when it is blank. AuthUser::displayName then passes over the
    // blank text and goes on to the e-mail address, not to the metadata's name.
    if (user_metadata)
        out.name = user_metadata->full_name ? user_metadata->full_name : user_metadata->name;
    // An avatar_url that secureURL turns down does not end the search; picture is tried next.
    const auto photo = [](const Metadata &m) -> std::optional<QUrl> {
        if (auto url = AccountProfile::secureURL(m.avatar_url))
            return url;
        return AccountProfile::secureURL(m.picture);
    };
    if (user_metadata)
        out.avatarURL = photo(*user_metadata);
    // Identities are consulted only when the user's own metadata gave no photo, and the first one
    // with an acceptable address wins, so the order of the reply matters.
    if (!out.avatarURL && identities) {
        for (const Identity &identity : *identities) {
            if (identity.identity_data) {
                if (auto url = photo(*identity.identity_data)) {
                    out.avatarURL = url;
                    break;
                }
            }
        }
    }
    return out;
}

std::optional<TokenResponse> TokenResponse::decode(const QByteArray &data)
{
    const auto o = objectOf(data);
    if (!o)
        return std::nullopt;
    const QJsonValue access = o->value(u"access_token");
    const QJsonValue refresh = o->value(u"refresh_token");
    if (!access.isString() || !refresh.isString())
        return std::nullopt;
    bool ok = true;
    TokenResponse r;
    r.access_token = access.toString();
    r.refresh_token = refresh.toString();
    r.expires_in = optionalNumber(*o, u"expires_in", ok);
    r.expires_at = optionalNumber(*o, u"expires_at", ok);
    // A reply without a user still decodes, so callers must be ready for none here. A user that is
    // present but malformed fails the whole reply, tokens included.
    if (const QJsonValue user = o->value(u"user"); !absent(user)) {
        r.user = User::fromJson(user);
        if (!r.user)
            ok = false;
    }
    if (!ok)
        return std::nullopt;
    return r;
}

} // namespace marl
