#pragma once

#include "Meetings/MeetingCalls.h"

#include <QList>
#include <QSet>

#include <memory>

namespace marl {

class ProcessIdentities;
class SoundServer;
class WindowTitles;

// One look at the computer for call detection: the processes recording from an input (ours left
// out) as call-application users, with the front window title of browsers, and the designed ids
// of the call applications that run.
struct MeetingCallScan {
    QList<MeetingMicUser> users;
    QSet<QString> running;

    bool operator==(const MeetingCallScan &) const = default;
};

// Takes the scan; any thread, one scan at a time.
class MeetingCallScanner {
public:
    virtual ~MeetingCallScanner() = default;
    virtual MeetingCallScan scan() = 0;

    // The sound server's record streams, /proc and the X display's window titles.
    static std::shared_ptr<MeetingCallScanner> system();
    static std::shared_ptr<MeetingCallScanner> make(std::shared_ptr<SoundServer> sound, std::shared_ptr<ProcessIdentities> processes,
                                                    std::shared_ptr<WindowTitles> titles);
};

} // namespace marl
