// The tests' own X display: it runs shells and editors as the user running the suite, so only a
// client holding its cookie may connect, and its wrapper removes only its own scratch folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

namespace {

bool connects(xcb_auth_info_t *auth)
{
    xcb_connection_t *c = auth ? xcb_connect_to_display_with_auth_info(nullptr, auth, nullptr) : xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

TEST(TestDisplay, TakesOnlyClientsHoldingItsCookie)
{
    EXPECT_TRUE(connects(nullptr));
    xcb_auth_info_t none{};
    EXPECT_FALSE(connects(&none));
    char name[] = "MIT-MAGIC-COOKIE-1";
    char wrong[16] = {};
    xcb_auth_info_t guessed{int(sizeof(name) - 1), name, int(sizeof(wrong)), wrong};
    EXPECT_FALSE(connects(&guessed));

    const QFileInfo cookie(qEnvironmentVariable("XAUTHORITY"));
    ASSERT_TRUE(cookie.isFile());
    EXPECT_EQ(cookie.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST(TestDisplay, TheWrapperRemovesOnlyItsOwnFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkdir(QStringLiteral("marl-x11-someone-else"));
    QFile other(tmp.filePath(QStringLiteral("marl-x11-someone-else/keep")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QFile beside(tmp.filePath(QStringLiteral("beside")));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();

    QProcess wrapped;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    wrapped.setProcessEnvironment(env);
    wrapped.start(QStringLiteral("sh"), {QStringLiteral(MARL_X11_WRAPPER), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("test -s \"$XAUTHORITY\" && echo \"$XAUTHORITY\"")});
    ASSERT_TRUE(wrapped.waitForFinished(-1));
    EXPECT_EQ(wrapped.exitCode(), 0) << wrapped.readAllStandardError().toStdString();
    const QString used = QString::fromLocal8Bit(wrapped.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(used.startsWith(tmp.path() + QStringLiteral("/marl-x11-"))) << used.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(used).absolutePath()));
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(beside.exists());
}

} // namespace
