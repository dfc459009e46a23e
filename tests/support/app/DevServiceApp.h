#pragma once

// The application's real composition against the development service on 127.0.0.1, as
// `./marl run --dev` wires it, with a test's fakes in place of the desktop's keyring, browser,
// terminal, notifications, login item and updater.

#include "AppModel/AppModel.h"
#include "Bundle/BundleInfo.h"
#include "Components/PlainToolTips.h"
#include "Composition/AppServices.h"
#include "Defaults/FileUserDefaults.h"
#include "QmlHarness.h"
#include "Terminal/TerminalOpener.h"
#include "Updates/FakeUpdateDriver.h"

#include <QCoreApplication>
#include <QUrl>

#include <memory>

namespace marl::test {

template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class NoTerminalOpener final : public TerminalOpener {
public:
    Result<> open(const QString &) override { return {}; }
};

// What a test puts in place of the desktop's services.
struct DesktopFakes {
    SecretStore *secrets = nullptr;
    UrlOpener *browser = nullptr;
    TerminalOpener *terminal = nullptr;
    NotificationCenter *notifications = nullptr;
    LoginItem *loginItem = nullptr;
    FakeUpdateDriver **driver = nullptr; // set to the driver the updater makes
};

// The development flavour against the service at `baseUrl`, on the test's fakes; no settings and
// the system clock until the test gives its own.
inline AppServicesOptions devServiceOptions(const QUrl &baseUrl, const DesktopFakes &fakes)
{
    AppEnvironment environment = AppEnvironment::current(BundleInfo::main());
    environment.kind = AppEnvironment::Kind::development;
    environment.apiBaseURL = baseUrl;
    environment.supabaseURL = baseUrl;
    environment.supabaseKey = QStringLiteral("dev-anon-key");
    AppServicesOptions options;
    options.environment = environment;
    options.previewMode = false;
    options.secrets = fakes.secrets;
    options.browser = fakes.browser;
    options.terminal = fakes.terminal;
    options.notifications = fakes.notifications;
    options.loginItem = fakes.loginItem;
    options.updateDriver = FakeUpdateDriver::factory(fakes.driver);
    return options;
}

// One start of the application on a settings file, with its main window built before the kept
// session is restored, as the application builds it.
struct AppStart {
    AppStart(AppServicesOptions options, const QString &settingsFile)
        : defaults(settingsFile), services(withDefaults(std::move(options), &defaults)),
          model(services.dependencies(), services.takeUpdater())
    {
        model.onboarding = services.onboarding();
        AppModel::setInstance(&model);
    }
    ~AppStart()
    {
        // The window goes before the model it reads.
        ui.reset();
        awaitTask(model.prepareToQuit(true));
        settleEvents();
        AppModel::setInstance(nullptr);
    }
    static AppServicesOptions withDefaults(AppServicesOptions options, UserDefaults *defaults)
    {
        options.defaults = defaults;
        return options;
    }
    // The window, then the model's start, then the launch splash's end.
    bool open()
    {
        ui = std::make_unique<QmlHarness>();
        usePlainToolTips(ui->engine());
        if (!ui->load(QStringLiteral("Shell/Main.qml")))
            return false;
        awaitTask(model.start());
        // The splash's animation and the session's restore over the service: slow under the
        // sanitizers on a busy machine.
        return ui->waitFor([this] { return model.launchSplashFinished() && !model.accountState().isLoading(); }, std::chrono::seconds(30));
    }
    QString content() const { return ui->property(QStringLiteral("rootView"), "content").toString(); }

    FileUserDefaults defaults;
    AppServices services;
    AppModel model;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace marl::test
