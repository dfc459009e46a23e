#pragma once

#include "Meetings/Meeting.h"
#include "Meetings/MeetingRecorder.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace marl::MeetingsUI {

// ---- sidebar ----

// One day of the sidebar list. Keyed by its local day, so two days of different years that
// format alike stay two groups.
struct DayGroup {
    QDate day;
    QString title;
    QList<Meeting> meetings;
};

// The meetings matching `query` (trimmed; blank keeps all), in the recorder's order, cut into
// runs of one local day. `now` decides "Today" and "Yesterday".
QList<DayGroup> groups(const QList<Meeting> &meetings, const QString &query, const QDateTime &now);
// Title, then the notes' Markdown, then each line: case folded, accents kept.
bool matches(const Meeting &meeting, const QString &trimmedQuery);
QString dayTitle(const QDateTime &startedAt, const QDateTime &now);
// "1 meeting", "3 meetings".
QString countText(qsizetype count);

enum class RowStatus { none, recording, working, partsMissing, waitingToSync };
RowStatus rowStatus(const Meeting &meeting, const std::optional<QString> &recordingID);
QString rowStatusLabel(RowStatus status);
QString rowStatusHelp(RowStatus status);
QString rowSubtitle(const Meeting &meeting, const std::optional<QString> &recordingID);
QString rowSymbol(const Meeting &meeting);

// The record control shows unless a call is offered or the recording fills the detail area.
bool showsRecordControl(MeetingRecorder::Phase phase, bool offered, const std::optional<QString> &selectedID,
                        const std::optional<QString> &recordingID);
// The panel while starting or recording, else the "Record meeting" button.
bool recordPanel(MeetingRecorder::Phase phase);
bool recordEnabled(MeetingRecorder::Phase phase, bool signedIn);

// ---- recording view ----

// "Starting…", "Paused" or "Recording".
QString recordingStatusText(MeetingRecorder::Phase phase, bool paused);
bool dotPulses(MeetingRecorder::Phase phase, bool paused);

struct Meter {
    QString label;
    double level = 0;
    bool off = false;
};
// The "You" and "Call" meters.
std::pair<Meter, Meter> meters(std::pair<float, float> levels, bool micMuted, bool paused, bool capturedCall);
// The filled share of the bar: 0 for a negative or not-a-number level, at most 1.
double meterFraction(double level);
// At least 4 points.
double meterFillWidth(double level, double barWidth);
// "You level", "Call not recorded".
QString meterAccessibleName(const Meter &meter);
// The offer card's line: the event title, else "<app> call detected".
QString offerTitle(const QString &appName, const QString &eventTitle);

// ---- detail ----

enum class Tab { notes, transcript };
Tab initialTab(const Meeting &meeting);

enum class BannerAction { none, retryParts, recoverAudio };
struct Banner {
    QString text;
    bool warning = false;
    bool working = false;
    BannerAction action = BannerAction::none;
    QString actionTitle;
    bool operator==(const Banner &) const = default;
};
// The six slots in order; the first is the recorder-wide warning.
QList<Banner> banners(const Meeting &meeting, const std::optional<QString> &warning);
QString failedPartsText(qsizetype count);
// The save panel's proposed name: the chat files' safe name without its prefix, then ".md".
QString exportName(const QString &title);

// What leaving the title field does: put the stored title back, or rename to the text as typed.
struct TitleSave {
    bool restore = false;
    std::optional<QString> rename;
};
TitleSave titleSave(const QString &text, const QString &stored);

// ---- notes and transcript ----

struct NotesPresentation {
    enum class Kind { text, writing, content, nothing, message };
    Kind kind = Kind::nothing;
    QString text;
    bool button = false;
    QString buttonTitle;
};
NotesPresentation notesPresentation(const Meeting &meeting, bool writerAvailable, bool syncOn);
QString notesFooter(const Meeting &meeting);

struct TurnRow {
    QString id;
    QString speaker;
    bool me = false;
    double start = 0;
    QString clock;
    QString playLabel;
    QString text;
};
QList<TurnRow> turnRows(const Meeting &meeting);
QString emptyTranscriptText(bool live);

} // namespace marl::MeetingsUI
