#include "Apps/DesktopEntries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marl;

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

TEST(DesktopEntries, FindsTheEntryOrItsInstallFolder)
{
    QTemporaryDir root;
    const QString user = root.path() + QStringLiteral("/user/applications");
    const QString system = root.path() + QStringLiteral("/system/applications");
    const QStringList folders{user, system};
    write(system + QStringLiteral("/com.openai.codex.desktop"), "[Desktop Entry]\nName=Codex\nExec=codex\n");
    EXPECT_EQ(DesktopEntries::applicationFor(QStringLiteral("com.openai.codex"), folders),
              system + QStringLiteral("/com.openai.codex.desktop"));

    const QString install = root.path() + QStringLiteral("/opt/Codex");
    QDir().mkpath(install);
    write(user + QStringLiteral("/com.openai.codex.desktop"),
          "[Desktop Entry]\nName=Codex\nPath=" + install.toUtf8() + "\n[Desktop Action New]\nPath=/elsewhere\n");
    EXPECT_EQ(DesktopEntries::applicationFor(QStringLiteral("com.openai.codex"), folders), install);

    write(user + QStringLiteral("/com.openai.codex.desktop"), "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(DesktopEntries::applicationFor(QStringLiteral("com.openai.codex"), folders));
    EXPECT_FALSE(DesktopEntries::applicationFor(QStringLiteral("com.unknown.app"), folders));
    EXPECT_FALSE(DesktopEntries::applicationFor(QStringLiteral("../system/applications/com.openai.codex"), folders));
}
