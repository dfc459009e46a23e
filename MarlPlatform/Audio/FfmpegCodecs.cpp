/*
 * Encodes 48 kHz mono float audio into a fragmented AAC file, and converts mono float between
 * sample rates, both through FFmpeg. Samples written to an archive pass through the rate
 * converter, a queue cut into encoder frames, the encoder and the muxer, whose output callbacks
 * write to a descriptor the archive owns. Finishing drains those stages in the same order before
 * the trailer. The status governs the whole life: only a writing archive accepts samples or can be
 * finished, and the teardown reads it to decide whether to flush and close.
 */
#include "Audio/FfmpegCodecs.h"

#include "Audio/FfmpegLog.h"
#include "Meetings/MeetingLog.h"
#include "Meetings/Mp4Boxes.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::ffmpeg {

namespace {

constexpr int archiveBitRate = 32000;
// Size in bytes of the buffer between the muxer and `writePacket`. A disk error may therefore show
// only when the buffer is flushed, later than the write that filled it.
constexpr int ioBufferSize = 64 * 1024;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A converter between two rates of mono float; equal rates pass the samples through.
class SwrResampler final : public MeetingResampler {
public:
    static std::unique_ptr<SwrResampler> make(int from, int to)
    {
        // Rates must be positive, since `convert` divides by `m_from`.
        if (from <= 0 || to <= 0)
            return nullptr;
        auto r = std::unique_ptr<SwrResampler>(new SwrResampler(from, to));
        // Equal rates leave `m_swr` null, which is what `convert` tests to copy its input
        // unchanged.
        if (from == to)
            return r;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&r->m_swr, &mono, AV_SAMPLE_FMT_FLT, to, &mono, AV_SAMPLE_FMT_FLT, from, 0, nullptr) < 0
            || swr_init(r->m_swr) < 0)
            return nullptr;
        return r;
    }
    ~SwrResampler() override { swr_free(&m_swr); }
    SwrResampler(const SwrResampler &) = delete;
    SwrResampler &operator=(const SwrResampler &) = delete;

    // An empty input drains the samples the converter still holds, so it belongs at the end of a
    // stream. Nothing is returned when the conversion fails, while an empty vector is a normal
    // result.
    std::optional<std::vector<float>> convert(std::span<const float> input) override
    {
        if (!m_swr)
            return std::vector<float>(input.begin(), input.end());
        // Room for the scaled length plus a margin for samples held from earlier calls. From 48000
        // to 16000, 480 samples give 160 + 256 = 416. The multiplication is done in 64 bits so
        // that it does not overflow an int.
        const int capacity = int(qint64(m_to) * qint64(input.size()) / m_from) + 256;
        std::vector<float> out(static_cast<size_t>(capacity));
        auto *outData = reinterpret_cast<uint8_t *>(out.data());
        const auto *inData = reinterpret_cast<const uint8_t *>(input.data());
        const int n = swr_convert(m_swr, &outData, capacity, input.empty() ? nullptr : &inData, int(input.size()));
        if (n < 0)
            return std::nullopt;
        out.resize(size_t(n));
        return out;
    }

private:
    SwrResampler(int from, int to) : m_from(from), m_to(to) {}
    int m_from;
    int m_to;
    SwrContext *m_swr = nullptr;
};

// One .m4a archive on an exclusively created descriptor.
class AacArchive final : public MeetingArchiveEncoder {
public:
    static std::expected<std::unique_ptr<MeetingArchiveEncoder>, MeetingEncoderRefusal> open(const QString &path, int rate)
    {
        routeLogs();
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes an existing path an error, so an earlier recording is not overwritten. That
        // failure does not depend on the rate, hence `giveUp` rather than `nextRate`.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::unexpected(MeetingEncoderRefusal::giveUp);
        auto archive = std::unique_ptr<AacArchive>(new AacArchive(fd, native));
        if (!archive->setUp(rate)) {
            // Cancelling also unlinks the file; otherwise a second attempt on the same path at
            // another rate would fail on O_EXCL.
            archive->cancel();
            return std::unexpected(MeetingEncoderRefusal::nextRate);
        }
        return archive;
    }

    ~AacArchive() override { release(); }
    AacArchive(const AacArchive &) = delete;
    AacArchive &operator=(const AacArchive &) = delete;

    Status status() const override { return m_status; }

    // Takes mono samples at 48000 Hz, the input rate fixed in `setUp`. The second argument is
    // ignored: timestamps come from the count of samples encoded. After a failure the archive is
    // closed and further writes return false.
    bool write(std::span<const float> frames, qint64) override
    {
        if (m_status != Status::writing)
            return false;
        const auto converted = m_toRate->convert(frames);
        // The output error is checked separately because `pb` keeps it from any flush, even when
        // the encoding calls report success.
        if (!converted || !queue(*converted) || !encode(false) || m_format->pb->error < 0) {
            failWriting();
            return false;
        }
        return true;
    }

    // Returns nothing on success and an error text otherwise. Either way a writing archive ends
    // closed, and on failure the file stays on disk, cut to its whole boxes.
    std::optional<QString> finish() override
    {
        if (m_status != Status::writing)
            return QStringLiteral("the file was not open");
        std::optional<QString> error;
        // The rate converter's last samples, the last short frame, then the encoder's own delay.
        if (const auto tail = m_toRate->convert({}); !tail || !queue(*tail) || !encode(true))
            error = m_error.isEmpty() ? QStringLiteral("the last audio could not be encoded") : m_error;
        if (!error) {
            if (const int rc = av_write_trailer(m_format); rc < 0)
                error = avError(rc);
        }
        if (!error) {
            // The trailer may still sit in the output buffer, so it is pushed out and checked
            // before fsync can cover it.
            avio_flush(m_format->pb);
            if (m_format->pb->error < 0)
                error = avError(m_format->pb->error);
        }
        if (!error && ::fsync(m_fd) != 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        // Must come before the close, as the truncation goes through `m_fd`.
        if (error)
            cutToWholeBoxes();
        const int fd = m_fd;
        // Cleared first so that `release` cannot close the same descriptor number again.
        m_fd = -1;
        if (::close(fd) != 0 && !error)
            error = QString::fromLocal8Bit(std::strerror(errno));
        m_status = error ? Status::failed : Status::completed;
        release();
        return error;
    }

    void cancel() override
    {
        // While the status is still writing, `release` closes the descriptor itself; the check
        // below covers the other states.
        release();
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        ::unlink(m_path.constData());
        m_status = Status::cancelled;
    }

private:
    AacArchive(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}

    // A write the disk refused: nothing more goes to the file, which is cut back to its last whole
    // fragment (the cut one claims more bytes than the file holds) and closed.
    void failWriting()
    {
        // Set before `release`, which would otherwise flush buffered data to the file and close
        // the descriptor that the cut still needs.
        m_status = Status::failed;
        release();
        if (m_fd >= 0) {
            cutToWholeBoxes();
            ::close(m_fd);
            m_fd = -1;
        }
    }

    void cutToWholeBoxes()
    {
        // `m_fd` is write-only, so the boxes are read through a second descriptor, while the
        // truncation uses the first.
        const int reader = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (reader < 0)
            return;
        struct stat info {};
        if (::fstat(reader, &info) == 0) {
            const qint64 whole = mp4_boxes::wholeEnd(reader, qint64(info.st_size));
            if (whole < qint64(info.st_size) && ::ftruncate(m_fd, off_t(whole)) != 0)
                qCWarning(logMeetingAudio, "The recording file could not be cut back to its last whole part: %s", std::strerror(errno));
        }
        ::close(reader);
    }

    static int writePacket(void *opaque, uint8_t *data, int size)
    {
        auto *self = static_cast<AacArchive *>(opaque);
        int left = size;
        while (left > 0) {
            // A write may take only part of the data: of 65536 bytes, 40000 may go first, and the
            // loop then sends the other 25536.
            const ssize_t n = ::write(self->m_fd, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return AVERROR(errno);
            }
            data += n;
            left -= int(n);
        }
        return size;
    }

    static int64_t seekFile(void *opaque, int64_t offset, int whence)
    {
        auto *self = static_cast<AacArchive *>(opaque);
        // FFmpeg asks for the file size this way, not for a move, so the position is put back
        // after measuring.
        if (whence == AVSEEK_SIZE) {
            const off_t here = ::lseek(self->m_fd, 0, SEEK_CUR);
            const off_t end = ::lseek(self->m_fd, 0, SEEK_END);
            ::lseek(self->m_fd, here, SEEK_SET);
            return end;
        }
        const off_t at = ::lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : int64_t(at);
    }

    // Builds the encoder, the muxer with its output, and the rate converter. A false return may
    // leave some of them allocated; the caller's `cancel` frees them.
    bool setUp(int rate)
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec || avformat_alloc_output_context2(&m_format, nullptr, "ipod", m_path.constData()) < 0 || !m_format)
            return false;
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec)
            return false;
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = rate;
        m_codec->bit_rate = archiveBitRate;
        m_codec->profile = FF_PROFILE_AAC_LOW;
        // One tick per sample, so `m_pts` can simply count samples.
        m_codec->time_base = AVRational{1, rate};
        av_channel_layout_default(&m_codec->ch_layout, 1);
        // The flag has to be set before the encoder opens, because that is when it puts its
        // configuration in the codec context, from where it is copied to the stream for the file
        // header.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary *codecOptions = nullptr;
        av_dict_set(&codecOptions, "aac_coder", "fast", 0);
        const int opened = avcodec_open2(m_codec, codec, &codecOptions);
        av_dict_free(&codecOptions);
        if (opened < 0)
            return false;

        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0)
            return false;
        m_stream->time_base = m_codec->time_base;

        auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferSize));
        if (!buffer)
            return false;
        m_format->pb = avio_alloc_context(buffer, ioBufferSize, 1, this, nullptr, &AacArchive::writePacket, &AacArchive::seekFile);
        if (!m_format->pb) {
            av_free(buffer);
            return false;
        }
        // Marks `pb` as belonging to this class, which is why `release` frees it by hand.
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;

        AVDictionary *muxOptions = nullptr;
        // The index at the front is written empty and each fragment describes its own samples, so
        // a file without a trailer still plays up to its last whole fragment. The duration below
        // is in microseconds: 5 seconds.
        av_dict_set(&muxOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set(&muxOptions, "frag_duration", "5000000", 0);
        const int header = avformat_write_header(m_format, &muxOptions);
        av_dict_free(&muxOptions);
        if (header < 0)
            return false;

        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        m_toRate = SwrResampler::make(48000, rate);
        if (!m_frame || !m_packet || !m_toRate)
            return false;
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        return true;
    }

    bool queue(const std::vector<float> &samples)
    {
        m_fifo.insert(m_fifo.end(), samples.begin(), samples.end());
        return true;
    }

    // Encodes every whole frame queued (and, when flushing, the rest and the encoder's delay).
    bool encode(bool flushing)
    {
        size_t used = 0;
        // With frames of 1024 and 2500 samples queued, two frames are encoded and 452 samples wait
        // for the next call. When flushing, those 452 form the last frame, padded to 1024 if the
        // encoder needs full frames.
        while (m_fifo.size() - used >= size_t(m_frameSize) || (flushing && used < m_fifo.size())) {
            const int n = int(std::min<size_t>(size_t(m_frameSize), m_fifo.size() - used));
            // Without the short-last-frame capability the last frame is padded with silence.
            const bool shortAllowed = m_codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            const int frameSamples = n < m_frameSize && !shortAllowed ? m_frameSize : n;
            // The encoder may still hold a reference to the previous buffer, so each frame gets a
            // new one instead of being overwritten.
            av_frame_unref(m_frame);
            m_frame->nb_samples = frameSamples;
            m_frame->format = m_codec->sample_fmt;
            m_frame->sample_rate = m_codec->sample_rate;
            if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0)
                return false;
            auto *plane = reinterpret_cast<float *>(m_frame->data[0]);
            std::memcpy(plane, m_fifo.data() + used, size_t(n) * sizeof(float));
            std::fill(plane + n, plane + frameSamples, 0.0f);
            m_frame->pts = m_pts;
            m_pts += frameSamples;
            used += size_t(n);
            if (const int rc = avcodec_send_frame(m_codec, m_frame); rc < 0) {
                m_error = avError(rc);
                return false;
            }
            if (!drain())
                return false;
        }
        m_fifo.erase(m_fifo.begin(), m_fifo.begin() + qsizetype(used));
        if (flushing) {
            // A null frame tells the encoder that the input has ended; it accepts no more frames
            // after this.
            if (const int rc = avcodec_send_frame(m_codec, nullptr); rc < 0) {
                m_error = avError(rc);
                return false;
            }
            return drain();
        }
        return true;
    }

    // Moves every packet the encoder has ready to the muxer. Running out is success, whether the
    // encoder wants more input or has been fully flushed.
    bool drain()
    {
        for (;;) {
            const int rc = avcodec_receive_packet(m_codec, m_packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                m_error = avError(rc);
                return false;
            }
            // The muxer may have changed the stream's time base when it wrote the header, so
            // timestamps are converted.
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            const int written = av_write_frame(m_format, m_packet);
            av_packet_unref(m_packet);
            if (written < 0) {
                m_error = avError(written);
                return false;
            }
        }
    }

    // Frees the FFmpeg objects and can be called repeatedly, since each pointer is nulled. The
    // flush comes first because it writes through `m_fd`.
    void release()
    {
        if (m_status == Status::writing && m_format && m_format->pb)
            avio_flush(m_format->pb);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        if (m_format) {
            if (m_format->pb) {
                // Frees the buffer through `pb`, as FFmpeg may have replaced the one allocated in
                // `setUp`.
                av_freep(&m_format->pb->buffer);
                avio_context_free(&m_format->pb);
            }
            avformat_free_context(m_format);
            m_format = nullptr;
        }
        m_stream = nullptr;
        m_toRate.reset();
        if (m_fd >= 0 && m_status == Status::writing) {
            // Dropped while writing: what reached the disk stays, playable to its last fragment.
            ::close(m_fd);
            m_fd = -1;
        }
    }

    int m_fd;
    QByteArray m_path;
    Status m_status = Status::writing;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    std::unique_ptr<SwrResampler> m_toRate;
    std::vector<float> m_fifo;
    int m_frameSize = 1024;
    qint64 m_pts = 0;
    QString m_error;
};

} // namespace

MeetingEncoderFactory archiveEncoder()
{
    return [](const QString &path, int rate) { return AacArchive::open(path, rate); };
}

MeetingResamplerFactory resampler()
{
    return [](double from, double to) -> std::unique_ptr<MeetingResampler> {
        // Rates are rounded to whole hertz: 44099.6 becomes 44100, while 0.4 becomes 0, for which
        // `make` returns null.
        return SwrResampler::make(int(std::lround(from)), int(std::lround(to)));
    };
}

MeetingAudioCodecs meetingCodecs()
{
    return MeetingAudioCodecs{archiveEncoder(), resampler()};
}

} // namespace marl::ffmpeg
