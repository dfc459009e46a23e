#include "Logging/Logging.h"
#include "Runtime/Waker.h"
#include "Bundle/BundleInfo.h"
#include "Shell/Application.h"

#include <QApplication>
#include <QIcon>
#include <QtQml/QQmlExtensionPlugin>

#include <cstring>

Q_IMPORT_QML_PLUGIN(MarlPlugin)

int main(int argc, char **argv)
{
    // The bundle self-check: the executable loads, and nothing else happens.
    if (argc == 2 && std::strcmp(argv[1], "--verify-bundle-load") == 0)
        return 0;

    marl::logging::installMessageHandler();
    QApplication app(argc, argv);
    // Closing the window leaves Marl running in the tray; quitting is explicit.
    app.setQuitOnLastWindowClosed(false);
    // The desktop entry (the package's, or the per-user one the application writes) is named after the
    // bundle identifier, as is the icon that the package puts in the theme.
    QGuiApplication::setDesktopFileName(marl::BundleInfo::main().identifier());
    if (const QIcon icon = QIcon::fromTheme(marl::BundleInfo::main().identifier()); !icon.isNull())
        QGuiApplication::setWindowIcon(icon);
    const int status = marl::runApplication(app);
    // Waits that ended with their owners resume through queued wake-ups: let them finish.
    marl::finishCancelledWaits();
    return status;
}
