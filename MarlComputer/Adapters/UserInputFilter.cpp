#include "Adapters/UserInputFilter.h"

namespace marl {

std::optional<UserInputFilter::Stop> UserInputFilter::decide(const GuardEvent &event,
                                                             std::optional<std::chrono::milliseconds> lastPost)
{
    if (event.kind != GuardEvent::Kind::keyDown || event.keyCode != escapeKeyCode)
        return std::nullopt;
    // The guard may read an event after Marl already posted the next one, so the window counts
    // both ways around the last post.
    if (event.synthetic && lastPost) {
        const auto apart = event.at > *lastPost ? event.at - *lastPost : *lastPost - event.at;
        if (apart <= ownWindow)
            return std::nullopt;
    }
    return Stop{StopReason::userStop};
}

} // namespace marl
