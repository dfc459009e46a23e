#include "Meetings/MeetingTranscript.h"

#include "Dictation/DictationText.h"
#include "Meetings/Meeting.h"
#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace marl::MeetingTranscript {

namespace {

bool endsSentence(const QString &trimmedText)
{
    const QString last = text::lastGrapheme(trimmedText);
    static const QString enders = QStringLiteral(".?!\u3002\uFF1F\uFF01");
    return last.size() == 1 && enders.contains(last.at(0));
}

bool isWordCharacter(const QString &character)
{
    const char32_t c = text::firstCodePoint(character);
    if (c == U'\'')
        return true;
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

std::optional<QString> Turn::speakerLabel() const
{
    if (!speakerID || !speakerPart)
        return std::nullopt;
    return QStringLiteral("Speaker %1 (clip %2)").arg(*speakerID + 1).arg(*speakerPart + 1);
}

QList<MeetingLine> lines(const QList<MeetingWord> &words, MeetingTrack track, qint64 part, double partStart)
{
    QList<MeetingLine> out;
    QList<MeetingWord> group;
    qsizetype count = 0;

    const auto close = [&] {
        if (group.isEmpty()) {
            count = 0;
            return;
        }
        QStringList texts;
        for (const MeetingWord &w : group)
            texts.append(w.text);
        const QString joined = DictationText::join(texts);
        if (!joined.isEmpty()) {
            const MeetingWord &first = group.first();
            MeetingLine line;
            line.id = rawValue(track) + QLatin1Char('-') + QString::number(part) + QLatin1Char('-') + QString::number(out.size());
            line.track = track;
            line.start = partStart + first.start;
            line.end = partStart + std::max(first.start, group.last().end);
            line.text = joined;
            line.speakerID = first.speaker;
            if (first.speaker)
                line.speakerPart = part;
            out.append(line);
        }
        group.clear();
        count = 0;
    };

    for (const MeetingWord &word : words) {
        const QString trimmedText = text::trimmed(word.text);
        if (trimmedText.isEmpty())
            continue;
        if (!group.isEmpty()) {
            const MeetingWord &previous = group.last();
            if (word.start - previous.end >= 1.2 || word.speaker != previous.speaker)
                close();
        }
        group.append(word);
        count += text::graphemeCount(word.text) + 1;
        if (count >= 220) {
            if (endsSentence(trimmedText) || count >= 700)
                close();
        }
    }
    close();
    return out;
}

QStringList words(const QString &input)
{
    QStringList out;
    QString current;
    for (const QString &character : text::graphemes(input.toLower())) {
        if (isWordCharacter(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            out.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

QList<MeetingLine> merged(const QList<MeetingLine> &input)
{
    QList<MeetingLine> calls;
    QList<QStringList> callWords;
    for (const MeetingLine &line : input) {
        if (line.track == MeetingTrack::them) {
            calls.append(line);
            callWords.append(words(line.text));
        }
    }

    QList<MeetingLine> out;
    for (const MeetingLine &line : input) {
        if (line.track == MeetingTrack::them) {
            out.append(line);
            continue;
        }
        const QStringList w = words(line.text);
        if (w.isEmpty()) {
            out.append(line);
            continue;
        }
        QSet<QString> vocabulary;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const MeetingLine &c = calls.at(i);
            if (c.start <= line.end + 2 && line.start - 2 <= c.end) {
                for (const QString &word : callWords.at(i))
                    vocabulary.insert(word);
            }
        }
        qsizetype m = 0;
        for (const QString &word : w) {
            if (vocabulary.contains(word))
                ++m;
        }
        if (m > 1 && double(m) >= 0.6 * double(w.size()))
            continue;
        out.append(line);
    }

    std::stable_sort(out.begin(), out.end(), [](const MeetingLine &a, const MeetingLine &b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.track != b.track)
            return a.track == MeetingTrack::them;
        return a.id < b.id;
    });
    return out;
}

QList<Turn> turns(const QList<MeetingLine> &lines)
{
    QList<Turn> out;
    double latestEnd = 0;
    for (const MeetingLine &line : lines) {
        if (!out.isEmpty()) {
            Turn &last = out.last();
            if (last.track == line.track && last.speakerID == line.speakerID && last.speakerPart == line.speakerPart
                && line.start - latestEnd < 60) {
                last.text = DictationText::join({last.text, line.text});
                latestEnd = std::max(latestEnd, line.end);
                continue;
            }
        }
        out.append(Turn{line.id, line.track, line.start, line.text, line.speakerID, line.speakerPart});
        latestEnd = std::max(latestEnd, line.end);
    }
    return out;
}

QString clock(double seconds)
{
    // A stored meeting or the transcription service may give any number: NaN and what lies before
    // the start show as the start, and a time past any meeting's length is held where it converts.
    const double whole = std::floor(seconds);
    const qint64 s = whole >= 0 ? qint64(std::min(whole, 1e12)) : 0;
    if (s < 3600)
        return QStringLiteral("%1:%2").arg((s % 3600) / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString text(const QList<MeetingLine> &lines, const std::function<QString(MeetingTrack)> &speaker)
{
    QStringList paragraphs;
    for (const Turn &turn : turns(lines)) {
        const QString label = turn.speakerLabel().value_or(QString());
        paragraphs.append(QLatin1Char('[') + clock(turn.start) + QStringLiteral("] ")
                          + (turn.speakerLabel() ? label : speaker(turn.track)) + QStringLiteral(": ") + turn.text);
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString markdown(const MeetingNotes &notes)
{
    QStringList sections;
    const QString summary = text::trimmed(notes.summary);
    if (!summary.isEmpty())
        sections.append(QStringLiteral("## Summary\n\n") + summary);
    const auto list = [&](const QStringList &items, const QString &title) {
        QStringList kept;
        for (const QString &item : items) {
            const QString t = text::trimmed(item);
            if (!t.isEmpty())
                kept.append(QStringLiteral("- ") + t);
        }
        if (!kept.isEmpty())
            sections.append(QStringLiteral("## ") + title + QStringLiteral("\n\n") + kept.join(QLatin1Char('\n')));
    };
    list(notes.keyPoints, QStringLiteral("Key points"));
    list(notes.decisions, QStringLiteral("Decisions"));
    list(notes.actionItems, QStringLiteral("Action items"));
    return sections.join(QStringLiteral("\n\n"));
}

QString markdown(const Meeting &meeting, const QString &date)
{
    QStringList blocks;
    blocks.append(QStringLiteral("# ") + meeting.title);
    blocks.append(date + QStringLiteral(" \u00B7 ") + clock(meeting.duration));
    if (meeting.notes && !meeting.notes->isEmpty())
        blocks.append(markdown(*meeting.notes));
    const QString transcript =
        text(merged(meeting.lines), [&meeting](MeetingTrack track) { return meeting.speaker(track); });
    if (!transcript.isEmpty())
        blocks.append(QStringLiteral("## Transcript\n\n") + transcript);
    return blocks.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace marl::MeetingTranscript
