// marl-idle-memory: the application as bin/Marl composes it, against the development service,
// in a fresh HOME: signs in with the code the service prints, shows every page once, returns to
// the first page, waits, then prints its resident memory and the share of one core it used while
// idle. Run it under Xvfb (or QT_QPA_PLATFORM=offscreen); QT_QUICK_BACKEND=software gives the
// software renderer's figure.
//
//   marl-idle-memory [--wait SECONDS] [--page-time MS]
#include "AppModel/AppModel.h"
#include "Autostart/FakeLoginItem.h"
#include "Browser/UrlOpener.h"
#include "Bundle/BundleInfo.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Environment/AppEnvironment.h"
#include "Notifications/FakeNotificationCenter.h"
#include "Runtime/Waker.h"
#include "Secrets/FakeSecretStore.h"
#include "Shell/Application.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(MarlPlugin)

namespace {

QByteArray statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed();
    }
    return {};
}

double cpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Options {
    int waitSeconds = 30;
    int pageMs = 1500;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--wait") == 0)
            options.waitSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--page-time") == 0)
            options.pageMs = std::atoi(argv[i + 1]);
    }

    // A fresh HOME before anything reads the environment.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marl-idle-memory-XXXXXX"));
    if (!home.isValid())
        return 1;
    for (const char *sub : {"config", "data", "cache", "state", "runtime"})
        QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QProcess service;
    service.setProgram(QStringLiteral(MARL_DEV_SERVICE));
    service.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    service.setReadChannel(QProcess::StandardOutput);
    service.start();
    if (!service.waitForStarted(10000) || !service.waitForReadyRead(20000)) {
        std::fprintf(stderr, "marl-idle-memory: the development service did not start\n");
        return 1;
    }
    const QString listening = QString::fromUtf8(service.readAllStandardOutput()).trimmed();
    const QUrl url(listening.section(QLatin1Char(' '), -1));
    QString code;
    const QString email = QStringLiteral("idle.memory@example.com");
    QObject::connect(&service, &QProcess::readyReadStandardError, &service, [&] {
        static const QRegularExpression codeLine(QStringLiteral("the sign-in code for \\S+ is (\\S+)"));
        const auto match = codeLine.match(QString::fromUtf8(service.readAllStandardError()));
        if (match.hasMatch())
            code = match.captured(1);
    });

    marl::AppEnvironment environment = marl::AppEnvironment::current(marl::BundleInfo::main());
    environment.kind = marl::AppEnvironment::Kind::development;
    environment.apiBaseURL = url;
    environment.supabaseURL = url;
    environment.supabaseKey = QStringLiteral("dev-anon-key");
    // A returning user: the first-run flow is done, the session lives in memory.
    marl::MemoryUserDefaults defaults;
    defaults.setValue(marl::AppModel::onboardingCompleteKey, true);
    marl::FakeSecretStore secrets;
    marl::FakeUrlOpener browser;
    marl::FakeNotificationCenter notifications;
    marl::FakeLoginItem loginItem;
    marl::AppServicesOptions services;
    services.previewMode = false;
    services.environment = environment;
    services.defaults = &defaults;
    services.secrets = &secrets;
    services.browser = &browser;
    services.notifications = &notifications;
    services.loginItem = &loginItem;

    std::vector<std::unique_ptr<QCoro::Task<void>>> calls;
    QTimer driver;
    const QStringList pages = {QStringLiteral("timeline"), QStringLiteral("meetings"), QStringLiteral("sessions"),
                               QStringLiteral("projects"), QStringLiteral("awake"),    QStringLiteral("profile"),
                               QStringLiteral("home")};
    int step = 0;
    qsizetype page = 0;
    double since = wallSeconds(), cpuAtIdle = 0, wallAtIdle = 0;
    QByteArray signedInRss;
    int status = 0;

    const auto report = [&] {
        const double share = (cpuSeconds() - cpuAtIdle) / (wallSeconds() - wallAtIdle);
        std::printf("signed in, first page: VmRSS %s\n", signedInRss.constData());
        std::printf("every page shown, %d s idle: VmRSS %s, VmHWM %s, one core %.1f %%\n", options.waitSeconds,
                    statusField("VmRSS:").constData(), statusField("VmHWM:").constData(), share * 100);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    const auto started = [&](marl::AppModel &model) {
        driver.setInterval(100);
        QObject::connect(&driver, &QTimer::timeout, &model, [&] {
            const double now = wallSeconds();
            if (now - since > 120 && step < 4) {
                std::fprintf(stderr, "marl-idle-memory: stuck at step %d\n", step);
                status = 1;
                QCoreApplication::exit(1);
                return;
            }
            switch (step) {
            case 0:
                if (model.accountState().isSignedOut()) {
                    calls.push_back(std::make_unique<QCoro::Task<void>>(model.sendEmailCode(email)));
                    step = 1;
                }
                break;
            case 1:
                if (!code.isEmpty()) {
                    calls.push_back(std::make_unique<QCoro::Task<void>>(model.verifyEmailCode(email, code)));
                    step = 2;
                }
                break;
            case 2:
                if (model.accountState().isSignedIn() && !model.needsOnboarding() && model.launchSplashFinished()) {
                    signedInRss = statusField("VmRSS:");
                    step = 3;
                    since = now;
                }
                break;
            case 3:
                if ((now - since) * 1000 >= options.pageMs) {
                    if (page == pages.size()) {
                        // Idle means idle: this driver's own timer stops too.
                        step = 4;
                        driver.stop();
                        wallAtIdle = now;
                        cpuAtIdle = cpuSeconds();
                        QTimer::singleShot(options.waitSeconds * 1000, &model, report);
                        break;
                    }
                    model.setPageName(pages.at(page++));
                    since = now;
                }
                break;
            default:
                break;
            }
        });
        driver.start();
    };
    const int ran = marl::runApplication(app, services, started);
    marl::finishCancelledWaits();
    service.kill();
    service.waitForFinished(5000);
    return status != 0 ? status : ran;
}
