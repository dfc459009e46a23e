#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace marl::ffmpeg {

// One audio stream of a file: where it starts and how long it lasts, in seconds.
struct AudioStreamInfo {
    int index = 0;
    double start = 0;
    double duration = 0; // 0 when it cannot be told

    bool operator==(const AudioStreamInfo &) const = default;
};

// The audio streams of a file (its headers and, where the container does not say, its packets,
// never its decoded audio); nothing when the file cannot be opened as media.
std::optional<QList<AudioStreamInfo>> probeAudio(const QString &path);

// Decodes one audio stream as mono float at `rate`, a block at a time, so that memory stays
// bounded by one block whatever the length of the file.
class AudioStreamDecoder {
public:
    static std::unique_ptr<AudioStreamDecoder> open(const QString &path, int streamIndex, int rate);
    ~AudioStreamDecoder();
    AudioStreamDecoder(const AudioStreamDecoder &) = delete;
    AudioStreamDecoder &operator=(const AudioStreamDecoder &) = delete;

    // Up to `frames` samples: fewer only at the end of the stream or after an error.
    std::vector<float> read(qsizetype frames);
    // Positions the decoder at `seconds` into the stream.
    bool seek(double seconds);
    bool atEnd() const { return m_end && m_buffered.empty(); }
    bool failed() const { return m_failed; }

private:
    AudioStreamDecoder() = default;
    bool decodeMore();
    bool convert(AVFrame *frame);

    class Resampler;

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    std::unique_ptr<Resampler> m_resampler;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_stream = -1;
    int m_rate = 48000;
    std::vector<float> m_buffered;
    qint64 m_skip = 0; // samples to drop after a seek, up to the wanted position
    bool m_end = false;
    bool m_failed = false;
    bool m_draining = false;
};

// Why a whole-file read ended early.
enum class MediaReadFailure {
    unreadable, // not media, or no audio stream that can be decoded
    readFailed, // the file could not be read to its end
    cancelled,
    stopped, // consume answered false
};

// Decodes every audio stream of an audio or video file to mono signed 16-bit at `rate` and sums
// them, each placed by its start time, a block at a time (memory stays bounded by a few seconds).
// `consume` receives the mixed samples in order and answers whether to go on; `cancelled` is
// asked between packets.
std::expected<void, MediaReadFailure> readMixedAudio(const QString &path, int rate,
                                                      const std::function<bool(std::span<const qint16>)> &consume,
                                                      const std::function<bool()> &cancelled = {});

} // namespace marl::ffmpeg
