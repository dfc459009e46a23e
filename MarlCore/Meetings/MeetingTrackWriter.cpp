#include "Meetings/MeetingTrackWriter.h"

#include "Meetings/MeetingLog.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace marl {

namespace {

constexpr qsizetype deliverBlock = 1600;    // 100 ms at 16 kHz
constexpr qint64 silenceBlock = 160000;     // 10 s at 16 kHz
constexpr qint64 fileSilenceBlock = 4800;   // 100 ms at 48 kHz
constexpr double heardJumpMs = 250;

// The encoder must not see NaN or infinities (FFmpeg's AAC encoder refuses a block that holds
// them, which would end the archive): they become silence, and the rest is kept in range.
void sanitize(std::vector<float> &frames)
{
    for (float &x : frames)
        x = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
}

} // namespace

MeetingTrackWriter::MeetingTrackWriter(MeetingTrack track, QString path, MeetingClock clock, MeetingAudioCodecs codecs,
                                       Deliver deliver, ArchiveFailure onArchiveFailure)
    : m_track(track),
      m_path(std::move(path)),
      m_clock(std::move(clock)),
      m_codecs(std::move(codecs)),
      m_deliver(std::move(deliver)),
      m_onArchiveFailure(std::move(onArchiveFailure))
{
}

MeetingTrackWriter::~MeetingTrackWriter() = default;

qint16 MeetingTrackWriter::streamSample(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 1.0f)
        return 32767;
    return qint16(std::trunc(double(std::max(x, -1.0f)) * 32767.0));
}

bool MeetingTrackWriter::completed() const
{
    return m_encoder && m_encoder->status() == MeetingArchiveEncoder::Status::completed;
}

void MeetingTrackWriter::reportFailure()
{
    m_archiveFailed = true;
    if (m_receivedAudio && !m_reportedFailure) {
        m_reportedFailure = true;
        if (m_onArchiveFailure)
            m_onArchiveFailure(m_track);
    }
}

void MeetingTrackWriter::openWriter()
{
    const QFileInfo existing(m_path);
    if (existing.exists() || existing.isSymLink()) {
        m_archiveFailed = true;
        return;
    }
    if (m_codecs.encoder) {
        for (int rate : {48000, 32000}) {
            auto opened = m_codecs.encoder(m_path, rate);
            if (opened) {
                m_encoder = std::move(*opened);
                return;
            }
            if (opened.error() == MeetingEncoderRefusal::giveUp)
                break;
        }
    }
    m_archiveFailed = true;
    qCCritical(logMeetingAudio, "Could not start the %s recording file", qUtf8Printable(rawValue(m_track)));
}

void MeetingTrackWriter::append(std::span<const float> samples, double rate, std::optional<double> heardMs)
{
    if (samples.empty() || !(rate > 0))
        return;
    const qint64 frames = qint64(samples.size());
    m_receivedAudio = true;
    if (m_archiveFailed && !m_reportedFailure)
        reportFailure();

    const double blockMs = double(frames) / rate * 1000.0;
    if (heardMs) {
        if (m_lastHeardEnd && *heardMs - *m_lastHeardEnd > heardJumpMs) {
            flush();
            m_baseMs.reset();
        }
        m_lastHeardEnd = *heardMs + blockMs;
    }

    if (rate != m_sourceRate) {
        m_sourceRate = rate;
        m_to16 = m_codecs.resampler ? m_codecs.resampler(rate, 16000) : nullptr;
        m_to48 = m_codecs.resampler ? m_codecs.resampler(rate, 48000) : nullptr;
    }

    if (!m_baseMs) {
        double base = heardMs ? *heardMs : std::max(double(m_fileFrames) / 48.0, m_clock.elapsedMs() - blockMs);
        if (!std::isfinite(base) || base < 0)
            base = 0;
        m_baseMs = base;
        padFile(qint64(std::floor(base * 48.0)));
        flush();
        const qint64 target = qint64(std::floor(base * 16.0));
        if (target - m_streamSamples > deliverBlock) {
            qint64 zeros = target - m_streamSamples;
            m_streamSamples = target;
            while (zeros > 0) {
                const qint64 n = std::min(zeros, silenceBlock);
                if (m_deliver)
                    m_deliver(std::vector<qint16>(size_t(n), 0));
                zeros -= n;
            }
        }
    }

    if (!m_archiveFailed) {
        std::optional<std::vector<float>> converted;
        if (m_to48)
            converted = m_to48->convert(samples);
        if (!converted) {
            reportFailure();
        } else {
            sanitize(*converted);
            write(*converted);
        }
    }

    if (!m_to16)
        return;
    const auto stream = m_to16->convert(samples);
    if (!stream || stream->empty())
        return;
    for (float x : *stream) {
        const float value = std::isnan(x) ? 0.0f : x;
        const float square = value * value;
        m_sumSquares += double(square);
        m_pending.push_back(streamSample(value));
    }
    m_count += qint64(stream->size());
    if (qsizetype(m_pending.size()) >= deliverBlock)
        flush();
}

void MeetingTrackWriter::flush()
{
    if (m_pending.empty())
        return;
    m_streamSamples += qint64(m_pending.size());
    std::vector<qint16> block;
    block.swap(m_pending);
    if (m_deliver)
        m_deliver(std::move(block));
}

void MeetingTrackWriter::write(std::span<const float> frames48)
{
    if (frames48.empty() || m_archiveFailed)
        return;
    if (!m_encoder || m_encoder->status() != MeetingArchiveEncoder::Status::writing) {
        reportFailure();
        return;
    }
    if (m_encoder->write(frames48, m_fileFrames))
        m_fileFrames += qint64(frames48.size());
    else
        reportFailure();
}

void MeetingTrackWriter::padFile(qint64 target)
{
    while (!m_archiveFailed && m_fileFrames < target) {
        const std::vector<float> silence(size_t(std::min(target - m_fileFrames, fileSilenceBlock)), 0.0f);
        const qint64 before = m_fileFrames;
        write(silence);
        if (m_fileFrames == before)
            break;
    }
}

void MeetingTrackWriter::finish()
{
    flush();
    if (!m_encoder || m_encoder->status() != MeetingArchiveEncoder::Status::writing)
        return;
    if (m_fileFrames > 0) {
        const auto error = m_encoder->finish();
        if (m_encoder->status() != MeetingArchiveEncoder::Status::completed)
            qCCritical(logMeetingAudio, "The recording file did not finish: %s", qUtf8Printable(error.value_or(QString())));
    } else {
        m_encoder->cancel();
    }
}

float MeetingTrackWriter::level()
{
    if (m_count == 0)
        return 0;
    const double rms = std::sqrt(m_sumSquares / double(m_count));
    const double db = 20.0 * std::log10(rms + 1e-9);
    const double value = (db + 60.0) / 60.0;
    m_sumSquares = 0;
    m_count = 0;
    if (!std::isfinite(value) || value < 0)
        return 0;
    return float(std::min(value, 1.0));
}

} // namespace marl
