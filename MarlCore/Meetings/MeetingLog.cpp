#include "Meetings/MeetingLog.h"

namespace marl {

Q_LOGGING_CATEGORY(logMeetingAudio, "com.marlworks.marl.mac.MeetingAudio", QtInfoMsg)
Q_LOGGING_CATEGORY(logMeetings, "com.marlworks.marl.mac.meetings", QtInfoMsg)

} // namespace marl
