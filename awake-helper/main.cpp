// MarlAwakeHelper: the privileged keep-awake helper, a D-Bus system service started on demand.
#include "AwakeShared/AwakeHelperIdentity.h"
#include "AwakeShared/AwakeHelperXPC.h"
#include "AwakeShared/AwakePeer.h"
#include "AwakeShared/BootSession.h"
#include "AwakeShared/SystemPowerSource.h"
#include "Helper/AwakeHelperService.h"
#include "Helper/ClientRequirement.h"
#include "Helper/HelperListener.h"
#include "Helper/HelperLog.h"
#include "Helper/HelperOptions.h"
#include "Helper/HoldJournal.h"
#include "Helper/LidSwitchSetting.h"
#include "Helper/LogindSleepControl.h"
#include "Helper/PolkitAuthority.h"
#include "Logging/Logging.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace marl;

int main(int argc, char **argv)
{
    // Stop signals are blocked before any thread exists and read from a descriptor, so one never
    // ends the process without the shutdown that restores sleep.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalDescriptor = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    QCoreApplication app(argc, argv);
    logging::installMessageHandler();
    const auto options = HelperOptions::parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "MarlAwakeHelper: %s\n", qPrintable(options.error()));
        return 2;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const uid_t owner = options->owner.value_or(0);
    const auto signedSelf = ClientRequirement::current(self, owner);
    const AwakeHelperIdentity identity = signedSelf ? signedSelf->identity : AwakeHelperIdentity::release();
    // The lid-switch file follows the flavour built, trusted or not, so a development helper never
    // takes away the production helper's setting.
    const QString lidSwitchName = LidSwitchSetting::fileName(AwakeHelperIdentity::build());

    QDBusConnection bus = options->sessionBus ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    if (options->restoreLidSwitch) {
        // The unit's stop, also after a crash: what a hold left goes.
        const auto folder = options->lidSwitchFolder();
        if (!folder)
            return 0;
        const auto removed = LidSwitchSetting(bus, *folder, lidSwitchName).remove();
        if (!removed)
            std::fprintf(stderr, "MarlAwakeHelper: %s\n", qPrintable(removed.error().message));
        return removed ? 0 : 1;
    }

    if (!bus.isConnected()) {
        qCCritical(lcAwakeListener) << "no bus connection:" << bus.lastError().message();
        return 1;
    }

    const HoldJournal journal(options->stateDir.value_or(identity.stateFolder));
    LogindSleepControl sleep(bus, 20000, options->lidSwitchFolder(), AwakeHelperIdentity::build());
    SystemPowerSource power(options->sysRoot);
    AwakeHelperService service(sleep, power, journal, Clock::system(), BootSession::current());
    service.setExitHandler([](int status) { QCoreApplication::exit(status); });

    QSocketNotifier *stop = nullptr;
    if (signalDescriptor >= 0) {
        stop = new QSocketNotifier(signalDescriptor, QSocketNotifier::Read, &app);
        QObject::connect(stop, &QSocketNotifier::activated, &app, [&service, signalDescriptor, stop] {
            signalfd_siginfo info{};
            while (::read(signalDescriptor, &info, sizeof info) == ssize_t(sizeof info)) {
            }
            stop->setEnabled(false);
            QCoreApplication::exit(service.shutdown() ? 0 : 1);
        });
    }

    service.recover();

    std::optional<ClientRequirement> requirement;
    if (signedSelf)
        requirement = ClientRequirement::make(*signedSelf,
                                              options->client.value_or(AwakePeer::applicationPathForHelper(self)));

    QThread listenerThread;
    listenerThread.setObjectName(QStringLiteral("listener"));
    auto *listener = new HelperListener(bus, &service, requirement, identity, PolkitAuthority(bus));
    listener->moveToThread(&listenerThread);
    QObject::connect(&listenerThread, &QThread::finished, listener, &QObject::deleteLater);
    listenerThread.start();
    service.setPendingCalls([listener] { return listener->pendingCalls(); });

    if (!bus.registerObject(AwakeHelperXPC::objectPath(), listener, QDBusConnection::ExportAllSlots)
        || !bus.registerService(identity.busName())) {
        qCCritical(lcAwakeListener).noquote() << "could not publish" << identity.busName() << ":"
                                              << bus.lastError().message();
        listenerThread.quit();
        listenerThread.wait();
        return 1;
    }

    service.startIdleWatch(options->idleCheck.value_or(AwakeHelperService::idleCheckInterval),
                           options->idleLimit.value_or(AwakeHelperService::idleLimit));
    qCInfo(lcAwakeListener).noquote() << "helper" << AwakeHelperIdentity::helperVersion() << "ready";

    const int status = app.exec();
    bus.unregisterService(identity.busName());
    bus.unregisterObject(AwakeHelperXPC::objectPath());
    listenerThread.quit();
    listenerThread.wait();
    if (signalDescriptor >= 0)
        ::close(signalDescriptor);
    return status;
}
