// A later start of the application in miniature: hands its address to the running one.
#include "Instance/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    marl::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    return instance.claim({QString::fromLocal8Bit(argv[2])}) == marl::SingleInstance::Role::forwarded ? 0 : 1;
}
