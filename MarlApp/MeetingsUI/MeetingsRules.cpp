/*
 * Decides what the meetings page and a single meeting's view say: functions that take a Meeting,
 * the recorder's phase and a few flags, and return labels, groups, banners, meter values and
 * texts. They keep no state, and the current time is passed in, so besides the arguments only the
 * locale and time zone affect a result. MeetingsPageModel builds its list, status and meters from
 * them. Many are chains of tests in which the first match wins, so the order of the tests is
 * itself part of the rule.
 */
#include "MeetingsUI/MeetingsRules.h"

#include "Meetings/MeetingChatFiles.h"
#include "Meetings/MeetingTranscript.h"
#include "Timeline/TimelineTime.h"

#include <QLocale>
#include <QStringMatcher>

#include <algorithm>

#include <cmath>

namespace marl::MeetingsUI {

namespace {

// Separates the parts of a row's subtitle. The recording case in rowSubtitle spells the same
// separator out, so the two must change together.
const QString dot = QStringLiteral(" \u00B7 ");

bool contains(const QStringMatcher &matcher, const QString &text)
{
    return matcher.indexIn(text) >= 0;
}

// One matcher for a whole search: its tables are built once, not for every line.
bool matches(const Meeting &meeting, const QStringMatcher &matcher)
{
    if (contains(matcher, meeting.title))
        return true;
    // Notes are searched through their Markdown rendering, which is made anew for each meeting
    // whose title did not match.
    if (meeting.notes && contains(matcher, MeetingTranscript::markdown(*meeting.notes)))
        return true;
    // Lines are searched one at a time, so a phrase that runs from one line into the next is not
    // found.
    for (const MeetingLine &line : meeting.lines) {
        if (contains(matcher, line.text))
            return true;
    }
    return false;
}

} // namespace

// Takes the query as given. Unlike groups, it does not trim, so spaces around the words must match
// too.
bool matches(const Meeting &meeting, const QString &query)
{
    return matches(meeting, QStringMatcher(query, Qt::CaseInsensitive));
}

// Compares local calendar days, not elapsed hours: a meeting started at 23:50 and looked at 20
// minutes later is already "Yesterday". Any other day, a future one included, is written as a
// date.
QString dayTitle(const QDateTime &startedAt, const QDateTime &now)
{
    const QDate day = startedAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return TimelineTime::formatSkeleton(startedAt, QLocale(), QStringLiteral("MMMEd"));
}

// Keeps the order of the meetings and only compares each with the last group made, so meetings of
// one day must stand next to each other. Days in the order A, B, A would give three groups, two of
// them with the same day and title.
QList<DayGroup> groups(const QList<Meeting> &meetings, const QString &query, const QDateTime &now)
{
    // Spaces alone count as no search, and every meeting is kept.
    const QString trimmed = query.trimmed();
    const QStringMatcher matcher(trimmed, Qt::CaseInsensitive);
    QList<DayGroup> out;
    for (const Meeting &meeting : meetings) {
        if (!trimmed.isEmpty() && !matches(meeting, matcher))
            continue;
        const QDate day = meeting.startedAt.toLocalTime().date();
        if (!out.isEmpty() && out.last().day == day) {
            out.last().meetings.append(meeting);
            continue;
        }
        out.append(DayGroup{day, dayTitle(meeting.startedAt, now), {meeting}});
    }
    return out;
}

QString countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 meeting") : QStringLiteral("%1 meetings").arg(count);
}

// A meeting can fit several states but its row shows one. With failed parts and a pending sync, it
// reads partsMissing; while its notes are being written, it reads working whatever else holds.
RowStatus rowStatus(const Meeting &meeting, const std::optional<QString> &recordingID)
{
    // The recorder's id is tested first because it outranks whatever the meeting's own fields say.
    if (recordingID && *recordingID == meeting.id)
        return RowStatus::recording;
    if (meeting.phase == Meeting::Phase::transcribing || meeting.notesState == Meeting::NotesState::writing)
        return RowStatus::working;
    if (!meeting.failedParts.isEmpty())
        return RowStatus::partsMissing;
    if (meeting.phase == Meeting::Phase::done && meeting.accountSync == Meeting::AccountSync::pending)
        return RowStatus::waitingToSync;
    return RowStatus::none;
}

QString rowStatusLabel(RowStatus status)
{
    // There is no default case, so a compiler that checks enum switches can point out a new status
    // that has no label.
    switch (status) {
    case RowStatus::recording: return QStringLiteral("Recording");
    case RowStatus::working: return QStringLiteral("Working");
    case RowStatus::partsMissing: return QStringLiteral("Parts not transcribed");
    case RowStatus::waitingToSync: return QStringLiteral("Waiting to sync");
    case RowStatus::none: break;
    }
    return {};
}

QString rowStatusHelp(RowStatus status)
{
    return status == RowStatus::waitingToSync ? QStringLiteral("Waiting to sync to your Marl account") : QString();
}

QString rowSubtitle(const Meeting &meeting, const std::optional<QString> &recordingID)
{
    const QString time = QLocale().toString(meeting.startedAt.toLocalTime().time(), QLocale::ShortFormat);
    // A running recording shows only its start time and the word; length and app are left out.
    if (recordingID && *recordingID == meeting.id)
        return time + QStringLiteral(" \u00B7 recording");
    QStringList parts{time, MeetingTranscript::clock(meeting.duration)};
    if (meeting.app)
        parts.append(*meeting.app);
    return parts.join(dot);
}

QString rowSymbol(const Meeting &meeting)
{
    return meeting.source == Meeting::Source::imported ? QStringLiteral("waveform")
                                                        : QStringLiteral("bubble.left.and.bubble.right");
}

// Hidden while a call is offered, and while the meeting being recorded is the one selected. With
// another meeting selected during a recording it stays visible.
bool showsRecordControl(MeetingRecorder::Phase phase, bool offered, const std::optional<QString> &selectedID,
                        const std::optional<QString> &recordingID)
{
    if (offered)
        return false;
    const bool live = phase == MeetingRecorder::Phase::starting || phase == MeetingRecorder::Phase::recording;
    // Two empty optionals are equal, so the control is also hidden when a recording is starting
    // without an id yet and nothing is selected.
    return !(live && selectedID == recordingID);
}

bool recordPanel(MeetingRecorder::Phase phase)
{
    return phase == MeetingRecorder::Phase::starting || phase == MeetingRecorder::Phase::recording;
}

bool recordEnabled(MeetingRecorder::Phase phase, bool signedIn)
{
    // Only the stopping phase blocks a signed-in user; the control stays enabled while starting
    // and recording.
    return signedIn && phase != MeetingRecorder::Phase::stopping;
}

QString recordingStatusText(MeetingRecorder::Phase phase, bool paused)
{
    if (phase == MeetingRecorder::Phase::starting)
        return QStringLiteral("Starting\u2026");
    // Every phase but starting ends up here, so the text is meaningful only for a recorder that is
    // live.
    return paused ? QStringLiteral("Paused") : QStringLiteral("Recording");
}

bool dotPulses(MeetingRecorder::Phase phase, bool paused)
{
    return phase == MeetingRecorder::Phase::recording && !paused;
}

// Muting affects only the first meter, pausing affects both. Without captured call audio the
// second is off at level 0, whatever level came in. Callers rely on the order: You, then Call.
std::pair<Meter, Meter> meters(std::pair<float, float> levels, bool micMuted, bool paused, bool capturedCall)
{
    Meter me{QStringLiteral("You"), levels.first, micMuted || paused};
    Meter call{QStringLiteral("Call"), capturedCall ? levels.second : 0.0, capturedCall ? paused : true};
    return {me, call};
}

double meterFraction(double level)
{
    // NaN needs its own test: it is not less than 0, and std::min would return it unchanged,
    // passing it on to the bar's width. Otherwise -0.2 gives 0 and 1.3 gives 1.
    if (std::isnan(level) || level < 0)
        return 0;
    return std::min(level, 1.0);
}

double meterFillWidth(double level, double barWidth)
{
    // At least 4 wide, so a silent meter still shows a stub. A bar of 60 is filled to 30 at level
    // 0.5 and to 4 at level 0.
    return std::max(4.0, barWidth * meterFraction(level));
}

QString meterAccessibleName(const Meter &meter)
{
    return meter.label + (meter.off ? QStringLiteral(" not recorded") : QStringLiteral(" level"));
}

QString offerTitle(const QString &appName, const QString &eventTitle)
{
    if (!eventTitle.isEmpty())
        return eventTitle;
    return appName + QStringLiteral(" call detected");
}

Tab initialTab(const Meeting &meeting)
{
    // The transcript opens first only if it has words and notes neither exist nor are being
    // written. A meeting without words opens on the notes tab, whose text explains why there are
    // none.
    if (meeting.hasWords() && !meeting.notes && meeting.notesState != Meeting::NotesState::writing)
        return Tab::transcript;
    return Tab::notes;
}

// Meant for a count of at least one; banners calls it only when the list of failed parts is not
// empty.
QString failedPartsText(qsizetype count)
{
    const QString head = count == 1 ? QStringLiteral("One part") : QStringLiteral("%1 parts").arg(count);
    return head + QStringLiteral(" of this meeting could not be transcribed yet. The audio is kept on this computer.");
}

// The conditions are independent, so several banners can show together, in the order of the tests.
// A banner's action is looked up by its index, so that order matters beyond the display.
QList<Banner> banners(const Meeting &meeting, const std::optional<QString> &warning)
{
    QList<Banner> out;
    if (warning)
        out.append(Banner{*warning, true, false, BannerAction::none, {}});
    if (meeting.phase == Meeting::Phase::transcribing)
        out.append(Banner{QStringLiteral("Transcribing the last part of the meeting\u2026"), false, true, BannerAction::none, {}});
    // Waits for the done phase, so no retry is offered while the transcription is still running.
    if (meeting.phase == Meeting::Phase::done && !meeting.failedParts.isEmpty())
        out.append(Banner{failedPartsText(meeting.failedParts.size()), true, false, BannerAction::retryParts,
                          QStringLiteral("Try Again")});
    if (meeting.archiveWarning) {
        // The warning is shown in any phase, but its button only appears when there are archived
        // parts to recover and the meeting is done.
        const bool recover = !meeting.archiveParts.isEmpty() && meeting.phase == Meeting::Phase::done;
        out.append(Banner{*meeting.archiveWarning, true, false, recover ? BannerAction::recoverAudio : BannerAction::none,
                          recover ? QStringLiteral("Recover audio") : QString()});
    }
    if (meeting.interrupted)
        out.append(Banner{QStringLiteral("This recording ended unexpectedly. Review the saved transcript and audio."), false,
                          false, BannerAction::none, {}});
    // Imported files are left out, since no microphone was involved in them.
    if (!meeting.capturedCall && meeting.source == Meeting::Source::recorded)
        out.append(Banner{QStringLiteral("Only your microphone was recorded in this meeting."), false, false,
                          BannerAction::none, {}});
    return out;
}

QString exportName(const QString &title)
{
    QString name = MeetingChatFiles::safeName(title);
    // Removes the text wherever it occurs, not just at the start. If safeName leaves "Meeting ·
    // Plan" as it is, the result is "Plan.md"; a title with nothing else left becomes
    // "Untitled.md".
    name.remove(QStringLiteral("Meeting \u00B7 "));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Untitled");
    return name + QStringLiteral(".md");
}

// Has three outcomes: blank text sets the flag and carries nothing to store, unchanged text gives
// the default value, and anything else is returned as typed, with its outer spaces kept.
TitleSave titleSave(const QString &text, const QString &stored)
{
    if (text.trimmed().isEmpty())
        return TitleSave{true, std::nullopt};
    if (text == stored)
        return {};
    return TitleSave{false, text};
}

NotesPresentation notesPresentation(const Meeting &meeting, bool writerAvailable, bool syncOn)
{
    using Kind = NotesPresentation::Kind;
    // The local writer takes precedence: the button names Marl AI only when that writer is missing
    // and sync is on.
    const bool cloudOffer = !writerAvailable && syncOn;
    const QString buttonTitle = cloudOffer ? QStringLiteral("Generate with Marl AI") : QStringLiteral("Try again");
    auto message = [&](QString text, bool button) { return NotesPresentation{Kind::message, std::move(text), button, buttonTitle}; };
    auto text = [](QString t) { return NotesPresentation{Kind::text, std::move(t), false, {}}; };
    switch (meeting.notesState) {
    case Meeting::NotesState::none:
        // The most specific reason comes first. A meeting with failed parts may also have words,
        // and without this test it would be called too short although audio is still waiting to be
        // transcribed.
        if (!meeting.failedParts.isEmpty())
            return text(QStringLiteral("Finish transcribing the remaining audio to generate notes."));
        if (meeting.phase == Meeting::Phase::transcribing)
            return text(QStringLiteral("Notes are written when the transcript is complete."));
        if (meeting.hasWords())
            return message(QStringLiteral("This meeting is too short for notes. Its transcript is in the Transcript tab."), false);
        return text(QStringLiteral("Nobody spoke in this recording."));
    case Meeting::NotesState::writing:
        return NotesPresentation{Kind::writing, QStringLiteral("Writing meeting notes\u2026"), false, {}};
    case Meeting::NotesState::ready:
        // A ready state without notes gets a kind of its own, so the view is never told to show
        // content that does not exist.
        return NotesPresentation{meeting.notes ? Kind::content : Kind::nothing, {}, false, {}};
    case Meeting::NotesState::failed:
        // Here the button is offered even with failed parts, unlike in the unavailable state
        // below.
        return message(meeting.notesError.value_or(QStringLiteral("Marl could not write notes for this meeting.")), true);
    case Meeting::NotesState::unavailable:
        // Whichever writer is on hand, the button needs a complete transcript, so failed parts
        // withhold it. With neither a writer nor sync there is nothing to start, and only the hint
        // is shown.
        if (writerAvailable)
            return message(QStringLiteral("The on-device model is ready to write notes on this computer."),
                           meeting.failedParts.isEmpty());
        if (syncOn)
            return message(QStringLiteral("Marl AI can write notes from this transcript."), meeting.failedParts.isEmpty());
        return message(QStringLiteral("Turn on meeting sync to use Marl AI for notes."), false);
    }
    return {};
}

QString notesFooter(const Meeting &meeting)
{
    // An unset value counts as written on this computer.
    if (meeting.cloudNotes.value_or(false))
        return QStringLiteral("Written by Marl AI. Check important details in the transcript.");
    return QStringLiteral("Written on this computer by the on-device model. Check important details in the transcript.");
}

QList<TurnRow> turnRows(const Meeting &meeting)
{
    QList<TurnRow> out;
    // Lines are merged before they are grouped into turns, and each turn becomes one row. The row
    // keeps the start both as a number, for seeking, and as clock text, for display and the play
    // label.
    for (const MeetingTranscript::Turn &turn : MeetingTranscript::turns(MeetingTranscript::merged(meeting.lines))) {
        const QString clock = MeetingTranscript::clock(turn.start);
        out.append(TurnRow{turn.id, meeting.speaker(turn), turn.track == MeetingTrack::me, turn.start, clock,
                           QStringLiteral("Play from ") + clock, turn.text});
    }
    return out;
}

QString emptyTranscriptText(bool live)
{
    return live ? QStringLiteral("Listening for speech. Words appear after each short phrase.")
                : QStringLiteral("No words were transcribed in this meeting.");
}

} // namespace marl::MeetingsUI
