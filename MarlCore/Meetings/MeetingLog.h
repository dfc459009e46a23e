#pragma once

#include <QLoggingCategory>

namespace marl {

// Meeting capture ("com.marlworks.marl.mac.MeetingAudio") and the meeting library
// ("com.marlworks.marl.mac.meetings").
Q_DECLARE_LOGGING_CATEGORY(logMeetingAudio)
Q_DECLARE_LOGGING_CATEGORY(logMeetings)

} // namespace marl
