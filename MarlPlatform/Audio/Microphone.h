#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace marl {

// One microphone stream: Float32 mono at 48 kHz from an input. Made, started and stopped on the
// thread of its context object, where its blocks and interruptions arrive.
class MicrophoneInput {
public:
    virtual ~MicrophoneInput() = default;
    // The input with this id, else the default input; false when nothing could start.
    virtual bool start(const QByteArray &deviceId) = 0;
    virtual void stop() = 0;
    // After an interruption: true when it runs (again).
    virtual bool restart() = 0;
};

// The audio inputs of the computer.
class AudioInputs {
public:
    using Block = std::function<void(std::vector<float> samples, double rate)>;

    virtual ~AudioInputs() = default;
    // Whether an input with this id is connected.
    virtual bool exists(const QByteArray &id) = 0;
    virtual QByteArray defaultInput() = 0;
    // `interrupted` is called when the stream stops with an error (a device or configuration change).
    virtual std::unique_ptr<MicrophoneInput> makeMicrophone(QObject *context, Block onBlock, std::function<void()> interrupted) = 0;
    // `changed` runs on context's thread whenever the inputs or the default input change; the
    // watch ends when the returned object is destroyed (on that thread).
    virtual std::unique_ptr<QObject> watch(QObject *context, std::function<void()> changed) = 0;

    // QtMultimedia's inputs (the sound server's sources).
    static std::unique_ptr<AudioInputs> system();
};

} // namespace marl
