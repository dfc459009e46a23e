// The computer-use log on a disk that fills while entries are written, then gets room back.
#include "Broker/ComputerAuditLog.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace marl;

namespace {

ComputerAuditLog::Entry entry(int n)
{
    return ComputerAuditLog::Entry::make(QStringLiteral("ID-%1").arg(n), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                         QStringLiteral("cu_click"), QStringLiteral("task-1"), std::nullopt,
                                         QStringLiteral("done"), n, QStringLiteral("Clicked %1 ").arg(n).repeated(12));
}

// Every line of the file, each decoded; a line that does not decode is an empty id.
QStringList idsOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    const QByteArray bytes = f.readAll();
    QStringList ids;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const auto json = ComputerJSON::decode(line);
        const auto decoded = json ? ComputerAuditLog::Entry::decode(*json) : std::nullopt;
        ids.append(decoded ? decoded->id : QString());
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        ids.append(QStringLiteral("<no line end>"));
    return ids;
}

} // namespace

TEST(ComputerAuditLogFullDisk, AWriteTheDiskCutsShortLeavesNoHalfLineAndTheNextEntryReads)
{
    if (!test::SmallDisk::available())
        GTEST_SKIP() << "no small filesystem here";
    test::SmallDisk disk;
    const QString path = disk.folder(QStringLiteral("Logs")) + QStringLiteral("/computer-use.log");
    ComputerAuditLog log(path);
    log.record(entry(1));
    log.record(entry(2));

    // The file's last page has room for a few more lines; the disk has none beyond it, so one of
    // these is cut inside its line.
    disk.fill();
    QStringList whole{QStringLiteral("ID-1"), QStringLiteral("ID-2")};
    for (int n = 3; n < 40; ++n) {
        const qint64 before = QFileInfo(path).size();
        log.record(entry(n));
        if (QFileInfo(path).size() > before)
            whole.append(QStringLiteral("ID-%1").arg(n));
    }
    ASSERT_LT(whole.size(), 39) << "the disk never filled";
    EXPECT_EQ(idsOf(path), whole);

    disk.makeRoom();
    log.record(entry(100));
    whole.append(QStringLiteral("ID-100"));
    EXPECT_EQ(idsOf(path), whole);
    // Memory kept every entry meanwhile.
    EXPECT_EQ(log.entries().size(), std::min<std::size_t>(ComputerAuditLog::memoryLimit, 2 + 37 + 1));
}
