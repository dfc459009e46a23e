#pragma once

// Helpers for tests run under WRAP pulse (tests/support/wrap/with-pulse.sh): the wrapper's private
// sound server has a null output "marl_speakers" (default) and a pipe input "marl_microphone"
// (default) that delivers only what is written into its FIFO.

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

namespace marl::test {

// The wrapper's folder ($MARL_TEST_PULSE_DIR); empty when the test runs without it.
QString pulseTestDirectory();
// Runs pactl against the test server; true when it succeeded.
bool pactl(const QStringList &arguments);

// The words as espeak-ng speaks them, mono 48 kHz in -1..1; empty when it could not.
QList<float> spokenWords(const QString &text);

// Feeds the pipe input a sine tone, or a sound over and over (float32le mono 48 kHz), until
// destroyed. The server reads the FIFO as fast as it is written, so the feeder keeps to real time.
class MicrophoneFeeder {
public:
    explicit MicrophoneFeeder(double frequency = 440, float amplitude = 0.5f);
    explicit MicrophoneFeeder(QList<float> sound);
    ~MicrophoneFeeder();
    MicrophoneFeeder(const MicrophoneFeeder &) = delete;
    MicrophoneFeeder &operator=(const MicrophoneFeeder &) = delete;

private:
    explicit MicrophoneFeeder(std::function<QByteArray(int frames, qint64 offset)> blocks);
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Plays a sine tone into an output (the default one when none is named) until destroyed. A
// newly loaded output starts playing only after a moment: a silent player keeps one running.
class TonePlayer {
public:
    explicit TonePlayer(double frequency = 1000, const QString &device = {}, double seconds = 20, float amplitude = 0.5f);
    ~TonePlayer();
    TonePlayer(const TonePlayer &) = delete;
    TonePlayer &operator=(const TonePlayer &) = delete;

private:
    QProcess m_process;
};

} // namespace marl::test
