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

MicrophoneFeeder::MicrophoneFeeder(double frequency, float amplitude)
{
    const QByteArray fifo = QFile::encodeName(pulseTestDirectory() + QStringLiteral("/microphone.fifo"));
    m_thread = std::thread([this, fifo, frequency, amplitude] {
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
            const QByteArray block = toneBytes(frequency, amplitude, 480, offset); // 10 ms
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
