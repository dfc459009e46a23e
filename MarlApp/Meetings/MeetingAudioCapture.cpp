/*
 * Records a meeting as two tracks, the microphone and the call's sound, on a capture thread.
 * MeetingAudioCapture is the caller's side: it posts work to a Worker living on that thread, and
 * start and stop wait on a Waker for the result. The Worker routes each block to the track's
 * MeetingTrackWriter, and restarts or rebuilds a source when audio devices change. Stopping
 * flushes both writers, brings them to one length and reports the tracks whose files are damaged.
 * The levels are shared between the threads under a lock. One object records once: a second start
 * returns an empty result.
 */
#include "Meetings/MeetingAudioCapture.h"

#include "Audio/FfmpegCodecs.h"
#include "Audio/Microphone.h"
#include "Audio/SoundServer.h"
#include "Meetings/MeetingClock.h"
#include "Meetings/MeetingTrackWriter.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace marl {

using namespace std::chrono_literals;

namespace {

// Device changes tend to come in bursts; waiting this long after the latest one turns a burst into
// a single rebuild.
constexpr auto rebuildDelay = 300ms;

// The microphone of one capture. Each start makes a new stream with a new generation, so a block
// or an interruption of a stream that was stopped or replaced is never delivered.
class MeetingMicrophone {
public:
    using Block = std::function<void(std::vector<float>, double)>;

    MeetingMicrophone(AudioInputs &inputs, QObject *context, Block onBlock, std::function<void()> interrupted)
        : m_inputs(inputs), m_context(context), m_onBlock(std::move(onBlock)), m_interrupted(std::move(interrupted))
    {
    }

    // The chosen input, read at the next start(); changing it does not affect a stream already
    // running. Unset means no particular device was chosen.
    std::optional<QByteArray> device;

    bool start()
    {
        stop();
        // stop() has already raised the generation and this raises it again, so callbacks of
        // earlier streams hold a smaller number and fail the comparison below.
        const quint64 generation = ++m_generation;
        m_input = m_inputs.makeMicrophone(
            m_context,
            [this, generation](std::vector<float> samples, double rate) {
                if (generation == m_generation)
                    m_onBlock(std::move(samples), rate);
            },
            [this, generation] {
                if (generation == m_generation)
                    m_interrupted();
            });
        if (m_input->start(device.value_or(QByteArray())))
            return true;
        // Dropping the failed input makes a later restart() return false, which sends the worker
        // on to a full rebuild.
        m_input.reset();
        return false;
    }

    void stop()
    {
        ++m_generation;
        if (m_input)
            m_input->stop();
        m_input.reset();
    }

    // Restarts the same stream under the same generation, so its callbacks stay valid. False also
    // means there is no stream to restart.
    bool restart() { return m_input && m_input->restart(); }

private:
    AudioInputs &m_inputs;
    QObject *m_context;
    Block m_onBlock;
    std::function<void()> m_interrupted;
    std::unique_ptr<MicrophoneInput> m_input;
    quint64 m_generation = 0;
};

} // namespace

// Everything below runs on the capture thread.
class MeetingAudioCapture::Worker : public QObject {
public:
    Worker(const Dependencies &dependencies, std::shared_ptr<Levels> levels)
        : m_sound(dependencies.sound),
          m_inputs(dependencies.inputs),
          m_codecs(dependencies.codecs),
          m_ticks(dependencies.ticks),
          m_givenClock(dependencies.clock),
          m_levels(std::move(levels))
    {
    }

    // Covers a capture destroyed without stop(): sources are stopped and files closed here. After
    // a normal stop this does nothing, because finishNow returns early.
    ~Worker() override { finishNow(); }

    // Sets up in a fixed order: clock, writers, microphone, call sound, then the device watchers.
    // The writers must exist before a source starts, because the routing methods drop blocks that
    // have no writer. A source that fails to start does not fail the recording; the result says
    // which ones are running.
    MeetingCaptureStart startOnQueue(const QString &folder, std::optional<QByteArray> micUID, bool call, Samples samples,
                                     Warning warning)
    {
        // Without a given clock one is made here and not in the constructor, which runs on the
        // caller's thread.
        if (!m_givenClock)
            m_ownClock = Clock::makeSystem();
        m_onSamples = std::move(samples);
        m_onWarning = std::move(warning);
        m_finishing = false;
        // Both writers and the system tap receive this clock, so the two tracks count time from
        // the same start.
        m_clock = MeetingClock::startNow(m_ticks);

        const auto makeWriter = [&](MeetingTrack track) {
            return std::make_unique<MeetingTrackWriter>(
                track, QDir(folder).filePath(rawValue(track) + QStringLiteral(".m4a")), m_clock, m_codecs,
                // The last samples come while finishing; the owner still wants them.
                [this, track](std::vector<qint16> block) {
                    if (m_onSamples)
                        m_onSamples(track, std::move(block));
                },
                [this](MeetingTrack failed) { warn(archiveWarning(failed)); });
        };
        m_me = makeWriter(MeetingTrack::me);
        m_them = makeWriter(MeetingTrack::them);
        m_me->openWriter();
        m_them->openWriter();
        m_paused = false;
        m_micMuted = false;

        m_mic = std::make_unique<MeetingMicrophone>(
            *m_inputs, this, [this](std::vector<float> s, double rate) { routeMicrophone(s, rate); }, [this] { restartMic(); });
        // A chosen microphone that is no longer connected is dropped at once, and the capture goes
        // on as if none had been chosen.
        if (micUID && !m_inputs->exists(*micUID))
            micUID.reset();
        m_micUID = micUID;
        m_mic->device = m_micUID;
        MeetingCaptureStart result;
        if (m_mic->start())
            result.microphone = true;
        else
            retryMic();

        // Remembers what was asked for, not whether it worked: if the tap fails now, a later
        // change of output still tries again.
        m_callAllowed = call;
        result.call = call && startSystem();

        // Listeners: the default output ('dOut'), the default input and the input list.
        m_outputWatch = m_sound->watchDefaultOutput(this, [this] { rebuildSystem(); });
        // Read before the watch is set, so inputsChanged has something to compare with on its
        // first call.
        m_defaultInput = m_inputs->defaultInput();
        m_inputWatch = m_inputs->watch(this, [this] { inputsChanged(); });
        return result;
    }

    // Runs once per recording; a repeated call, or one before any start, returns an empty set.
    // Sources are stopped before the writers are flushed, and the writers are flushed before their
    // lengths are compared, so no late block can change a length already read.
    QSet<MeetingTrack> finishNow()
    {
        if (m_finishing || !m_me || !m_them)
            return {};
        // Set first, because the routing, pause, mute and microphone methods all check it and will
        // ignore anything that still arrives.
        m_finishing = true;
        cancelTimer(m_micRebuild);
        cancelTimer(m_systemRebuild);
        m_outputWatch.reset();
        m_inputWatch.reset();
        if (m_mic)
            m_mic->stop();
        if (m_system) {
            m_system->stop();
            m_system.reset();
        }
        m_me->flush();
        m_them->flush();
        // Both tracks are padded to the longer one so that they end together: with 48000 and 40000
        // frames, both get 48000 as their end.
        const qint64 end = std::max(m_me->fileFrames(), m_them->fileFrames());
        m_me->padFile(end);
        m_them->padFile(end);
        m_me->finish();
        m_them->finish();
        QSet<MeetingTrack> damaged;
        for (const auto *writer : {m_me.get(), m_them.get()}) {
            // A track that never received audio is not reported as damaged; for instance, the call
            // track of a recording made without call sound.
            if (!writer->receivedAudio())
                continue;
            const QFileInfo file(writer->path());
            // Checked only after finish(), when the file has been closed. One failed condition,
            // such as an empty file, is enough to report the track.
            const bool sound = !writer->archiveFailed() && writer->completed() && file.exists() && file.size() > 0;
            if (!sound)
                damaged.insert(writer->track());
        }
        m_me.reset();
        m_them.reset();
        m_mic.reset();
        // Puts the meters back to zero, since refreshLevels stores nothing once the writers are
        // gone.
        storeLevels(0, 0);
        // Comes last because the timers were cancelled through this clock; from here on clock()
        // must not be used unless one was given.
        m_ownClock.reset();
        return damaged;
    }

    // Pausing does not stop the sources; their blocks are dropped in the routing methods. Both
    // writers are flushed on pause and on resume. On resume the anchors are cleared as well, so
    // sound after the gap is not placed by timing from before it.
    void setPaused(bool paused)
    {
        if (paused == m_paused || !m_me || m_finishing)
            return;
        m_paused = paused;
        m_me->flush();
        m_them->flush();
        if (!paused) {
            m_me->clearAnchor();
            m_them->clearAnchor();
        }
    }

    // Same scheme as setPaused, but for the microphone track only; the call track goes on
    // recording.
    void setMicMuted(bool muted)
    {
        if (muted == m_micMuted || !m_me || m_finishing)
            return;
        m_micMuted = muted;
        m_me->flush();
        if (!muted)
            m_me->clearAnchor();
    }

    void refreshLevels()
    {
        if (m_me && m_them)
            storeLevels(m_me->level(), m_them->level());
    }

private:
    // Valid only between startOnQueue and the end of finishNow when no clock was given, because
    // m_ownClock is null outside that time.
    Clock &clock() { return m_givenClock ? *m_givenClock : *m_ownClock; }

    void warn(const QString &sentence)
    {
        if (m_onWarning)
            m_onWarning(sentence);
    }

    void storeLevels(float me, float them)
    {
        std::lock_guard guard(m_levels->lock);
        m_levels->value = {me, them};
    }

    void cancelTimer(quint64 &id)
    {
        // An id of 0 means no timer is pending, so this can be called at any time, even before a
        // clock exists.
        if (id)
            clock().cancel(id);
        id = 0;
    }

    void routeMicrophone(const std::vector<float> &samples, double rate)
    {
        if (m_finishing || m_paused || m_micMuted || !m_me)
            return;
        // The microphone delivers no time with its blocks, so none is passed on; call blocks carry
        // their own heardMs.
        m_me->append(samples, rate, std::nullopt);
    }

    void routeCall(const SystemAudioBlock &block)
    {
        if (m_finishing || m_paused || !m_them)
            return;
        m_them->append(block.samples, block.rate, block.heardMs);
    }

    // False when no microphone was chosen, since there is then no particular device to lose.
    bool chosenMicGone() { return m_micUID && !m_inputs->exists(*m_micUID); }

    void retryMic()
    {
        if (m_finishing)
            return;
        ++m_micTries;
        // The chosen device gets the first start and one retry. From the second failure in a row
        // the choice is dropped for the rest of the recording.
        if (m_micTries >= 2)
            m_micUID.reset();
        // Compared with == so that the warning is given once per outage; a successful rebuild sets
        // the count back to 0 and allows it again.
        if (m_micTries == 3)
            warn(microphoneLostWarning());
        // The wait doubles up to a limit: failures 1, 2 and 3 give 1, 2 and 4 seconds, and from
        // the fourth on 8 or 16 is cut to 5. The inner min keeps the shift small however long the
        // outage lasts.
        const auto delay = std::chrono::seconds(std::min(1 << std::min(m_micTries - 1, 4), 5));
        rebuildMic(delay);
    }

    void rebuildMic(std::chrono::milliseconds delay)
    {
        // At most one microphone rebuild is pending; a newer request replaces it, including a
        // waiting retry with a longer delay.
        cancelTimer(m_micRebuild);
        // The timer may outlive the worker, so the callback holds a QPointer and checks it before
        // touching anything.
        QPointer<Worker> self(this);
        m_micRebuild = clock().schedule(delay, [self] {
            if (!self)
                return;
            // Cleared because this timer has fired; otherwise cancelTimer would later cancel an id
            // that is no longer in use.
            self->m_micRebuild = 0;
            self->doRebuildMic();
        });
    }

    void doRebuildMic()
    {
        if (m_finishing || !m_mic)
            return;
        if (chosenMicGone())
            m_micUID.reset();
        m_mic->stop();
        // Flush comes before clearAnchor, here and at the other breaks in the sound, so samples
        // still held are dealt with under the timing they belong to.
        m_me->flush();
        m_me->clearAnchor();
        m_mic->device = m_micUID;
        if (m_mic->start())
            m_micTries = 0;
        else
            retryMic();
    }

    // The stream stopped with an error: a device or configuration change.
    void restartMic()
    {
        if (m_finishing || !m_mic)
            return;
        m_me->flush();
        m_me->clearAnchor();
        // The cheap way first: restart the same stream. Only if that fails, or the chosen device
        // is gone, is a new stream made after the delay.
        if (chosenMicGone() || !m_mic->restart())
            rebuildMic(rebuildDelay);
    }

    void inputsChanged()
    {
        if (m_finishing)
            return;
        // With no chosen microphone the capture follows the default input, and other changes to
        // the list are ignored. With a chosen one only its disappearance matters, so a new default
        // does not interrupt it.
        if (!m_micUID) {
            const QByteArray now = m_inputs->defaultInput();
            if (now != m_defaultInput) {
                m_defaultInput = now;
                rebuildMic(rebuildDelay);
            }
        } else if (chosenMicGone()) {
            rebuildMic(rebuildDelay);
        }
    }

    bool startSystem()
    {
        auto tap = m_sound->makeTap(this, m_clock, [this](SystemAudioBlock block) { routeCall(block); });
        if (!tap->start())
            return false;
        // Stored only after a successful start, so a non-null m_system is a tap that was started.
        m_system = std::move(tap);
        return true;
    }

    void rebuildSystem()
    {
        cancelTimer(m_systemRebuild);
        QPointer<Worker> self(this);
        m_systemRebuild = clock().schedule(rebuildDelay, [self] {
            if (!self)
                return;
            self->m_systemRebuild = 0;
            self->doRebuildSystem();
        });
    }

    void doRebuildSystem()
    {
        if (m_finishing || !m_callAllowed || !m_them)
            return;
        // The old tap is stopped before a new one is made, so two taps never feed the call track
        // at once.
        if (m_system) {
            m_system->stop();
            m_system.reset();
        }
        m_them->flush();
        m_them->clearAnchor();
        // No retry timer is set here, unlike for the microphone; the next change of the default
        // output brings another attempt.
        if (!startSystem())
            warn(callLostWarning());
    }

    std::shared_ptr<SoundServer> m_sound;
    std::shared_ptr<AudioInputs> m_inputs;
    MeetingAudioCodecs m_codecs;
    std::function<quint64()> m_ticks;
    Clock *m_givenClock;
    // Made and destroyed on the capture thread, and only when no clock was given.
    std::unique_ptr<Clock> m_ownClock;
    std::shared_ptr<Levels> m_levels;

    Samples m_onSamples;
    Warning m_onWarning;
    std::unique_ptr<MeetingTrackWriter> m_me;
    std::unique_ptr<MeetingTrackWriter> m_them;
    std::unique_ptr<MeetingMicrophone> m_mic;
    std::unique_ptr<SystemAudioTap> m_system;
    // The chosen microphone. It can be cleared during a recording but is not set again, so
    // plugging the device back in does not switch to it.
    std::optional<QByteArray> m_micUID;
    QByteArray m_defaultInput;
    bool m_finishing = false;
    std::unique_ptr<DefaultOutputWatch> m_outputWatch;
    std::unique_ptr<QObject> m_inputWatch;
    quint64 m_micRebuild = 0;
    quint64 m_systemRebuild = 0;
    // Failed microphone starts in a row.
    int m_micTries = 0;
    bool m_callAllowed = true;
    bool m_paused = false;
    bool m_micMuted = false;
    MeetingClock m_clock;
};

// Thread, clock and ticks keep their defaults here; with no thread set, the constructor starts one
// of its own.
MeetingAudioCapture::Dependencies MeetingAudioCapture::systemDependencies()
{
    Dependencies d;
    d.sound = SoundServer::system();
    d.inputs = AudioInputs::system();
    d.codecs = ffmpeg::meetingCodecs();
    return d;
}

QString MeetingAudioCapture::microphoneLostWarning()
{
    return QStringLiteral("Marl can\u2019t hear your microphone. It keeps trying while the meeting records.");
}

QString MeetingAudioCapture::callLostWarning()
{
    return QStringLiteral("Marl stopped hearing the call\u2019s sound after an audio device changed.");
}

QString MeetingAudioCapture::archiveWarning(MeetingTrack track)
{
    return QStringLiteral("Marl could not save part of the %1 recording. Transcription will continue with the available audio.")
        .arg(track == MeetingTrack::me ? QStringLiteral("microphone") : QStringLiteral("call audio"));
}

MeetingAudioCapture::MeetingAudioCapture(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies)), m_levels(std::make_shared<Levels>())
{
    QThread *thread = m_dependencies.thread;
    if (!thread) {
        m_ownThread = std::make_unique<QThread>();
        m_ownThread->setObjectName(QStringLiteral("com.marlworks.meeting.capture"));
        m_ownThread->start();
        thread = m_ownThread.get();
    }
    // The worker gets no parent, because moveToThread refuses an object that has one. The
    // destructor therefore deletes it by hand.
    m_worker = new Worker(m_dependencies, m_levels);
    m_worker->moveToThread(thread);
}

MeetingAudioCapture::~MeetingAudioCapture()
{
    Worker *worker = m_worker;
    m_worker = nullptr;
    // A blocking call to the current thread would deadlock, so the worker is then deleted
    // directly.
    if (worker->thread() == QThread::currentThread()) {
        delete worker;
    } else {
        // Files are closed and sources stopped on the capture thread before it ends.
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    }
    // The worker must be gone before its thread ends: the blocking call above needs that thread's
    // event loop to run.
    if (m_ownThread) {
        m_ownThread->quit();
        m_ownThread->wait();
    }
}

QThread *MeetingAudioCapture::workThread() const
{
    return m_worker->thread();
}

// Always queued, even when the worker shares the caller's thread, so tasks run in the order they
// were posted.
void MeetingAudioCapture::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_worker, std::move(task), Qt::QueuedConnection);
}

std::shared_ptr<Waker> MeetingAudioCapture::postStart(QString folder, std::optional<QByteArray> micUID, bool call,
                                                     std::shared_ptr<MeetingCaptureStart> into)
{
    auto waker = Waker::make();
    Worker *worker = m_worker;
    // The callbacks are copied when start is posted, so assigning onSamples or onWarning later has
    // no effect on this recording. The worker calls its copies on the capture thread.
    post([worker, folder = std::move(folder), micUID = std::move(micUID), call, into, waker, samples = onSamples,
          warning = onWarning] {
        *into = worker->startOnQueue(folder, micUID, call, samples, warning);
        // Fired only after the result is written, so whoever wakes up can read it without a lock.
        Waker::fireQueued(waker, 1);
    });
    return waker;
}

std::shared_ptr<Waker> MeetingAudioCapture::postStop(std::shared_ptr<QSet<MeetingTrack>> into)
{
    auto waker = Waker::make();
    Worker *worker = m_worker;
    post([worker, into, waker] {
        *into = worker->finishNow();
        Waker::fireQueued(waker, 1);
    });
    return waker;
}

QCoro::Task<MeetingCaptureStart> MeetingAudioCapture::start(QString folder, std::optional<QByteArray> micUID, bool call)
{
    // Shared with the posted task, so the capture thread still has somewhere to write if this
    // coroutine is destroyed while waiting.
    auto result = std::make_shared<MeetingCaptureStart>();
    if (m_started)
        co_return MeetingCaptureStart{};
    m_started = true;
    auto waker = postStart(std::move(folder), std::move(micUID), call, result);
    co_await wait(waker);
    const MeetingCaptureStart started = *result;
    co_return started;
}

QCoro::Task<QSet<MeetingTrack>> MeetingAudioCapture::stop()
{
    auto result = std::make_shared<QSet<MeetingTrack>>();
    // Without an earlier start there is nothing to wait for, and no track is reported damaged.
    if (!m_started)
        co_return QSet<MeetingTrack>{};
    auto waker = postStop(result);
    co_await wait(waker);
    const QSet<MeetingTrack> damaged = *result;
    co_return damaged;
}

void MeetingAudioCapture::setPaused(bool paused)
{
    Worker *worker = m_worker;
    post([worker, paused] { worker->setPaused(paused); });
}

void MeetingAudioCapture::setMicMuted(bool muted)
{
    Worker *worker = m_worker;
    post([worker, muted] { worker->setMicMuted(muted); });
}

std::pair<float, float> MeetingAudioCapture::refreshLevels()
{
    Worker *worker = m_worker;
    // The refresh is only queued, so the value returned below may still be from an earlier one.
    // The method is meant for repeated polling and does not wait for the capture thread to run the
    // task.
    post([worker] { worker->refreshLevels(); });
    std::lock_guard guard(m_levels->lock);
    return m_levels->value;
}

} // namespace marl
