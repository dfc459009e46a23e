#pragma once

#include "Meetings/MeetingCalls.h"

#include <functional>

namespace marl {

// The floating card that asks whether to record a detected call, as the recorder uses it.
class MeetingCallPrompting {
public:
    virtual ~MeetingCallPrompting() = default;
    // Replaces any card on screen; the card closes by itself after a while without calling either.
    virtual void show(const MeetingCall &call, std::function<void()> record, std::function<void()> dismiss) = 0;
    // Nothing happens when no card is shown.
    virtual void hide() = 0;
};

} // namespace marl
