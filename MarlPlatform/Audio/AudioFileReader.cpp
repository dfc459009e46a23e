#include "Audio/AudioFileReader.h"

#include "Audio/FfmpegLog.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace marl::ffmpeg {

namespace {

// Opens a local file as media. Only the file protocol is allowed, so a playlist or reference
// inside an imported file cannot make FFmpeg reach the network.
AVFormatContext *openInput(const QString &path)
{
    routeLogs();
    AVFormatContext *format = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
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

} // namespace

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
        if (!avcodec_find_decoder(s->codecpar->codec_id))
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
                if (info.index != packet->stream_index || packet->pts == AV_NOPTS_VALUE
                    || !avcodec_find_decoder(format->streams[info.index]->codecpar->codec_id))
                    continue;
                const AVRational base = format->streams[info.index]->time_base;
                info.duration = std::max(info.duration, seconds(packet->pts + packet->duration, base) - info.start);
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
    if (!codec)
        return nullptr;
    d->m_codec = avcodec_alloc_context3(codec);
    if (!d->m_codec || avcodec_parameters_to_context(d->m_codec, s->codecpar) < 0 || avcodec_open2(d->m_codec, codec, nullptr) < 0)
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
    swr_free(&m_swr);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool AudioStreamDecoder::convert(AVFrame *frame)
{
    if (!m_swr) {
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        const int rc = swr_alloc_set_opts2(&m_swr, &mono, AV_SAMPLE_FMT_FLT, m_rate, &in, AVSampleFormat(frame->format),
                                           frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc < 0 || swr_init(m_swr) < 0)
            return false;
    }
    const int capacity = int(av_rescale_rnd(swr_get_delay(m_swr, frame->sample_rate) + frame->nb_samples, m_rate,
                                            frame->sample_rate, AV_ROUND_UP))
        + 256;
    const size_t before = m_buffered.size();
    m_buffered.resize(before + size_t(capacity));
    auto *out = reinterpret_cast<uint8_t *>(m_buffered.data() + before);
    const int n = swr_convert(m_swr, &out, capacity, const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (n < 0) {
        m_buffered.resize(before);
        return false;
    }
    m_buffered.resize(before + size_t(n));
    if (m_skip > 0) {
        const qint64 drop = std::min<qint64>(m_skip, qint64(n));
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
    const int64_t ts = int64_t(std::floor((start + target) / av_q2d(s->time_base)));
    if (av_seek_frame(m_format, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(m_codec);
    swr_free(&m_swr);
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
            m_skip = std::max<qint64>(0, qint64(std::llround((target - frameTime) * m_rate)));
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
