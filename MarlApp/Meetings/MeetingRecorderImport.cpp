#include "Meetings/MeetingRecorder.h"

#include "Meetings/MeetingAudioImport.h"
#include "Meetings/MeetingImportStaging.h"
#include "Meetings/MeetingRecorderPrivate.h"
#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl {

using namespace meeting_recorder;

namespace {

using Prepared = Result<std::pair<QList<MeetingPartRef>, double>>;

constexpr qsizetype copyBlock = 1 << 20;
// How long quitting waits for imports being prepared; one that has not ended by then is
// abandoned (its staging folder is removed and its result dropped).
constexpr std::chrono::seconds quitImportWait{5};

// A private byte copy (0600 in the 0700 staging folder), never the source's own modes. Only a
// regular file is copied: the open never waits (a named pipe would block it until a writer
// came), and a pipe or a device, which never ends or never starts, is refused. Holes stay holes:
// a file of a few blocks that claims terabytes must not fill the disk with zeros.
Result<> copyFile(const QString &source, const QString &destination, const CancelToken &cancel)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return failUser(QStringLiteral("The file could not be opened."));
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    struct stat status {};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode))
        return failUser(QStringLiteral("Only a regular file can be imported."));
    const int out = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return failUser(QStringLiteral("The file could not be copied."));
    const auto closeOut = qScopeGuard([out] { ::close(out); });
    const off_t size = status.st_size;
    QByteArray buffer(copyBlock, Qt::Uninitialized);
    off_t position = 0;
    while (position < size) {
        off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole is left
        if (data < 0)
            data = position; // a file system without hole reporting: all of it is data
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        for (off_t at = data; at < hole;) {
            if (cancel.isCancelled())
                return failCancelled();
            const ssize_t n = ::pread(in, buffer.data(), std::size_t(std::min<off_t>(buffer.size(), hole - at)), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failUser(QStringLiteral("The file could not be read."));
            if (n == 0) {
                hole = at; // shorter than it was: what is there is copied
                break;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::pwrite(out, buffer.constData() + done, std::size_t(n - done), at + done);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return failUser(QStringLiteral("The file could not be copied."));
                done += w;
            }
            at += n;
        }
        if (hole <= position)
            break;
        position = hole;
    }
    // A hole at the end is the file's length without its blocks. The copy is on the disk before
    // it joins the library, so a power cut cannot leave a meeting with a short recording.
    if (::ftruncate(out, std::max(position, std::min(size, ::lseek(in, 0, SEEK_END)))) != 0 || ::fsync(out) != 0)
        return failUser(QStringLiteral("The file could not be copied."));
    if (cancel.isCancelled())
        return failCancelled();
    return {};
}

// Off the main thread: the staged copy and its parts, all inside the staging folder.
Prepared prepareImport(MeetingLibrary staging, QString id, QString source, QString stageFile, CancelToken cancel)
{
    const auto folder = staging.folder(id);
    if (!folder)
        return failUser(MeetingLibrary::invalidNameMessage());
    if (auto made = files::ensurePrivateDirectory(*folder); !made)
        return fail(made.error());
    if (auto copied = copyFile(source, stageFile, cancel); !copied)
        return fail(copied.error());
    if (cancel.isCancelled())
        return failCancelled();
    const auto split = MeetingAudioImport::split(
        stageFile,
        [&staging, &id](const MeetingAudioSplitter::Part &part) {
            return staging.savePart(part.samples, MeetingPartRef{MeetingTrack::them, part.index, part.start}, id);
        },
        cancel);
    if (!split)
        return fail(split.error());
    QList<MeetingPartRef> refs;
    for (const MeetingAudioImport::PartInfo &part : split->parts)
        refs.append(MeetingPartRef{MeetingTrack::them, part.index, part.start});
    return std::pair{refs, split->duration};
}

void removeStage(const std::shared_ptr<QTemporaryDir> &stage)
{
    if (stage)
        stage->remove();
}

} // namespace

void MeetingRecorder::sortMeetings(QList<Meeting> &list) const
{
    std::stable_sort(list.begin(), list.end(), [](const Meeting &a, const Meeting &b) { return a.startedAt > b.startedAt; });
}

QCoro::Task<void> MeetingRecorder::importAudio(QUrl url)
{
    return importTask(QPointer<MeetingRecorder>(this), std::move(url));
}

QCoro::Task<void> MeetingRecorder::importTask(QPointer<MeetingRecorder> self, QUrl url)
{
    if (!self || self->previewMode)
        co_return;
    self->setWarning(std::nullopt);
    if (!self->allowsNewWork()) {
        self->setWarning(QStringLiteral("Marl must finish its update before you import a recording."));
        co_return;
    }
    if (!self->isSignedIn() || !self->m_library) {
        self->setWarning(QStringLiteral("Sign in to Marl to transcribe a recording."));
        co_return;
    }
    const MeetingLibrary library = *self->m_library;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    const QDateTime startedAt = born.isValid() ? born.toUTC() : self->clock().now();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString name = info.completeBaseName();
    Meeting meeting = name.isEmpty() ? Meeting::create(id, startedAt) : Meeting::create(id, startedAt, name);
    if (self->syncMeetings())
        meeting.accountSync = Meeting::AccountSync::pending;
    meeting.source = Meeting::Source::imported;
    meeting.phase = Meeting::Phase::transcribing;
    const auto folder = library.folder(id);
    const QUuid generation = self->m_accountGeneration;

    // Staged beside the account's folders, so the finished meeting moves in with one rename.
    std::shared_ptr<QTemporaryDir> stage;
    if (folder && files::ensurePrivateDirectory(library.directory()))
        stage = import_staging::make(self->m_root);
    if (!stage || !stage->isValid()) {
        self->setWarning(saveMessage());
        co_return;
    }
    const auto staging = MeetingLibrary::make(stage->path(), QStringLiteral("import"));
    const auto stageFolder = staging ? staging->folder(id) : std::nullopt;
    if (!staging || !stageFolder) {
        removeStage(stage);
        self->setWarning(saveMessage());
        co_return;
    }
    const QString suffix = info.suffix().toLower();
    const QString stageFile = *stageFolder + QStringLiteral("/audio.") + (suffix.isEmpty() ? QStringLiteral("m4a") : suffix);

    const FlightPtr worker = flight();
    QFuture<Prepared> preparing = QtConcurrent::run(&prepareImport, *staging, id, path, stageFile, worker->cancel.token());
    self->m_preparingImports.insert(id, ImportPreparation{worker, stage});
    QList<Meeting> list = self->m_meetings;
    list.prepend(meeting);
    self->sortMeetings(list);
    self->setMeetings(std::move(list));
    self->setSelectedID(id);

    Prepared prepared = co_await preparing;
    Waker::fireQueued(worker->done, 1);
    if (!self) {
        removeStage(stage);
        co_return;
    }
    if (prepared && worker->cancelled())
        prepared = failCancelled();
    const bool same = self->m_library && self->m_library->directory() == library.directory();
    if (prepared) {
        // Changes made while the file was read (a new title) stay in the record.
        if (same) {
            if (const auto listed = self->meeting(id))
                meeting = *listed;
        }
        meeting.duration = prepared->second;
        meeting.failedParts = prepared->first;
        if (self->m_accountGeneration != generation)
            meeting.phase = Meeting::Phase::done; // nothing is queued; the parts wait for a retry
        if (auto saved = staging->save(meeting); !saved) {
            prepared = fail(saved.error());
        } else if (std::rename(QFile::encodeName(*stageFolder).constData(), QFile::encodeName(*folder).constData()) != 0) {
            prepared = failUser(QStringLiteral("The imported meeting could not be moved into the library."));
        } else {
            files::syncFolder(library.directory());
        }
    }
    self->m_preparingImports.remove(id);
    if (prepared) {
        if (same) {
            QList<Meeting> updated = self->m_meetings;
            updated.removeIf([&id](const Meeting &m) { return m.id == id; });
            updated.append(meeting);
            self->sortMeetings(updated);
            self->setMeetings(std::move(updated));
            self->bumpRecordingRevision();
            if (self->m_accountGeneration == generation) {
                self->action(MacAnalyticsValue::importAudio, MacAnalyticsValue::started);
                if (!meeting.failedParts.isEmpty())
                    self->queue(meeting.failedParts, id, library);
                else
                    self->finishIfTranscribed(id);
            }
        }
    } else if (same) {
        QList<Meeting> updated = self->m_meetings;
        updated.removeIf([&id](const Meeting &m) { return m.id == id; });
        self->setMeetings(std::move(updated));
        if (self->m_selectedID == id)
            self->setSelectedID(std::nullopt);
        if (!prepared.error().isCancelled()) {
            self->setWarning(QStringLiteral("Marl could not read or save this recording. Check the file and the available space "
                                            "on this computer."));
            self->action(MacAnalyticsValue::importAudio, MacAnalyticsValue::failed);
        }
    }
    removeStage(stage);
}

QCoro::Task<void> MeetingRecorder::cancelPreparingImportsForQuit()
{
    const QList<ImportPreparation> preparations = m_preparingImports.values();
    if (preparations.isEmpty())
        co_return;
    for (const ImportPreparation &p : preparations)
        p.worker->cancel.cancel();
    // Nothing of the recorder is touched after the first wait. The waits together are bounded:
    // an import that does not end in time must not hold the quit.
    Clock &clock = this->clock();
    const auto limit = Waker::make();
    const quint64 timer = clock.schedule(quitImportWait, [limit] { limit->fire(1); });
    for (const ImportPreparation &p : preparations) {
        if (!limit->isDone() && !p.worker->done->isDone()) {
            const auto either = Waker::make();
            Waker *w = either.get();
            QObject::connect(p.worker->done.get(), &Waker::fired, w, [w] { w->fire(0); });
            QObject::connect(limit.get(), &Waker::fired, w, [w] { w->fire(1); });
            co_await wait(either);
        }
        removeStage(p.stage);
    }
    if (!limit->isDone())
        clock.cancel(timer);
}

} // namespace marl
