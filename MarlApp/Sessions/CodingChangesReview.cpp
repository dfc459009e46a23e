/*
 * Turns the service's JSON reply into a review and derives from it the texts and the restore rule
 * the sheet uses. decode() is all or nothing: one malformed turn fails the whole reply, so the
 * other methods work on complete turns. They only read the review, and the turns keep the order of
 * the reply, which label() and canRestore() rely on when they treat the first as the latest.
 */
#include "Sessions/CodingChangesReview.h"

#include "Environment/BackendClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace marl {

namespace {

// An absent key reads as undefined, which is not a string, so it fails like a wrong type. On
// failure out keeps its value.
bool readString(const QJsonObject &o, QStringView key, QString &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readBool(const QJsonObject &o, QStringView key, bool &out)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

// Absent and null both read as nothing; any other type is a failure.
template<typename T>
bool readOptional(const QJsonObject &o, QStringView key, std::optional<T> &out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    // Made for bool and QString only; every type other than bool takes the string branch.
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.isBool())
            return false;
        out = v.toBool();
    } else {
        if (!v.isString())
            return false;
        out = v.toString();
    }
    return true;
}

} // namespace

Result<CodingChangesReview> CodingChangesReview::decode(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Text that does not parse gives a null document, so this test covers broken JSON as well as a
    // top level that is not an object.
    if (!doc.isObject())
        return failUser(BackendClient::unreadableReply);
    const QJsonObject top = doc.object();
    const QJsonValue turns = top.value(u"turns");
    if (!turns.isArray())
        return failUser(BackendClient::unreadableReply);

    CodingChangesReview review;
    const QJsonArray list = turns.toArray();
    review.turns.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            return failUser(BackendClient::unreadableReply);
        const QJsonObject o = element.toObject();
        Turn turn;
        if (!readString(o, u"requestId", turn.requestId) || !readString(o, u"status", turn.status)
            || !readBool(o, u"ready", turn.ready) || !readBool(o, u"restored", turn.restored)
            || !readBool(o, u"recovered", turn.recovered))
            return failUser(BackendClient::unreadableReply);
        review.turns.append(std::move(turn));
    }
    // Both may be missing: a reply with just an empty turns array decodes to a review without
    // turns or diff, while a truncated value of 1 fails the reply.
    if (!readOptional(top, u"diff", review.diff) || !readOptional(top, u"truncated", review.truncated))
        return failUser(BackendClient::unreadableReply);
    return review;
}

// The pointer leads into turns and is valid only while that list is unchanged.
const CodingChangesReview::Turn *CodingChangesReview::turn(const std::optional<QString> &requestId) const
{
    if (!requestId)
        return nullptr;
    for (const Turn &t : turns) {
        if (t.requestId == *requestId)
            return &t;
    }
    return nullptr;
}

QString CodingChangesReview::capitalized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    // Goes by code points, so a character stored as a surrogate pair is mapped whole. Only white
    // space starts a new word: "timed OUT" becomes "Timed Out", but "timed_out" becomes
    // "Timed_out".
    for (const char32_t c : text.toUcs4()) {
        const char32_t mapped = wordStart ? QChar::toUpper(c) : QChar::toLower(c);
        out += QString::fromUcs4(&mapped, 1);
        wordStart = QChar::isSpace(c);
    }
    return out;
}

QString CodingChangesReview::label(qsizetype index, const Turn &turn)
{
    // The index counts back from the latest turn, so the second entry, index 1, reads "Earlier
    // turn 1".
    const QString position = index == 0 ? QStringLiteral("Latest turn") : QStringLiteral("Earlier turn %1").arg(index);
    return position + QStringLiteral(" \u00B7 ") + (turn.restored ? QStringLiteral("Restored") : capitalized(turn.status));
}

QString CodingChangesReview::notReadyText(const Turn &turn)
{
    // The service's own word: only the exact lower-case value has its own text.
    if (turn.status == QLatin1String("unrecorded"))
        return QStringLiteral("The assistant did not confirm this turn before the next turn started.");
    return QStringLiteral("Waiting for the assistant to confirm this turn.");
}

bool CodingChangesReview::canRestore(const std::optional<QString> &selected) const
{
    if (turns.isEmpty() || !selected)
        return false;
    const Turn &latest = turns.first();
    // An empty diff blocks the restore, although CodingChangesModel::showsDiff() accepts one.
    return *selected == latest.requestId && latest.ready && !latest.recovered && !latest.restored && diff
           && !diff->isEmpty();
}

} // namespace marl
