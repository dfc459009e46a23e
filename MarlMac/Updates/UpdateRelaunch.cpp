#include "Updates/UpdateRelaunch.h"

#include "Paths/AppPaths.h"
#include "Process/HelperProcess.h"
#include "Runtime/Worker.h"

#include <QCoreApplication>

namespace marl {

namespace {

const QByteArray readyLine = QByteArrayLiteral("READY\n");

} // namespace

QString UpdateRelaunch::defaultHelperPath()
{
    return AppPaths::current().helper(QStringLiteral("MarlUpdateRelaunch"));
}

QCoro::Task<Result<UpdateRelaunch>> UpdateRelaunch::start(QString build)
{
    co_return co_await start(std::move(build), defaultHelperPath(), confirmationWait);
}

QCoro::Task<Result<UpdateRelaunch>> UpdateRelaunch::start(QString build, QString helperPath,
                                                          std::chrono::milliseconds wait)
{
    auto launched = HelperProcess::launch(
        helperPath, {QString::number(QCoreApplication::applicationPid()), build});
    if (!launched)
        co_return fail(launched.error());
    std::shared_ptr<HelperProcess> helper = *launched;

    UpdateRelaunch relaunch;
    relaunch.commit = [helper]() -> Result<> {
        auto written = helper->write(QByteArray(1, '\x01'));
        helper->closeInput();
        return written;
    };
    relaunch.cancel = [helper] {
        helper->closeInput();
        helper->terminate();
    };

    // The wait for the ready line is bounded and runs off the main thread.
    const std::optional<QByteArray> confirmation
        = co_await onWorker([helper, wait] { return helper->readOnce(readyLine.size(), wait); });
    if (confirmation != readyLine) {
        relaunch.cancel();
        co_return failUser(QStringLiteral("The relaunch helper did not confirm."));
    }
    co_return relaunch;
}

} // namespace marl
