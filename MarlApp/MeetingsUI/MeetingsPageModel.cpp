/*
 * Turns the recorder's state into the strings, flags and row maps that the meetings page binds to,
 * and hands the page's controls on to the recorder. Getters compute on each read, mostly through
 * the MeetingsUI functions, so a view stays current only if the signal named in its property is
 * emitted. The signals are split by rate: changed for the page, levelsChanged for the meters,
 * clockChanged for the one-second tick. While the page is hidden the recorder's first two are
 * dropped and the tick is stopped; setShown makes up for both. Without a model or recorder,
 * getters return neutral values and controls do nothing.
 */
#include "MeetingsUI/MeetingsPageModel.h"

#include "AppModel/AppModel.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingTranscript.h"
#include "MeetingsUI/MeetingsRules.h"
#include "Components/ViewClock.h"

#include <QMimeDatabase>

#include <algorithm>

namespace marl {

using namespace MeetingsUI;

MeetingsPageModel::MeetingsPageModel(QObject *parent) : MeetingsPageModel(AppModel::instance(), ViewClock::current(), parent) {}

// The clock is held by reference, so it must outlive this object. The recorder's signals are
// connected only here, so the model must already have its recorder when it is passed in.
MeetingsPageModel::MeetingsPageModel(AppModel *model, Clock &clock, QObject *parent)
    : QObject(parent), m_model(model), m_clock(clock)
{
    // Must exist before followClock runs below, which uses m_tick without a null check.
    m_tick = std::make_unique<Repeater>(m_clock, [this] { emit clockChanged(); });
    if (model) {
        connect(model, &AppModel::hasUserChanged, this, &MeetingsPageModel::changed);
        // Text searched for under one account must not filter the next account's list. setQuery
        // emits nothing if the text was already empty.
        connect(model, &AppModel::userIdChanged, this, [this] { setQuery(QString()); });
    }
    if (MeetingRecorder *r = recorder()) {
        connect(r, &MeetingRecorder::changed, this, &MeetingsPageModel::recorderChanged);
        connect(r, &MeetingRecorder::levelsChanged, this, &MeetingsPageModel::recorderLevelsChanged);
        // Mute, pause and the meeting list also feed meters(), whose property notifies through
        // levelsChanged alone. Without these three connections a meter's off state would wait for
        // the next level.
        connect(r, &MeetingRecorder::micMutedChanged, this, &MeetingsPageModel::recorderLevelsChanged);
        connect(r, &MeetingRecorder::pausedChanged, this, &MeetingsPageModel::recorderLevelsChanged);
        connect(r, &MeetingRecorder::meetingsChanged, this, &MeetingsPageModel::recorderLevelsChanged);
        connect(r, &MeetingRecorder::recordingStartedChanged, this, &MeetingsPageModel::followClock);
    }
    // A recording may already be running when the page is made, and then no start signal would
    // come to begin the tick.
    followClock();
}

MeetingsPageModel::~MeetingsPageModel() = default;

MeetingRecorder *MeetingsPageModel::recorder() const
{
    return m_model ? m_model->meetings() : nullptr;
}

// Two signals are needed: the search field follows queryChanged, while groups and noMatch are
// re-read on changed. The early return keeps a field that writes its own value back from looping.
void MeetingsPageModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    emit changed();
}

// A recorder that is starting or recording counts as content even with no meetings yet, so a first
// recording switches to the list without waiting for its row to appear.
QString MeetingsPageModel::layout() const
{
    const MeetingRecorder *r = recorder();
    if (!r)
        return QStringLiteral("welcome");
    const bool live = r->phase() == MeetingRecorder::Phase::starting || r->phase() == MeetingRecorder::Phase::recording;
    return r->meetings().isEmpty() && !live ? QStringLiteral("welcome") : QStringLiteral("list");
}

QVariantList MeetingsPageModel::groups() const
{
    const MeetingRecorder *r = recorder();
    if (!r)
        return {};
    QVariantList out;
    for (const DayGroup &group : MeetingsUI::groups(r->meetings(), m_query, m_clock.now())) {
        QVariantList rows;
        for (const Meeting &m : group.meetings) {
            const RowStatus status = rowStatus(m, r->recordingID());
            // Indexed by the numeric value of RowStatus, so the order must follow the enum. A new
            // status needs its name here too, or the index runs past the end of the array.
            static const char *const names[] = {"", "recording", "working", "partsMissing", "waitingToSync"};
            // The selected flag compares an optional with a plain id, so with nothing selected it
            // is false for every row.
            rows.append(QVariantMap{{QStringLiteral("id"), m.id},
                                    {QStringLiteral("title"), m.title},
                                    {QStringLiteral("subtitle"), rowSubtitle(m, r->recordingID())},
                                    {QStringLiteral("symbol"), rowSymbol(m)},
                                    {QStringLiteral("status"), QString::fromLatin1(names[int(status)])},
                                    {QStringLiteral("statusLabel"), rowStatusLabel(status)},
                                    {QStringLiteral("statusHelp"), rowStatusHelp(status)},
                                    {QStringLiteral("selected"), r->selectedID() == m.id}});
        }
        out.append(QVariantMap{{QStringLiteral("key"), group.day.toString(Qt::ISODate)},
                               {QStringLiteral("title"), group.title},
                               {QStringLiteral("rows"), rows}});
    }
    return out;
}

// Builds all the groups again, so it costs as much as groups(). A query of spaces is not empty
// here, but groups() trims it and lets every meeting through, so the result is then true only if
// there are no meetings at all.
bool MeetingsPageModel::noMatch() const
{
    return !m_query.isEmpty() && groups().isEmpty();
}

// Counts all the recorder's meetings, not just those that match the search.
QString MeetingsPageModel::countText() const
{
    return MeetingsUI::countText(recorder() ? recorder()->meetings().size() : 0);
}

bool MeetingsPageModel::signedIn() const
{
    return m_model && m_model->hasUser();
}

bool MeetingsPageModel::showsRecordControl() const
{
    const MeetingRecorder *r = recorder();
    return r && MeetingsUI::showsRecordControl(r->phase(), r->offer().has_value(), r->selectedID(), r->recordingID());
}

bool MeetingsPageModel::recordPanel() const
{
    return recorder() && MeetingsUI::recordPanel(recorder()->phase());
}

bool MeetingsPageModel::recordEnabled() const
{
    return recorder() && MeetingsUI::recordEnabled(recorder()->phase(), signedIn());
}

// Stricter than recordEnabled: only the idle phase will do, whereas recordEnabled also holds while
// starting or recording.
bool MeetingsPageModel::startEnabled() const
{
    return recorder() && recorder()->phase() == MeetingRecorder::Phase::idle && signedIn();
}

bool MeetingsPageModel::offered() const
{
    return recorder() && recorder()->offer().has_value();
}

QString MeetingsPageModel::offerTitle() const
{
    if (!offered())
        return {};
    // The offer can be dereferenced because offered() has just checked both the recorder and the
    // optional. A call without a calendar event passes an empty title, which makes the rule fall
    // back to the app's name.
    const MeetingCall &call = *recorder()->offer();
    return MeetingsUI::offerTitle(call.app.name, call.event ? call.event->title : QString());
}

QString MeetingsPageModel::detailKind() const
{
    const MeetingRecorder *r = recorder();
    // This test has to come first. Below, two empty optionals would compare equal, and a page with
    // nothing selected and nothing recording would be called "recording". A selected id whose
    // meeting the recorder cannot find also gives the placeholder.
    if (!r || !r->selectedID() || !r->meeting(*r->selectedID()))
        return QStringLiteral("placeholder");
    return r->recordingID() == r->selectedID() ? QStringLiteral("recording") : QStringLiteral("detail");
}

QString MeetingsPageModel::detailID() const
{
    // Any kind but the placeholder implies a recorder with a selection, so the pointer needs no
    // check of its own here.
    return detailKind() == QStringLiteral("placeholder") ? QString() : recorder()->selectedIDText();
}

QString MeetingsPageModel::statusText() const
{
    return recorder() ? recordingStatusText(recorder()->phase(), recorder()->paused()) : QString();
}

bool MeetingsPageModel::paused() const
{
    return recorder() && recorder()->paused();
}

bool MeetingsPageModel::micMuted() const
{
    return recorder() && recorder()->micMuted();
}

bool MeetingsPageModel::pulsing() const
{
    return recorder() && dotPulses(recorder()->phase(), recorder()->paused());
}

bool MeetingsPageModel::recording() const
{
    return recorder() && recorder()->phase() == MeetingRecorder::Phase::recording;
}

bool MeetingsPageModel::callEnded() const
{
    return recorder() && recorder()->callEnded();
}

QString MeetingsPageModel::warning() const
{
    return recorder() ? recorder()->warning().value_or(QString()) : QString();
}

QVariantList MeetingsPageModel::meters() const
{
    const MeetingRecorder *r = recorder();
    if (!r)
        return {};
    // Stays false when nothing is recording or the recorded meeting is not found, and the Call
    // meter is then shown as off.
    bool captured = false;
    if (r->recordingID()) {
        if (const std::optional<Meeting> m = r->meeting(*r->recordingID()))
            captured = m->capturedCall;
    }
    const auto [me, call] = MeetingsUI::meters(r->levels(), r->micMuted(), r->paused(), captured);
    QVariantList out;
    for (const Meter &meter : {me, call}) {
        out.append(QVariantMap{{QStringLiteral("label"), meter.label},
                               {QStringLiteral("fraction"), meterFraction(meter.level)},
                               {QStringLiteral("off"), meter.off},
                               {QStringLiteral("accessibleName"), meterAccessibleName(meter)}});
    }
    return out;
}

QString MeetingsPageModel::clockText() const
{
    const MeetingRecorder *r = recorder();
    if (!r || !r->recordingStarted())
        return MeetingTranscript::clock(0);
    // Worked out from the start time, not by counting ticks, so a late or skipped tick causes no
    // drift. A start 75500 ms ago gives 75.5 seconds.
    return MeetingTranscript::clock(double(r->recordingStarted()->msecsTo(m_clock.now())) / 1000.0);
}

// The one place that starts or stops the tick. It must run after each change to its inputs: the
// page being shown, or the recording's start being set or cleared.
void MeetingsPageModel::followClock()
{
    if (m_shown && recorder() && recorder()->recordingStarted())
        m_tick->start(std::chrono::seconds(1));
    else
        m_tick->stop();
    // Sent in both cases, so the text is right at once instead of a second later: the elapsed time
    // when the page comes back, zero when the recording has ended.
    emit clockChanged();
}

// The recorder's levels change several times a second while it records, each a `changed` too.
void MeetingsPageModel::recorderChanged()
{
    if (m_shown)
        emit changed();
}

void MeetingsPageModel::recorderLevelsChanged()
{
    if (m_shown)
        emit levelsChanged();
}

void MeetingsPageModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Set before followClock, which reads it to decide whether to tick.
    m_shown = shown;
    followClock();
    // One emission of each stands in for however many were dropped while hidden. The clock text
    // has already been announced by followClock.
    if (m_shown) {
        emit changed();
        emit levelsChanged();
    }
    emit shownChanged();
}

QString MeetingsPageModel::calendarLine() const
{
    const MeetingRecorder *r = recorder();
    // The second test asks whether the answer is known, not whether it is yes; the dereference
    // below reads the answer itself.
    if (!r || !r->calendarConnected())
        return {};
    return *r->calendarConnected() ? QStringLiteral("Using connected Google Calendar")
                                   : QStringLiteral("Connect Google Calendar in Marl for meeting names");
}

QString MeetingsPageModel::calendarSymbol() const
{
    const MeetingRecorder *r = recorder();
    if (!r || !r->calendarConnected())
        return {};
    return *r->calendarConnected() ? QStringLiteral("calendar.badge.checkmark") : QStringLiteral("calendar");
}

QStringList MeetingsPageModel::importFilters()
{
    QStringList globs;
    // The patterns come from the MIME database of the machine, so the list can differ between
    // computers.
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QLatin1String("audio/")) || type.name().startsWith(QLatin1String("video/")))
            globs += type.globPatterns();
    }
    // Several types can share a pattern such as "*.ogg". The patterns end up in one filter,
    // separated by spaces: "Audio and video files (*.mp3 *.wav)".
    globs.removeDuplicates();
    std::sort(globs.begin(), globs.end());
    return {QStringLiteral("Audio and video files (%1)").arg(globs.join(QLatin1Char(' ')))};
}

void MeetingsPageModel::select(const QString &id)
{
    if (MeetingRecorder *r = recorder())
        r->setSelectedIDText(id);
}

void MeetingsPageModel::showRecording()
{
    // With no recording under way the id handed over is empty.
    if (MeetingRecorder *r = recorder())
        r->setSelectedID(r->recordingID());
}

void MeetingsPageModel::record()
{
    if (MeetingRecorder *r = recorder())
        r->record();
}

void MeetingsPageModel::stop()
{
    if (MeetingRecorder *r = recorder())
        r->stop();
}

void MeetingsPageModel::toggleMic()
{
    if (MeetingRecorder *r = recorder())
        r->setMicMuted(!r->micMuted());
}

void MeetingsPageModel::togglePause()
{
    if (MeetingRecorder *r = recorder())
        r->setPaused(!r->paused());
}

void MeetingsPageModel::keepRecording()
{
    if (MeetingRecorder *r = recorder())
        r->keepRecordingAfterCall();
}

void MeetingsPageModel::acceptOffer()
{
    if (MeetingRecorder *r = recorder())
        r->acceptOffer(MacAnalyticsValue::app);
}

void MeetingsPageModel::dismissOffer()
{
    if (MeetingRecorder *r = recorder())
        r->dismissOffer(MacAnalyticsValue::app);
}

void MeetingsPageModel::importFile(const QUrl &url)
{
    // Checked before the page changes, so an empty or invalid url leaves the user where they were.
    if (!m_model || !recorder() || !url.isValid() || url.isEmpty())
        return;
    m_model->setPage(AppPage::meetings);
    recorder()->importAudio(url);
}

} // namespace marl
