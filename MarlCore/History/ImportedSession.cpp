/*
 * Reads an imported conversation's record, derives its identity and date, and finds the live
 * session that matches it. parseSessionID is the one gate for session ids, both for the JSON
 * record and for the ids in a snapshot.
 */
#include "History/ImportedSession.h"

#include "History/HistoryJson.h"

#include <QRegularExpression>

#include <cmath>

namespace marl {

QString ImportedSession::id() const
{
    // The provider is part of the id, so equal session ids from two providers stay distinct.
    return rawValue(provider) + u'/' + sessionID.toString(QUuid::WithoutBraces).toLower();
}

QDateTime ImportedSession::modifiedDate() const
{
    // QDateTime's own range ends well before 2^53 milliseconds.
    if (!std::isfinite(modified) || std::fabs(modified) > 8.64e15)
        return {};
    // floor also rounds down before 1970: -0.5 becomes -1, where a plain cast would give 0. The
    // range test above must come first, since casting NaN or a huge value is undefined.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(modified)), Qt::UTC);
}

std::optional<MacSession> ImportedSession::liveSession(const MacSnapshot &snapshot,
                                                       const std::optional<QString> &device) const
{
    if (!device)
        return std::nullopt;
    for (const MacSession &s : snapshot.sessions) {
        if (s.deviceId() != *device || s.provider() != provider)
            continue;
        // Comparing parsed ids makes letter case irrelevant, and an id that is not a UUID simply
        // does not match.
        const auto id = parseSessionID(s.id());
        if (id && *id == sessionID && snapshot.isLive(s))
            return s;
    }
    return std::nullopt;
}

std::optional<ImportedSession> ImportedSession::fromJson(const QJsonObject &o)
{
    namespace j = historyjson;
    ImportedSession s;
    if (!j::provider(o, QStringLiteral("provider"), s.provider) || !j::sessionID(o, QStringLiteral("sessionID"), s.sessionID)
        || !j::text(o, QStringLiteral("project"), s.project) || !j::text(o, QStringLiteral("title"), s.title)
        || !j::number(o, QStringLiteral("modified"), s.modified))
        return std::nullopt;
    return s;
}

std::optional<QUuid> ImportedSession::parseSessionID(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (text.size() != 36 || !form.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString returns the null UUID for a failure and for the all-zero text alike, so the text
    // itself tells them apart.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

QString ImportedSession::sessionIDText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace marl
