/*
 * Records one microphone at a time into a buffer of 16-bit samples at the dictation rate. start()
 * opens an input, receive() converts each block and appends it, and the listener empties the
 * buffer with drain(). The lock guards the buffer and the level, which the microphone's callback
 * shares with the reader. Interruptions and the first samples are announced through m_context's
 * event loop and not from inside the callback.
 */
#include "Dictation/DictationRecorder.h"

#include "Audio/Microphone.h"
#include "Dictation/DictationAudio.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>
#include <functional>
#include <cmath>

namespace marl {

DictationMicrophones currentMicrophones()
{
    DictationMicrophones mics;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        mics.inputs.append({QString::fromUtf8(device.id()), device.description()});
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    if (!fallback.isNull()) {
        const QString id = QString::fromUtf8(fallback.id());
        mics.defaultID = id;
        // The default input may be missing from the list; adding it only then avoids trying the
        // same device twice.
        if (std::none_of(mics.inputs.begin(), mics.inputs.end(), [&](const DictationInput &i) { return i.id == id; }))
            mics.inputs.append({id, fallback.description()});
    }
    return mics;
}

AudioInputsRecorder::AudioInputsRecorder(AudioInputs &inputs, MeetingResamplerFactory resampler,
                                         std::function<DictationMicrophones()> microphones)
    : m_inputs(inputs), m_resamplerFactory(std::move(resampler)), m_microphones(std::move(microphones))
{
}

AudioInputsRecorder::~AudioInputsRecorder()
{
    stop();
}

void AudioInputsRecorder::start(std::optional<QString> inputId)
{
    // Ends an earlier recording first, so no old microphone writes into the buffer cleared below.
    stop();
    m_interrupted = false;
    {
        QMutexLocker lock(&m_lock);
        m_buffer.clear();
        m_level = 0;
    }
    m_announced.store(false);
    // The chosen input, else the default one, else any other listed input, each tried once.
    DictationMicrophones mics = m_microphones ? m_microphones() : DictationMicrophones{};
    const QByteArray fallback = m_inputs.defaultInput();
    if (!fallback.isEmpty()) {
        const QString id = QString::fromUtf8(fallback);
        mics.defaultID = id;
        if (std::none_of(mics.inputs.begin(), mics.inputs.end(), [&](const DictationInput &i) { return i.id == id; }))
            mics.inputs.append({id, id});
    }
    // A chosen input that exists but was not listed is added, with its id as its name; one that is
    // gone is left out and the others get their turn.
    if (inputId && m_inputs.exists(inputId->toUtf8())
        && std::none_of(mics.inputs.begin(), mics.inputs.end(), [&](const DictationInput &i) { return i.id == *inputId; }))
        mics.inputs.prepend({*inputId, *inputId});
    if (mics.inputs.isEmpty()) {
        if (onStartFailure)
            onStartFailure(Failure::noMicrophone);
        return;
    }
    const std::function<std::optional<bool>(const DictationInput &)> open = [this](const DictationInput &input) {
        auto microphone = m_inputs.makeMicrophone(
            &m_context, [this](std::vector<float> samples, double rate) { receive(std::move(samples), rate); },
            [this] { QMetaObject::invokeMethod(&m_context, [this] { interrupted(); }, Qt::QueuedConnection); });
        // An empty result makes firstAvailable go on to the next input. The failed microphone is
        // destroyed on return, so m_microphone only ever holds one that started.
        if (!microphone || !microphone->start(input.id.toUtf8()))
            return std::optional<bool>();
        m_microphone = std::move(microphone);
        return std::optional<bool>(true);
    };
    if (!mics.firstAvailable<bool>(inputId, open) && onStartFailure)
        onStartFailure(Failure::engine);
}

// Can be called repeatedly. The buffer is kept, so the last samples can still be drained, and the
// result tells whether this recording was cut off.
bool AudioInputsRecorder::stop()
{
    if (m_microphone) {
        m_microphone->stop();
        m_microphone.reset();
    }
    m_resampler.reset();
    m_rate = 0;
    return m_interrupted;
}

void AudioInputsRecorder::interrupted()
{
    // The call was queued, so stop() may have run in between; then there is nothing left to
    // report.
    if (!m_microphone)
        return;
    // Set before the callback, so a listener that calls stop() from it gets true.
    m_interrupted = true;
    m_microphone->stop();
    m_microphone.reset();
    if (onInterrupted)
        onInterrupted();
}

void AudioInputsRecorder::receive(std::vector<float> samples, double rate)
{
    std::vector<float> at16k;
    if (rate == double(DictationAudio::sampleRate)) {
        at16k = std::move(samples);
    } else {
        // The resampler is kept from block to block and replaced only when the rate changes, say
        // from 48000 to 44100. If none could be made, the next block tries again and this one is
        // dropped.
        if (!m_resampler || m_rate != rate) {
            m_resampler = m_resamplerFactory ? m_resamplerFactory(rate, double(DictationAudio::sampleRate)) : nullptr;
            m_rate = rate;
        }
        if (!m_resampler)
            return;
        auto converted = m_resampler->convert(samples);
        if (!converted)
            return;
        at16k = std::move(*converted);
    }
    QList<qint16> block;
    block.reserve(qsizetype(at16k.size()));
    // Clamping keeps loud input from overflowing: 1.2 becomes 32767, -1.0 becomes -32767 and 0.5
    // becomes 16384.
    for (float f : at16k)
        block.append(qint16(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f)));
    const float level = DictationAudio::level(std::span<const qint16>(block.constData(), size_t(block.size())));
    {
        QMutexLocker lock(&m_lock);
        m_buffer.append(block);
        m_level = level;
    }
    // The empty check comes first, so an empty block does not use up the one announcement per
    // start.
    if (!block.isEmpty() && !m_announced.exchange(true)) {
        // Queued: the listener drains this recorder, which is still inside the microphone's call.
        QMetaObject::invokeMethod(&m_context, [this] {
            // The recording may have stopped before this queued call runs.
            if (onFirstSamples && m_microphone)
                onFirstSamples();
        }, Qt::QueuedConnection);
    }
}

QList<qint16> AudioInputsRecorder::drain()
{
    QMutexLocker lock(&m_lock);
    // Takes the samples and leaves an empty list in one locked step, so each sample is handed out
    // once.
    return std::exchange(m_buffer, {});
}

float AudioInputsRecorder::latestLevel()
{
    QMutexLocker lock(&m_lock);
    // The level of the newest block; it stays after stop() and returns to zero at the next
    // start().
    return m_level;
}

} // namespace marl
