/*
 * Renames and deletes stored meetings and works out which files in a meeting's folder are audio or
 * can go to a chat. Title changes go through update(), and a synced meeting falls back to pending
 * so that the next sync takes it up again. Deleting a whole meeting depends on its order: the
 * account deletion is queued, the folder goes, running work is cancelled, and then the list is
 * replaced. Deleting only the recording keeps the meeting and its text. A new kind of audio file
 * has to be known to both isAudioEntry() and audioFiles(), or it would be listed but not deleted,
 * or the reverse.
 */
#include "Meetings/MeetingRecorder.h"

#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingChatFiles.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Runtime/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace marl {

using namespace meeting_recorder;

namespace {

// The names of a meeting's audio among its folder's entries: the archives and rebuilt tracks,
// imported copies, and the raw parts.
bool isAudioEntry(const QString &name)
{
    for (MeetingTrack track : allMeetingTracks) {
        if (name == rawValue(track) + QStringLiteral(".m4a") || name == MeetingArchive::recoveredFileName(track))
            return true;
    }
    // Any extension counts after "audio.", but "parts" must match exactly, so "audio.wav" is audio
    // and "parts.txt" is not.
    return name.startsWith(QLatin1String("audio.")) || name == QLatin1String("parts");
}

// Gives nothing for a missing folder and an empty list for an empty one; deleteRecording() treats
// the first as a failure and the second as success. Hidden and system entries are included so that
// no match is overlooked.
std::optional<QStringList> entries(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void MeetingRecorder::rename(const QString &id, const QString &title)
{
    // Trimmed before the test, so a title of blanks alone leaves the old one in place.
    const QString trimmed = text::trimmed(title);
    if (trimmed.isEmpty())
        return;
    const QString kept = text::graphemePrefix(trimmed, maxTitle);
    update(id, std::nullopt, SaveTiming::now, [&kept](Meeting &m) {
        // Only a synced meeting goes back to pending. One without an account state stays out of
        // the sync, and a pending one needs no change.
        if (m.accountSync == Meeting::AccountSync::synced)
            m.accountSync = Meeting::AccountSync::pending;
        m.title = kept;
        m.named = true;
    });
    action(MacAnalyticsValue::rename, MacAnalyticsValue::completed);
    syncPendingMeetings();
}

// Unlike rename(), this saves with a delay, reports nothing and starts no sync, and the caller
// decides whether the title counts as chosen by name.
void MeetingRecorder::keepTypedTitle(const QString &id, const QString &title, bool named)
{
    const QString trimmed = text::trimmed(title);
    if (trimmed.isEmpty())
        return;
    const QString kept = text::graphemePrefix(trimmed, maxTitle);
    update(id, std::nullopt, SaveTiming::soon, [&kept, named](Meeting &m) {
        // An unchanged title must not turn a synced meeting back to pending.
        if (m.title == kept && m.named == named)
            return;
        if (m.accountSync == Meeting::AccountSync::synced)
            m.accountSync = Meeting::AccountSync::pending;
        m.title = kept;
        m.named = named;
    });
}

void MeetingRecorder::deleteMeeting(const QString &meetingID)
{
    // A copy: the caller's string may live in m_meetings, which this replaces.
    const QString id = meetingID;
    // The capture still writes into this folder, so a meeting being recorded cannot be deleted.
    if (m_recordingID == id)
        return;
    const auto listed = meeting(id);
    bool queued = false;
    if (listed && listed->accountSync) {
        // Queued before the folder goes, so a failure in between never forgets the account's copy.
        QSet<QString> deletions = pendingDeletions();
        // `queued` is set only when this call added the id. If the folder then cannot be removed,
        // the rollback below leaves a deletion queued earlier alone.
        if (!deletions.contains(id)) {
            deletions.insert(id);
            setPendingDeletions(deletions);
            queued = true;
        }
    }
    // Without a library there is no folder to remove, and the rest of the clean-up still runs.
    if (m_library && !m_library->remove(id)) {
        if (queued) {
            QSet<QString> deletions = pendingDeletions();
            deletions.remove(id);
            setPendingDeletions(deletions);
        }
        setWarning(QStringLiteral("Marl could not delete this meeting."));
        return;
    }
    if (const auto it = m_preparingImports.constFind(id); it != m_preparingImports.cend())
        it->worker->cancel.cancel();
    // Taken out of the map and cancelled, so notesTask() returns before it stores a result for a
    // meeting that is gone.
    if (const FlightPtr notes = m_notesTasks.take(id))
        notes->cancel.cancel();
    m_cloudNotesInFlight.remove(id);
    // Also stops the worker if it is transcribing a part of this meeting, and starts it again for
    // the others.
    dropJobs(id);
    // A save still under way must not go on for a meeting whose folder has been removed.
    if (const FlightPtr save = m_saves.take(id))
        save->cancel.cancel();
    QList<Meeting> list = m_meetings;
    list.removeIf([&id](const Meeting &m) { return m.id == id; });
    setMeetings(std::move(list));
    if (m_selectedID == id)
        setSelectedID(std::nullopt);
    syncPendingMeetings();
    action(MacAnalyticsValue::delete_, MacAnalyticsValue::completed);
}

// Removes the audio but keeps the meeting with its lines and notes. Only a finished meeting
// qualifies, because a part waiting for transcription exists only as its file.
// finishIfTranscribed() passes false for `analytics`, as no user asked for that deletion.
void MeetingRecorder::deleteRecording(const QString &id, bool analytics)
{
    const auto listed = meeting(id);
    if (!listed || listed->phase != Meeting::Phase::done || m_recordingID == id)
        return;
    const auto folder = m_library ? m_library->folder(id) : std::nullopt;
    if (!folder)
        return;
    // The recovery works in this same folder, so its files have to stay until it ends.
    if (m_recoveringArchives.contains(*folder)) {
        setWarning(QStringLiteral("Wait for audio recovery to finish before deleting the recording."));
        return;
    }
    const QString incomplete = QStringLiteral("Marl could not delete all the audio for this meeting.");
    // Stays false when the folder does not exist, which then gives the warning instead of a silent
    // success.
    bool removedAll = false;
    if (const auto names = entries(*folder)) {
        removedAll = true;
        for (const QString &name : *names) {
            if (!isAudioEntry(name))
                continue;
            const QString path = *folder + QLatin1Char('/') + name;
            const QFileInfo entry(path);
            // A link to a folder is removed as a link. Going through it recursively would delete
            // files outside the meeting.
            const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!removed) {
                removedAll = false;
                // Stops at the first failure; entries removed before it stay removed.
                break;
            }
        }
    }
    if (!removedAll) {
        setWarning(incomplete);
    } else {
        // Without their raw parts none of these can be acted on any more.
        if (!listed->failedParts.isEmpty() || !listed->archiveParts.isEmpty() || listed->archiveWarning) {
            const bool ok = update(id, std::nullopt, SaveTiming::now, [](Meeting &m) {
                m.failedParts.clear();
                m.archiveParts.clear();
                m.archiveWarning.reset();
            });
            if (!ok)
                return;
        }
        if (analytics)
            action(MacAnalyticsValue::deleteAudio, MacAnalyticsValue::completed);
    }
    // Also reached after a partial failure, since some files may be gone by then.
    bumpRecordingRevision();
}

// Looks at the stored part lists first and at the disk only when they are empty. Raw parts are
// checked apart because audioFiles() does not return them.
bool MeetingRecorder::hasAudioToDelete(const QString &id) const
{
    const auto listed = meeting(id);
    if (!listed)
        return false;
    if (!listed->failedParts.isEmpty() || !listed->archiveParts.isEmpty())
        return true;
    if (!audioFiles(id).isEmpty())
        return true;
    const auto folder = m_library ? m_library->folder(id) : std::nullopt;
    if (!folder)
        return false;
    const auto parts = entries(*folder + QStringLiteral("/parts"));
    // An empty parts folder, or one without .pcm files, does not count as audio.
    return parts && std::any_of(parts->cbegin(), parts->cend(), [](const QString &name) { return name.endsWith(QLatin1String(".pcm")); });
}

// Full paths, at most one for each track in track order, followed by imported copies in name
// order. With both a rebuilt and an archived file for one track, only the rebuilt one is returned.
QStringList MeetingRecorder::audioFiles(const QString &id) const
{
    const auto folder = m_library ? m_library->folder(id) : std::nullopt;
    if (!folder)
        return {};
    const QStringList names = entries(*folder).value_or(QStringList());
    QStringList out;
    for (MeetingTrack track : allMeetingTracks) {
        // A rebuilt track wins over its damaged archive.
        const QString recovered = MeetingArchive::recoveredFileName(track);
        const QString archive = rawValue(track) + QStringLiteral(".m4a");
        if (names.contains(recovered))
            out.append(*folder + QLatin1Char('/') + recovered);
        else if (names.contains(archive))
            out.append(*folder + QLatin1Char('/') + archive);
    }
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("audio.")))
            out.append(*folder + QLatin1Char('/') + name);
    }
    return out;
}

// An empty list covers every failure: an import still being prepared, an unknown meeting, no
// folder to write to, or a failed write.
QStringList MeetingRecorder::chatFiles(const QString &id)
{
    if (m_preparingImports.contains(id))
        return {};
    const auto listed = meeting(id);
    if (!listed)
        return {};
    std::optional<QString> destination = m_library ? m_library->folder(id) : std::nullopt;
    if (!destination && previewMode) {
        // A folder of our own: a shared temporary folder would let another user plant "chat".
        if (!m_previewChat) {
            const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
            // The X's are replaced by random characters when the folder is made. The member keeps
            // the folder for later calls, and QTemporaryDir removes it when the object is
            // destroyed.
            auto made = std::make_unique<QTemporaryDir>((base.isEmpty() ? QDir::tempPath() : base) +
                                                        QStringLiteral("/marl-meeting-chat-XXXXXX"));
            if (made->isValid())
                m_previewChat = std::move(made);
        }
        if (m_previewChat)
            destination = m_previewChat->path();
    }
    if (!destination)
        return {};
    const auto written = MeetingChatFiles::write(*listed, dateText(listed->startedAt), *destination);
    if (!written)
        return {};
    return *written;
}

} // namespace marl
