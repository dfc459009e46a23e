/*
 * Works out how a signed-in user is shown and converts the user to and from JSON. displayName
 * falls back from the name to the e-mail address to a fixed text, and initials builds on its
 * result, so both have something to show for a user with neither. toJson and fromJson are a pair
 * that StoredSession uses for its "user" member, so their keys must change together.
 */
#include "Environment/AuthUser.h"

#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

namespace marl {

namespace {

// Spaces and tabs, not line breaks.
bool hasVisibleCharacter(const QString &text)
{
    for (const QChar c : text) {
        // The category test also takes in spaces such as the no-break space, so a name made only
        // of those counts as blank.
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return true;
    }
    return false;
}

} // namespace

QString AuthUser::displayName() const
{
    if (name && hasVisibleCharacter(*name))
        return *name;
    if (email) {
        const QStringList pieces = email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            return pieces.first();
    }
    return QStringLiteral("Marl user");
}

QString AuthUser::initials() const
{
    QString result;
    int taken = 0;
    QString piece;
    const QString display = displayName();
    // Ends the current piece and takes its first grapheme while fewer than two are taken. Empty
    // pieces use up no place, so "Ann  Lee" with two spaces still gives "AL"; "ann.b-lee" gives
    // "AB" and drops the third.
    const auto flush = [&] {
        if (!piece.isEmpty() && taken < 2) {
            result += text::graphemePrefix(piece, 1);
            ++taken;
        }
        piece.clear();
    };
    for (const QChar c : display) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            flush();
        else
            piece += c;
    }
    // The last piece has no separator after it; without this call "Ann Lee" would give only "A".
    flush();
    // Reached when the display name consists of separators alone, such as "...".
    if (result.isEmpty())
        result = QStringLiteral("M");
    return result.toUpper();
}

bool AuthUser::excludedFromAnalytics(const QStringList &internalAccounts) const
{
    if (!email)
        return false;
    // Only the user's address is normalised. The entries of the list are compared as they stand,
    // so they must already be trimmed and in lower case to match.
    const QString normalised = text::trimmed(*email).toLower();
    return internalAccounts.contains(normalised);
}

QJsonObject AuthUser::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id}};
    if (email)
        o.insert(QStringLiteral("email"), *email);
    if (name)
        o.insert(QStringLiteral("name"), *name);
    // The fully encoded form is what lets the strict parse in fromJson accept the address again.
    if (avatarURL)
        o.insert(QStringLiteral("avatarURL"), avatarURL->toString(QUrl::FullyEncoded));
    return o;
}

std::optional<AuthUser> AuthUser::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    if (!o.value(u"id").isString())
        return std::nullopt;
    bool ok = true;
    // For a member of the wrong type this returns empty text, which never gets out: the lowered
    // flag makes fromJson return none.
    const auto text = [&](QStringView key) -> std::optional<QString> {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            ok = false;
        return v.toString();
    };
    AuthUser user;
    user.id = o.value(u"id").toString();
    user.email = text(u"email");
    user.name = text(u"name");
    if (const auto avatar = text(u"avatarURL")) {
        const QUrl url(*avatar, QUrl::StrictMode);
        // An invalid photo address refuses the whole user, and with it the StoredSession being
        // decoded.
        if (!url.isValid())
            ok = false;
        user.avatarURL = url;
    }
    if (!ok)
        return std::nullopt;
    return user;
}

} // namespace marl
