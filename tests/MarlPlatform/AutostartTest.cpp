#include "Autostart/AutostartLoginItem.h"
#include "Bundle/BundleInfo.h"
#include "Paths/AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace marl;

TEST(AutostartLoginItem, EntryAppearsAndDisappears)
{
    QTemporaryDir dir;
    AutostartLoginItem item(dir.path() + QStringLiteral("/autostart"), QStringLiteral("com.marlworks.marl.mac"), QStringLiteral("Marl"),
                            QStringLiteral("/opt/marl/bin/Marl"));
    EXPECT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.registerItem());
    ASSERT_TRUE(item.registerItem()); // twice: still one entry
    EXPECT_TRUE(item.isRegistered());
    EXPECT_EQ(item.filePath(), dir.path() + QStringLiteral("/autostart/com.marlworks.marl.mac.desktop"));
    QFile file(item.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Marl\nExec=\"/opt/marl/bin/Marl\"\n")) << text.constData();
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(item.isRegistered());
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_TRUE(item.unregisterItem()); // nothing to remove
}

TEST(AutostartLoginItem, ExecQuotesWhatTheFormatReserves)
{
    EXPECT_EQ(AutostartLoginItem::execArgument(QStringLiteral("/home/a b/Marl")), QStringLiteral("\"/home/a b/Marl\""));
    EXPECT_EQ(AutostartLoginItem::execArgument(QStringLiteral("/x/\"$`\\%f")), QStringLiteral("\"/x/\\\"\\$\\`\\\\%%f\""));
    AutostartLoginItem item(QStringLiteral("/tmp/unused"), QStringLiteral("id"), QStringLiteral("M"), QStringLiteral("/a\\b"));
    // The argument's backslash, escaped once for the argument and once more for the entry value.
    EXPECT_TRUE(item.desktopEntry().contains("Exec=\"/a\\\\\\\\b\"\n")) << item.desktopEntry().constData();
}

TEST(AutostartLoginItem, ADisabledEntryIsNotRegisteredAndFailuresCarryTheReason)
{
    QTemporaryDir dir;
    AutostartLoginItem item(dir.path(), QStringLiteral("id"), QStringLiteral("M"), QStringLiteral("/bin/M"));
    QFile file(item.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nHidden=true\n");
    file.close();
    EXPECT_FALSE(item.isRegistered());

    // A folder that cannot be written: the system's reason comes back, nothing changes.
    const QString locked = dir.path() + QStringLiteral("/locked");
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    AutostartLoginItem refused(locked, QStringLiteral("id"), QStringLiteral("M"), QStringLiteral("/bin/M"));
    if (::geteuid() != 0) {
        const auto result = refused.registerItem();
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().message().isEmpty());
        EXPECT_FALSE(refused.isRegistered());
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

TEST(AutostartLoginItem, ApplicationItemLivesInTheConfigAutostartFolder)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    const AppPaths paths = AppPaths::resolve(env, QStringLiteral("/usr/bin/Marl"), QStringLiteral("com.marlworks.marl.mac"));
    const BundleInfo bundle(QJsonObject{{BundleInfo::identifierKey, QStringLiteral("com.marlworks.marl.mac")}});
    EXPECT_EQ(AutostartLoginItem::forApplication(paths, bundle, QStringLiteral("/usr/bin/Marl")).filePath(),
              QStringLiteral("/home/ann/.config/autostart/com.marlworks.marl.mac.desktop"));
}
