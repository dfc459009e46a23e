#pragma once

#include "Meetings/MeetingLine.h"
#include "Meetings/MeetingNotes.h"
#include "Meetings/MeetingWord.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace marl {

struct Meeting;

// Pure functions over transcript values: lines from recognised words, the merged transcript,
// speaker turns and the text forms.
namespace MeetingTranscript {

// One voice's consecutive lines, for display and the text forms.
struct Turn {
    QString id;
    MeetingTrack track = MeetingTrack::me;
    double start = 0;
    QString text;
    std::optional<qint64> speakerID;
    std::optional<qint64> speakerPart;

    bool operator==(const Turn &) const = default;

    // "Speaker 1 (clip 5)" when both numbers are present.
    std::optional<QString> speakerLabel() const;
};

// The words of one part of one track as lines on the meeting's time line.
QList<MeetingLine> lines(const QList<MeetingWord> &words, MeetingTrack track, qint64 part, double partStart);
// Both tracks merged: microphone echoes of call lines dropped, sorted by time.
QList<MeetingLine> merged(const QList<MeetingLine> &lines);
// Lower-cased words: split at everything but letters, numbers and "'".
QStringList words(const QString &text);

QList<Turn> turns(const QList<MeetingLine> &lines);
// "1:05", or "1:00:00" from one hour on; negative times count as 0.
QString clock(double seconds);
// One paragraph a turn: "[0:05] You: …", turns separated by a blank line.
QString text(const QList<MeetingLine> &lines, const std::function<QString(MeetingTrack)> &speaker);
QString markdown(const MeetingNotes &notes);
QString markdown(const Meeting &meeting, const QString &date);

} // namespace MeetingTranscript

} // namespace marl
