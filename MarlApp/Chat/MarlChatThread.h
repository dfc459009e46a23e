#pragma once

#include "Runtime/Result.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace marl {

// One chat thread as listed or found by search.
struct MarlChatThread {
    struct Match {
        std::optional<QString> messageId;
        QString excerpt;
        bool operator==(const Match &) const = default;
    };

    QString id;
    std::optional<QString> title;
    std::optional<QString> kind; // "hey_marl" has a fixed title
    std::optional<bool> pinned;
    std::optional<Match> match; // search results only

    static Result<MarlChatThread> decode(const QJsonValue &json);
    QString displayTitle() const;

    bool operator==(const MarlChatThread &) const = default;
};

// One page of the thread list; all of its threads or none.
struct MarlChatPage {
    QList<MarlChatThread> threads;
    std::optional<QString> nextCursor; // none: no further page

    static Result<MarlChatPage> decode(const QJsonValue &json);
    bool operator==(const MarlChatPage &) const = default;
};

// A web source cited by a reply.
struct MarlChatSource {
    QString url; // as received
    std::optional<QString> title;

    static Result<MarlChatSource> decode(const QJsonValue &json);
    // An array of sources, whole or not at all: none when it is no array or one entry fails.
    static std::optional<QList<MarlChatSource>> decodeList(const QJsonValue &json);
    // An absolute http(s) address with a host and no user information, else none.
    std::optional<QUrl> safeURL() const;

    bool operator==(const MarlChatSource &) const = default;
};

namespace chatwire {
// An optional member: absent or null is none, another type fails the record.
enum class Presence { absent, present, wrongType };
Presence optionalString(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out);
Presence optionalBool(const QJsonObject &object, QLatin1StringView key, std::optional<bool> &out);
// The reply failed to decode as what was asked for.
Error corrupt();
} // namespace chatwire

inline size_t qHash(const MarlChatSource &s, size_t seed = 0)
{
    return qHashMulti(seed, s.url, s.title.value_or(QString()), s.title.has_value());
}

} // namespace marl
