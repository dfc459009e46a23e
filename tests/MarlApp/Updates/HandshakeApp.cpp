// A stand-in application for the end-to-end handshake: it starts the relaunch helper from its own
// build folder for the build given as its argument, commits, says so and quits.
#include "Updates/UpdateRelaunch.h"

#include <QCoreApplication>

#include <QCoroTask>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    auto relaunch = QCoro::waitFor(marl::UpdateRelaunch::start(QString::fromLocal8Bit(argv[1])));
    if (!relaunch) {
        std::printf("failed: %s\n", qPrintable(relaunch.error().message()));
        return 1;
    }
    if (auto committed = relaunch->commit(); !committed) {
        std::printf("commit failed: %s\n", qPrintable(committed.error().message()));
        return 1;
    }
    std::printf("committed\n");
    return 0;
}
