// The baseline for the start-up probe: Qt Quick's own start to one window the size of Marl's
// main window, with nothing in it, drawn by the renderer Marl would choose here.
#include "Shell/SceneRenderer.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <thread>
#include <utility>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    marl::SceneRenderer::choose();
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "Window { width: 1220; height: 800; visible: true; color: \"#f4f3ef\"\n"
                                      "    Text { anchors.centerIn: parent; text: \"Marl\" } }\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    // The probe's own check: a first frame made this much slower must show as that much later.
    if (const int busy = qEnvironmentVariableIntValue("MARL_STARTUP_BARE_FIRST_FRAME_MS"); busy > 0) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QObject::connect(window, &QQuickWindow::beforeRendering, window, [busy] {
            static bool once = false;
            if (!std::exchange(once, true))
                std::this_thread::sleep_for(std::chrono::milliseconds(busy));
        }, Qt::DirectConnection);
    }
    return app.exec();
}
