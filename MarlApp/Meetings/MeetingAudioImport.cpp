/*
 * Decodes a file into one stream of samples, feeds it block by block to a splitter and passes each
 * finished part to the caller's save function. Only the index and start of saved parts are kept
 * for the result. One local callback, take, serves both the blocks during reading and the
 * remainder that finish() gives afterwards.
 */
#include "Meetings/MeetingAudioImport.h"

#include "Audio/AudioFileReader.h"
#include "Dictation/DictationAudio.h"

namespace marl {

namespace {

// isUnreadable() recognises the error by comparing this exact text, so unreadable() has to build
// its message from the same constant.
const QString unreadableText = QStringLiteral("The file holds no sound Marl can read.");
const QString readFailedText = QStringLiteral("The file could not be read to its end.");

} // namespace

Error MeetingAudioImport::unreadable()
{
    return Error::user(unreadableText);
}

bool MeetingAudioImport::isUnreadable(const Error &error)
{
    return error.userFacing() && error.userFacing()->message == unreadableText;
}

Result<MeetingAudioImport::Split> MeetingAudioImport::split(const QString &path,
                                                           const std::function<Result<>(const MeetingAudioSplitter::Part &)> &save,
                                                           CancelToken cancel)
{
    MeetingAudioSplitter splitter(false);
    Split out;
    std::optional<Error> failure;
    const auto take = [&](const QList<MeetingAudioSplitter::Part> &parts) {
        for (const MeetingAudioSplitter::Part &part : parts) {
            if (auto saved = save(part); !saved) {
                // Returning false ends the read early, so the error is kept here, where the code
                // after the read can pick it up.
                failure = saved.error();
                return false;
            }
            out.parts.append(PartInfo{part.index, part.start});
        }
        return true;
    };
    const auto read = ffmpeg::readMixedAudio(
        path, int(DictationAudio::sampleRate), [&](std::span<const qint16> block) { return take(splitter.append(block)); },
        [&cancel] { return cancel.isCancelled(); });
    if (!read) {
        switch (read.error()) {
        case ffmpeg::MediaReadFailure::unreadable: return fail(unreadable());
        case ffmpeg::MediaReadFailure::readFailed: return failUser(readFailedText);
        case ffmpeg::MediaReadFailure::cancelled: return failCancelled();
        case ffmpeg::MediaReadFailure::stopped: return fail(failure.value_or(Error::cancelled()));
        }
    }
    if (!take(splitter.finish()))
        return fail(*failure);
    out.duration = splitter.duration();
    // A file can decode without an error and still yield no samples; that counts as unreadable
    // too.
    if (out.duration <= 0)
        return fail(unreadable());
    return out;
}

} // namespace marl
