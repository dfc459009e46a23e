/*
 * Brings the account's copies of the meetings in line with the local ones. A pass sends one
 * request at a time, queued deletions before uploads, and looks at the state afresh for each. At
 * most one pass is registered at a time, and the account generation is compared after the waits so
 * that a pass begun for one account does not change the state of the next. What fails is skipped
 * for the rest of the pass and tried again after a delay that grows with each retry.
 */
#include "Meetings/MeetingRecorder.h"

#include "Defaults/UserDefaults.h"
#include "Meetings/MeetingRecorderPrivate.h"

#include <algorithm>

namespace marl {

using namespace std::chrono_literals;
using namespace meeting_recorder;

namespace {

// The service no longer holds the meeting: a deletion of it is done.
bool alreadyGone(const Error &error)
{
    const BackendError *backend = error.backend();
    return backend && (backend->status == 404 || backend->status == 410);
}

// Narrower than alreadyGone(): a 404, or a 410 with another code, counts as an ordinary failed
// upload.
bool deletedFromAccount(const Error &error)
{
    const BackendError *backend = error.backend();
    return backend && backend->status == 410 && backend->code == QLatin1String("meeting_deleted");
}

} // namespace

bool MeetingRecorder::syncMeetings() const
{
    if (!m_accountOwner)
        return false;
    // The setting is stored per account and counts as on until one has been saved.
    return m_defaults.boolean(syncKey(*m_accountOwner)).value_or(true);
}

void MeetingRecorder::setSyncMeetings(bool on)
{
    if (!m_accountOwner)
        return;
    // Read before the write, since both use the same key. The event below is sent only for a real
    // change.
    const bool old = syncMeetings();
    m_defaults.setValue(syncKey(*m_accountOwner), on);
    emit syncMeetingsChanged();
    emit changed();
    if (on != old) {
        capture(MacAnalyticsEvent::meetingSettingChanged,
                {{MacAnalyticsProperty::action, MacAnalyticsValue::sync},
                 {MacAnalyticsProperty::outcome, on ? MacAnalyticsValue::enabled : MacAnalyticsValue::disabled}});
    }
    // If a pass is already running this starts no second one; the running pass reads the setting
    // itself before its next upload.
    if (on) {
        syncPendingMeetings();
        return;
    }
    // A pass in progress goes on sending deletions and uploads nothing more.
    if (m_activeUpload)
        m_activeUpload->cancel.cancel();
    // The member is emptied first, so the loop walks a local set that the updates inside it cannot
    // alter.
    const QSet<QString> cloud = std::exchange(m_cloudNotesInFlight, {});
    for (const QString &id : cloud) {
        if (const FlightPtr task = m_notesTasks.take(id))
            task->cancel.cancel();
        // The cancelled task no longer settles the state, so it falls back to what is there:
        // earlier notes are ready, none are unavailable.
        update(id, std::nullopt, SaveTiming::now, [](Meeting &m) {
            m.notesState = m.notes ? Meeting::NotesState::ready : Meeting::NotesState::unavailable;
        });
    }
}

QSet<QString> MeetingRecorder::pendingDeletions() const
{
    if (!m_accountOwner)
        return {};
    const auto stored = m_defaults.array(deletionsKey(*m_accountOwner));
    if (!stored)
        return {};
    QSet<QString> ids;
    for (const QVariant &value : *stored) {
        // One entry that is not a string voids the whole list, so no deletion is sent from a
        // damaged value.
        if (value.metaType() != QMetaType::fromType<QString>())
            return {};
        ids.insert(value.toString());
    }
    return ids;
}

void MeetingRecorder::setPendingDeletions(const QSet<QString> &ids)
{
    if (!m_accountOwner)
        return;
    // A set has no fixed order. Sorting stores the same ids as the same list: b and a become a, b.
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    QVariantList values;
    for (const QString &id : std::as_const(sorted))
        values.append(id);
    m_defaults.setValue(deletionsKey(*m_accountOwner), values);
}

void MeetingRecorder::syncPendingMeetings()
{
    if (previewMode || m_syncTask || !m_accountOwner || !uploadMeeting || !removeMeeting)
        return;
    // This pass does the work the waiting retry was meant for; once cancelled, the retry returns
    // without starting another.
    if (m_syncRetry)
        m_syncRetry->cancel.cancel();
    const FlightPtr pass = flight();
    // Set before the call, because the task runs at once up to its first wait. A pass that ends
    // without waiting must find its flight here to clear it.
    m_syncTask = pass;
    syncPass(QPointer<MeetingRecorder>(this), m_accountGeneration, *m_accountOwner, uploadMeeting, removeMeeting, pass);
}

QCoro::Task<void> MeetingRecorder::syncPass(QPointer<MeetingRecorder> self, QUuid generation, QString owner, UploadMeeting upload,
                                            RemoveMeeting remove, FlightPtr flight)
{
    Done done{flight};
    QSet<QString> skippedDeletions;
    QSet<QString> failedUploads;
    bool complete = false;
    while (self && self->m_accountGeneration == generation && !flight->cancelled()) {
        // Read anew in each round, so a deletion queued during an upload goes out before the next
        // upload.
        const QSet<QString> queued = self->pendingDeletions();
        QStringList deletions;
        for (const QString &id : queued) {
            if (!skippedDeletions.contains(id))
                deletions.append(id);
        }
        if (!deletions.isEmpty()) {
            std::sort(deletions.begin(), deletions.end());
            const QString id = deletions.first();
            if (self->indexOf(id) >= 0) {
                // Still listed: the local copy goes first, and only then the account's.
                if (self->m_library && !self->m_library->remove(id)) {
                    // The id stays in the stored queue but is not tried again in this pass, which
                    // would otherwise loop on it.
                    skippedDeletions.insert(id);
                    continue;
                }
                QList<Meeting> list = self->m_meetings;
                list.removeIf([&id](const Meeting &m) { return m.id == id; });
                self->setMeetings(std::move(list));
            }
            const Result<> removed = co_await remove(id, owner);
            if (!self)
                co_return;
            if (removed || alreadyGone(removed.error())) {
                // The queue belongs to the current account, so it is touched only if that is still
                // the same. It is read again because ids may have been added during the request.
                if (self->m_accountGeneration == generation) {
                    QSet<QString> left = self->pendingDeletions();
                    left.remove(id);
                    self->setPendingDeletions(left);
                }
            } else {
                skippedDeletions.insert(id);
            }
            continue;
        }
        // Deletions are sent even with syncing off; only uploads stop here. `complete` marks a
        // pass that ran out of work, as opposed to one ended by a cancel or an account change.
        if (!self->syncMeetings()) {
            complete = true;
            break;
        }
        std::optional<Meeting> next;
        for (const Meeting &m : std::as_const(self->m_meetings)) {
            // A meeting that is still being processed, has failed parts or is queued for deletion
            // is passed over and stays pending.
            if (m.accountSync == Meeting::AccountSync::pending && m.phase == Meeting::Phase::done &&
                m.notesState != Meeting::NotesState::writing && m.failedParts.isEmpty() && !queued.contains(m.id) &&
                !failedUploads.contains(m.id)) {
                next = m;
                break;
            }
        }
        if (!next) {
            complete = true;
            break;
        }
        const Meeting snapshot = *next;
        const FlightPtr sending = MeetingRecorder::flight();
        // Lets setSyncMeetings(false) cancel this upload while the pass itself goes on.
        self->m_activeUpload = sending;
        const Result<> uploaded = co_await uploadTask(snapshot, owner, upload, sending);
        if (!self)
            co_return;
        const bool current = self->m_accountGeneration == generation;
        if (uploaded) {
            if (current) {
                self->action(MacAnalyticsValue::sync, MacAnalyticsValue::completed);
                // A meeting changed during the upload stays pending and goes again.
                if (self->meeting(snapshot.id) == snapshot) {
                    // If the new state cannot be saved, the meeting is set aside; still pending,
                    // it would be picked again in the next round, without end.
                    if (!self->update(snapshot.id, std::nullopt, SaveTiming::now,
                                      [](Meeting &m) { m.accountSync = Meeting::AccountSync::synced; }))
                        failedUploads.insert(snapshot.id);
                }
            }
        } else if (deletedFromAccount(uploaded.error())) {
            // The account has deleted this meeting. The local copy stays but no longer takes part
            // in syncing.
            if (current && !self->update(snapshot.id, std::nullopt, SaveTiming::now, [](Meeting &m) { m.accountSync.reset(); }))
                failedUploads.insert(snapshot.id);
        } else {
            // A cancelled upload is set aside like a failed one but not reported as a failure.
            failedUploads.insert(snapshot.id);
            if (current && !uploaded.error().isCancelled())
                self->action(MacAnalyticsValue::sync, MacAnalyticsValue::failed);
        }
        if (current && self->m_activeUpload == sending)
            self->m_activeUpload.reset();
    }
    if (!self)
        co_return;
    if (complete) {
        // Failed uploads call for a retry only while syncing is on; skipped deletions do so either
        // way. A pass with nothing left over puts the delay back to its first value.
        if (!skippedDeletions.isEmpty() || (self->syncMeetings() && !failedUploads.isEmpty()))
            self->scheduleSyncRetry(generation);
        else
            self->m_syncRetrySeconds = firstSyncRetry;
    }
    if (self->m_accountGeneration == generation && self->m_syncTask == flight)
        self->m_syncTask.reset();
}

QCoro::Task<Result<>> MeetingRecorder::uploadTask(Meeting snapshot, QString owner, UploadMeeting upload, FlightPtr flight)
{
    Done done{flight};
    if (flight->cancelled())
        co_return failCancelled();
    // Cancelled once the request is out, the upload ends as the request does: one that finished
    // counts as sent, and only a request cancelled on its way is a failure.
    co_return co_await upload(std::move(snapshot), std::move(owner), flight->cancel.token());
}

void MeetingRecorder::scheduleSyncRetry(QUuid generation)
{
    // The delay doubles up to lastSyncRetry: after 10 seconds the next is 20, unless the limit is
    // lower.
    const int seconds = m_syncRetrySeconds;
    m_syncRetrySeconds = std::min(2 * seconds, lastSyncRetry);
    const FlightPtr retry = flight();
    m_syncRetry = retry;
    syncRetryTask(QPointer<MeetingRecorder>(this), seconds, generation, retry);
}

QCoro::Task<void> MeetingRecorder::syncRetryTask(QPointer<MeetingRecorder> self, int seconds, QUuid generation, FlightPtr flight)
{
    Done done{flight};
    Clock &clock = self->clock();
    co_await sleepFor(clock, std::chrono::seconds(seconds), flight->cancel.token());
    // The sleep also ends when cancelled, so reaching this line does not mean the time has passed.
    if (flight->cancelled() || !self || self->m_accountGeneration != generation)
        co_return;
    // Cleared before the pass starts, since syncPendingMeetings() cancels whatever retry is still
    // stored, which would be this one.
    if (self->m_syncRetry == flight)
        self->m_syncRetry.reset();
    self->syncPendingMeetings();
}

} // namespace marl
