/*
 * Decides whether and where a meeting's notes are written, runs that work and stores the result.
 * writeNotes() checks the meeting, marks it as writing and starts notesTask(), which awaits either
 * the on-device model on a pool thread or the cloud service. m_notesTasks holds one flight for
 * each meeting, which prevents a second run and lets deleteMeeting() cancel the first. A cancelled
 * flight stores nothing, because whoever cancelled it has already taken over its state.
 */
#include "Meetings/MeetingRecorder.h"

#include "Meetings/MeetingRecorderPrivate.h"
#include "Meetings/MeetingTranscript.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace marl {

using namespace meeting_recorder;

namespace {

// A meeting of 24 words gets no notes; one of 25 does.
constexpr qsizetype minimumWords = 25;

// Words as the notes count them: pieces between spaces (U+0020 only).
qsizetype wordCount(const QList<MeetingLine> &lines)
{
    // Empty pieces are skipped, so two spaces in a row do not add a word. A tab does not split:
    // "yes\tno" counts as one.
    qsizetype words = 0;
    for (const MeetingLine &line : lines)
        words += line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    return words;
}

// Runs on a pool thread with its own copy of the lines. The model is a bare pointer and has to
// outlive the run.
MeetingNotesWriter::Outcome<MeetingNotesWriter::Written> writeOnDevice(MeetingNotesModel *model, QList<MeetingLine> lines,
                                                                       CancelToken cancel)
{
    return MeetingNotesWriter::write(model, lines, cancel);
}

} // namespace

// Called with `requested` false once transcription ends. The flag matters when the device cannot
// write notes: a request may use the cloud for a meeting without an account state, an automatic
// run may not.
void MeetingRecorder::writeNotes(const QString &id, bool requested)
{
    // A second call while notes are being written does nothing, so two results never compete for
    // one meeting.
    if (m_notesTasks.contains(id))
        return;
    const auto m = meeting(id);
    // Notes wait until every part is transcribed.
    if (!m || m->phase != Meeting::Phase::done || !m->failedParts.isEmpty())
        return;
    const QList<MeetingLine> lines = MeetingTranscript::merged(m->lines);
    if (wordCount(lines) < minimumWords) {
        // Too short is a final state of its own, not a failure, and the meeting is still synced.
        update(id, std::nullopt, SaveTiming::now, [](Meeting &stored) { stored.notesState = Meeting::NotesState::none; });
        syncPendingMeetings();
        return;
    }
    // The hook, when set, replaces the model's own answer.
    const MeetingNotesWriter::Availability availability =
        notesAvailability ? notesAvailability() : MeetingNotesWriter::availability(m_environment.notesModel);
    const std::optional<QString> owner = m_accountOwner;
    const GenerateCloudNotes service = generateCloudNotes;
    const auto writing = [](Meeting &stored) {
        stored.notesState = Meeting::NotesState::writing;
        stored.notesError.reset();
    };
    bool cloud = false;
    // The device comes first even when the cloud could be used.
    if (availability.isAvailable()) {
        update(id, std::nullopt, SaveTiming::now, writing);
    } else if (syncMeetings() && (requested || m->accountSync) && owner && service) {
        update(id, std::nullopt, SaveTiming::now, writing);
        // Removed again in notesTask() when the call ends, or in deleteMeeting().
        m_cloudNotesInFlight.insert(id);
        cloud = true;
    } else {
        update(id, std::nullopt, SaveTiming::now, [](Meeting &stored) { stored.notesState = Meeting::NotesState::unavailable; });
        if (requested) {
            capture(MacAnalyticsEvent::meetingAction, {{MacAnalyticsProperty::action, MacAnalyticsValue::notes},
                                                       {MacAnalyticsProperty::outcome, MacAnalyticsValue::unavailable},
                                                       {MacAnalyticsProperty::source, MacAnalyticsValue::manual},
                                                       {MacAnalyticsProperty::mode, MacAnalyticsValue::cloud}});
        }
        syncPendingMeetings();
        return;
    }
    // The task starts even when saving the state failed; the entry exists before it runs.
    const FlightPtr task = flight();
    m_notesTasks.insert(id, task);
    notesTask(QPointer<MeetingRecorder>(this), cloud, service, owner.value_or(QString()), *m, lines, id, requested,
              analyticsContext(), task);
}

// Takes a guarded pointer because the recorder can be destroyed during either await. The arguments
// are copies, so the work does not depend on the recorder's lists.
QCoro::Task<void> MeetingRecorder::notesTask(QPointer<MeetingRecorder> self, bool cloud, GenerateCloudNotes service,
                                             QString owner, Meeting meeting, QList<MeetingLine> lines, QString id,
                                             bool requested, QUuid context, FlightPtr flight)
{
    Done done{flight};
    // Stands as the outcome when the cloud branch sends no request.
    MeetingNotesWriter::Outcome<MeetingNotesWriter::Written> outcome = std::unexpected(MeetingNotesWriter::Failure(Error::cancelled()));
    if (cloud) {
        if (self && self->syncMeetings() && !flight->cancelled()) {
            const Result<MeetingNotes> notes = co_await service(std::move(meeting), owner, flight->cancel.token());
            if (notes)
                outcome = MeetingNotesWriter::Written{std::nullopt, *notes};
            else
                outcome = std::unexpected(MeetingNotesWriter::Failure(notes.error()));
        }
    } else {
        QFuture<MeetingNotesWriter::Outcome<MeetingNotesWriter::Written>> writing =
            QtConcurrent::run(&writeOnDevice, self->m_environment.notesModel, lines, flight->cancel.token());
        outcome = co_await writing;
    }
    // On cancelling, the map entry has already been taken, so nothing here may be touched.
    if (!self || flight->cancelled())
        co_return;
    // Removes only its own entry; a newer flight under the same id stays.
    if (self->m_notesTasks.value(id) == flight)
        self->m_notesTasks.remove(id);
    self->m_cloudNotesInFlight.remove(id);
    // Nothing is reported if the analytics context changed during the wait, as the result belongs
    // to the earlier one.
    if (self->analyticsContext() == context) {
        self->capture(MacAnalyticsEvent::meetingAction,
                      {{MacAnalyticsProperty::action, MacAnalyticsValue::notes},
                       {MacAnalyticsProperty::outcome, outcome ? MacAnalyticsValue::completed : MacAnalyticsValue::failed},
                       {MacAnalyticsProperty::source, requested ? MacAnalyticsValue::manual : MacAnalyticsValue::automatic},
                       {MacAnalyticsProperty::mode, cloud ? MacAnalyticsValue::cloud : MacAnalyticsValue::onDevice}});
    }
    self->update(id, std::nullopt, SaveTiming::now, [&outcome, cloud](Meeting &m) {
        if (!outcome) {
            // Notes written earlier stay in place when a new attempt fails; only the state and the
            // message change.
            m.notesState = Meeting::NotesState::failed;
            const auto *error = std::get_if<Error>(&outcome.error());
            // The service's own message is preferred, with the general text for other failures.
            m.notesError = error && error->backend() ? error->backend()->message : MeetingNotesWriter::message(outcome.error());
            return;
        }
        // Uploaded again with its notes.
        if (m.accountSync == Meeting::AccountSync::synced)
            m.accountSync = Meeting::AccountSync::pending;
        m.cloudNotes = cloud;
        m.notes = outcome->notes;
        m.notesState = Meeting::NotesState::ready;
        // A title that counts as named is never replaced. An unnamed meeting takes the suggested
        // title and counts as named from then on.
        if (!m.named && outcome->title) {
            m.title = *outcome->title;
            m.named = true;
        }
    });
    self->syncPendingMeetings();
}

} // namespace marl
