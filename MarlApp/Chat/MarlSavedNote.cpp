/*
 * Decodes a note opened by the user and settles which source to show for it. The note, its summary
 * and the lines array must be there; title, date and source are optional and don't fail the note.
 * Each line is decoded by itself, so one bad line costs only that line.
 */
#include "Chat/MarlSavedNote.h"

#include "Runtime/Text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace marl {

Result<MarlSavedNote::Line> MarlSavedNote::Line::decode(const QJsonValue &json)
{
    const QJsonValue text = json.toObject().value(QLatin1String("text"));
    if (!json.isObject() || !text.isString())
        return failUser(QStringLiteral("Invalid note line"));
    // Trimming serves only this test, and the line keeps its spaces.
    if (text::trimmed(text.toString()).isEmpty())
        return failUser(QStringLiteral("Empty note line"));
    const QJsonObject o = json.toObject();
    Line line{text.toString(), Kind::text};
    // A heading role is tested first, so a line with role "heading" and task "done" is a heading.
    // An unknown task string leaves the line as plain text.
    if (const QJsonValue role = o.value(QLatin1String("role")); role.isString() && role.toString() == QLatin1String("heading")) {
        line.kind = Kind::heading;
    } else if (const QJsonValue task = o.value(QLatin1String("task")); task.isString()) {
        if (task.toString() == QLatin1String("open"))
            line.kind = Kind::open;
        else if (task.toString() == QLatin1String("done"))
            line.kind = Kind::done;
    }
    return line;
}

Result<MarlSavedNote> MarlSavedNote::decode(const QJsonValue &json)
{
    const QString unreadable = QStringLiteral("Invalid saved note");
    const QJsonValue note = json.toObject().value(QLatin1String("note"));
    const QJsonValue summary = note.toObject().value(QLatin1String("summary"));
    const QJsonValue lines = summary.toObject().value(QLatin1String("lines"));
    if (!json.isObject() || !note.isObject() || !summary.isObject() || !lines.isArray())
        return failUser(unreadable);
    MarlSavedNote saved;
    if (const QJsonValue title = summary.toObject().value(QLatin1String("title")); title.isString()) {
        const QString trimmed = text::trimmed(title.toString());
        if (!trimmed.isEmpty())
            saved.title = trimmed;
    }
    if (const QJsonValue created = note.toObject().value(QLatin1String("createdAt")); created.isString())
        saved.date = TimelineTime::date(created.toString());
    for (const QJsonValue &entry : lines.toArray()) {
        // Lines that fail are skipped: of three lines with one blank, two are kept in order.
        if (auto line = Line::decode(entry))
            saved.lines.append(std::move(*line));
    }
    saved.source = noteSourceFrom(json.toObject().value(QLatin1String("sourceState")));
    return saved;
}

std::optional<MarlChatNoteReference::Source> MarlSavedNote::sourceFor(const MarlChatNoteReference &reference) const
{
    using S = MarlChatNoteReference::Source;
    if (!source)
        return reference.source;
    // A passage in the reference is kept over a window in the note; otherwise the note's own
    // source wins.
    if (*source == S::window && reference.source == S::passage)
        return S::passage;
    return source;
}

} // namespace marl
