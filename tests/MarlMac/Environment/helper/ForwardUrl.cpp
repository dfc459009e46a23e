// A second copy of the application in miniature: hands an address to the listening copy.
#include "Instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QUrl>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    return marl::InstanceChannel::forward(QString::fromLocal8Bit(argv[1]), QUrl(QString::fromLocal8Bit(argv[2]))) ? 0 : 1;
}
