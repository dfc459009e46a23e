/*
 * Captures a microphone through QtMultimedia as mono float blocks and reports changes in the set
 * of inputs. A microphone is started with a device id, pulls samples whenever the source's
 * QIODevice has data and passes them to the block function on the context's thread. When the
 * source stops with an error, the interruption function runs and the owner can call restart(),
 * which reopens the device remembered from start().
 */
#include "Audio/Microphone.h"

#include "Meetings/MeetingLog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

namespace marl {

namespace {

constexpr int micRate = 48000;

QAudioFormat micFormat()
{
    QAudioFormat format;
    format.setSampleRate(micRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

QAudioDevice findInput(const QByteArray &id)
{
    if (!id.isEmpty()) {
        for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
            if (device.id() == id)
                return device;
        }
    }
    return QMediaDevices::defaultAudioInput();
}

class QtMicrophone final : public MicrophoneInput {
public:
    QtMicrophone(QObject *context, AudioInputs::Block onBlock, std::function<void()> interrupted)
        : m_context(context), m_onBlock(std::move(onBlock)), m_interrupted(std::move(interrupted))
    {
    }
    ~QtMicrophone() override { stop(); }

    bool start(const QByteArray &deviceId) override
    {
        stop();
        const QAudioDevice device = findInput(deviceId);
        if (device.isNull())
            return false;
        // Kept for restart(), which reopens this device without looking up the id again.
        m_device = device;
        return open();
    }

    void stop() override
    {
        if (!m_source)
            return;
        // Comes before stop(), as that changes the state and the handler would be called for a
        // stop that was asked for. m_io belongs to the source and dies with reset(), so it is
        // cleared as well.
        QObject::disconnect(m_source.get(), nullptr, nullptr, nullptr);
        if (m_io)
            QObject::disconnect(m_io, nullptr, nullptr, nullptr);
        m_source->stop();
        m_source.reset();
        m_io = nullptr;
    }

    bool restart() override
    {
        // Without a source there is nothing to restart: stop() was called, start() never
        // succeeded, or an earlier reopening failed. Then only start() helps.
        if (!m_source)
            return false;
        // Idle means open but without data at the moment, so an idle source with no error is left
        // running.
        const QAudio::State state = m_source->state();
        if ((state == QAudio::ActiveState || state == QAudio::IdleState) && m_source->error() == QAudio::NoError)
            return true;
        stop();
        return open();
    }

private:
    bool open()
    {
        m_source = std::make_unique<QAudioSource>(m_device, micFormat());
        // 48000 samples x 4 bytes / 10 = 19200 bytes.
        m_source->setBufferSize(micRate * int(sizeof(float)) / 10); // 100 ms
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            qCCritical(logMeetingAudio, "The microphone did not start: %s",
                       qUtf8Printable(QStringLiteral("%1 (error %2)").arg(m_device.description()).arg(int(m_source->error()))));
            // Follows the message, which still reads the error from the source that stop()
            // destroys.
            stop();
            return false;
        }
        QObject::connect(m_io, &QIODevice::readyRead, m_context, [this] { read(); });
        QObject::connect(m_source.get(), &QAudioSource::stateChanged, m_context, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError && m_interrupted)
                m_interrupted();
        });
        return true;
    }

    void read()
    {
        if (!m_io)
            return;
        const QByteArray bytes = m_io->readAll();
        const qsizetype count = bytes.size() / qsizetype(sizeof(float));
        if (count == 0)
            return;
        std::vector<float> samples(static_cast<size_t>(count));
        std::memcpy(samples.data(), bytes.constData(), size_t(count) * sizeof(float));
        m_onBlock(std::move(samples), double(m_source->format().sampleRate()));
    }

    QObject *m_context;
    AudioInputs::Block m_onBlock;
    std::function<void()> m_interrupted;
    QAudioDevice m_device;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr;
};

class QtAudioInputs final : public AudioInputs {
public:
    bool exists(const QByteArray &id) override
    {
        for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
            if (device.id() == id)
                return true;
        }
        return false;
    }
    QByteArray defaultInput() override { return QMediaDevices::defaultAudioInput().id(); }
    std::unique_ptr<MicrophoneInput> makeMicrophone(QObject *context, Block onBlock, std::function<void()> interrupted) override
    {
        return std::make_unique<QtMicrophone>(context, std::move(onBlock), std::move(interrupted));
    }
    std::unique_ptr<QObject> watch(QObject *context, std::function<void()> changed) override
    {
        // The QMediaDevices object emits the signal, so handing it out ties the connection to its
        // lifetime; the connection also ends when the context is destroyed.
        auto devices = std::make_unique<QMediaDevices>();
        QObject::connect(devices.get(), &QMediaDevices::audioInputsChanged, context, std::move(changed));
        return devices;
    }
};

} // namespace

std::unique_ptr<AudioInputs> AudioInputs::system()
{
    return std::make_unique<QtAudioInputs>();
}

} // namespace marl
