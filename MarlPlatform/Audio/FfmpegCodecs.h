#pragma once

#include "Meetings/MeetingAudioCodec.h"

namespace marl {

// The track archives and rate conversion on FFmpeg: AAC-LC (FFmpeg's own encoder, the fast coder),
// mono, 32 kb/s, in an .m4a cut into 5 s movie fragments, so a file whose trailer was never
// written still plays to its last fragment. The file is created with O_EXCL and mode 0600 and
// written through that one descriptor. Rate conversion is libswresample, keeping its filter
// state across blocks.
namespace ffmpeg {

MeetingEncoderFactory archiveEncoder();
MeetingResamplerFactory resampler();
// Both, as the track writers take them.
MeetingAudioCodecs meetingCodecs();

} // namespace ffmpeg

} // namespace marl
