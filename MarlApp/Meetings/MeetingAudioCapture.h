#pragma once

#include "Meetings/MeetingAudioCodec.h"
#include "Meetings/MeetingCapturing.h"
#include "Meetings/MeetingTrack.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QThread;

namespace marl {

class AudioInputs;
class Clock;
class SoundServer;
class Waker;

// Records one meeting as two tracks on one clock: `me` (the microphone) and `them` (what the
// computer plays, from the default output's monitor). Each track goes to its archive in the
// meeting's folder (me.m4a, them.m4a) and, as 16 kHz signed 16-bit samples, to onSamples. The
// capture follows device changes (rebuilding the microphone or the tap, with silence for the gap)
// and warns in a sentence when a source stays lost.
//
// All its work runs on one capture thread with an event loop ("com.marlworks.meeting.capture"):
// onSamples and onWarning are called there. The sound server's and the microphone's threads only
// copy and post blocks. The owner calls everything else from the main thread; only the levels
// are shared, under a lock.
class MeetingAudioCapture : public QObject, public MeetingCapturing {
    Q_OBJECT
public:
    using Samples = MeetingCapturing::Samples;
    using Warning = MeetingCapturing::Warning;

    struct Dependencies {
        std::shared_ptr<SoundServer> sound;
        std::shared_ptr<AudioInputs> inputs;
        MeetingAudioCodecs codecs;
        std::function<quint64()> ticks; // the capture clock's source; empty: CLOCK_MONOTONIC
        // The thread the capture works on, and a clock whose timers run there (rebuild delays,
        // retries). Both empty: a new thread of its own with a real clock.
        QThread *thread = nullptr;
        Clock *clock = nullptr;
    };
    // The sound server, QtMultimedia's inputs and FFmpeg.
    static Dependencies systemDependencies();

    explicit MeetingAudioCapture(Dependencies dependencies = systemDependencies(), QObject *parent = nullptr);
    ~MeetingAudioCapture() override;

    // Once per capture: opens both archives in `folder`, starts the microphone (the input with
    // this id when it exists, else the default; on failure it keeps retrying) and, when `call`,
    // the call's sound. Never fails.
    QCoro::Task<MeetingCaptureStart> start(QString folder, std::optional<QByteArray> micUID, bool call) override;
    // Stops both sources, pads both archives to the same length and closes them; the tracks that
    // received audio but whose archive is damaged. Empty at once when never started or stopped.
    QCoro::Task<QSet<MeetingTrack>> stop() override;
    void setPaused(bool paused) override;
    void setMicMuted(bool muted) override;
    // The levels computed at the previous call (me, them), each 0..1; queues a fresh computation.
    std::pair<float, float> refreshLevels() override;

    // The thread the capture works on.
    QThread *workThread() const;

    static QString microphoneLostWarning();
    static QString callLostWarning();
    static QString archiveWarning(MeetingTrack track);

    class Worker;

private:
    struct Levels {
        std::mutex lock;
        std::pair<float, float> value{0, 0};
    };
    void post(std::function<void()> task);
    std::shared_ptr<Waker> postStart(QString folder, std::optional<QByteArray> micUID, bool call,
                                    std::shared_ptr<MeetingCaptureStart> into);
    std::shared_ptr<Waker> postStop(std::shared_ptr<QSet<MeetingTrack>> into);

    Dependencies m_dependencies;
    std::unique_ptr<QThread> m_ownThread;
    Worker *m_worker = nullptr;
    std::shared_ptr<Levels> m_levels;
    bool m_started = false;
};

} // namespace marl
