/*
 * Launches the relaunch helper with this process's id and the build, waits for its ready line on a
 * pool thread, and returns a pair of closures to commit or cancel. The closures and the reader
 * share the helper through a shared_ptr, so it lives as long as one of them does.
 */
#include "Updates/UpdateRelaunch.h"

#include "Paths/AppPaths.h"
#include "Process/HelperProcess.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace marl {

namespace {

const QByteArray readyLine = QByteArrayLiteral("READY\n");

std::optional<QByteArray> readConfirmation(std::shared_ptr<HelperProcess> helper, std::chrono::milliseconds wait)
{
    return helper->readOnce(readyLine.size(), wait);
}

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
        // The input is closed whether or not the write succeeded, so the helper is not left
        // waiting for more.
        auto written = helper->write(QByteArray(1, '\x01'));
        helper->closeInput();
        return written;
    };
    relaunch.cancel = [helper] {
        helper->closeInput();
        helper->terminate();
    };

    // The wait for the ready line is bounded and runs off the main thread.
    // (A plain function, not a capturing lambda: g++ 12 mishandles captures of frame locals
    // inside a co_await expression.)
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(readConfirmation, helper, wait);
    const std::optional<QByteArray> confirmation = co_await reading;
    // A missing answer and a different or partial one both compare unequal to the ready line. The
    // helper is cancelled before returning, because the caller receives no closure to stop it
    // with.
    if (confirmation != readyLine) {
        relaunch.cancel();
        co_return failUser(QStringLiteral("The relaunch helper did not confirm."));
    }
    co_return relaunch;
}

} // namespace marl
