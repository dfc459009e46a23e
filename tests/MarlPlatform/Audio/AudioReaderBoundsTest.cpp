// Files crafted or merely unusual that once took gigabytes, minutes or the process: each is read in
// a child as playback and the import read it, and the child's peak memory is bounded.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace marl {
namespace {

// A 16-bit PCM wave file of `samples` zero samples whose header claims `rate`.
QByteArray waveClaiming(quint32 rate, quint32 samples)
{
    QByteArray out;
    // Writes the low byte first, as RIFF numbers are stored: 36 becomes 24 00 00 00 in hex.
    const auto u32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&out](quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    out.append("RIFF");
    // Counts the bytes after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // chunk's header, then two per sample. Two samples give 40.
    u32(36 + samples * 2);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    // Bytes per second for mono 16-bit samples. Even for the rate 1970224768 the product,
    // 3940449536, still fits in 32 bits, so the two fields agree and only the rate itself is
    // absurd.
    u32(rate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(samples * 2);
    out.append(QByteArray(qsizetype(samples) * 2, '\0'));
    return out;
}

// One stream to write: a tone of `seconds` from `start` with `channels` channels.
struct Piece {
    // In seconds. It only shifts the timestamps, so it matters in a container; a raw stream stores
    // none and its pieces simply follow each other.
    double start = 0;
    int channels = 1;
    double seconds = 1;
    double frequency = 440;
};

// Encodes pieces as MPEG audio at 48 kHz: as one raw stream, one piece after the other (each may
// have its own channels), or in `container` with a stream each, placed at its start.
bool writeMpegAudio(const QString &path, const std::vector<Piece> &pieces, const char *container = nullptr)
{
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext *muxer = nullptr;
    // The muxer opens the path itself here, and the raw file below is opened only without a
    // container, so the two never write to the same path.
    if (container) {
        if (avformat_alloc_output_context2(&muxer, nullptr, container, file.constData()) < 0 ||
            avio_open(&muxer->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
            return false;
    }
    QFile raw(path);
    if (!container && !raw.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const AVCodec *mp2 = avcodec_find_encoder(AV_CODEC_ID_MP2);
    std::vector<AVCodecContext *> encoders;
    bool ok = mp2 != nullptr;
    for (const Piece &piece : pieces) {
        AVCodecContext *c = ok ? avcodec_alloc_context3(mp2) : nullptr;
        if (!c) {
            ok = false;
            break;
        }
        encoders.push_back(c);
        c->sample_rate = 48000;
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        // Grows with the channels, so a mono piece gets 96000 bits per second and a stereo piece
        // 192000.
        c->bit_rate = piece.channels * 96000;
        c->time_base = AVRational{1, 48000};
        av_channel_layout_default(&c->ch_layout, piece.channels);
        // Has to be set before the encoder is opened, since that is when it decides where its
        // header data goes.
        if (muxer && (muxer->oformat->flags & AVFMT_GLOBALHEADER))
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, mp2, nullptr) >= 0;
        if (ok && muxer) {
            // Streams are added in the order of the encoders, so stream i belongs to encoder i;
            // drain relies on that.
            AVStream *s = avformat_new_stream(muxer, nullptr);
            ok = s && avcodec_parameters_from_context(s->codecpar, c) >= 0;
            // Only a hint: writing the header may replace it with a time base the container
            // prefers, which is why drain converts timestamps.
            if (s)
                s->time_base = c->time_base;
        }
    }
    if (ok && muxer)
        ok = avformat_write_header(muxer, nullptr) >= 0;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    const auto drain = [&](size_t i) {
        // Takes each packet that is ready and stops at the first other answer, be it a need for
        // more input or the end after a flush. Packets are still taken and released after a write
        // has failed; they are just not written.
        while (avcodec_receive_packet(encoders[i], packet) == 0) {
            if (muxer) {
                packet->stream_index = int(i);
                // From encoder ticks to container ticks. MPEG-TS counts at 90 kHz, so an hour goes
                // from 172800000 to 324000000.
                av_packet_rescale_ts(packet, encoders[i]->time_base, muxer->streams[i]->time_base);
                ok = ok && av_interleaved_write_frame(muxer, packet) >= 0;
            } else {
                ok = ok && raw.write(reinterpret_cast<const char *>(packet->data), packet->size) == packet->size;
            }
            av_packet_unref(packet);
        }
    };
    for (size_t i = 0; ok && i < pieces.size(); ++i) {
        AVCodecContext *c = encoders[i];
        const Piece &piece = pieces[i];
        // Only whole frames are written. MP2 has 1152 samples a frame, so a quarter second (12000
        // samples) gives 10 frames, or 11520 samples, and a second gives 41, or 47232. The tests'
        // limits leave room for this shortfall.
        const int frames = int(piece.seconds * 48000 / c->frame_size);
        const int64_t first = std::llround(piece.start * 48000);
        for (int f = 0; ok && f < frames; ++f) {
            // Lets go of the previous buffer, which the encoder may still hold, so that each frame
            // is filled in fresh memory.
            av_frame_unref(frame);
            frame->format = c->sample_fmt;
            frame->sample_rate = c->sample_rate;
            frame->nb_samples = c->frame_size;
            av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
            ok = av_frame_get_buffer(frame, 0) >= 0;
            if (!ok)
                break;
            auto *samples = reinterpret_cast<int16_t *>(frame->data[0]);
            for (int n = 0; n < c->frame_size; ++n) {
                const double t = double(f * c->frame_size + n) / 48000;
                // Samples are interleaved, and each channel gets the same tone.
                for (int ch = 0; ch < piece.channels; ++ch)
                    samples[n * piece.channels + ch] = int16_t(12000 * std::sin(2 * M_PI * piece.frequency * t));
            }
            frame->pts = first + int64_t(f) * c->frame_size;
            ok = avcodec_send_frame(c, frame) >= 0;
            drain(i);
        }
        // A null frame flushes the encoder. Draining it before the next piece starts keeps the raw
        // stream's pieces in order.
        avcodec_send_frame(c, nullptr);
        drain(i);
    }
    // The trailer is written only if all went well, which includes the header, as a trailer
    // without a header is not allowed. Closing and freeing happen either way.
    if (muxer) {
        ok = ok && av_write_trailer(muxer) >= 0;
        avio_closep(&muxer->pb);
        avformat_free_context(muxer);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    for (AVCodecContext *c : encoders)
        avcodec_free_context(&c);
    return ok;
}

// What the child printed. With finished false the other fields keep their defaults and say nothing
// about the file.
struct ChildRead {
    bool finished = false;
    qint64 played = 0;
    QString mixed;
    double tail = 0;
    qint64 peakKb = 0;
};

ChildRead readInChild(const QString &path)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Freed blocks an instrumented build keeps aside are no part of what the reader holds.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Options are separated by colons, so the separator is added only when there are some already.
    // Coming last, this one wins over an earlier setting of the same option.
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("quarantine_size_mb=4"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(AUDIO_READ_CHILD), {path});
    ChildRead out;
    // A child that could not be started, was killed by a signal or returned an error code counts
    // as not finished.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return out;
    const QString line = QString::fromUtf8(child.readAllStandardOutput());
    // The mixed field may be a number or a word, so it is kept as text and the caller decides
    // which it expects.
    const auto match = QRegularExpression(QStringLiteral("played=(\\d+) mixed=(\\S+) tail=(\\d+) peak_kb=(\\d+)")).match(line);
    if (!match.hasMatch())
        return out;
    out.finished = true;
    out.played = match.captured(1).toLongLong();
    out.mixed = match.captured(2);
    out.tail = match.captured(3).toDouble();
    out.peakKb = match.captured(4).toLongLong();
    return out;
}

// Far below the gigabyte a crafted header once cost, and the hour of silence held per stream.
constexpr qint64 peakBoundKb = 200 * 1024;

TEST(FfmpegReaderBounds, CraftedAndUnusualFilesStayWithinMemoryAndDoNotCrash)
{
    QTemporaryDir dir;
    const QString absurd = dir.filePath(QStringLiteral("absurd.wav"));
    {
        QFile f(absurd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(waveClaiming(1970224768u, 2));
    }
    const QString lowest = dir.filePath(QStringLiteral("crawl.wav"));
    {
        QFile f(lowest);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(waveClaiming(1, 4096));
    }
    // A valid stream that goes from stereo to mono halfway.
    const QString switching = dir.filePath(QStringLiteral("switch.mp2"));
    // Without a container both pieces land in one stream, so the decoder meets the new channel
    // layout in the middle of it.
    ASSERT_TRUE(writeMpegAudio(switching, {{0, 2, 1, 440}, {0, 1, 1, 880}}));
    // Four streams of a quarter second, three of them an hour late.
    const QString late = dir.filePath(QStringLiteral("late.ts"));
    ASSERT_TRUE(writeMpegAudio(late, {{0, 1, 0.25, 440}, {3600, 1, 0.25, 550}, {3600, 1, 0.25, 660}, {3600, 1, 0.25, 770}},
                               "mpegts"));

    struct Case {
        QString path;
        const char *what;
        qint64 leastPlayed;
        double mixedSeconds; // < 0: refused as unreadable
        bool heardAtTheEnd;
    };
    // The least played is nine tenths of the nominal samples at 48 kHz: 86400 for the switching
    // file, where 94464 are written, and 43200 for the late one, where 46080 are. A zero asks
    // nothing of playback.
    const Case cases[] = {
        {absurd, "a header claiming gigahertz", 0, -1, false},
        {lowest, "a header claiming one hertz", 0, -1, false},
        {switching, "stereo then mono", 2 * 48000 * 9 / 10, 2, true},
        {late, "streams starting an hour late", 4 * 12000 * 9 / 10, 3600.25, true},
    };
    // A child for each file gives each its own peak, as a process's peak memory never goes down
    // again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRead got = readInChild(c.path);
        ASSERT_TRUE(got.finished) << "the reader crashed or printed nothing";
        EXPECT_LT(got.peakKb, peakBoundKb);
        EXPECT_GE(got.played, c.leastPlayed);
        if (c.mixedSeconds < 0) {
            EXPECT_EQ(got.mixed, QStringLiteral("unreadable"));
            continue;
        }
        bool number = false;
        // The word "failed" is no number, so a read that broke off midway is caught here.
        const qint64 mixed = got.mixed.toLongLong(&number);
        ASSERT_TRUE(number) << got.mixed.toStdString();
        // The child mixes at 16000 samples a second. The margin covers the frames that did not
        // fill up: two nominal seconds hold only 1.968.
        EXPECT_NEAR(double(mixed) / 16000, c.mixedSeconds, 0.15);
        if (c.heardAtTheEnd) {
            // A tone of amplitude 12000 has an rms near 8485 and silence has 0, so this shows that
            // the end of the file was really decoded and not just padded to length.
            EXPECT_GT(got.tail, 1000);
        }
    }
}

} // namespace
} // namespace marl
