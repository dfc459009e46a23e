#pragma once

#include "Runtime/Result.h"
#include "Timeline/TimelineTime.h"
#include "Workspace/Lenient.h"

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace marl {

// A reply's pointer at a note the user saved with the service.
struct MarlChatNoteReference {
    // Where the note came from.
    enum class Source { passage, window, unlinked };

    QString id;                  // passes validID
    QString title;               // trimmed; 1 to 300 UTF-16 units
    std::optional<QDateTime> date;
    std::optional<Source> source;
    bool starred = false;

    // "Invalid note reference" for an id or title that breaks its rule.
    static Result<MarlChatNoteReference> decode(const QJsonValue &json);

    // Not empty, at most 128 code points, no U+0000.
    static bool validID(const QString &id);
    // The tolerant entries without empty slots, the first of each id, at most six.
    static QList<MarlChatNoteReference> choices(const std::optional<QList<Lenient<MarlChatNoteReference>>> &entries);
    static QList<Lenient<MarlChatNoteReference>> lenientList(const QJsonValue &json, bool *isArray = nullptr);

    // The time label of this reference among the listed ones: the time, with seconds when two
    // notes of the same title share the minute, and its position when they share the second too.
    std::optional<QString> resultTime(const QList<MarlChatNoteReference> &among, const GregorianCalendar &calendar,
                                      const QLocale &locale) const;

    // The views' form, {id, title, date (when dated), source (its raw value, when known), starred},
    // and back (none without a text id and title).
    QVariantMap toVariant() const;
    static std::optional<MarlChatNoteReference> fromVariant(const QVariant &value);
    static QVariantList toVariantList(const QList<MarlChatNoteReference> &notes);
    static QList<MarlChatNoteReference> listFromVariant(const QVariant &value);

    static inline const QString invalid = QStringLiteral("Invalid note reference");

    bool operator==(const MarlChatNoteReference &) const = default;
};

QString rawValue(MarlChatNoteReference::Source source);
std::optional<MarlChatNoteReference::Source> noteSourceFrom(const QJsonValue &json);

inline size_t qHash(const MarlChatNoteReference &r, size_t seed = 0)
{
    return qHashMulti(seed, r.id, r.title, r.date ? r.date->toMSecsSinceEpoch() : Q_INT64_C(-1),
                      r.source ? int(*r.source) : -1, r.starred);
}

} // namespace marl
