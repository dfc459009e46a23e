#include "PulseTestServer.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace marl::test {

namespace {

QByteArray toneBytes(double frequency, float amplitude, int frames, qint64 offset)
{
    QByteArray bytes(frames * 4, Qt::Uninitialized);
    auto *samples = reinterpret_cast<float *>(bytes.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2 * M_PI * frequency * double(offset + i) / 48000));
    return bytes;
}

QByteArray soundBytes(const QList<float> &sound, int frames, qint64 offset)
{
    QByteArray bytes(frames * 4, Qt::Uninitialized);
    auto *samples = reinterpret_cast<float *>(bytes.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = sound.isEmpty() ? 0.0f : sound.at((offset + i) % sound.size());
    return bytes;
}

// The first chunk of a RIFF file with this id: its bytes.
QByteArray riffChunk(const QByteArray &file, const char *id, qsizetype from = 12)
{
    for (qsizetype at = from; at + 8 <= file.size();) {
        const quint32 size = quint32(quint8(file[at + 4])) | quint32(quint8(file[at + 5])) << 8 |
                             quint32(quint8(file[at + 6])) << 16 | quint32(quint8(file[at + 7])) << 24;
        if (file.mid(at, 4) == id)
            return file.mid(at + 8, qMin<qsizetype>(size, file.size() - at - 8));
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

} // namespace

QString pulseTestDirectory()
{
    return qEnvironmentVariable("MARL_TEST_PULSE_DIR");
}

bool pactl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QList<float> spokenWords(const QString &text)
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), QStringLiteral("-s"), QStringLiteral("150"), text});
    if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0)
        return {};
    const QByteArray wav = espeak.readAllStandardOutput();
    if (!wav.startsWith("RIFF"))
        return {};
    // espeak-ng writes its file before it knows the length: sizes may read 0x7fffffff.
    const QByteArray format = riffChunk(wav, "fmt ");
    const qsizetype dataAt = wav.indexOf("data", 12);
    if (format.size() < 16 || dataAt < 0)
        return {};
    const int rate = int(quint8(format[4]) | quint8(format[5]) << 8 | quint8(format[6]) << 16);
    const int bits = quint8(format[14]);
    if (rate <= 0 || bits != 16 || quint8(format[2]) != 1)
        return {};
    const QByteArray pcm = wav.mid(dataAt + 8);
    const auto *in = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    QList<float> out;
    const qsizetype frames = count * 48000 / rate;
    out.reserve(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        const double at = double(i) * rate / 48000;
        const qsizetype j = qsizetype(at);
        const double t = at - double(j);
        const double a = in[j], b = j + 1 < count ? in[j + 1] : a;
        out.append(float((a + (b - a) * t) / 32768.0));
    }
    return out;
}

MicrophoneFeeder::MicrophoneFeeder(double frequency, float amplitude)
    : MicrophoneFeeder([frequency, amplitude](int frames, qint64 offset) { return toneBytes(frequency, amplitude, frames, offset); })
{
}

MicrophoneFeeder::MicrophoneFeeder(QList<float> sound)
    : MicrophoneFeeder([sound = std::move(sound)](int frames, qint64 offset) { return soundBytes(sound, frames, offset); })
{
}

MicrophoneFeeder::MicrophoneFeeder(std::function<QByteArray(int frames, qint64 offset)> blocks)
{
    const QByteArray fifo = QFile::encodeName(pulseTestDirectory() + QStringLiteral("/microphone.fifo"));
    m_thread = std::thread([this, fifo, blocks = std::move(blocks)] {
        // Non-blocking, so that a stop is noticed while the server is not reading.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        // A pipe source takes whatever is written as fast as it comes: the feeder keeps to the
        // sound's own pace, a little ahead.
        const auto begin = std::chrono::steady_clock::now();
        qint64 offset = 0;
        while (!m_stop.load()) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(offset * 1000000 / 48000) - std::chrono::milliseconds(40));
            const QByteArray block = blocks(480, offset); // 10 ms
            offset += 480;
            qsizetype written = 0;
            while (written < block.size() && !m_stop.load()) {
                const ssize_t n = ::write(fd, block.constData() + written, size_t(block.size() - written));
                if (n > 0) {
                    written += n;
                    continue;
                }
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    ::close(fd);
                    return;
                }
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 20);
            }
        }
        ::close(fd);
    });
}

MicrophoneFeeder::~MicrophoneFeeder()
{
    m_stop.store(true);
    m_thread.join();
}

TonePlayer::TonePlayer(double frequency, const QString &device, double seconds, float amplitude)
{
    QStringList args{QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                     QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")};
    if (!device.isEmpty())
        args << QStringLiteral("--device=") + device;
    m_process.start(QStringLiteral("pacat"), args);
    if (!m_process.waitForStarted())
        return;
    m_process.write(toneBytes(frequency, amplitude, int(seconds * 48000), 0));
}

TonePlayer::~TonePlayer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace marl::test
