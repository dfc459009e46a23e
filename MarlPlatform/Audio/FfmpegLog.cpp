/*
 * Installs one process-wide FFmpeg log callback that passes errors and worse to the meeting audio
 * log as warnings.
 */
#include "Audio/FfmpegLog.h"

#include "Meetings/MeetingLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace marl::ffmpeg {

namespace {

void forward(void *object, int level, const char *format, va_list arguments)
{
    // A custom callback receives messages of every level, as only FFmpeg's default one applies
    // av_log_set_level; higher numbers are less serious.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        qCWarning(logMeetingAudio, "%s", text.constData());
}

} // namespace

void routeLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(&forward);
    });
}

} // namespace marl::ffmpeg
