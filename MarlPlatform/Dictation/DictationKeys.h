#pragma once

#include "Dictation/DictationKeyTranslator.h"

#include <functional>
#include <memory>

namespace marl {

// The session's raw key presses and releases, read without a grab: what dictation's key monitor
// listens to. Used on the main thread.
class DictationKeys {
public:
    virtual ~DictationKeys() = default;
    // False when no key can arrive (no X11 session, no XInput2). Twice is once.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Whether the key is down right now.
    virtual bool isDown(quint16 keycode) = 0;

    std::function<void(const DictationRawKey &)> onKey;

    // XInput2 raw key events on the root window, on a connection of their own.
    static std::unique_ptr<DictationKeys> x11(std::function<std::chrono::milliseconds()> monotonic);
};

class FakeDictationKeys final : public DictationKeys {
public:
    bool start() override
    {
        ++starts;
        running = available;
        return running;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    bool isDown(quint16 keycode) override { return down.contains(keycode); }

    void send(const DictationRawKey &key)
    {
        if (key.pressed)
            down.insert(key.keycode);
        else
            down.remove(key.keycode);
        if (running && onKey)
            onKey(key);
    }

    bool available = true;
    bool running = false;
    int starts = 0;
    QSet<quint16> down;
};

} // namespace marl
