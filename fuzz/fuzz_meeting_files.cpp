// fuzz-libs: MarlAppLib
// Files a meeting folder may hold that came from elsewhere or were damaged: an imported audio file
// (probed, decoded block by block, sought and mixed as playback does, and read whole as the import
// does), a part file and a record. No crash, no hang, and the mixer never gives more than it was
// asked for.
#include "Audio/AudioFileReader.h"
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingLibrary.h"
#include "Meetings/MeetingPlaybackMixer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marl;
    static QTemporaryDir root;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    (void)MeetingLibrary::decode(bytes);

    const auto library = MeetingLibrary::make(root.path(), QStringLiteral("acct"));
    const QString folder = *library->folder(QStringLiteral("m"));
    QDir().mkpath(folder + QStringLiteral("/parts"));
    {
        QFile part(folder + QStringLiteral("/parts/them-0.pcm"));
        part.open(QIODevice::WriteOnly | QIODevice::Truncate);
        part.write(bytes);
    }
    (void)library->loadPart(MeetingPartRef{MeetingTrack::them, 0, 0}, QStringLiteral("m"));
    (void)MeetingArchive::recover(MeetingTrack::them, {MeetingPartRef{MeetingTrack::them, 0, 0.5}}, 2, folder);
    QFile::remove(folder + QStringLiteral("/them.recovered.wav"));

    const QString media = folder + QStringLiteral("/audio.bin");
    {
        QFile file(media);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    // The import's read, for its first minute: leading silence and every stream are mixed in.
    qint64 imported = 0;
    (void)ffmpeg::readMixedAudio(media, 16000, [&imported](std::span<const qint16> block) {
        imported += qint64(block.size());
        return imported < 60 * 16000;
    });
    const auto streams = ffmpeg::probeAudio(media);
    if (!streams)
        return 0;
    QList<MeetingPlaybackTrack> tracks;
    for (const ffmpeg::AudioStreamInfo &s : *streams) {
        if (std::isfinite(s.duration) && s.duration > 0 && std::isfinite(s.start))
            tracks.append(MeetingPlaybackTrack{media, s.index, s.start, std::min(s.duration, 5.0)});
    }
    MeetingPlaybackMixer mixer(tracks);
    for (int i = 0; i < 20 && !mixer.atEnd(); ++i) {
        if (mixer.mix(4800).size() > 4800)
            std::abort();
    }
    mixer.seek(mixer.duration() / 2);
    (void)mixer.mix(4800);
    return 0;
}
