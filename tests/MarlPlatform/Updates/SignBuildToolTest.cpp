// The release tool: a key, a signed folder, and an archive with its feed item, all accepted by
// the readers the application uses.
#include "Updates/BuildFolder.h"
#include "Updates/Ed25519.h"
#include "Updates/UpdateFeed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace marl;

namespace {

QByteArray run(const QStringList &arguments, int *status)
{
    QProcess tool;
    tool.start(QStringLiteral(MARL_SIGN_BUILD_TOOL), arguments);
    tool.waitForFinished(30000);
    *status = tool.exitCode();
    return tool.readAllStandardOutput();
}

TEST(SignBuildTool, SignsAFolderAndPacksItForTheFeed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Marl"));
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QFile program(folder + QStringLiteral("/bin/Marl"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("program");
    program.close();
    const QString key = dir.filePath(QStringLiteral("release.key"));

    int status = -1;
    const QByteArray publicKey = QByteArray::fromBase64(run({QStringLiteral("keygen"), key}, &status).trimmed());
    ASSERT_EQ(status, 0);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFile::permissions(key) & others); // the private key is the user's alone
    run({QStringLiteral("keygen"), key}, &status);
    EXPECT_EQ(status, 1); // an existing key is never overwritten

    run({QStringLiteral("sign"), folder, key, QStringLiteral("com.marlworks.marl.mac"), QStringLiteral("1.2.0"),
         QStringLiteral("813")},
        &status);
    ASSERT_EQ(status, 0);
    const auto manifest = BuildFolder::verify(folder, publicKey);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->build, QStringLiteral("813"));

    const QString archive = dir.filePath(QStringLiteral("Marl-813.tar.gz"));
    const QByteArray item = run({QStringLiteral("pack"), folder, archive, key,
                                 QStringLiteral("https://updates.example/Marl-813.tar.gz")},
                                &status);
    ASSERT_EQ(status, 0);
    const auto feed = UpdateFeed::decode("{\"items\":[" + item.trimmed() + "]}");
    ASSERT_TRUE(feed.has_value());
    ASSERT_EQ(feed->items.size(), 1u);
    QFile packed(archive);
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    const QByteArray bytes = packed.readAll();
    EXPECT_EQ(feed->items[0].length, quint64(bytes.size()));
    EXPECT_EQ(feed->items[0].displayVersionString, QStringLiteral("1.2.0"));
    EXPECT_TRUE(ed25519::verify(publicKey, bytes, feed->items[0].signature));
}

} // namespace
