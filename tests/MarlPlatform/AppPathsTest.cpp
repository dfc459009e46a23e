#include "Paths/AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace marl;

TEST(AppPaths, XdgFoldersFromTheEnvironment)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/d/data/"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/d/state"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/d/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("/d/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const AppPaths p = AppPaths::resolve(env, QStringLiteral("/usr/bin/Marl"), QStringLiteral("com.example.app"));
    EXPECT_EQ(p.homeDirectory(), QStringLiteral("/home/ann"));
    EXPECT_EQ(p.applicationSupportDirectory(), QStringLiteral("/d/data"));
    EXPECT_EQ(p.logsDirectory(), QStringLiteral("/d/state"));
    EXPECT_EQ(p.configHome(), QStringLiteral("/d/config"));
    EXPECT_EQ(p.configDirectory(), QStringLiteral("/d/config/com.example.app"));
    EXPECT_EQ(p.cachesDirectory(), QStringLiteral("/d/cache"));
    EXPECT_EQ(p.runtimeDirectory(), QDir::cleanPath(runtime.path()));
    EXPECT_EQ(p.meetingsDirectory(false), QStringLiteral("/d/data/Marl for Mac/Production/Meetings"));
    EXPECT_EQ(p.meetingsDirectory(true), QStringLiteral("/d/data/Marl for Mac/Meetings"));
}

TEST(AppPaths, DefaultsUnderHomeWhenUnsetOrRelative)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relative/data")); // invalid: ignored
    const AppPaths p = AppPaths::resolve(env, QStringLiteral("/usr/bin/Marl"), QStringLiteral("id"));
    EXPECT_EQ(p.applicationSupportDirectory(), QStringLiteral("/home/ann/.local/share"));
    EXPECT_EQ(p.logsDirectory(), QStringLiteral("/home/ann/.local/state"));
    EXPECT_EQ(p.configDirectory(), QStringLiteral("/home/ann/.config/id"));
    EXPECT_EQ(p.cachesDirectory(), QStringLiteral("/home/ann/.cache"));
    EXPECT_EQ(p.runtimeDirectory(), QString());
}

TEST(AppPaths, RuntimeFolderMustBePrivate)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    EXPECT_EQ(AppPaths::resolve(env, QStringLiteral("/usr/bin/Marl"), QStringLiteral("id")).runtimeDirectory(), QString());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path() + QStringLiteral("/missing"));
    EXPECT_EQ(AppPaths::resolve(env, QStringLiteral("/usr/bin/Marl"), QStringLiteral("id")).runtimeDirectory(), QString());
}

TEST(AppPaths, HelpersAndResourcesBesideTheExecutable)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    struct Case { const char *exe, *prefix; };
    for (const Case c : {Case{"/usr/bin/Marl", "/usr"}, Case{"/opt/marl/bin/Marl", "/opt/marl"},
                         Case{"/src/build/default/bin/Marl", "/src/build/default"}}) {
        const AppPaths p = AppPaths::resolve(env, QString::fromLatin1(c.exe), QStringLiteral("id"));
        const QString prefix = QString::fromLatin1(c.prefix);
        EXPECT_EQ(p.prefix(), prefix);
        EXPECT_EQ(p.helpersDirectory(), prefix + QStringLiteral("/libexec/marl"));
        EXPECT_EQ(p.resourcesDirectory(), prefix + QStringLiteral("/share/marl"));
        EXPECT_EQ(p.helper(QStringLiteral("marl-awake-helper")), prefix + QStringLiteral("/libexec/marl/marl-awake-helper"));
        EXPECT_EQ(p.resource(QStringLiteral("fonts/a.ttf")), prefix + QStringLiteral("/share/marl/fonts/a.ttf"));
    }
}

TEST(AppPaths, CurrentUsesTheTestEnvironment)
{
    // The test main gives the process its own XDG folders.
    const AppPaths p = AppPaths::current();
    EXPECT_EQ(p.configHome(), QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_EQ(p.runtimeDirectory(), QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_TRUE(p.prefix().endsWith(QStringLiteral("/tests")));
}
