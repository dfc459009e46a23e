#include "Meetings/Mp4Boxes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace marl;

namespace {

QByteArray box(const char *type, qsizetype bodyBytes)
{
    QByteArray out(8, '\0');
    qToBigEndian<quint32>(quint32(8 + bodyBytes), out.data());
    std::memcpy(out.data() + 4, type, 4);
    return out + QByteArray(bodyBytes, 'b');
}

QByteArray largeBox(const char *type, qsizetype bodyBytes)
{
    QByteArray out(16, '\0');
    qToBigEndian<quint32>(1, out.data());
    std::memcpy(out.data() + 4, type, 4);
    qToBigEndian<quint64>(quint64(16 + bodyBytes), out.data() + 8);
    return out + QByteArray(bodyBytes, 'b');
}

qint64 wholeEndOf(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.m4a"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const qint64 end = mp4_boxes::wholeEnd(fd, bytes.size());
    ::close(fd);
    return end;
}

} // namespace

TEST(Mp4Boxes, TheWholePartEndsAfterTheLastWholeFragment)
{
    const QByteArray head = box("ftyp", 20) + box("moov", 300);
    const QByteArray fragment = box("moof", 90) + box("mdat", 4000);
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 expected;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"the header alone", head, head.size()},
        {"two whole fragments", head + fragment + fragment, head.size() + 2 * fragment.size()},
        {"cut inside the media data", head + fragment + fragment.left(fragment.size() - 7), head.size() + fragment.size()},
        {"a fragment header without its media", head + fragment + box("moof", 90), head.size() + fragment.size()},
        {"cut inside a box header", head + fragment + fragment.left(5), head.size() + fragment.size()},
        {"the trailer whole", head + fragment + box("mfra", 40), head.size() + fragment.size() + 48},
        {"the trailer cut", head + fragment + box("mfra", 40).left(30), head.size() + fragment.size()},
        {"a 64-bit size", head + box("moof", 90) + largeBox("mdat", 500), head.size() + 98 + 516},
        {"a 64-bit size cut", head + box("moof", 90) + largeBox("mdat", 500).left(300), head.size()},
        {"a size that runs to the end", head + box("moof", 90) + QByteArray("\0\0\0\0mdat", 8) + "xyz", head.size() + 98 + 11},
        {"a size below its header", head + QByteArray("\0\0\0\4free", 8) + fragment, head.size()},
        {"a first box cut", head.left(10), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wholeEndOf(c.bytes), c.expected) << c.name;
}
