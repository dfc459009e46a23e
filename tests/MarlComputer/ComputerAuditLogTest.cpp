#include "Broker/ComputerAuditLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <future>

#include <sys/stat.h>

using namespace marl;

namespace {

ComputerAuditLog::Entry entry(int n, std::optional<QString> taskId = std::nullopt)
{
    return ComputerAuditLog::Entry::make(QStringLiteral("ID-%1").arg(n),
                                         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC),
                                         QStringLiteral("cu_status"), std::move(taskId), std::nullopt,
                                         QStringLiteral("done"), n, QStringLiteral("ok"));
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ComputerAuditLog, LinesByteForByte)
{
    const auto e = ComputerAuditLog::Entry::make(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"),
                                                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC),
                                                 QStringLiteral("cu_open_url"), QStringLiteral("task/1"),
                                                 QStringLiteral("org.example.Browser"), QStringLiteral("done"), 12,
                                                 QString::fromUtf8("Opened https://example.org/a \u00e9 \"x\"."));
    EXPECT_EQ(e.encode(), QByteArray("{\"id\":\"3F2504E0-4F89-41D3-9A0C-0305E82C3301\",\"at\":\"2026-01-02T03:04:05Z\","
                                     "\"op\":\"cu_open_url\",\"taskId\":\"task\\/1\",\"app\":\"org.example.Browser\","
                                     "\"outcome\":\"done\",\"durationMs\":12,"
                                     "\"summary\":\"Opened https:\\/\\/example.org\\/a \xc3\xa9 \\\"x\\\".\"}"));
    EXPECT_EQ(entry(1).encode(), QByteArray("{\"id\":\"ID-1\",\"at\":\"2026-01-02T03:04:05Z\",\"op\":\"cu_status\","
                                            "\"outcome\":\"done\",\"durationMs\":1,\"summary\":\"ok\"}"));

    const auto decoded = ComputerAuditLog::Entry::decode(*ComputerJSON::decode(e.encode()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->summary, e.summary);
    EXPECT_EQ(decoded->at, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_TRUE(ComputerAuditLog::Entry::decode(*ComputerJSON::decode(entry(1).encode())).has_value());
    EXPECT_FALSE(ComputerAuditLog::Entry::decode(*ComputerJSON::decode("{\"id\":\"x\"}")).has_value());

    // Summaries are cut by characters.
    const QString e201 = QString(201, QChar(0xe9));
    const auto cut = ComputerAuditLog::Entry::make({}, {}, {}, {}, {}, {}, 0, e201);
    EXPECT_EQ(cut.summary, QString(200, QChar(0xe9)));
}

TEST(ComputerAuditLog, MemoryAndListener)
{
    ComputerAuditLog log;
    std::vector<ComputerAuditLog::Entry> seen;
    int calls = 0;
    log.setListener([&](const std::vector<ComputerAuditLog::Entry> &entries) {
        seen = entries;
        ++calls;
    });
    for (int i = 1; i <= 51; ++i)
        log.record(entry(i));
    EXPECT_EQ(calls, 51);
    ASSERT_EQ(seen.size(), 50u);
    EXPECT_EQ(seen.front().id, QStringLiteral("ID-2"));
    EXPECT_EQ(log.entries(), seen);
    log.setListener({});
    log.record(entry(52));
    EXPECT_EQ(calls, 51);
}

TEST(ComputerAuditLog, AListenerMayReadTheLogFromAnotherThread)
{
    // The host's listener hands the list on; whoever reads the entries meanwhile must not wait on
    // the thread that records.
    ComputerAuditLog log;
    std::future<std::size_t> reader;
    std::future_status read = std::future_status::deferred;
    log.setListener([&](const std::vector<ComputerAuditLog::Entry> &) {
        reader = std::async(std::launch::async, [&log] { return log.entries().size(); });
        read = reader.wait_for(std::chrono::seconds(2));
    });
    log.record(entry(1));
    EXPECT_EQ(read, std::future_status::ready);
    EXPECT_EQ(reader.get(), 1u);
}

TEST(ComputerAuditLog, PrivateFileAndRotation)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Logs/Marl");
    const QString path = folder + QStringLiteral("/computer-use.log");
    ComputerAuditLog log(path);
    EXPECT_FALSE(QFile::exists(folder));

    log.record(entry(1, QStringLiteral("t")));
    log.record(entry(2));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(read(path), entry(1, QStringLiteral("t")).encode() + '\n' + entry(2).encode() + '\n');
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("computer-use.log")});

    // Exactly the limit is appended to; one byte over rotates first.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(ComputerAuditLog::fileLimit - 1, 'x') + '\n');
    }
    log.record(entry(3));
    EXPECT_EQ(QFileInfo(path).size(), ComputerAuditLog::fileLimit + entry(3).encode().size() + 1);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".1")));

    {
        QFile old(path + QStringLiteral(".1"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older generation\n");
    }
    log.record(entry(4));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".1")).size(), ComputerAuditLog::fileLimit + entry(3).encode().size() + 1);
    EXPECT_EQ(read(path), entry(4).encode() + '\n');
    EXPECT_EQ(modeOf(path), 0600u);

    // The permissions of an existing file are left alone.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    log.record(entry(5));
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST(ComputerAuditLog, FailureKeepsMemory)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ComputerAuditLog log(dir.path() + QStringLiteral("/file/sub/computer-use.log"));
    log.record(entry(1));
    EXPECT_EQ(log.entries().size(), 1u);
}

// A file an earlier run left ending inside a line: the next entry starts a line of its own.
TEST(ComputerAuditLog, AnEntryNeverJoinsAHalfLine)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/computer-use.log");
    const QByteArray half = entry(1).encode().left(30);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(entry(0).encode() + '\n' + half);
    }
    ComputerAuditLog log(path);
    log.record(entry(2));
    log.record(entry(3));
    EXPECT_EQ(read(path), entry(0).encode() + '\n' + half + '\n' + entry(2).encode() + '\n' + entry(3).encode() + '\n');
}
