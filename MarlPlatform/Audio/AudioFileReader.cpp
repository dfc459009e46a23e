#include "Audio/AudioFileReader.h"

#include "Audio/FfmpegLog.h"

#include <QFile>
#include <QScopeGuard>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace marl::ffmpeg {

namespace {

// The audio and video containers an imported recording may come in, and those of the meeting
// archives. Playlists and concatenating demuxers (hls, concat, dash, image sequences, ...) are
// left out: a text file under an audio name must not pull other local files into a transcript.
constexpr const char *containers = "wav,w64,mp3,aac,mov,flac,ogg,matroska,avi,caf,aiff,amr,ac3,eac3,mpegts,mpeg,"
                                   "asf,au,wv,ape";

// Opens a local file as media. Only the file protocol is allowed, so a reference inside an
// imported file cannot make FFmpeg reach the network, and only the containers above.
AVFormatContext *openInput(const QString &path)
{
    routeLogs();
    AVFormatContext *format = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", containers, 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int rc = avformat_open_input(&format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

double seconds(int64_t value, AVRational base)
{
    return double(value) * av_q2d(base);
}

// The rates a stream may be decoded from. The resampler's filter grows with the ratio of the rates,
// so a header claiming gigahertz would take gigabytes and most of a minute to set up.
constexpr int lowestRate = 1000;
constexpr int highestRate = 768000;

bool plausibleRate(int rate)
{
    return rate >= lowestRate && rate <= highestRate;
}

// Resamples decoded frames to mono at one rate. A stream may change its rate, sample format or
// channels from one frame to the next (an MPEG stream going from stereo to mono does), so the
// converter is set up again for each change, after handing on what the old one still held.
class MonoResampler {
public:
    MonoResampler(AVSampleFormat format, int rate)
        : m_format(format)
        , m_rate(rate)
    {
    }
    ~MonoResampler() { reset(); }
    MonoResampler(const MonoResampler &) = delete;
    MonoResampler &operator=(const MonoResampler &) = delete;

    // Appends `frame` resampled; false when it cannot be converted.
    template<typename Sample>
    bool convert(const AVFrame *frame, std::vector<Sample> &into)
    {
        if (!plausibleRate(frame->sample_rate) || frame->nb_samples < 0 || !frame->extended_data)
            return false;
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            return false;
        const auto freeIn = qScopeGuard([&in] { av_channel_layout_uninit(&in); });
        if (m_swr && (frame->sample_rate != m_inRate || frame->format != m_inFormat || av_channel_layout_compare(&in, &m_layout) != 0)) {
            drain(into);
            reset();
        }
        if (!m_swr) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&m_swr, &mono, m_format, m_rate, &in, AVSampleFormat(frame->format), frame->sample_rate, 0,
                                    nullptr)
                    < 0
                || swr_init(m_swr) < 0) {
                reset();
                return false;
            }
            m_inRate = frame->sample_rate;
            m_inFormat = frame->format;
            av_channel_layout_copy(&m_layout, &in);
        }
        const int64_t capacity = av_rescale_rnd(swr_get_delay(m_swr, m_inRate) + frame->nb_samples, m_rate, m_inRate, AV_ROUND_UP) + 256;
        if (capacity > std::numeric_limits<int>::max() / 4)
            return false;
        const size_t before = into.size();
        into.resize(before + size_t(capacity));
        auto *out = reinterpret_cast<uint8_t *>(into.data() + before);
        const int n = swr_convert(m_swr, &out, int(capacity), const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        into.resize(before + size_t(std::max(0, n)));
        return n >= 0;
    }

    // What the converter still holds, once its input has ended or is about to change.
    template<typename Sample>
    void drain(std::vector<Sample> &into)
    {
        while (m_swr) {
            const size_t before = into.size();
            into.resize(before + 4096);
            auto *out = reinterpret_cast<uint8_t *>(into.data() + before);
            const int n = swr_convert(m_swr, &out, 4096, nullptr, 0);
            into.resize(before + size_t(std::max(0, n)));
            if (n <= 0)
                return;
        }
    }

    void reset()
    {
        swr_free(&m_swr);
        av_channel_layout_uninit(&m_layout);
    }

private:
    AVSampleFormat m_format;
    int m_rate;
    SwrContext *m_swr = nullptr;
    int m_inRate = 0;
    int m_inFormat = -1;
    AVChannelLayout m_layout{};
};

// A stream whose header claims a rate no audio has is refused before anything is decoded.
bool decodableRate(const AVCodecParameters *parameters)
{
    return parameters->sample_rate == 0 || plausibleRate(parameters->sample_rate);
}

// A decoder for one stream. Its frames are held whole, so a frame claiming more samples than any
// codec's largest (a few hundred thousand) is refused as damaged.
bool openDecoder(AVCodecContext *codec, const AVCodec *decoder, const AVCodecParameters *parameters)
{
    if (!codec || avcodec_parameters_to_context(codec, parameters) < 0)
        return false;
    codec->max_samples = 1 << 20;
    return avcodec_open2(codec, decoder, nullptr) >= 0;
}

} // namespace

class AudioStreamDecoder::Resampler : public MonoResampler {
public:
    using MonoResampler::MonoResampler;
};

std::optional<QList<AudioStreamInfo>> probeAudio(const QString &path)
{
    AVFormatContext *format = openInput(path);
    if (!format)
        return std::nullopt;
    QList<AudioStreamInfo> streams;
    bool unknown = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *s = format->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AudioStreamInfo info;
        info.index = int(i);
        if (s->start_time != AV_NOPTS_VALUE)
            info.start = seconds(s->start_time, s->time_base);
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            info.duration = seconds(s->duration, s->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            info.duration = double(format->duration) / AV_TIME_BASE;
        // A stream nothing here can decode is no use to anyone.
        if (!avcodec_find_decoder(s->codecpar->codec_id) || !decodableRate(s->codecpar))
            info.duration = 0;
        else if (info.duration <= 0)
            unknown = true;
        streams.append(info);
    }
    if (unknown) {
        // The container does not say: the end of the last packet does (read, never decoded).
        AVPacket *packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            for (AudioStreamInfo &info : streams) {
                const AVCodecParameters *parameters = format->streams[info.index]->codecpar;
                if (info.index != packet->stream_index || packet->pts == AV_NOPTS_VALUE || !avcodec_find_decoder(parameters->codec_id)
                    || !decodableRate(parameters))
                    continue;
                const AVRational base = format->streams[info.index]->time_base;
                info.duration = std::max(info.duration, seconds(packet->pts, base) + seconds(packet->duration, base) - info.start);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return streams;
}

std::unique_ptr<AudioStreamDecoder> AudioStreamDecoder::open(const QString &path, int streamIndex, int rate)
{
    auto d = std::unique_ptr<AudioStreamDecoder>(new AudioStreamDecoder);
    d->m_rate = rate;
    d->m_format = openInput(path);
    if (!d->m_format || streamIndex < 0 || unsigned(streamIndex) >= d->m_format->nb_streams)
        return nullptr;
    const AVStream *s = d->m_format->streams[streamIndex];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return nullptr;
    const AVCodec *codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec || !decodableRate(s->codecpar))
        return nullptr;
    d->m_resampler = std::make_unique<Resampler>(AV_SAMPLE_FMT_FLT, rate);
    d->m_codec = avcodec_alloc_context3(codec);
    if (!openDecoder(d->m_codec, codec, s->codecpar))
        return nullptr;
    for (unsigned i = 0; i < d->m_format->nb_streams; ++i) {
        if (int(i) != streamIndex)
            d->m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    d->m_stream = streamIndex;
    d->m_packet = av_packet_alloc();
    d->m_frame = av_frame_alloc();
    if (!d->m_packet || !d->m_frame)
        return nullptr;
    return d;
}

AudioStreamDecoder::~AudioStreamDecoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool AudioStreamDecoder::convert(AVFrame *frame)
{
    const size_t before = m_buffered.size();
    if (!m_resampler->convert(frame, m_buffered))
        return false;
    if (m_skip > 0) {
        const qint64 drop = std::min<qint64>(m_skip, qint64(m_buffered.size() - before));
        m_buffered.erase(m_buffered.begin() + qsizetype(before), m_buffered.begin() + qsizetype(before) + drop);
        m_skip -= drop;
    }
    return true;
}

bool AudioStreamDecoder::decodeMore()
{
    for (;;) {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got == 0) {
            const bool ok = convert(m_frame);
            av_frame_unref(m_frame);
            return ok;
        }
        if (got == AVERROR_EOF) {
            m_end = true;
            return true;
        }
        if (got != AVERROR(EAGAIN))
            return false;
        if (m_draining) {
            m_end = true;
            return true;
        }
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0) {
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            // A damaged packet is skipped: the rest of the stream still plays.
            avcodec_send_packet(m_codec, m_packet);
        }
        av_packet_unref(m_packet);
    }
}

std::vector<float> AudioStreamDecoder::read(qsizetype frames)
{
    while (qsizetype(m_buffered.size()) < frames && !m_end && !m_failed) {
        if (!decodeMore())
            m_failed = true;
    }
    const qsizetype n = std::min<qsizetype>(frames, qsizetype(m_buffered.size()));
    std::vector<float> out(m_buffered.begin(), m_buffered.begin() + n);
    m_buffered.erase(m_buffered.begin(), m_buffered.begin() + n);
    return out;
}

bool AudioStreamDecoder::seek(double to)
{
    const AVStream *s = m_format->streams[m_stream];
    const double start = s->start_time != AV_NOPTS_VALUE ? seconds(s->start_time, s->time_base) : 0.0;
    const double target = std::max(0.0, to);
    const double wanted = std::floor((start + target) / av_q2d(s->time_base));
    // A start no stream can have (a damaged header) is no place to seek to.
    if (!std::isfinite(wanted) || std::abs(wanted) > 9e18)
        return false;
    if (av_seek_frame(m_format, m_stream, int64_t(wanted), AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(m_codec);
    m_resampler->reset();
    m_buffered.clear();
    m_end = false;
    m_draining = false;
    m_failed = false;
    // Decode from the key frame before the target and drop what lies before it.
    for (;;) {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got == 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            const double frameTime = pts == AV_NOPTS_VALUE ? target : seconds(pts, s->time_base) - start;
            const double skip = (target - frameTime) * m_rate;
            m_skip = skip > 0 ? qint64(std::min(skip, 1e15)) : 0;
            const bool ok = convert(m_frame);
            av_frame_unref(m_frame);
            return ok;
        }
        if (got != AVERROR(EAGAIN)) {
            m_end = true;
            return true;
        }
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0) {
            m_end = true;
            return true;
        }
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
}

} // namespace marl::ffmpeg

namespace marl::ffmpeg {

namespace {

// One audio stream of a mixed read: its decoder, its converter and what it decoded so far, after
// the silence that places it on the file's time line (counted, never held).
struct MixedStream {
    explicit MixedStream(int rate)
        : resampler(AV_SAMPLE_FMT_S16, rate)
    {
    }
    ~MixedStream() { avcodec_free_context(&codec); }

    qint64 available() const { return silence + qint64(buffered.size()); }

    int index = -1;
    AVCodecContext *codec = nullptr;
    MonoResampler resampler;
    qint64 silence = 0;
    std::vector<qint16> buffered;
    bool ended = false;
};

// Every frame the decoder has ready; false on a decoding failure that is not a damaged packet.
bool receiveMixed(MixedStream &stream, AVFrame *frame)
{
    for (;;) {
        const int got = avcodec_receive_frame(stream.codec, frame);
        if (got == AVERROR(EAGAIN))
            return true;
        if (got == AVERROR_EOF) {
            stream.ended = true;
            return true;
        }
        if (got < 0)
            return false;
        const bool ok = stream.resampler.convert(frame, stream.buffered);
        av_frame_unref(frame);
        if (!ok)
            return false;
    }
}

// The streams mixed into one: a file may hold any number, each with a decoder and a few seconds
// of what it decoded, and a recording of a meeting has a handful.
constexpr size_t mostMixedStreams = 16;

} // namespace

std::expected<void, MediaReadFailure> readMixedAudio(const QString &path, int rate,
                                                      const std::function<bool(std::span<const qint16>)> &consume,
                                                      const std::function<bool()> &cancelled)
{
    AVFormatContext *format = openInput(path);
    if (!format)
        return std::unexpected(MediaReadFailure::unreadable);
    const auto closeFormat = qScopeGuard([&format] { avformat_close_input(&format); });
    std::vector<std::unique_ptr<MixedStream>> streams;
    double earliest = 0;
    std::vector<double> starts;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream *s = format->streams[i];
        s->discard = AVDISCARD_ALL;
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || streams.size() >= mostMixedStreams || !decodableRate(s->codecpar))
            continue;
        const AVCodec *decoder = avcodec_find_decoder(s->codecpar->codec_id);
        if (!decoder)
            continue;
        auto stream = std::make_unique<MixedStream>(rate);
        stream->index = int(i);
        stream->codec = avcodec_alloc_context3(decoder);
        if (!openDecoder(stream->codec, decoder, s->codecpar))
            continue;
        s->discard = AVDISCARD_DEFAULT;
        const double start = s->start_time != AV_NOPTS_VALUE ? seconds(s->start_time, s->time_base) : 0.0;
        earliest = streams.empty() ? start : std::min(earliest, start);
        starts.push_back(start);
        streams.push_back(std::move(stream));
    }
    if (streams.empty())
        return std::unexpected(MediaReadFailure::unreadable);
    // Each stream sits on the file's time line: a later start is silence before it, up to an hour.
    for (size_t i = 0; i < streams.size(); ++i) {
        const double lead = std::clamp((starts[i] - earliest) * rate, 0.0, double(rate) * 3600);
        streams[i]->silence = std::isfinite(lead) ? qint64(std::llround(lead)) : 0;
    }

    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto freeAll = qScopeGuard([&packet, &frame] {
        av_packet_free(&packet);
        av_frame_free(&frame);
    });
    if (!packet || !frame)
        return std::unexpected(MediaReadFailure::readFailed);

    const qint64 lagLimit = qint64(rate) * 10;
    const qint64 block = std::max<qint64>(1, rate);
    std::vector<qint16> mixed;
    // Hands on what every stream still running has decoded (all of it at the end), a second at a time.
    const auto flush = [&](bool atEnd) -> std::expected<void, MediaReadFailure> {
        qint64 ready = -1;
        qint64 longest = 0;
        qint64 furthest = 0;
        for (const auto &stream : streams) {
            const qint64 available = stream->available();
            furthest = std::max(furthest, available);
            if (!stream->buffered.empty())
                longest = std::max(longest, available);
            if (!stream->ended)
                ready = ready < 0 ? available : std::min(ready, available);
        }
        // A stream that stays silent for long is heard as silence rather than held back on.
        if (atEnd || ready < 0)
            ready = furthest;
        else if (longest - ready > lagLimit)
            ready = longest;
        while (ready > 0) {
            if (cancelled && cancelled())
                return std::unexpected(MediaReadFailure::cancelled);
            const qint64 n = std::min(ready, block);
            mixed.assign(size_t(n), 0);
            for (const auto &stream : streams) {
                const qint64 quiet = std::min(n, stream->silence);
                stream->silence -= quiet;
                const qint64 heard = std::min(n - quiet, qint64(stream->buffered.size()));
                for (qint64 i = 0; i < heard; ++i) {
                    qint16 &into = mixed[size_t(quiet + i)];
                    into = qint16(std::clamp<int>(int(into) + stream->buffered[size_t(i)], -32768, 32767));
                }
                stream->buffered.erase(stream->buffered.begin(), stream->buffered.begin() + heard);
            }
            if (!consume(std::span<const qint16>(mixed.data(), mixed.size())))
                return std::unexpected(MediaReadFailure::stopped);
            ready -= n;
        }
        return {};
    };

    for (;;) {
        if (cancelled && cancelled())
            return std::unexpected(MediaReadFailure::cancelled);
        const int read = av_read_frame(format, packet);
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return std::unexpected(MediaReadFailure::readFailed);
        MixedStream *target = nullptr;
        for (const auto &stream : streams) {
            if (stream->index == packet->stream_index)
                target = stream.get();
        }
        if (target && !target->ended) {
            // A damaged packet is skipped: the rest of the stream still decodes.
            if (avcodec_send_packet(target->codec, packet) == 0 && !receiveMixed(*target, frame)) {
                av_packet_unref(packet);
                return std::unexpected(MediaReadFailure::readFailed);
            }
        }
        av_packet_unref(packet);
        if (auto flushed = flush(false); !flushed)
            return flushed;
    }
    for (const auto &stream : streams) {
        avcodec_send_packet(stream->codec, nullptr);
        if (!receiveMixed(*stream, frame))
            return std::unexpected(MediaReadFailure::readFailed);
        stream->resampler.drain(stream->buffered);
        stream->ended = true;
    }
    return flush(true);
}

} // namespace marl::ffmpeg
