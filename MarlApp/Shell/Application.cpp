#include "AppModel/AppModel.h"
#include "Chat/MarlChatStore.h"
#include "AppModel/MainWindowPlacement.h"
#include "Home/AwakeHomeControl.h"
#include "Appearance/PortalAppearance.h"
#include "Bundle/BundleInfo.h"
#include "Composition/AppServices.h"
#include "Connector/LoginShellPath.h"
#include "Dictation/DictationOverlayWindow.h"
#include "Dictation/DictationViewModel.h"
#include "Composition/NotifierAdapter.h"
#include "Environment/WebSignIn.h"
#include "Notifications/NotificationCenter.h"
#include "Instance/QuitSignals.h"
#include "Instance/SingleInstance.h"
#include "Logging/Logging.h"
#include "Runtime/Clock.h"
#include "Runtime/Waker.h"
#include "Instance/UrlSchemeHandler.h"
#include "Meetings/MeetingCallPrompt.h"
#include "Home/MeetingHomeControl.h"
#include "Meetings/MeetingRecorder.h"
#include "Session/ShutdownDelay.h"
#include "Shell/AppDelegate.h"
#include "Shell/Application.h"
#include "Shell/IdleCaret.h"
#include "Shell/SceneRenderer.h"
#include "Shell/LaunchOptions.h"
#include "Components/PlainToolTips.h"
#include "Components/Theme.h"
#include "Home/HomeServices.h"
#include "Home/MenuBarPanelWindow.h"
#include "Shell/TrayIcon.h"
#include "Windows/FullScreenWindows.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Shutdown cannot wait for a quit the model may refuse: restore the computer, then let it end.
QCoro::Task<void> restoreBeforeShutdown(QPointer<marl::AppModel> model)
{
    if (model)
        co_await model->prepareForSessionEnd();
}

QQuickWindow *mainWindow(QQmlApplicationEngine &engine)
{
    for (QObject *root : engine.rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(root); window && window->objectName().startsWith(QLatin1String("main")))
            return window;
    }
    return nullptr;
}

} // namespace

namespace marl {

void connectDelegate(AppDelegate &delegate, AppServices &services, AppModel &model)
{
    delegate.receiveNotifications(services.notifications(),
                                  [&services](const QString &identifier) { return services.notifier().userInfo(identifier); });
    delegate.flushAnalytics = [&services] { return services.flushAnalytics(); };
    QPointer<AppDelegate> quitting(&delegate);
    model.updates()->quitForBackgroundUpdate = [quitting] {
        if (quitting)
            quitting->shouldTerminate();
    };
}

int runApplication(QApplication &app, AppServicesOptions options, const std::function<void(AppModel &)> &started)
{
    const QStringList arguments = app.arguments().mid(1);
    marl::SingleInstance instance(QStringLiteral("marl-") + marl::BundleInfo::main().identifier());
    switch (instance.claim(arguments)) {
    case marl::SingleInstance::Role::forwarded:
        return 0;
    case marl::SingleInstance::Role::unanswered:
        // Running beside it would make two writers of the settings and two connectors, and a
        // sign-in callback could land in the instance that never started the sign-in.
        std::fprintf(stderr, "%s is already running but did not answer within %d seconds; nothing was started. "
                             "Try again in a moment, or end the running %s first.\n",
                     qPrintable(marl::BundleInfo::main().name()), marl::SingleInstance::handOverLimitMs / 1000,
                     qPrintable(marl::BundleInfo::main().name()));
        return 1;
    case marl::SingleInstance::Role::noRoom:
        std::fprintf(stderr, "%s could not start: the runtime folder %s has no room left for its lock file. "
                             "Free some space there and start %s again.\n",
                     qPrintable(marl::BundleInfo::main().name()), qPrintable(QFileInfo(instance.socketPath()).path()),
                     qPrintable(marl::BundleInfo::main().name()));
        return 1;
    case marl::SingleInstance::Role::primary:
        options.soleInstance = true;
        break;
    case marl::SingleInstance::Role::failed:
        break;
    }
    // Started hidden (after a background update): no window until the user asks for it.
    const bool hidden = arguments.contains(QStringLiteral("--hidden"));

    marl::SceneRenderer::choose();
    // An idle window draws nothing: the caret stops blinking when the user does nothing.
    marl::IdleCaret idleCaret(marl::Clock::system());
    marl::PortalAppearance appearance;
    marl::Theme::use(&appearance);

    // Every service, then the model on them; both live until the end of main.
    if (!options.previewMode)
        options.previewMode = marl::previewModeFromEnvironment(qgetenv("MARL_PREVIEW"));
    marl::AppServices services(options);
    marl::AppModel model(services.dependencies(), services.takeUpdater());
    model.onboarding = services.onboarding();
    // Tools only the login shell's PATH reveals are found once its read ends.
    if (marl::LoginShellPath *shell = services.loginShell())
        QObject::connect(shell, &marl::LoginShellPath::finished, &model, &marl::AppModel::checkAssistantsAgain);
    marl::AppModel::setInstance(&model);
    // A streaming reply draws the window anyway: the caret holds still meanwhile, adding no frames.
    QObject::connect(model.chat(), &marl::MarlChatStore::sendingChanged, &model,
                     [&idleCaret, &model] { idleCaret.holdStill(model.chat()->sending()); });
    // The home views and the tray panel follow lid-closed mode through the model.
    marl::AwakeHomeControl awakeHome(model);
    marl::HomeServices::shared().useAwake(&awakeHome);
    marl::MeetingHomeControl meetingHome(services.meetings());
    marl::HomeServices::shared().useMeetings(&meetingHome);
    marl::AppDelegate delegate(model);
    connectDelegate(delegate, services, model);

    QQmlApplicationEngine engine;
    // The Marl module is compiled in; its qmldir lives under qrc:/Marl.
    engine.addImportPath(QStringLiteral("qrc:/"));
    marl::usePlainToolTips(engine);
    // Dictation's settings views find the controller; its overlay floats above every window.
    marl::DictationViewModel::setCurrent(&services.dictation());
    marl::DictationOverlayWindow dictationOverlay(&services.dictation(), &engine);
    // The floating card that offers a detected call; made when the recorder starts.
    services.meetings().makeCallPrompt = [&engine]() -> std::unique_ptr<marl::MeetingCallPrompting> {
        return std::make_unique<marl::MeetingCallPrompt>(engine);
    };
    // Each main window is put back where the user left it on its display.
    const auto fullScreen = marl::FullScreenWindows::system();
    marl::MainWindowPlacement placement(services.defaults(), marl::Clock::system(), *fullScreen);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &placement, [&placement](QObject *created) {
        if (auto *window = qobject_cast<QQuickWindow *>(created); window && window->objectName().startsWith(QLatin1String("main")))
            placement.attach(window);
    });
    const auto open = [&engine] { engine.load(QUrl(QStringLiteral("qrc:/Marl/Shell/Main.qml"))); };
    model.openMainWindow = open;
    model.raiseMainWindow = [&engine] {
        QQuickWindow *window = mainWindow(engine);
        if (!window)
            return false;
        window->show();
        window->raise();
        window->requestActivate();
        return true;
    };

    const auto quit = [&delegate] { delegate.shouldTerminate(); };
    QObject::connect(&delegate, &marl::AppDelegate::quitApproved, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&model, &marl::AppModel::quitRequested, &delegate, quit);
    // An interrupt is an ordinary quit; SIGTERM, SIGHUP and the session manager's save request
    // mean the session is ending (logind's delay lock covers only shutdown), which no one may refuse.
    marl::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &marl::QuitSignals::quitRequested, &delegate, [&delegate](int number) {
        if (number == SIGINT)
            delegate.shouldTerminate();
        else
            delegate.sessionEnding();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.sessionEnding(); });
    marl::ShutdownDelay shutdownDelay(QDBusConnection::systemBus());
    shutdownDelay.prepare = [pointer = QPointer<marl::AppModel>(&model)] { return restoreBeforeShutdown(pointer); };
    QObject::connect(&shutdownDelay, &marl::ShutdownDelay::readyToEnd, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    shutdownDelay.take();
    // The tray asks the session bus for a status-icon host, a blocking call: it is made after the
    // first frame (below).
    marl::MenuBarPanelWindow panel(engine);
    std::unique_ptr<marl::TrayIcon> tray;
    // A second start (launcher, autostart, a marl:// address) shows this instance's window.
    // The browser's sign-in callback arrives the same way, as a marl:// address.
    QObject::connect(&instance, &marl::SingleInstance::argumentsReceived, &model,
                     [&model, &services](const QStringList &received) {
                         services.webSignIn().deliverArguments(received);
                         model.showMainWindow();
                     });

    // What the first page does not need starts once that page is on the screen.
    bool afterFirstFrameDone = false;
    const auto afterFirstFrame = [&] {
        if (std::exchange(afterFirstFrameDone, true))
            return;
        tray = std::make_unique<marl::TrayIcon>(model);
        tray->setPanel(&panel);
        QObject::connect(tray.get(), &marl::TrayIcon::quitChosen, &delegate, quit);
        // The browser's redirect after a web sign-in must find this application; the default
        // handler is set by a program of the desktop's.
        if (!services.previewMode()) {
            const auto handler = marl::UrlSchemeHandler::forApplication(marl::BundleInfo::main().identifier(),
                                                                        marl::BundleInfo::main().name(),
                                                                        QCoreApplication::applicationFilePath());
            if (const auto installed = handler.install(); !installed)
                qWarning("the marl:// handler could not be registered: %s", qPrintable(installed.error().message()));
        }
    };
    delegate.didFinishLaunching();
    if (!hidden) {
        open();
        QQuickWindow *window = mainWindow(engine);
        if (!window)
            return 1;
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, afterFirstFrame, Qt::SingleShotConnection);
    }
    // Hidden, or a window that never draws (minimised from the start): start it all the same.
    QTimer::singleShot(hidden ? 0 : 3000, &app, afterFirstFrame);
    if (started)
        started(model);
    return app.exec();
}

} // namespace marl
