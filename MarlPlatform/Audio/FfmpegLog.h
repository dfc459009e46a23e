#pragma once

namespace marl::ffmpeg {

// FFmpeg's own messages go to the meeting audio log, errors only (its encoders chatter).
// Idempotent; called before any FFmpeg use.
void routeLogs();

} // namespace marl::ffmpeg
