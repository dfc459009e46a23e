// Every test process gets its own HOME and XDG folders, so no test reads or writes the
// developer's files and parallel tests never share state.
#include "lib/EngineWarnings.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QFile>

#if defined(MARL_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(MARL_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>
#include <sys/stat.h>

namespace {

void isolateEnvironment(const QString &root)
{
    const auto make = [&](const char *name, const QString &sub) {
        const QString path = root + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        qputenv(name, QFile::encodeName(path));
    };
    // A wrapper (private bus with a keyring) may have chosen HOME already; keep it then.
    if (qEnvironmentVariableIsEmpty("MARL_TEST_KEEP_HOME"))
        make("HOME", QStringLiteral("home"));
    make("XDG_CONFIG_HOME", QStringLiteral("config"));
    make("XDG_DATA_HOME", QStringLiteral("data"));
    make("XDG_STATE_HOME", QStringLiteral("state"));
    make("XDG_CACHE_HOME", QStringLiteral("cache"));
    make("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
}

// What a desktop session hands its programs never reaches a test: a test sees the bus and display
// its wrapper started (or none), the plain locale, and no desktop's theme or scaling.
void forgetDesktopSession()
{
    if (qEnvironmentVariableIsEmpty("MARL_TEST_BUS_SERVICES"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (qEnvironmentVariableIsEmpty("MARL_TEST_X11"))
        qunsetenv("DISPLAY");
    for (const char *name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE",
                             "DESKTOP_SESSION", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "GTK_THEME", "GTK_MODULES", "QT_QPA_PLATFORMTHEME",
                             "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                             "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
                             "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        qunsetenv(name);
    qputenv("LANG", "C.UTF-8");
}

// Settings every test shares; a wrapper or the developer may have chosen some already.
void setTestDefaults()
{
    const auto setDefault = [](const char *name, const QByteArray &value) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_QUICK_BACKEND", "software");
    setDefault("QT_QUICK_CONTROLS_STYLE", "Basic");
    setDefault("MARL_SOURCE_DIR", MARL_SOURCE_DIR);
    setDefault("MARL_BUILD_DIR", MARL_BUILD_DIR);
}

QtMessageHandler g_previousHandler = nullptr;
int g_complaintsOutsideTests = 0;

// A complaint of the QML engine fails the test it came in, whatever made the view: a harness
// (which judges its own) or a window the code under test built.
void failOnEngineComplaints(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && marl::test::isEngineComplaint(message)) {
        if (::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << "the QML engine complained: " << message.toStdString();
        else
            ++g_complaintsOutsideTests;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    // Test discovery runs without the test environment: answer it before any Qt application exists.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marl-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    isolateEnvironment(root.path());
    forgetDesktopSession();
    setTestDefaults();

    g_previousHandler = qInstallMessageHandler(failOnEngineComplaints);
    TestApplication app(argc, argv);
    int status = RUN_ALL_TESTS();
    // Waits cancelled when a test's objects went away resume through queued wake-ups: deliver
    // them, so those coroutines end before the process does (and the leak check runs).
    for (int round = 0; round < 16; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (g_complaintsOutsideTests > 0) {
        fprintf(stderr, "the QML engine complained %d times outside a test\n", g_complaintsOutsideTests);
        status = status ? status : 1;
    }
    qInstallMessageHandler(g_previousHandler);
    return status;
}
