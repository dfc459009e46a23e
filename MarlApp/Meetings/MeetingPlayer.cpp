/*
 * Plays the mix of a meeting's tracks through an audio output that lives on a separate thread.
 * MeetingPlayer stays on its own thread and posts play, pause and seek to its Engine as queued
 * calls, so they run in the order they were made. The Engine's timer calls feed, which tops up the
 * output from the mixer, and report posts the position and the playing state back to
 * MeetingPlayer::update. The Engine is created before the thread starts and deleted on that thread
 * before it ends.
 */
#include "Meetings/MeetingPlayer.h"

#include "Meetings/MeetingTranscript.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace marl {

namespace {

constexpr int feedMs = 20;
constexpr int retireMs = 250;
// 48000 / 50 = 960 mono frames, or 3840 bytes as floats; feed writes in steps of this size.
constexpr qsizetype blockFrames = MeetingPlaybackMixer::rate / 50; // 20 ms

QAudioFormat outputFormat()
{
    QAudioFormat format;
    format.setSampleRate(MeetingPlaybackMixer::rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

// On the player's own thread: the mixer and the audio output.
class MeetingPlayer::Engine : public QObject {
public:
    Engine(QList<MeetingPlaybackTrack> tracks, QPointer<MeetingPlayer> player)
        : m_mixer(std::move(tracks)), m_player(std::move(player))
    {
    }

    ~Engine() override
    {
        // Set first, so that a retire timer firing while outputs are being deleted leaves the list
        // to this destructor.
        m_closing = true;
        stopOutput();
        // The last retired output may still be answered by the sound server.
        if (!m_retired.empty()) {
            // If the last output was retired 100 ms ago, the thread sleeps for the remaining 150
            // ms before deleting it.
            const qint64 left = retireMs - m_sinceRetired.elapsed();
            if (left > 0)
                QThread::msleep(quint64(left));
            dropRetired();
        }
    }

    void play()
    {
        if (m_playing)
            return;
        // Playing from the end starts over. seekTo also retires the old output, so a new one is
        // started below.
        if (m_mixer.atEnd())
            seekTo(0);
        // A paused output still holds samples that were not heard yet, so it is resumed instead of
        // replaced.
        if (m_sink && m_sink->state() == QAudio::SuspendedState) {
            m_sink->resume();
        } else if (!startOutput()) {
            report();
            return;
        }
        m_playing = true;
        m_timer->start(feedMs);
        // Fills the buffer now; the timer's first tick comes 20 ms later.
        feed();
        report();
    }

    void pause()
    {
        if (!m_playing)
            return;
        m_playing = false;
        m_timer->stop();
        if (m_sink)
            m_sink->suspend();
        report();
    }

    void seekTo(double seconds)
    {
        m_mixer.seek(seconds);
        // Taken from the mixer and not from seconds, because the mixer keeps the time within the
        // mix.
        m_written = qint64(std::llround(m_mixer.position() * MeetingPlaybackMixer::rate));
        // What the output still holds belongs to the old place.
        const bool wasPlaying = m_playing;
        stopOutput();
        // play returns at once while m_playing is set, so it is cleared before playing goes on
        // with a new output.
        m_playing = false;
        if (wasPlaying)
            play();
        else
            report();
    }

private:
    bool startOutput()
    {
        // Made at the first start, which runs on the engine's thread, and kept for later starts.
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_timer, &QTimer::timeout, this, [this] { feed(); });
        }
        stopOutput();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        m_sink = std::make_unique<QAudioSink>(device, outputFormat());
        // 48000 * 4 / 5 = 38400 bytes, which is 9600 frames or ten blocks.
        m_sink->setBufferSize(MeetingPlaybackMixer::rate * int(sizeof(float)) / 5); // 200 ms
        m_io = m_sink->start();
        if (!m_io) {
            stopOutput();
            return false;
        }
        // heardPosition never goes below this, so a freshly started output cannot report a time
        // before its own start.
        m_base = m_written;
        return true;
    }

    void stopOutput()
    {
        if (m_timer)
            m_timer->stop();
        if (m_sink) {
            m_sink->stop();
            // The move leaves m_sink null, which the other methods read as having no output. m_io
            // came from this sink and is forgotten with it.
            retire(std::move(m_sink));
        }
        m_io = nullptr;
    }

    // Qt 6.4's pulse output answers an underflow by draining the stream with itself as the
    // callback's target, and stopping does not cancel that drain: an output deleted at once can
    // be called after it is gone. A stopped output is kept a moment before it is deleted.
    void retire(std::unique_ptr<QAudioSink> sink)
    {
        m_retired.push_back(std::move(sink));
        // Each retirement restarts the clock, so the last one decides. With outputs retired at 0
        // and 100 ms, the timer at 250 ms sees 150 ms and does nothing; the one at 350 ms drops
        // both.
        m_sinceRetired.start();
        QTimer::singleShot(retireMs, this, [this] {
            if (!m_closing && m_sinceRetired.elapsed() >= retireMs)
                dropRetired();
        });
    }

    // An output's destructor runs the event loop, which may come back here: the list is emptied
    // before any output is deleted.
    void dropRetired()
    {
        std::vector<std::unique_ptr<QAudioSink>> doomed;
        doomed.swap(m_retired);
        doomed.clear();
    }

    void feed()
    {
        if (!m_playing || !m_sink || !m_io)
            return;
        // Writes only while a whole block fits, so the output does not have to take part of one.
        // The last block of the mix may be shorter.
        while (!m_mixer.atEnd() && m_sink->bytesFree() >= blockFrames * qsizetype(sizeof(float))) {
            const std::vector<float> block = m_mixer.mix(blockFrames);
            m_io->write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * sizeof(float)));
            m_written += qint64(block.size());
        }
        // The mixer reaches its end while up to a buffer's length is still unheard, so playing
        // goes on until the output is empty or idle.
        if (m_mixer.atEnd() && (m_sink->bytesFree() >= m_sink->bufferSize() || m_sink->state() == QAudio::IdleState)) {
            // Everything was heard.
            m_playing = false;
            stopOutput();
            m_written = qint64(std::llround(m_mixer.duration() * MeetingPlaybackMixer::rate));
        }
        report();
    }

    double heardPosition() const
    {
        // Frames written less those still waiting in the output. With 96000 written and 9600
        // buffered, 86400 were heard, which is 1.8 s.
        qint64 frames = m_written;
        if (m_sink) {
            const qint64 buffered = std::max<qint64>(0, (m_sink->bufferSize() - m_sink->bytesFree()) / qint64(sizeof(float)));
            frames = std::max(m_base, m_written - buffered);
        }
        return std::min(double(frames) / MeetingPlaybackMixer::rate, m_mixer.duration());
    }

    void report()
    {
        const double position = heardPosition();
        const bool playing = m_playing;
        QPointer<MeetingPlayer> player = m_player;
        // The values are copied because the call runs later, on the player's thread, where its
        // properties are read and its signals emitted.
        QMetaObject::invokeMethod(player.data(), [player, position, playing] {
            if (player)
                player->update(position, playing);
        }, Qt::QueuedConnection);
    }

    MeetingPlaybackMixer m_mixer;
    QPointer<MeetingPlayer> m_player;
    std::unique_ptr<QAudioSink> m_sink;
    std::vector<std::unique_ptr<QAudioSink>> m_retired;
    QElapsedTimer m_sinceRetired;
    bool m_closing = false;
    QIODevice *m_io = nullptr;
    QTimer *m_timer = nullptr;
    bool m_playing = false;
    qint64 m_written = 0; // frames of the mix handed to the output (its place on the time line)
    qint64 m_base = 0;    // where the current output started
};

MeetingPlayer::MeetingPlayer(QList<MeetingPlaybackTrack> tracks, QObject *parent) : QObject(parent), m_tracks(tracks)
{
    // Worked out here as well, so the duration can be read without asking the engine's thread.
    for (const MeetingPlaybackTrack &t : m_tracks)
        m_duration = std::max(m_duration, std::max(0.0, t.start) + t.duration);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("com.marlworks.meeting.playback"));
    m_engine = new Engine(std::move(tracks), QPointer<MeetingPlayer>(this));
    // Moved before the thread starts, and without a parent, since Qt does not move an object that
    // has one.
    m_engine->moveToThread(m_thread.get());
    m_thread->start();
}

MeetingPlayer::~MeetingPlayer()
{
    // The output stops at once: its thread ends with it.
    Engine *engine = m_engine;
    // The timer and the output belong to the engine's thread, so the engine is deleted there. The
    // call blocks until that is done, including the wait for a retired output, and would deadlock
    // if made from the engine's own thread.
    QMetaObject::invokeMethod(engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    // A QThread must have finished before it is destroyed.
    m_thread->wait();
}

void MeetingPlayer::play()
{
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine] { engine->play(); }, Qt::QueuedConnection);
}

void MeetingPlayer::pause()
{
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine] { engine->pause(); }, Qt::QueuedConnection);
}

void MeetingPlayer::seek(double seconds)
{
    const double to = std::clamp(seconds, 0.0, m_duration);
    // Shows the new position at once, before the engine has moved and reported back.
    update(to, m_playing);
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine, to] { engine->seekTo(to); }, Qt::QueuedConnection);
}

QString MeetingPlayer::clockText(double seconds) const
{
    return MeetingTranscript::clock(std::isfinite(seconds) ? seconds : 0.0);
}

void MeetingPlayer::update(double position, bool playing)
{
    // Signals go out on a real change only; reports from a paused or finished engine can repeat
    // the same values.
    if (position != m_position) {
        m_position = position;
        emit positionChanged();
    }
    if (playing != m_playing) {
        m_playing = playing;
        emit playingChanged();
    }
}

} // namespace marl
