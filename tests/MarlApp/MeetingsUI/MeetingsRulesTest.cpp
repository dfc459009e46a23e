// The meetings page's rules as plain functions: search and day groups, the row's subtitle and
// status, the record control, the recording view's status and meters, the detail's first tab,
// banners, export name and title save, the notes states and the transcript turns.
#include "MeetingsUI/MeetingsRules.h"

#include "Meetings/MeetingTranscript.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <ctime>
#include <limits>

using namespace marl;
using namespace marl::MeetingsUI;
using Phase = MeetingRecorder::Phase;

namespace {

// Shared fixture: it pins the time zone and locale for the whole suite, fixes the current time,
// and offers small builders. A test states only the fields its rule depends on, and expected
// strings such as day titles come out the same on every machine.
class MeetingsRules : public ::testing::Test {
protected:
    // Runs once before the first test of this suite. The environment and the default locale belong
    // to the process, and nothing here restores them, so suites that run later in the same binary
    // see them too.
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Europe/Berlin");
        // The C library reads TZ again only when told to, so this must follow qputenv; without it
        // a zone cached earlier could still decide what counts as local time.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Local wall-clock times of the fixed zone.
    static QDateTime local(int y, int mo, int d, int h, int mi)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin")).toUTC();
    }
    static Meeting meeting(const QString &id, const QDateTime &at, const QString &title = QStringLiteral("Weekly sync"))
    {
        Meeting m = Meeting::create(id, at, title);
        // Finished is the neutral starting point: a meeting still transcribing would change the
        // row status, the banners and the notes text. Tests that need another phase set it
        // afterwards.
        m.phase = Meeting::Phase::done;
        return m;
    }
    static MeetingLine line(const QString &text, double start = 1, MeetingTrack track = MeetingTrack::me)
    {
        // Members are filled by position, so the order here must follow the struct. The id comes
        // from the start time (start 1 gives "l1"), so two lines with the same start would share
        // an id; each line lasts one second.
        return MeetingLine{QStringLiteral("l") + QString::number(start), track, start, start + 1, text, {}, {}};
    }
    // Flattens groups into strings such as "Today: t2,t1", so one comparison checks the group
    // order, the titles and the order of meetings inside each group.
    static QStringList titles(const QList<DayGroup> &groups)
    {
        QStringList out;
        for (const DayGroup &g : groups) {
            QStringList ids;
            for (const Meeting &m : g.meetings)
                ids << m.id;
            out << g.title + QStringLiteral(": ") + ids.join(QLatin1Char(','));
        }
        return out;
    }
    // A Wednesday morning, 09:00 UTC. Tests pass this in instead of reading the clock, which keeps
    // "Today" and "Yesterday" stable whenever the suite runs.
    const QDateTime now = local(2026, 3, 4, 10, 0);
};

TEST_F(MeetingsRules, SearchLooksAtTitleNotesAndLinesCaseFoldedButAccentSensitive)
{
    Meeting review = meeting(QStringLiteral("a"), now, QStringLiteral("Design review"));
    Meeting resume = meeting(QStringLiteral("b"), now, QStringLiteral("Résumé talk"));
    Meeting decided = meeting(QStringLiteral("c"), now, QStringLiteral("Planning"));
    // The word "decisions" stands nowhere in this data. The query for it can match only through
    // the heading that is generated when the notes are turned into text.
    decided.notes = MeetingNotes{QStringLiteral("We met."), {}, {QStringLiteral("Ship Friday")}, {}};
    Meeting spoken = meeting(QStringLiteral("d"), now, QStringLiteral("Call"));
    // The second line gets start 2 so that its id differs from the first. The searched word sits
    // in that line, which shows that the search goes beyond the first one.
    spoken.lines = {line(QStringLiteral("first")), line(QStringLiteral("the budget is fine"), 2)};
    const QList<Meeting> all{review, resume, decided, spoken};

    // Expected ids are in input order. The rows show that a query matches inside words, that
    // surrounding white space is ignored, and that a query of white space alone filters nothing.
    // "resume" finds nothing because accents count, while "REVIEW" finds "Design review" because
    // case does not.
    struct Case {
        const char *query;
        QStringList ids;
    } cases[] = {
        {"REVIEW", {"a"}},
        {"resume", {}},
        {"Résumé", {"b"}},
        {"decisions", {"c"}},   // the notes' Markdown heading
        {"Ship fri", {"c"}},
        {"BUDGET", {"d"}},       // the second line
        {"view", {"a"}},         // inside a word
        {"   ", {"a", "b", "c", "d"}},
        {"  review\n", {"a"}},
        {"nothing here", {}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        // All four meetings share one instant, so the grouping cannot reorder them; the ids are
        // gathered across groups because only the filter matters here. fromUtf8 is needed for the
        // accented query.
        for (const DayGroup &g : groups(all, QString::fromUtf8(c.query), now))
            for (const Meeting &m : g.meetings)
                ids << m.id;
        EXPECT_EQ(ids, c.ids) << c.query;
    }
}

TEST_F(MeetingsRules, DaysGroupByLocalDayInListOrder)
{
    // The first three entries straddle local midnight: t1 is one minute after it and y1 one minute
    // before. In UTC both fall on March 3, so grouping by UTC day would put t1 under "Yesterday".
    const QList<Meeting> list{
        meeting(QStringLiteral("t2"), local(2026, 3, 4, 9, 0)),
        meeting(QStringLiteral("t1"), local(2026, 3, 4, 0, 1)),
        meeting(QStringLiteral("y1"), local(2026, 3, 3, 23, 59)),
        meeting(QStringLiteral("o1"), local(2026, 3, 1, 12, 0)),
        // Same weekday, month and day a year apart would look alike only in other years; the key
        // is the day, so they never merge.
        meeting(QStringLiteral("o2"), local(2025, 3, 1, 12, 0)),
    };
    const QList<DayGroup> out = groups(list, QString(), now);
    // Titles carry no year: March 1 is a Sunday in 2026 and a Saturday in 2025, and only the
    // weekday tells the two apart on screen.
    EXPECT_EQ(titles(out), (QStringList{"Today: t2,t1", "Yesterday: y1", "Sun, Mar 1: o1", "Sat, Mar 1: o2"}));

    // Two alike-looking days (same weekday) of different years with one between stay apart.
    const QList<Meeting> alike{meeting(QStringLiteral("p"), local(2026, 2, 2, 9, 0)),
                               meeting(QStringLiteral("q"), local(2026, 1, 20, 9, 0)),
                               meeting(QStringLiteral("r"), local(2015, 2, 2, 9, 0))};
    const QList<DayGroup> apart = groups(alike, QString(), now);
    // A fatal check, because the lines below index up to element 2 and reading past the end of a
    // QList is undefined.
    ASSERT_EQ(apart.size(), 3);
    // February 2 is a Monday in both 2026 and 2015, so the two titles are identical. Code that
    // needs to identify a group must therefore use its day, not its title.
    EXPECT_EQ(apart[0].title, apart[2].title);
    EXPECT_NE(apart[0].day, apart[2].day);
}

TEST_F(MeetingsRules, CountIgnoresTheSearch)
{
    // Only exactly one takes the singular, so zero reads as a plural. The function receives a bare
    // number and no query, so the caller decides which total is shown.
    EXPECT_EQ(countText(0), QStringLiteral("0 meetings"));
    EXPECT_EQ(countText(1), QStringLiteral("1 meeting"));
    EXPECT_EQ(countText(3), QStringLiteral("3 meetings"));
}

// The order of precedence is recording, working, parts missing, waiting to sync, none. Several
// rows set more than one condition at once, so moving a rule in that order makes a named row fail.
TEST_F(MeetingsRules, RowStatusFirstRuleWins)
{
    const MeetingPartRef part{MeetingTrack::me, 0, 0};
    struct Case {
        const char *name;
        bool recordingThis;
        Meeting::Phase phase;
        Meeting::NotesState notes;
        bool failed;
        std::optional<Meeting::AccountSync> sync;
        RowStatus status;
        const char *label;
    } cases[] = {
        {"recording beats all", true, Meeting::Phase::transcribing, Meeting::NotesState::writing, true,
         Meeting::AccountSync::pending, RowStatus::recording, "Recording"},
        {"transcribing with failed parts", false, Meeting::Phase::transcribing, Meeting::NotesState::none, true, std::nullopt,
         RowStatus::working, "Working"},
        {"writing notes", false, Meeting::Phase::done, Meeting::NotesState::writing, false, std::nullopt, RowStatus::working,
         "Working"},
        {"failed beats pending sync", false, Meeting::Phase::done, Meeting::NotesState::ready, true,
         Meeting::AccountSync::pending, RowStatus::partsMissing, "Parts not transcribed"},
        {"pending sync", false, Meeting::Phase::done, Meeting::NotesState::ready, false, Meeting::AccountSync::pending,
         RowStatus::waitingToSync, "Waiting to sync"},
        {"synced", false, Meeting::Phase::done, Meeting::NotesState::ready, false, Meeting::AccountSync::synced,
         RowStatus::none, ""},
        {"no sync state", false, Meeting::Phase::done, Meeting::NotesState::ready, false, std::nullopt, RowStatus::none, ""},
    };
    for (const Case &c : cases) {
        Meeting m = meeting(QStringLiteral("m"), now);
        m.phase = c.phase;
        m.notesState = c.notes;
        m.accountSync = c.sync;
        if (c.failed)
            m.failedParts = {part};
        // The other rows still have a recording in progress, just for a different id. This proves
        // that the rule compares ids and does not merely ask whether anything is being recorded.
        const std::optional<QString> recording = c.recordingThis ? std::optional<QString>(QStringLiteral("m"))
                                                                 : std::optional<QString>(QStringLiteral("other"));
        EXPECT_EQ(rowStatus(m, recording), c.status) << c.name;
        // Looks up the label of the expected status, not of the returned one, so a wrong status
        // and a wrong label show up as separate failures.
        EXPECT_EQ(rowStatusLabel(c.status), QString::fromLatin1(c.label)) << c.name;
    }
    EXPECT_EQ(rowStatusHelp(RowStatus::waitingToSync), QStringLiteral("Waiting to sync to your Marl account"));
}

TEST_F(MeetingsRules, RowSubtitleAndSymbol)
{
    Meeting m = meeting(QStringLiteral("m"), local(2026, 3, 4, 9, 5));
    // The fraction is cut off, not rounded: 65.9 seconds reads 1:05, where rounding would give
    // 1:06.
    m.duration = 65.9;
    // Formatted through QLocale instead of written out, so the expectation follows the short time
    // format of the Qt in use. It also demands local time: the meeting is stored as 08:05 UTC but
    // must show 9:05.
    const QString time = QLocale().toString(QTime(9, 5), QLocale::ShortFormat);
    EXPECT_EQ(rowSubtitle(m, std::nullopt), time + QStringLiteral(" \u00B7 1:05"));
    m.app = QStringLiteral("Zoom");
    // The recording id "x" belongs to another meeting, so this row keeps its duration; the app
    // name is added last and only when there is one.
    EXPECT_EQ(rowSubtitle(m, QStringLiteral("x")), time + QStringLiteral(" \u00B7 1:05 \u00B7 Zoom"));
    // While this very meeting is being recorded, one word replaces both the duration and the app
    // name.
    EXPECT_EQ(rowSubtitle(m, QStringLiteral("m")), time + QStringLiteral(" \u00B7 recording"));
    EXPECT_EQ(rowSymbol(m), QStringLiteral("bubble.left.and.bubble.right"));
    m.source = Meeting::Source::imported;
    EXPECT_EQ(rowSymbol(m), QStringLiteral("waveform"));
}

// When idle, the control shows unless an offer is up. While starting or recording it shows only if
// the selected meeting is not the one being recorded. While stopping it shows even for that
// meeting, but without the panel and disabled.
TEST_F(MeetingsRules, RecordControlByPhase)
{
    // Typed constants keep an absent id distinct from an empty string. In the idle rows both ids
    // are absent and therefore equal, yet the control can show, so the id comparison does not
    // apply there.
    const std::optional<QString> none;
    const std::optional<QString> rec = QStringLiteral("r");
    const std::optional<QString> other = QStringLiteral("o");
    struct Case {
        Phase phase;
        bool offered;
        std::optional<QString> selected, recording;
        bool shows, panel, enabledSignedIn;
    } cases[] = {
        {Phase::idle, false, none, none, true, false, true},
        {Phase::idle, true, none, none, false, false, true},
        {Phase::starting, false, none, none, false, true, true},  // two absent ids are equal
        {Phase::starting, false, other, none, true, true, true},
        {Phase::recording, false, rec, rec, false, true, true},
        {Phase::recording, false, other, rec, true, true, true},
        {Phase::stopping, false, rec, rec, true, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(showsRecordControl(c.phase, c.offered, c.selected, c.recording), c.shows) << rawValue(c.phase).toStdString();
        EXPECT_EQ(recordPanel(c.phase), c.panel) << rawValue(c.phase).toStdString();
        EXPECT_EQ(recordEnabled(c.phase, true), c.enabledSignedIn) << rawValue(c.phase).toStdString();
        // Being signed out disables the control in every phase of the table, including those where
        // it would otherwise be enabled.
        EXPECT_FALSE(recordEnabled(c.phase, false));
    }
}

TEST_F(MeetingsRules, RecordingStatusAndDot)
{
    // The phase is looked at before the pause flag, so a paused recorder that is still starting
    // says it is starting.
    EXPECT_EQ(recordingStatusText(Phase::starting, true), QStringLiteral("Starting\u2026"));
    EXPECT_EQ(recordingStatusText(Phase::recording, true), QStringLiteral("Paused"));
    EXPECT_EQ(recordingStatusText(Phase::recording, false), QStringLiteral("Recording"));
    EXPECT_EQ(recordingStatusText(Phase::stopping, false), QStringLiteral("Recording"));
    // The dot needs both the recording phase and no pause. While stopping it is still, although
    // the text above continues to say "Recording".
    EXPECT_TRUE(dotPulses(Phase::recording, false));
    EXPECT_FALSE(dotPulses(Phase::recording, true));
    EXPECT_FALSE(dotPulses(Phase::starting, false));
    EXPECT_FALSE(dotPulses(Phase::stopping, false));
}

TEST_F(MeetingsRules, MetersAndTheirFill)
{
    // Comparisons with NaN are false, so a plain clamp can let it through and yield a NaN width.
    // The rule has to turn it into an empty meter.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is limited to 0 through 1, then scaled to the track width with a floor of 4 so
    // that a sliver stays visible. On a track of 140, level 0.01 would be 1.4 wide and becomes 4,
    // 0.5 gives 70, and 3 is cut to 1 and gives 140.
    struct Case {
        double level;
        double fraction;
        double width;
    } cases[] = {{0, 0, 4}, {-1, 0, 4}, {nan, 0, 4}, {0.01, 0.01, 4}, {0.5, 0.5, 70}, {1, 1, 140}, {3, 1, 140}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(meterFraction(c.level), c.fraction) << c.level;
        EXPECT_DOUBLE_EQ(meterFillWidth(c.level, 140), c.width) << c.level;
    }

    // The arguments are the two levels, then muted, paused, and whether call audio is available.
    // The flags are bare booleans in a row, so swapping two would still compile.
    auto [me, call] = meters({0.4f, 0.7f}, false, false, true);
    EXPECT_FALSE(me.off);
    EXPECT_FALSE(call.off);
    // The level is a float widened to double. The literal 0.7 as a double is a different number,
    // far enough off to fail this comparison, so the expectation is widened the same way.
    EXPECT_DOUBLE_EQ(call.level, double(0.7f));
    EXPECT_EQ(meterAccessibleName(me), QStringLiteral("You level"));

    // Muting concerns the microphone alone; the call's meter stays on. Pausing, in the next case,
    // turns both off.
    std::tie(me, call) = meters({0.4f, 0.7f}, true, false, true); // muted
    EXPECT_TRUE(me.off);
    EXPECT_FALSE(call.off);

    std::tie(me, call) = meters({0.4f, 0.7f}, false, true, true); // paused
    EXPECT_TRUE(me.off);
    EXPECT_TRUE(call.off);
    EXPECT_EQ(meterAccessibleName(me), QStringLiteral("You not recorded"));

    std::tie(me, call) = meters({0.4f, 0.7f}, false, false, false); // no call audio
    EXPECT_TRUE(call.off);
    // Without call audio the level is forced to zero although 0.7 was passed in, so a stale
    // reading cannot move the bar.
    EXPECT_EQ(call.level, 0);
    EXPECT_EQ(meterAccessibleName(call), QStringLiteral("Call not recorded"));
}

TEST_F(MeetingsRules, OfferTitle)
{
    // A known meeting title wins; the app's name is used only when the title is empty.
    EXPECT_EQ(offerTitle(QStringLiteral("Zoom"), QStringLiteral("Standup")), QStringLiteral("Standup"));
    EXPECT_EQ(offerTitle(QStringLiteral("Zoom"), QString()), QStringLiteral("Zoom call detected"));
}

TEST_F(MeetingsRules, InitialTab)
{
    Meeting words = meeting(QStringLiteral("m"), now);
    words.lines = {line(QStringLiteral("hello"))};
    // The transcript opens first only if there are words, no notes, and no notes being written.
    // Each case below breaks one of these conditions and lands on the notes tab.
    EXPECT_EQ(initialTab(words), Tab::transcript);
    Meeting noted = words;
    // The notes are present but empty. Their presence decides the tab, not their content.
    noted.notes = MeetingNotes{};
    EXPECT_EQ(initialTab(noted), Tab::notes);
    Meeting writing = words;
    writing.notesState = Meeting::NotesState::writing;
    EXPECT_EQ(initialTab(writing), Tab::notes);
    // With no words there is nothing to read in the transcript, while the notes tab has a text of
    // its own for a silent recording.
    EXPECT_EQ(initialTab(meeting(QStringLiteral("e"), now)), Tab::notes);
}

TEST_F(MeetingsRules, BannersInSlotOrder)
{
    const MeetingPartRef part{MeetingTrack::me, 0, 0};
    Meeting m = meeting(QStringLiteral("m"), now);
    // The same part three times still counts as three below: the text uses the length of the list
    // and does not look for duplicates.
    m.failedParts = {part, part, part};
    m.archiveParts = {part};
    m.archiveWarning = QStringLiteral("Some audio sections are damaged.");
    m.interrupted = true;
    m.capturedCall = false;
    // Every banner condition is set at once, so the result shows the full order: the error, failed
    // parts, the archive warning, the interruption, then the microphone-only note.
    const QList<Banner> all = banners(m, QStringLiteral("Marl could not delete this meeting."));
    ASSERT_EQ(all.size(), 5); // done: no spinner slot
    EXPECT_EQ(all[0], (Banner{QStringLiteral("Marl could not delete this meeting."), true, false, BannerAction::none, {}}));
    EXPECT_EQ(all[1].text, QStringLiteral("3 parts of this meeting could not be transcribed yet. The audio is kept on this computer."));
    EXPECT_EQ(all[1].action, BannerAction::retryParts);
    EXPECT_EQ(all[1].actionTitle, QStringLiteral("Try Again"));
    EXPECT_EQ(all[2].action, BannerAction::recoverAudio);
    EXPECT_EQ(all[2].actionTitle, QStringLiteral("Recover audio"));
    EXPECT_EQ(all[3].text, QStringLiteral("This recording ended unexpectedly. Review the saved transcript and audio."));
    EXPECT_EQ(all[4].text, QStringLiteral("Only your microphone was recorded in this meeting."));
    // Nine characters take in the space after "part", so a plural "One parts" would fail too.
    EXPECT_EQ(failedPartsText(1).left(9), QStringLiteral("One part "));

    // Transcribing: the spinner instead of the failed parts, and no recovery button.
    m.phase = Meeting::Phase::transcribing;
    const QList<Banner> busy = banners(m, std::nullopt);
    // With no error passed, its slot is left out rather than kept blank, so every index moves up
    // by one: the spinner is at 0 and the archive warning at 1.
    ASSERT_EQ(busy.size(), 4);
    EXPECT_TRUE(busy[0].working);
    EXPECT_EQ(busy[0].text, QStringLiteral("Transcribing the last part of the meeting\u2026"));
    // The archive parts are still there, but recovery is not offered while transcription runs; the
    // warning text remains without its button.
    EXPECT_EQ(busy[1].action, BannerAction::none);
    EXPECT_TRUE(busy[1].actionTitle.isEmpty());

    // Imported, or with call audio: no microphone-only banner; no archive parts: no button.
    Meeting imported = meeting(QStringLiteral("i"), now);
    imported.source = Meeting::Source::imported;
    imported.capturedCall = false;
    imported.archiveWarning = QStringLiteral("w");
    const QList<Banner> quiet = banners(imported, std::nullopt);
    ASSERT_EQ(quiet.size(), 1);
    EXPECT_EQ(quiet[0].action, BannerAction::none);
    // A finished meeting with untouched defaults raises no banner, so each banner above comes from
    // a field that its test set.
    EXPECT_TRUE(banners(meeting(QStringLiteral("c"), now), std::nullopt).isEmpty());
}

TEST_F(MeetingsRules, ExportNames)
{
    // Each forbidden character becomes one space and runs are not collapsed, so "Plan: Q3/Q4"
    // keeps two spaces after "Plan". A title with nothing left after trimming falls back to
    // "Untitled", and a leading "Meeting" with a middle dot is dropped. That dot is spelled as its
    // two UTF-8 bytes.
    struct Case {
        const char *title;
        const char *name;
    } cases[] = {
        {"///", "Untitled.md"},
        {"", "Untitled.md"},
        {"Plan: Q3/Q4", "Plan  Q3 Q4.md"},
        {"Meeting \xC2\xB7 Kickoff", "Kickoff.md"},
        {"Weekly sync", "Weekly sync.md"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exportName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name)) << c.title;
    // The title part is limited to 150 characters, and the three extra are the ".md" extension.
    // This checks an upper bound only, not the exact length.
    EXPECT_LE(exportName(QString(400, QLatin1Char('a'))).size(), 150 + 3);
}

TEST_F(MeetingsRules, TitleSave)
{
    // Blank text restores the old title and unchanged text does nothing. Trimming is used only to
    // detect blank input: "Weekly sync " differs from the current title by one space and is saved
    // with that space kept.
    struct Case {
        const char *text;
        bool restore;
        // An absent value means no rename at all, which differs from a rename to an empty string.
        std::optional<QString> rename;
    } cases[] = {
        {"", true, std::nullopt},
        {"   \n", true, std::nullopt},
        {"Weekly sync", false, std::nullopt},
        {"Weekly sync ", false, QStringLiteral("Weekly sync ")},
        {"Budget", false, QStringLiteral("Budget")},
    };
    for (const Case &c : cases) {
        const TitleSave save = titleSave(QString::fromUtf8(c.text), QStringLiteral("Weekly sync"));
        EXPECT_EQ(save.restore, c.restore) << c.text;
        EXPECT_EQ(save.rename, c.rename) << c.text;
    }
}

TEST_F(MeetingsRules, NotesStates)
{
    using Kind = NotesPresentation::Kind;
    using NS = Meeting::NotesState;
    const MeetingPartRef part{MeetingTrack::me, 0, 0};
    // With no notes state, failed parts are checked before the phase, then whether there are
    // words. When notes failed or are unavailable, an on-device writer comes before the cloud, and
    // the cloud is offered only with sync on. Failed parts withhold the cloud button but keep its
    // message.
    struct Case {
        const char *name;
        NS state;
        Meeting::Phase phase;
        bool failed, words, notes, writer, sync;
        // When set, this replaces the general failure message, as in the row where the model is
        // busy.
        std::optional<QString> error;
        Kind kind;
        const char *text;
        bool button;
        const char *buttonTitle;
    } cases[] = {
        {"failed parts, even transcribing", NS::none, Meeting::Phase::transcribing, true, true, false, false, true, {},
         Kind::text, "Finish transcribing the remaining audio to generate notes.", false, ""},
        {"transcribing", NS::none, Meeting::Phase::transcribing, false, true, false, false, true, {}, Kind::text,
         "Notes are written when the transcript is complete.", false, ""},
        {"too short", NS::none, Meeting::Phase::done, false, true, false, false, true, {}, Kind::message,
         "This meeting is too short for notes. Its transcript is in the Transcript tab.", false, ""},
        {"silent", NS::none, Meeting::Phase::done, false, false, false, false, true, {}, Kind::text,
         "Nobody spoke in this recording.", false, ""},
        {"writing", NS::writing, Meeting::Phase::done, false, true, false, false, true, {}, Kind::writing,
         "Writing meeting notes\u2026", false, ""},
        {"ready", NS::ready, Meeting::Phase::done, false, true, true, false, true, {}, Kind::content, "", false, ""},
        {"ready without notes", NS::ready, Meeting::Phase::done, false, true, false, false, true, {}, Kind::nothing, "", false,
         ""},
        {"failed, cloud offered", NS::failed, Meeting::Phase::done, false, true, false, false, true, {}, Kind::message,
         "Marl could not write notes for this meeting.", true, "Generate with Marl AI"},
        {"failed with error, writer here", NS::failed, Meeting::Phase::done, false, true, false, true, false,
         QStringLiteral("The model is busy."), Kind::message, "The model is busy.", true, "Try again"},
        {"unavailable, sync on", NS::unavailable, Meeting::Phase::done, false, true, false, false, true, {}, Kind::message,
         "Marl AI can write notes from this transcript.", true, "Generate with Marl AI"},
        {"unavailable, sync on, parts left", NS::unavailable, Meeting::Phase::done, true, true, false, false, true, {},
         Kind::message, "Marl AI can write notes from this transcript.", false, "Generate with Marl AI"},
        {"unavailable, sync off", NS::unavailable, Meeting::Phase::done, false, true, false, false, false, {}, Kind::message,
         "Turn on meeting sync to use Marl AI for notes.", false, "Try again"},
        {"unavailable, writer here", NS::unavailable, Meeting::Phase::done, false, true, false, true, true, {}, Kind::message,
         "The on-device model is ready to write notes on this computer.", true, "Try again"},
    };
    for (const Case &c : cases) {
        Meeting m = meeting(QStringLiteral("m"), now);
        m.notesState = c.state;
        m.phase = c.phase;
        m.notesError = c.error;
        if (c.failed)
            m.failedParts = {part};
        if (c.words)
            m.lines = {line(QStringLiteral("hi"))};
        if (c.notes)
            m.notes = MeetingNotes{QString(), {QStringLiteral("One")}, {}, {}};
        const NotesPresentation p = notesPresentation(m, c.writer, c.sync);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(p.button, c.button) << c.name;
        // The title is compared only where a button is expected, so in the other rows the
        // buttonTitle column has no effect on the result.
        if (c.button) {
            EXPECT_EQ(p.buttonTitle, QString::fromUtf8(c.buttonTitle)) << c.name;
        }
    }

    Meeting m = meeting(QStringLiteral("m"), now);
    // The footer names who wrote the notes and depends on cloudNotes alone here; its default means
    // the on-device model.
    EXPECT_EQ(notesFooter(m), QStringLiteral("Written on this computer by the on-device model. Check important details in the transcript."));
    m.cloudNotes = true;
    EXPECT_EQ(notesFooter(m), QStringLiteral("Written by Marl AI. Check important details in the transcript."));
}

TEST_F(MeetingsRules, TranscriptTurns)
{
    Meeting m = meeting(QStringLiteral("m"), now);
    EXPECT_TRUE(turnRows(m).isEmpty());
    EXPECT_EQ(emptyTranscriptText(false), QStringLiteral("No words were transcribed in this meeting."));
    EXPECT_EQ(emptyTranscriptText(true), QStringLiteral("Listening for speech. Words appear after each short phrase."));

    // The second line starts at 3725 seconds, which is 1 hour, 2 minutes and 5 seconds. The two
    // lines are on different tracks, so they give two turns with different speakers.
    m.lines = {line(QStringLiteral("Hello there."), 65.9), line(QStringLiteral("Hi."), 3725, MeetingTrack::them)};
    const QList<TurnRow> rows = turnRows(m);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].speaker, QStringLiteral("You"));
    EXPECT_TRUE(rows[0].me);
    EXPECT_EQ(rows[0].clock, QStringLiteral("1:05"));
    EXPECT_EQ(rows[0].playLabel, QStringLiteral("Play from 1:05"));
    // The row keeps the exact start while its label shows whole seconds, so playback does not
    // begin 0.9 seconds early.
    EXPECT_DOUBLE_EQ(rows[0].start, 65.9);
    EXPECT_EQ(rows[1].speaker, QStringLiteral("Others"));
    EXPECT_EQ(rows[1].clock, QStringLiteral("1:02:05"));
    // The hour boundary from both sides: 3599.9 is cut to 59:59, and the hour field first appears
    // at 3600, with the minutes then padded to two digits.
    EXPECT_EQ(MeetingTranscript::clock(3599.9), QStringLiteral("59:59"));
    EXPECT_EQ(MeetingTranscript::clock(3600), QStringLiteral("1:00:00"));

    m.source = Meeting::Source::imported;
    // The line is still on the "me" track, but an imported file has no known owner of the
    // microphone, so the name becomes neutral.
    EXPECT_EQ(turnRows(m)[0].speaker, QStringLiteral("Speaker"));
}

} // namespace
