#include "Meetings/MeetingNotesPlan.h"

#include "Meetings/MeetingTranscript.h"
#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

#include <QSet>

namespace marl::MeetingNotesPlan {

namespace {

QString dropLastCharacter(const QString &text)
{
    const QString last = text::lastGrapheme(text);
    return text.left(text.size() - last.size());
}

} // namespace

QStringList pieces(const QStringList &lines, int limit, const std::function<qsizetype(const QString &)> &givenSize)
{
    const auto size = givenSize ? givenSize : [](const QString &t) { return text::graphemeCount(t); };
    QStringList out;
    QString current;
    const auto add = [&](const QString &t) {
        if (current.isEmpty())
            current = t;
        else if (size(current) + 1 + size(t) <= limit)
            current += QLatin1Char('\n') + t;
        else {
            out.append(current);
            current = t;
        }
    };
    for (const QString &line : lines) {
        if (size(line) <= limit) {
            add(line);
            continue;
        }
        QString chunk;
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (chunk.isEmpty()) {
                chunk = word;
            } else {
                QString candidate = chunk + QLatin1Char(' ') + word;
                if (size(candidate) <= limit) {
                    chunk = std::move(candidate);
                } else {
                    add(chunk);
                    chunk = word;
                }
            }
            while (size(chunk) > limit)
                chunk = dropLastCharacter(chunk);
        }
        if (!chunk.isEmpty())
            add(chunk);
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

QStringList unique(const QStringList &items, int limit)
{
    QSet<QString> keys;
    QStringList out;
    for (const QString &item : items) {
        const QString t = text::trimmed(item);
        const QString key = text::nfc(MeetingTranscript::words(t).join(QLatin1Char(' ')));
        if (t.isEmpty() || key.isEmpty() || keys.contains(key))
            continue;
        keys.insert(key);
        out.append(t);
        if (out.size() >= limit)
            break;
    }
    return out;
}

} // namespace marl::MeetingNotesPlan
