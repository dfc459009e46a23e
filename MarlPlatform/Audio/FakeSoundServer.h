/*
 * Stands in for a sound server, with the test controlling availability, start results and
 * recording clients. Code under test makes taps and output watches through the interface, and the
 * test finds them again to deliver blocks or announce a new default output. Callbacks run
 * synchronously on the calling thread. Callers own the taps and watches; the server lists plain
 * pointers that their destructors remove, so it must outlive both.
 */
#pragma once

#include "Audio/SoundServer.h"

#include <QList>
#include <QPointer>

namespace marl {

// A sound server for tests: the test decides what answers and delivers the blocks.
class FakeSoundServer final : public SoundServer {
public:
    class Tap final : public SystemAudioTap {
    public:
        Tap(FakeSoundServer &server, std::function<void(SystemAudioBlock)> onBlock)
            : m_server(server), m_onBlock(std::move(onBlock))
        {
        }
        ~Tap() override;
        bool start() override
        {
            // A scripted result wins over `available_`: with `tapStarts` holding true, a start
            // succeeds even while the server is unavailable.
            running = m_server.tapStarts.isEmpty() ? m_server.available_ : m_server.tapStarts.takeFirst();
            return running;
        }
        void stop() override { running = false; }
        // Delivers a block as the server's thread would have posted it.
        void deliver(SystemAudioBlock block)
        {
            if (running)
                m_onBlock(std::move(block));
        }
        bool running = false;

    private:
        FakeSoundServer &m_server;
        std::function<void(SystemAudioBlock)> m_onBlock;
    };

    class Watch final : public DefaultOutputWatch {
    public:
        Watch(FakeSoundServer &server, std::function<void()> changed) : m_server(server), changed(std::move(changed)) {}
        ~Watch() override { m_server.m_watches.removeAll(this); }
        FakeSoundServer &m_server;
        std::function<void()> changed;
    };

    bool available() override { return available_; }
    std::unique_ptr<SystemAudioTap> makeTap(QObject *, MeetingClock, std::function<void(SystemAudioBlock)> onBlock) override
    {
        // A tap is made even when the server is unavailable; it is the start that then fails.
        auto tap = std::make_unique<Tap>(*this, std::move(onBlock));
        taps.append(tap.get());
        ++tapsMade;
        return tap;
    }
    std::unique_ptr<DefaultOutputWatch> watchDefaultOutput(QObject *, std::function<void()> changed) override
    {
        // An unavailable server gives no watch and forgets the callback, so setting `available_`
        // later does not revive it.
        if (!available_)
            return nullptr;
        auto watch = std::make_unique<Watch>(*this, std::move(changed));
        m_watches.append(watch.get());
        return watch;
    }
    QList<qint64> recordingClients() override { return clients; }

    // The default output changed: every watch hears of it.
    void changeDefaultOutput()
    {
        const auto watches = m_watches;
        for (Watch *w : watches)
            w->changed();
    }
    // The newest tap that runs, or nullptr.
    Tap *runningTap() const
    {
        // Searches from the newest: if the first tap runs and the second has stopped, the first is
        // returned.
        for (auto it = taps.crbegin(); it != taps.crend(); ++it) {
            if ((*it)->running)
                return *it;
        }
        return nullptr;
    }
    int watchCount() const { return int(m_watches.size()); }

    bool available_ = true;
    QList<bool> tapStarts; // results of the next starts; empty: available_
    QList<Tap *> taps;     // live taps
    // Counts creations and is not lowered on destruction: after two taps are made and one
    // destroyed, this is 2 while `taps` holds one.
    int tapsMade = 0;
    QList<qint64> clients;

private:
    QList<Watch *> m_watches;
};

inline FakeSoundServer::Tap::~Tap()
{
    m_server.taps.removeAll(this);
}

} // namespace marl
