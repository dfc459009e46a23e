#pragma once

#include "Meetings/MeetingClock.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marl {

// One block of what the computer plays, mono float, with when its first sample was heard (ms
// since the capture's start; absent while the server cannot tell its latency).
struct SystemAudioBlock {
    std::vector<float> samples;
    double rate = 0;
    std::optional<double> heardMs;
};

// A record stream of the default output's monitor. Blocks arrive on the thread of the context
// object it was made with; start and stop are called there too.
class SystemAudioTap {
public:
    virtual ~SystemAudioTap() = default;
    virtual bool start() = 0;
    // After stop returns no further block is delivered.
    virtual void stop() = 0;
};

// Told when the default output changes; stops listening when destroyed.
class DefaultOutputWatch {
public:
    virtual ~DefaultOutputWatch() = default;
};

// The sound server (PulseAudio, or PipeWire's pulse server): the system-audio tap, the default
// output's changes and which programs record from an input.
class SoundServer {
public:
    virtual ~SoundServer() = default;

    // Whether a server with a default output answers.
    virtual bool available() = 0;
    // Float32 mono 48 kHz from the default output's monitor (the server resamples). `context`
    // lives on the capture thread and outlives the tap.
    virtual std::unique_ptr<SystemAudioTap> makeTap(QObject *context, MeetingClock clock,
                                                    std::function<void(SystemAudioBlock)> onBlock) = 0;
    // `changed` runs on context's thread; nothing when the server cannot be reached.
    virtual std::unique_ptr<DefaultOutputWatch> watchDefaultOutput(QObject *context, std::function<void()> changed) = 0;
    // The process ids of uncorked record streams on real inputs (monitors left out), except ours.
    virtual QList<qint64> recordingClients() = 0;

    // The libpulse client.
    static std::unique_ptr<SoundServer> system();
};

} // namespace marl
