#include "Appearance/PortalAppearance.h"
#include "Shell/Theme.h"
#include "Logging/Logging.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <cstring>

Q_IMPORT_QML_PLUGIN(MarlPlugin)

int main(int argc, char **argv)
{
    // The bundle self-check: the executable loads, and nothing else happens.
    if (argc == 2 && std::strcmp(argv[1], "--verify-bundle-load") == 0)
        return 0;

    marl::logging::installMessageHandler();
    QGuiApplication app(argc, argv);
    marl::PortalAppearance appearance;
    marl::Theme::use(&appearance);

    QQmlApplicationEngine engine;
    // The Marl module is compiled in; its qmldir lives under qrc:/Marl.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Marl/Shell/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
