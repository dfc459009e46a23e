#include "Meetings/MeetingArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::MeetingArchive {

namespace {

using Kind = Failure::Kind;

std::unexpected<Failure> failure(Kind kind, QString reason = {})
{
    return std::unexpected<Failure>(Failure{kind, std::move(reason)});
}

QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool readAll(int fd, QByteArray &into, qint64 expected)
{
    // One byte more than expected shows a part that grew since its size was read.
    into.resize(expected + 1);
    qint64 got = 0;
    while (got < into.size()) {
        const ssize_t n = ::read(fd, into.data() + got, size_t(into.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    into.resize(got);
    return true;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString recoveredFileName(MeetingTrack track)
{
    return rawValue(track) + QStringLiteral(".recovered.wav");
}

QByteArray wavHeader(quint32 samples)
{
    QByteArray h(44, '\0');
    char *p = h.data();
    const quint32 dataSize = samples * 2;
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(dataSize + 36, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(16000, p + 24);
    qToLittleEndian<quint32>(32000, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, p + 40);
    return h;
}

std::expected<void, Failure> recover(MeetingTrack track, const QList<MeetingPartRef> &refs, double duration,
                                     const QString &folder, CancelToken cancel)
{
    if (!std::isfinite(duration) || duration < 0 || duration > maxSeconds)
        return failure(Kind::corruptFile, QStringLiteral("bad duration"));
    QList<MeetingPartRef> parts;
    for (const MeetingPartRef &ref : refs) {
        if (ref.track == track)
            parts.append(ref);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const MeetingPartRef &a, const MeetingPartRef &b) { return a.start < b.start; });
    if (parts.isEmpty())
        return failure(Kind::noSuchFile);

    // A private folder beside the target, so the finished file moves into place with one rename.
    QTemporaryDir staging(folder + QStringLiteral("/.recover-XXXXXX"));
    if (!staging.isValid())
        return failure(Kind::writeFailed, staging.errorString());
    const QByteArray stagedPath = QFile::encodeName(staging.filePath(QStringLiteral("recovered.wav")));
    Descriptor out;
    out.fd = ::open(stagedPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return failure(Kind::writeFailed, reason());

    qint64 cursor = 0;
    QByteArray data;
    for (const MeetingPartRef &ref : parts) {
        if (cancel.isCancelled())
            return failure(Kind::cancelled);
        if (!std::isfinite(ref.start) || ref.start < 0 || ref.start > maxSeconds)
            return failure(Kind::corruptFile, QStringLiteral("bad start"));
        const qint64 first = std::llround(ref.start * 16000.0);
        const QByteArray partPath = QFile::encodeName(folder + QStringLiteral("/parts/") + ref.fileName());
        Descriptor in;
        in.fd = ::open(partPath.constData(), O_RDONLY | O_CLOEXEC);
        if (in.fd < 0)
            return failure(Kind::readFailed, reason());
        struct stat st {};
        if (::fstat(in.fd, &st) != 0)
            return failure(Kind::readFailed, reason());
        if (!S_ISREG(st.st_mode))
            return failure(Kind::corruptFile, QStringLiteral("not a file"));
        const qint64 size = qint64(st.st_size);
        if (first < cursor)
            return failure(Kind::corruptFile, QStringLiteral("overlapping parts"));
        if (size < 1 || size > maxPartBytes || size % 2 != 0)
            return failure(Kind::corruptFile, QStringLiteral("bad part size"));
        if (!readAll(in.fd, data, size))
            return failure(Kind::readFailed, reason());
        if (data.size() != size)
            return failure(Kind::corruptFile, QStringLiteral("part length changed"));
        if (!writeAllAt(out.fd, data.constData(), size, 44 + 2 * first))
            return failure(Kind::writeFailed, reason());
        cursor = first + size / 2;
    }

    const qint64 total = std::max<qint64>(std::llround(duration * 16000.0), cursor);
    const QByteArray header = wavHeader(quint32(total));
    if (::ftruncate(out.fd, off_t(44 + 2 * total)) != 0 || !writeAllAt(out.fd, header.constData(), 44, 0)
        || ::fsync(out.fd) != 0)
        return failure(Kind::writeFailed, reason());
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0)
        return failure(Kind::writeFailed, reason());

    const QByteArray target = QFile::encodeName(QDir(folder).filePath(recoveredFileName(track)));
    if (::rename(stagedPath.constData(), target.constData()) != 0)
        return failure(Kind::writeFailed, reason());
    Descriptor dir;
    dir.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    return {};
}

} // namespace marl::MeetingArchive
