#pragma once

#include "Meetings/MeetingPartRef.h"
#include "Runtime/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace marl {

// Rebuilding a damaged track archive from the track's raw part files.
namespace MeetingArchive {

struct Failure {
    enum class Kind {
        corruptFile, // a bad duration or start, an overlap, a bad part size or length
        noSuchFile,  // the track has no parts
        writeFailed, // the temporary file could not be made, written or moved into place
        readFailed,  // a part file could not be read
        cancelled,
    };
    Kind kind;
    QString reason;

    bool operator==(const Failure &) const = default;
};

inline constexpr double maxSeconds = 18000;  // five hours
inline constexpr qint64 maxPartBytes = 960000; // 30 s

// "<track>.recovered.wav" in `folder`: 16 kHz mono 16-bit PCM with each part at its start and
// zeros elsewhere, at least `duration` long. Written in a private temporary folder inside
// `folder`, synced and renamed over the target, so on any failure no file is left and an earlier
// recovered file is only replaced by a complete one.
std::expected<void, Failure> recover(MeetingTrack track, const QList<MeetingPartRef> &refs, double duration,
                                     const QString &folder, CancelToken cancel = {});

// The 44-byte header of a 16 kHz mono 16-bit WAVE file holding `samples` samples.
QByteArray wavHeader(quint32 samples);
QString recoveredFileName(MeetingTrack track);

} // namespace MeetingArchive

} // namespace marl
