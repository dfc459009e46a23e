#pragma once

#include "Meetings/MeetingTrack.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace marl {

// What start() managed to start.
struct MeetingCaptureStart {
    bool microphone = false; // the microphone ran when start returned
    bool call = false;       // the call's sound was being recorded when start returned

    bool operator==(const MeetingCaptureStart &) const = default;
};

// The two-track capture of one recording as the recorder drives it. Owned and called on the main
// thread; onSamples and onWarning may be called on another thread.
class MeetingCapturing {
public:
    using Samples = std::function<void(MeetingTrack, std::vector<qint16>)>;
    using Warning = std::function<void(QString)>;

    virtual ~MeetingCapturing() = default;

    // Set before start, never changed afterwards.
    Samples onSamples;
    Warning onWarning;

    virtual QCoro::Task<MeetingCaptureStart> start(QString folder, std::optional<QByteArray> micUID, bool call) = 0;
    // The tracks that received audio but whose archive is damaged.
    virtual QCoro::Task<QSet<MeetingTrack>> stop() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setMicMuted(bool muted) = 0;
    // The levels computed at the previous call (me, them), each 0..1; asks for fresh ones.
    virtual std::pair<float, float> refreshLevels() = 0;
};

} // namespace marl
