#include "Meetings/Mp4Boxes.h"

#include <QtEndian>

#include <cstring>
#include <unistd.h>

namespace marl::mp4_boxes {

namespace {

bool readAt(int fd, qint64 offset, char *out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, n - got, off_t(offset) + off_t(got));
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

} // namespace

qint64 wholeEnd(int fd, qint64 size)
{
    qint64 offset = 0;
    qint64 whole = 0;
    while (size - offset >= 8) {
        char header[16];
        if (!readAt(fd, offset, header, 8))
            break;
        quint64 boxSize = qFromBigEndian<quint32>(header);
        qint64 headerSize = 8;
        if (boxSize == 1) {
            if (size - offset < 16 || !readAt(fd, offset + 8, header + 8, 8))
                break;
            boxSize = qFromBigEndian<quint64>(header + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            // Runs to the end of the file: whole by definition.
            if (std::memcmp(header + 4, "moof", 4) != 0)
                whole = size;
            break;
        }
        if (boxSize < quint64(headerSize) || boxSize > quint64(size - offset))
            break;
        offset += qint64(boxSize);
        if (std::memcmp(header + 4, "moof", 4) != 0)
            whole = offset;
    }
    return whole;
}

} // namespace marl::mp4_boxes
