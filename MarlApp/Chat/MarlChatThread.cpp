/*
 * Turns service replies in JSON into chat threads, thread pages and cited web sources, and derives
 * the title and the web address the interface uses for them. Each decoder checks its required
 * members itself and sends the optional ones through the shared chatwire helpers, where a missing
 * value is fine but a wrong type is not. Failure travels upward: a bad match fails its thread, and
 * a bad thread fails its page.
 */
#include "Chat/MarlChatThread.h"

#include "Environment/BackendClient.h"
#include "Runtime/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace marl {

namespace chatwire {

// Writes to out only for a string, so on absent or wrongType the caller's value stays as it was.
// An empty string still counts as present.
Presence optionalString(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return Presence::absent;
    if (!value.isString())
        return Presence::wrongType;
    out = value.toString();
    return Presence::present;
}

Presence optionalBool(const QJsonObject &object, QLatin1StringView key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return Presence::absent;
    if (!value.isBool())
        return Presence::wrongType;
    out = value.toBool();
    return Presence::present;
}

Error corrupt()
{
    return Error::user(BackendClient::unreadableReply);
}

} // namespace chatwire

using chatwire::Presence;

Result<MarlChatThread> MarlChatThread::decode(const QJsonValue &json)
{
    // toObject() gives an empty object for a value of another type, so reading "id" before the
    // isObject() check does no harm.
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!json.isObject() || !id.isString())
        return fail(chatwire::corrupt());
    MarlChatThread thread;
    thread.id = id.toString();
    if (chatwire::optionalString(o, QLatin1String("title"), thread.title) == Presence::wrongType
        || chatwire::optionalString(o, QLatin1String("kind"), thread.kind) == Presence::wrongType
        || chatwire::optionalBool(o, QLatin1String("pinned"), thread.pinned) == Presence::wrongType)
        return fail(chatwire::corrupt());
    const QJsonValue match = o.value(QLatin1String("match"));
    // Null counts the same as a missing match. Once a match is there its excerpt is required,
    // while messageId may be left out.
    if (!match.isUndefined() && !match.isNull()) {
        const QJsonObject m = match.toObject();
        const QJsonValue excerpt = m.value(QLatin1String("excerpt"));
        if (!match.isObject() || !excerpt.isString())
            return fail(chatwire::corrupt());
        Match found{std::nullopt, excerpt.toString()};
        if (chatwire::optionalString(m, QLatin1String("messageId"), found.messageId) == Presence::wrongType)
            return fail(chatwire::corrupt());
        thread.match = found;
    }
    return thread;
}

QString MarlChatThread::displayTitle() const
{
    // The kind wins over a received title: kind "hey_marl" with title "Taxes" shows "Hey Marl". A
    // missing or empty title falls through to "New chat".
    if (kind && *kind == QLatin1String("hey_marl"))
        return QStringLiteral("Hey Marl");
    if (title && !title->isEmpty())
        return text::boundedForDisplay(*title);
    return QStringLiteral("New chat");
}

Result<MarlChatPage> MarlChatPage::decode(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue threads = o.value(QLatin1String("threads"));
    if (!json.isObject() || !threads.isArray())
        return fail(chatwire::corrupt());
    MarlChatPage page;
    for (const QJsonValue &entry : threads.toArray()) {
        auto thread = MarlChatThread::decode(entry);
        if (!thread)
            return std::unexpected(thread.error());
        page.threads.append(std::move(*thread));
    }
    // A missing or null cursor leaves nextCursor unset, but a number here fails the page even
    // though its threads have decoded.
    if (chatwire::optionalString(o, QLatin1String("nextCursor"), page.nextCursor) == Presence::wrongType)
        return fail(chatwire::corrupt());
    return page;
}

Result<MarlChatSource> MarlChatSource::decode(const QJsonValue &json)
{
    const QJsonObject o = json.toObject();
    const QJsonValue url = o.value(QLatin1String("url"));
    if (!json.isObject() || !url.isString())
        return fail(chatwire::corrupt());
    MarlChatSource source{url.toString(), std::nullopt};
    if (chatwire::optionalString(o, QLatin1String("title"), source.title) == Presence::wrongType)
        return fail(chatwire::corrupt());
    // Chosen by a web page's author: only what a view lays out is kept.
    if (source.title)
        source.title = text::boundedForDisplay(*source.title);
    return source;
}

std::optional<QList<MarlChatSource>> MarlChatSource::decodeList(const QJsonValue &json)
{
    if (!json.isArray())
        return std::nullopt;
    QList<MarlChatSource> list;
    for (const QJsonValue &entry : json.toArray()) {
        // The entry's error is dropped here, as the caller learns only that there is no list. An
        // empty array is different: it gives an empty list, not none.
        auto source = decode(entry);
        if (!source)
            return std::nullopt;
        list.append(std::move(*source));
    }
    return list;
}

std::optional<QUrl> MarlChatSource::safeURL() const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    // A relative address has an empty scheme and is turned away here, as is any scheme besides the
    // two web ones.
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    if (parsed.host().isEmpty() || !parsed.userName().isEmpty() || !parsed.password().isEmpty())
        return std::nullopt;
    return parsed;
}

} // namespace marl
