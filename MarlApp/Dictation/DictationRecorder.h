#pragma once

#include "Dictation/DictationMicrophones.h"
#include "Meetings/MeetingAudioCodec.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class AudioInputs;
class MicrophoneInput;

// The connected audio inputs and the default one, from the sound server (QtMultimedia).
DictationMicrophones currentMicrophones();

// The microphone of a dictation take: 16 kHz mono signed 16-bit samples kept in one locked
// buffer that the take's pump drains every 50 ms. Started and stopped on the main thread.
class DictationRecorder {
public:
    enum class Failure { noMicrophone, engine };

    virtual ~DictationRecorder() = default;
    // The input with this id, else the default input.
    virtual void start(std::optional<QString> inputId) = 0;
    // Stops; true when the capture had been interrupted.
    virtual bool stop() = 0;
    virtual QList<qint16> drain() = 0;
    virtual float latestLevel() = 0;

    std::function<void()> onInterrupted;
    std::function<void(Failure)> onStartFailure;
    // Once per start, on the recorder's thread, soon after the first samples reached the buffer:
    // the take need not wait for its next drain to know the microphone is live.
    std::function<void()> onFirstSamples;
};

// The recorder over the computer's audio inputs (QtMultimedia on the sound server).
class AudioInputsRecorder final : public DictationRecorder {
public:
    // `microphones` lists the inputs to try after the chosen and the default one; none: only those two.
    AudioInputsRecorder(AudioInputs &inputs, MeetingResamplerFactory resampler,
                        std::function<DictationMicrophones()> microphones = {});
    ~AudioInputsRecorder() override;

    void start(std::optional<QString> inputId) override;
    bool stop() override;
    QList<qint16> drain() override;
    float latestLevel() override;

    // One block as the microphone delivers it (tests may call it).
    void receive(std::vector<float> samples, double rate);

private:
    void interrupted();

    AudioInputs &m_inputs;
    MeetingResamplerFactory m_resamplerFactory;
    std::function<DictationMicrophones()> m_microphones;
    QObject m_context;
    std::unique_ptr<MicrophoneInput> m_microphone;
    std::unique_ptr<MeetingResampler> m_resampler;
    double m_rate = 0;
    bool m_interrupted = false;
    QMutex m_lock;
    QList<qint16> m_buffer;
    float m_level = 0;
    std::atomic<bool> m_announced{false};
};

class FakeDictationRecorder final : public DictationRecorder {
public:
    void start(std::optional<QString> inputId) override
    {
        ++starts;
        startedWith = inputId;
        running = true;
        announced = false;
        // As the real recorder does: the failure is reported inside start().
        if (const auto failure = std::exchange(failOnStart, std::nullopt))
            fail(*failure);
    }
    bool stop() override
    {
        running = false;
        ++stops;
        return interruptedCapture;
    }
    QList<qint16> drain() override { return std::exchange(buffer, {}); }
    float latestLevel() override { return level; }

    // Samples as the microphone delivers them, announced the way the real recorder does.
    void deliver(QList<qint16> samples)
    {
        const bool first = !std::exchange(announced, true);
        buffer.append(samples);
        if (first && onFirstSamples)
            onFirstSamples();
    }

    void interrupt()
    {
        interruptedCapture = true;
        running = false;
        if (onInterrupted)
            onInterrupted();
    }
    void fail(Failure failure)
    {
        running = false;
        if (onStartFailure)
            onStartFailure(failure);
    }

    std::optional<Failure> failOnStart; // the next start fails
    bool running = false;
    bool announced = false; // reset by start
    bool interruptedCapture = false;
    int starts = 0;
    int stops = 0;
    std::optional<QString> startedWith;
    QList<qint16> buffer;
    float level = 0;
};

} // namespace marl
