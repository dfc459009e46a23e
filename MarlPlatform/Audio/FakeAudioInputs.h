/*
 * Scripts microphone behaviour in memory, so code that uses audio inputs can run without a device.
 * A test fills the public lists and sets, the code under test obtains microphones and watches
 * through the interface, and the test then plays blocks, interruptions or changes by hand.
 * Callbacks run synchronously in the calling test. The caller owns each microphone and watch,
 * while this object keeps plain pointers that are removed on destruction, so it must outlive them.
 */
#pragma once

#include "Audio/Microphone.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace marl {

// Audio inputs for tests: the test says which inputs exist and how starts end, and plays the
// microphone's blocks and interruptions.
class FakeAudioInputs final : public AudioInputs {
public:
    class Mic final : public MicrophoneInput {
    public:
        Mic(FakeAudioInputs &inputs, Block onBlock, std::function<void()> interrupted)
            : m_inputs(inputs), m_onBlock(std::move(onBlock)), interrupted(std::move(interrupted))
        {
        }
        ~Mic() override { m_inputs.mics.removeAll(this); }
        bool start(const QByteArray &deviceId) override
        {
            // The id is recorded even when the scripted result is a failure. With `starts` holding
            // false, true, the first start fails, the second succeeds, and later ones succeed
            // because the list is empty.
            m_inputs.startedWith.append(deviceId);
            running = m_inputs.starts.isEmpty() ? true : m_inputs.starts.takeFirst();
            device = deviceId;
            return running;
        }
        void stop() override { running = false; }
        bool restart() override
        {
            running = m_inputs.restarts.isEmpty() ? running : m_inputs.restarts.takeFirst();
            return running;
        }
        void deliver(std::vector<float> samples, double rate = 48000)
        {
            // Blocks for a stopped microphone, or one whose start failed, are dropped.
            if (running)
                m_onBlock(std::move(samples), rate);
        }
        bool running = false;
        QByteArray device;

    private:
        FakeAudioInputs &m_inputs;
        Block m_onBlock;

    public:
        std::function<void()> interrupted;
    };

    // `inputs` begins empty, so even the default id does not exist until the test inserts it.
    bool exists(const QByteArray &id) override { return inputs.contains(id); }
    QByteArray defaultInput() override { return defaultId; }
    std::unique_ptr<MicrophoneInput> makeMicrophone(QObject *, Block onBlock, std::function<void()> interrupted) override
    {
        auto mic = std::make_unique<Mic>(*this, std::move(onBlock), std::move(interrupted));
        mics.append(mic.get());
        return mic;
    }
    std::unique_ptr<QObject> watch(QObject *, std::function<void()> changed) override
    {
        auto w = std::make_unique<QObject>();
        QObject *key = w.get();
        m_watches.append({key, std::move(changed)});
        // Destroying the returned object is how a caller stops watching: its entry goes with it.
        QObject::connect(key, &QObject::destroyed, [this, key] {
            m_watches.removeIf([key](const auto &entry) { return entry.first == key; });
        });
        return w;
    }

    // The input list or the default input changed.
    void change()
    {
        // Loops over a copy, because a callback may add or drop watches and so alter `m_watches`.
        const auto watches = m_watches;
        for (const auto &entry : watches)
            entry.second();
    }
    int watchCount() const { return int(m_watches.size()); }
    Mic *mic() const { return mics.isEmpty() ? nullptr : mics.last(); }

    QSet<QByteArray> inputs;
    QByteArray defaultId = "default-mic";
    QList<bool> starts;   // results of the next starts; empty: true
    QList<bool> restarts; // results of the next restarts; empty: the current state
    QList<QByteArray> startedWith;
    QList<Mic *> mics;

private:
    QList<std::pair<QObject *, std::function<void()>>> m_watches;
};

} // namespace marl
