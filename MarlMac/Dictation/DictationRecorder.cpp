#include "Dictation/DictationRecorder.h"

#include "Audio/Microphone.h"
#include "Dictation/DictationAudio.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace marl {

AudioInputsRecorder::AudioInputsRecorder(AudioInputs &inputs, MeetingResamplerFactory resampler)
    : m_inputs(inputs), m_resamplerFactory(std::move(resampler))
{
}

AudioInputsRecorder::~AudioInputsRecorder()
{
    stop();
}

void AudioInputsRecorder::start(std::optional<QString> inputId)
{
    stop();
    m_interrupted = false;
    {
        QMutexLocker lock(&m_lock);
        m_buffer.clear();
        m_level = 0;
    }
    QByteArray device = inputId ? inputId->toUtf8() : QByteArray();
    // A chosen input that is gone falls back to the default one.
    if (!device.isEmpty() && !m_inputs.exists(device))
        device.clear();
    if (device.isEmpty())
        device = m_inputs.defaultInput();
    if (device.isEmpty()) {
        if (onStartFailure)
            onStartFailure(Failure::noMicrophone);
        return;
    }
    m_microphone = m_inputs.makeMicrophone(
        &m_context, [this](std::vector<float> samples, double rate) { receive(std::move(samples), rate); },
        [this] { QMetaObject::invokeMethod(&m_context, [this] { interrupted(); }, Qt::QueuedConnection); });
    if (!m_microphone || !m_microphone->start(device)) {
        m_microphone.reset();
        if (onStartFailure)
            onStartFailure(Failure::engine);
    }
}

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
    if (!m_microphone)
        return;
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
    for (float f : at16k)
        block.append(qint16(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f)));
    const float level = DictationAudio::level(std::span<const qint16>(block.constData(), size_t(block.size())));
    QMutexLocker lock(&m_lock);
    m_buffer.append(block);
    m_level = level;
}

QList<qint16> AudioInputsRecorder::drain()
{
    QMutexLocker lock(&m_lock);
    return std::exchange(m_buffer, {});
}

float AudioInputsRecorder::latestLevel()
{
    QMutexLocker lock(&m_lock);
    return m_level;
}

} // namespace marl
