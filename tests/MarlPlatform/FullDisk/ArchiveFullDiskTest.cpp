// A meeting's track archive on a disk that fills while it records.
#include "Audio/AudioFileReader.h"
#include "Audio/FfmpegCodecs.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <cmath>

using namespace marl;

namespace {

std::vector<float> tone(qsizetype frames, qint64 offset)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        out[size_t(i)] = 0.4f * float(std::sin(2 * M_PI * 440 * double(offset + i) / 48000));
    return out;
}

// The top-level boxes' types, read from their sizes; "<cut>" for one that claims more than is left.
QStringList boxesOf(const QByteArray &bytes)
{
    QStringList types;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return types << QStringLiteral("<cut>");
        quint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size == 1 && bytes.size() - at >= 16)
            size = qFromBigEndian<quint64>(bytes.constData() + at + 8);
        if (size < 8 || size > quint64(bytes.size() - at))
            return types << QStringLiteral("<cut>");
        types << QString::fromLatin1(bytes.mid(at + 4, 4));
        at += qsizetype(size);
    }
    return types;
}

} // namespace

TEST(ArchiveFullDisk, AnArchiveTheDiskFillsUnderEndsAfterItsLastWholeFragmentAndPlaysToIt)
{
    if (!test::SmallDisk::available())
        GTEST_SKIP() << "no small filesystem here";
    test::SmallDisk disk;
    const QString path = disk.folder(QStringLiteral("meeting")) + QStringLiteral("/me.m4a");
    auto opened = ffmpeg::archiveEncoder()(path, 48000);
    ASSERT_TRUE(opened);
    auto &encoder = *opened;
    // A little over two fragments, then the disk has room for about one more.
    qint64 at = 0;
    for (; at < 11 * 48000; at += 4800)
        ASSERT_TRUE(encoder->write(tone(4800, at), at));
    disk.fill(40 * 1024);
    bool refused = false;
    for (; at < 120 * 48000 && !refused; at += 4800)
        refused = !encoder->write(tone(4800, at), at);
    ASSERT_TRUE(refused) << "the disk never filled";
    EXPECT_EQ(encoder->status(), MeetingArchiveEncoder::Status::failed);
    EXPECT_TRUE(encoder->finish().has_value());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList boxes = boxesOf(file.readAll());
    EXPECT_FALSE(boxes.contains(QStringLiteral("<cut>"))) << boxes.join(u' ').toStdString();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), QStringLiteral("mdat")) << boxes.join(u' ').toStdString();
    EXPECT_GE(boxes.count(QStringLiteral("mdat")), 2);

    // What was written before the disk filled plays, to the last whole fragment.
    const auto streams = ffmpeg::probeAudio(path);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 1);
    EXPECT_GE(streams->first().duration, 10.0);
    auto decoder = ffmpeg::AudioStreamDecoder::open(path, 0, 48000);
    ASSERT_TRUE(decoder);
    qint64 decoded = 0;
    while (!decoder->atEnd() && !decoder->failed())
        decoded += qint64(decoder->read(48000).size());
    EXPECT_FALSE(decoder->failed());
    EXPECT_NEAR(double(decoded) / 48000, streams->first().duration, 0.2);
}
