#pragma once

#include "Meetings/MeetingLine.h"
#include "Meetings/MeetingNotes.h"
#include "Meetings/MeetingPartRef.h"
#include "Meetings/MeetingTranscript.h"
#include "Runtime/Result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace marl {

// The meeting record, stored as meeting.json in the meeting's folder.
struct Meeting {
    enum class Phase { recording, transcribing, done };
    enum class Source { recorded, imported };
    enum class NotesState { none, writing, ready, failed, unavailable };
    enum class AccountSync { pending, synced };

    std::optional<AccountSync> accountSync;
    std::optional<bool> cloudNotes;
    QString id;
    QString title;
    bool named = false;
    QDateTime startedAt;
    double duration = 0;
    Phase phase = Phase::recording;
    QList<MeetingLine> lines;
    std::optional<MeetingNotes> notes;
    NotesState notesState = NotesState::none;
    std::optional<QString> notesError;
    QList<MeetingPartRef> failedParts;
    QList<MeetingPartRef> archiveParts;
    std::optional<QString> archiveWarning;
    std::optional<bool> keepsAudio;
    bool capturedCall = true;
    bool interrupted = false;
    Source source = Source::recorded;
    std::optional<QString> app;
    QStringList attendees;

    bool operator==(const Meeting &) const = default;

    // A new record; without a title it gets the placeholder and is not named.
    static Meeting create(QString id, QDateTime startedAt, std::optional<QString> title = std::nullopt);
    // "Meeting at 9:05 AM", in the local time zone.
    static QString placeholderTitle(const QDateTime &date);

    QList<MeetingLine> transcript() const; // merged, echoes dropped, in time order
    bool hasWords() const { return !lines.isEmpty(); }
    QString speaker(MeetingTrack track) const;
    QString speaker(const MeetingTranscript::Turn &turn) const;

    // The stored form; keys are the field names, dates ISO-8601 in UTC without fractions.
    QJsonObject toJson() const;
    // Tolerant reading: only a missing or bad id or start date, an unknown account-sync state or a
    // cloud-notes flag of another type makes the record unreadable (an error result).
    static Result<Meeting> fromJson(const QJsonObject &object);
};

QString rawValue(Meeting::Phase phase);
QString rawValue(Meeting::Source source);
QString rawValue(Meeting::NotesState state);
QString rawValue(Meeting::AccountSync sync);
template<>
std::optional<Meeting::Phase> fromRaw<Meeting::Phase>(const QString &raw);
template<>
std::optional<Meeting::Source> fromRaw<Meeting::Source>(const QString &raw);
template<>
std::optional<Meeting::NotesState> fromRaw<Meeting::NotesState>(const QString &raw);
template<>
std::optional<Meeting::AccountSync> fromRaw<Meeting::AccountSync>(const QString &raw);

} // namespace marl
