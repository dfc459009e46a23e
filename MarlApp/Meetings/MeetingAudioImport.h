#pragma once

#include "Meetings/MeetingAudioSplitter.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"

#include <QList>
#include <QString>

#include <functional>

namespace marl {

// Turns an audio or video file into transcription parts: every audio stream decoded to 16 kHz
// mono 16-bit and summed, cut at quiet points into parts of 20 to 29 seconds, each handed to
// `save` as soon as it is cut, so memory stays bounded by one part. Blocking: run it off the
// main thread.
namespace MeetingAudioImport {

struct PartInfo {
    qint64 index = 0;
    double start = 0;
    bool operator==(const PartInfo &) const = default;
};

struct Split {
    QList<PartInfo> parts;
    double duration = 0; // seconds of decoded audio
    bool operator==(const Split &) const = default;
};

// The file holds no sound that can be used: no audio stream, or no samples at all.
Error unreadable();
bool isUnreadable(const Error &error);

// Fails with unreadable(), a read failure, save's own error, or a cancellation.
Result<Split> split(const QString &path, const std::function<Result<>(const MeetingAudioSplitter::Part &)> &save,
                    CancelToken cancel = {});

} // namespace MeetingAudioImport

} // namespace marl
