#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <span>

namespace marl {

// Rules over 16 kHz mono signed 16-bit samples shared by dictation and meetings: where to cut a
// long recording, whether a part holds speech, loudness, the meter level and the upload bytes.
// Pure; callable from any thread.
namespace DictationAudio {

inline constexpr qsizetype sampleRate = 16000;
inline constexpr qsizetype maxChunkSamples = 464000;  // 29 s: longer pending audio is cut
inline constexpr qsizetype splitSearchStart = 320000; // 20 s: the earliest cut
inline constexpr qsizetype minimumSamples = 160;      // 10 ms
inline constexpr double speechThreshold = 160.0;      // RMS of one 50 ms window, full scale 32768

// Where to cut pending samples longer than 29 s, or nothing.
std::optional<qsizetype> splitPoint(std::span<const qint16> samples);
// The middle of the quietest 800-sample window in [from, through); `through` when none fits.
qsizetype quietestCut(std::span<const qint16> samples, qsizetype from, qsizetype through);
double rms(std::span<const qint16> samples);
// -55 dBFS and below read 0, -10 dBFS and above 1, linear in decibels between.
float level(std::span<const qint16> samples);
// One 50 ms window (the last may be shorter) at RMS 160 or more anywhere counts as speech.
bool hasSpeech(std::span<const qint16> samples);
// Two bytes per sample, little-endian, no header.
QByteArray pcm16Data(std::span<const qint16> samples);

} // namespace DictationAudio

} // namespace marl
