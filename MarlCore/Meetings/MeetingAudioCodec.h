#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace marl {

// The seams between the track writer's arithmetic and the codecs that do the work (FFmpeg on
// Linux, fakes in tests).

// Converts a mono float stream from one rate to another, keeping its filter state from one
// block to the next so block edges leave no clicks.
class MeetingResampler {
public:
    virtual ~MeetingResampler() = default;
    // The output for one block (possibly empty while the filter fills); nothing on error.
    virtual std::optional<std::vector<float>> convert(std::span<const float> input) = 0;
};
using MeetingResamplerFactory = std::function<std::unique_ptr<MeetingResampler>(double fromRate, double toRate)>;

// One track archive being written: 48 kHz mono float in, AAC in .m4a out.
class MeetingArchiveEncoder {
public:
    enum class Status { writing, completed, failed, cancelled };

    virtual ~MeetingArchiveEncoder() = default;
    virtual Status status() const = 0;
    // Appends frames whose first one lies at 48 kHz frame `at`; false when they were not taken.
    virtual bool write(std::span<const float> frames, qint64 at) = 0;
    // Writes the trailer and closes the file: completed, or failed with the reason.
    virtual std::optional<QString> finish() = 0;
    // Closes and removes the file (nothing was worth keeping).
    virtual void cancel() = 0;
};

// Why an archive did not open at one sample rate.
enum class MeetingEncoderRefusal {
    giveUp,  // the file could not be created: no other rate is tried
    nextRate // these settings were refused (any file made was removed): try the next rate
};
// Creates the archive at `path` (never replacing a file) for `sampleRate` output.
using MeetingEncoderFactory = std::function<std::expected<std::unique_ptr<MeetingArchiveEncoder>, MeetingEncoderRefusal>(
    const QString &path, int sampleRate)>;

struct MeetingAudioCodecs {
    MeetingEncoderFactory encoder;
    MeetingResamplerFactory resampler;
};

} // namespace marl
