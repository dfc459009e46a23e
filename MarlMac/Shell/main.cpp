#include "AppModel/AppModel.h"
#include "Appearance/PortalAppearance.h"
#include "Bundle/BundleInfo.h"
#include "Instance/QuitSignals.h"
#include "Instance/SingleInstance.h"
#include "Logging/Logging.h"
#include "Notifications/FreedesktopNotificationCenter.h"
#include "Session/ShutdownDelay.h"
#include "Shell/AppDelegate.h"
#include "Shell/LaunchOptions.h"
#include "Shell/Theme.h"
#include "Shell/TrayIcon.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstring>

Q_IMPORT_QML_PLUGIN(MarlPlugin)

namespace {

// The session cannot wait for a quit the model may refuse: restore the computer, then let it end.
QCoro::Task<void> restoreBeforeShutdown(QPointer<marl::AppModel> model)
{
    if (model)
        co_await model->prepareToQuit(false);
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

int main(int argc, char **argv)
{
    // The bundle self-check: the executable loads, and nothing else happens.
    if (argc == 2 && std::strcmp(argv[1], "--verify-bundle-load") == 0)
        return 0;

    marl::logging::installMessageHandler();
    QApplication app(argc, argv);
    // Closing the window leaves Marl running in the tray; quitting is explicit.
    app.setQuitOnLastWindowClosed(false);

    const QStringList arguments = app.arguments().mid(1);
    marl::SingleInstance instance(QStringLiteral("marl-") + marl::BundleInfo::main().identifier());
    if (instance.claim(arguments) == marl::SingleInstance::Role::forwarded)
        return 0;
    // Started hidden (after a background update): no window until the user asks for it.
    const bool hidden = arguments.contains(QStringLiteral("--hidden"));

    marl::PortalAppearance appearance;
    marl::Theme::use(&appearance);

    marl::AppModel &model = *marl::AppModel::instance();
    model.setPreviewMode(marl::previewModeFromEnvironment(qgetenv("MARL_PREVIEW")));
    marl::AppDelegate delegate(model);

    QQmlApplicationEngine engine;
    // The Marl module is compiled in; its qmldir lives under qrc:/Marl.
    engine.addImportPath(QStringLiteral("qrc:/"));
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
    marl::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &marl::QuitSignals::quitRequested, &delegate, quit);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, quit);
    marl::ShutdownDelay shutdownDelay(QDBusConnection::systemBus());
    shutdownDelay.prepare = [pointer = QPointer<marl::AppModel>(&model)] { return restoreBeforeShutdown(pointer); };
    QObject::connect(&shutdownDelay, &marl::ShutdownDelay::readyToEnd, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    shutdownDelay.take();
    marl::TrayIcon tray(model);
    QObject::connect(&tray, &marl::TrayIcon::quitChosen, &delegate, quit);
    // A second start (launcher, autostart, a marl:// address) shows this instance's window.
    QObject::connect(&instance, &marl::SingleInstance::argumentsReceived, &model,
                     [&model](const QStringList &) { model.showMainWindow(); });

    marl::FreedesktopNotificationCenter notifications(marl::BundleInfo::main().name());
    delegate.receiveNotifications(notifications);
    delegate.didFinishLaunching();
    if (!hidden) {
        open();
        if (!mainWindow(engine))
            return 1;
    }
    return app.exec();
}
