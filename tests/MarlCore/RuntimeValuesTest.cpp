#include "Runtime/IsoDate.h"
#include "Runtime/Json.h"
#include "Runtime/PrivateFiles.h"
#include "Runtime/Text.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marl;

namespace {

QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(Json, ReadersTellTypesApart)
{
    struct Case {
        const char *json;
        std::optional<double> number;
        std::optional<qint64> integer;
        std::optional<bool> boolean;
    };
    const Case cases[] = {
        {"true", std::nullopt, std::nullopt, true},
        {"0", 0.0, 0, std::nullopt},
        {"-3", -3.0, -3, std::nullopt},
        {"2.5", 2.5, std::nullopt, std::nullopt},
        {"9007199254740991", 9007199254740991.0, 9007199254740991, std::nullopt},
        {"9007199254740992", 9007199254740992.0, std::nullopt, std::nullopt},
        {"-9007199254740992", -9007199254740992.0, std::nullopt, std::nullopt},
        {"1e300", 1e300, std::nullopt, std::nullopt},
        {"\"7\"", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto v = parse(c.json);
        EXPECT_EQ(json::number(v), c.number) << c.json;
        EXPECT_EQ(json::integer(v), c.integer) << c.json;
        EXPECT_EQ(json::boolean(v), c.boolean) << c.json;
    }
    EXPECT_EQ(json::string(parse("\"7\"")), QStringLiteral("7"));
    EXPECT_FALSE(json::string(parse("7")));
    EXPECT_EQ(json::array(parse("[1,2,3,4]"), 2)->size(), 2);
    EXPECT_EQ(json::array(parse("[1]"), 2)->size(), 1);
    EXPECT_FALSE(json::array(parse("{}"), 2));
    EXPECT_TRUE(json::object(parse("{}")));
}

TEST(Text, GraphemesCountWhatTheUserSees)
{
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one emoji
    const QString accented = QString::fromUtf8("e\u0301");                                     // e + combining acute
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    EXPECT_EQ(text::graphemeCount(family), 1);
    EXPECT_EQ(text::graphemeCount(accented + family + flag + QStringLiteral("ab")), 5);
    EXPECT_EQ(text::graphemePrefix(accented + family + QStringLiteral("xyz"), 2), accented + family);
    EXPECT_EQ(text::graphemePrefix(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    EXPECT_TRUE(text::graphemePrefix(QStringLiteral("ab"), 0).isEmpty());
    EXPECT_FALSE(text::exceedsGraphemes(family + family, 2));
    EXPECT_TRUE(text::exceedsGraphemes(family + family + QStringLiteral("a"), 2));
}

TEST(Text, WhitespaceIsUnicodeWide)
{
    const QString padded = QString::fromUtf8("\u3000\u00A0\t\n hello world\u2029\r\n");
    EXPECT_EQ(text::trimmed(padded), QStringLiteral("hello world"));
    EXPECT_EQ(text::trimmed(QString::fromUtf8("\u200B")), QString::fromUtf8("\u200B")); // zero width space is a format char
    EXPECT_EQ(text::splitWhitespace(padded), (QStringList{"hello", "world"}));
    EXPECT_TRUE(text::splitWhitespace(QStringLiteral(" \n ")).isEmpty());
    EXPECT_TRUE(text::equalNFC(QString::fromUtf8("caf\u00E9"), QString::fromUtf8("cafe\u0301")));
    EXPECT_FALSE(text::equalNFC(QStringLiteral("cafe"), QString::fromUtf8("caf\u00E9")));
}

TEST(Text, DecimalsHaveOneFormWithTheirFraction)
{
    const std::pair<double, const char *> cases[] = {
        {1700000000.0, "1700000000.0"}, {1767000000.1, "1767000000.1"}, {1700000000.5, "1700000000.5"},
        {1767225599.999, "1767225599.999"}, {0.0, "0.0"}, {-2.5, "-2.5"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(text::decimal(value), QString::fromLatin1(expected));
        EXPECT_EQ(text::decimal(text::decimal(value).toDouble()), text::decimal(value)) << expected;
    }
}

TEST(IsoDate, StrictParsing)
{
    const QDateTime reference(QDate(2026, 12, 27), QTime(15, 4, 5), Qt::UTC);
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"2026-12-27T15:04:05Z", reference},
        {"2026-12-27T15:04:05.250Z", reference.addMSecs(250)},
        {"2026-12-27T15:04:05.123456789Z", reference.addMSecs(123)},
        {"2026-12-27T16:04:05+01:00", reference},
        {"2026-12-27T10:04:05-0500", reference},
        {"2026-12-27", std::nullopt},
        {"2026-12-27T15:04:05", std::nullopt},
        {"2026-12-27 15:04:05Z", std::nullopt},
        {"2026-02-30T15:04:05Z", std::nullopt},
        {"2026-12-27T24:00:00Z", std::nullopt},
        {"2026-12-27T15:04:05Z\n", std::nullopt},
        {"2026-12-27T15:04:05.Z", std::nullopt},
        {"2026-12-27T15:04:05+25:00", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iso8601::parse(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(iso8601::format(reference.addMSecs(999)), QStringLiteral("2026-12-27T15:04:05Z"));
    EXPECT_EQ(iso8601::formatFractional(reference.addMSecs(7)), QStringLiteral("2026-12-27T15:04:05.007Z"));
}

TEST(IsoDate, EpochConversions)
{
    const QDateTime y2001(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(epoch::secondsSince2001(y2001), 0.0);
    EXPECT_EQ(epoch::fromSecondsSince2001(86400.5), y2001.addMSecs(86400500));
    EXPECT_EQ(epoch::secondsSince1970(y2001), 978307200.0);
    EXPECT_EQ(epoch::fromSecondsSince1970(0), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_FALSE(epoch::fromSecondsSince2001(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(epoch::fromSecondsSince1970(1e300));
    EXPECT_EQ(epoch::millisSince1970(epoch::fromMillisSince1970(1766847845123)), 1766847845123);
}

TEST(PrivateFiles, PrivateFilesAndFoldersHaveTheirModesFromTheStart)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/a/b");
    ASSERT_TRUE(files::ensurePrivateDirectory(folder));
    EXPECT_EQ(modeOf(root.path() + QStringLiteral("/a")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);

    // An existing folder keeps its mode.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(files::ensurePrivateDirectory(folder));
    EXPECT_EQ(modeOf(folder), 0755u);

    const QString file = folder + QStringLiteral("/secret.json");
    ASSERT_TRUE(files::writeAtomically(file, "one"));
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(files::writeAtomically(file, "two"));
    EXPECT_EQ(files::readAtMost(file, 3), QByteArray("two"));
    EXPECT_FALSE(files::readAtMost(file, 2));
    EXPECT_FALSE(files::readAtMost(folder, 100));
    EXPECT_FALSE(files::readAtMost(folder + QStringLiteral("/missing"), 100));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.json"}); // no temporary left

    const QString shared = folder + QStringLiteral("/public.txt");
    ASSERT_TRUE(files::writeAtomically(shared, "x", false));
    EXPECT_EQ(modeOf(shared), 0644u);

    // A name at the file system's 255-byte limit is written too.
    const QString longest = folder + QLatin1Char('/') + QString(85, QChar(0x4F1A));
    ASSERT_EQ(QFile::encodeName(QFileInfo(longest).fileName()).size(), 255);
    ASSERT_TRUE(files::writeAtomically(longest, "long"));
    EXPECT_EQ(files::readAtMost(longest, 4), QByteArray("long"));
}

TEST(PrivateFiles, FailuresAreReportedAndLeaveNothing)
{
    QTemporaryDir root;
    const QString blocker = root.path() + QStringLiteral("/file");
    ASSERT_TRUE(files::writeAtomically(blocker, "x"));
    EXPECT_FALSE(files::ensurePrivateDirectory(blocker + QStringLiteral("/sub")));
    const auto failed = files::writeAtomically(root.path() + QStringLiteral("/missing/dir/f"), "x");
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message().isEmpty());
}

TEST(PrivateFiles, WritesAnEarlierRunLeftHalfDoneAreRemovedAndNothingElse)
{
    QTemporaryDir root;
    const QString own = root.path() + QStringLiteral("/own");
    const QString other = root.path() + QStringLiteral("/other-program");
    const QDateTime start = QDateTime::currentDateTimeUtc();
    struct Entry {
        QString path;
        bool earlier; // last changed before the start
        bool removed;
    };
    const Entry entries[] = {
        {own + QStringLiteral("/.defaults.json.Ab3dE9"), true, true},
        {own + QStringLiteral("/.partial.QwErTy"), true, true},
        {own + QStringLiteral("/Meetings/acct/m1/.meeting.json.x9Y8z7"), true, true},
        {own + QStringLiteral("/Meetings/acct/m1/parts/.them-0.pcm.000000"), true, true},
        // This run's own write in progress.
        {own + QStringLiteral("/.status.json.Zz9Zz9"), false, false},
        {own + QStringLiteral("/defaults.json"), true, false},
        {own + QStringLiteral("/.hidden-settings"), true, false},
        {own + QStringLiteral("/.name.ab-12c"), true, false},
        {own + QStringLiteral("/.name.AbCdEfG"), true, false},
        {own + QStringLiteral("/.dir.ABCDEF/kept"), true, false},
        {own + QStringLiteral("/a/b/c/d/e/.too-deep.ABCDEF"), true, false},
        // Beside Marl's folder, another program's files.
        {other + QStringLiteral("/.defaults.json.Ab3dE9"), true, false},
    };
    for (const Entry &e : entries) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(e.path).path()));
        QFile file(e.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        ASSERT_TRUE(file.setFileTime(start.addSecs(e.earlier ? -3600 : 3600), QFileDevice::FileModificationTime));
    }
    // A link named as a temporary file, to a file outside: neither goes.
    ASSERT_TRUE(QFile::link(other + QStringLiteral("/.defaults.json.Ab3dE9"), own + QStringLiteral("/.link.ABCDEF")));

    EXPECT_EQ(files::removeAbandonedWrites(own, start, 4), 4);
    for (const Entry &e : entries)
        EXPECT_EQ(QFileInfo::exists(e.path), !e.removed) << e.path.toStdString();
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/.link.ABCDEF")).isSymLink());
    EXPECT_EQ(files::removeAbandonedWrites(QString(), start), 0);
    EXPECT_EQ(files::removeAbandonedWrites(QStringLiteral("relative/own"), start), 0);
}
