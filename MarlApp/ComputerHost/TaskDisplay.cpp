/*
 * Gets a usable screen in two phases: wake what is there and poll, then create a virtual display
 * and poll longer. Both phases share waitForScreen(), whose result separates cancelled (an error)
 * from no screen yet (false). The virtual display lives in m_virtual across calls to prepare(),
 * until releaseVirtualDisplay() or the destructor removes it.
 */
#include "ComputerHost/TaskDisplay.h"

#include <QPointer>

namespace marl {

TaskDisplay::TaskDisplay(std::unique_ptr<TaskDisplaySystem> system, Clock &clock, std::chrono::milliseconds pollInterval,
                         QObject *parent)
    : QObject(parent), m_system(std::move(system)), m_clock(clock), m_pollInterval(pollInterval)
{
}

TaskDisplay::~TaskDisplay()
{
    releaseVirtualDisplay();
}

QString TaskDisplay::description(Failure failure)
{
    switch (failure) {
    case Failure::unavailable:
        return QStringLiteral("Marl created a virtual display, but the desktop did not make a screen available. "
                              "Marl will try again.");
    }
    return {};
}

QCoro::Task<Result<>> TaskDisplay::prepare(CancelToken token)
{
    if (token.isCancelled())
        co_return failCancelled();
    if (m_system->displayOn())
        co_return Result<>{};
    m_system->declareUserActivity();
    // The object can be destroyed while the coroutine is suspended, so this pointer is tested
    // after each wait before a member is touched.
    const QPointer<TaskDisplay> self(this);
    // A display that was only asleep normally comes back in this first phase.
    const Result<bool> woke = co_await waitForScreen(wakePolls, token);
    if (!self)
        co_return failCancelled();
    if (!woke)
        co_return fail(woke.error());
    if (*woke)
        co_return Result<>{};
    // A display left from an earlier attempt that timed out is reused, so retries do not pile up
    // displays.
    if (!m_virtual) {
        auto created = m_system->createVirtualDisplay();
        if (!created)
            co_return fail(created.error());
        m_virtual = std::move(*created);
    }
    m_system->declareUserActivity();
    // At the default interval this phase lasts about 24 x 100 ms = 2.4 s, against 1.2 s for
    // waking.
    const Result<bool> shown = co_await waitForScreen(virtualPolls, token);
    if (!self)
        co_return failCancelled();
    if (!shown)
        co_return fail(shown.error());
    if (*shown)
        co_return Result<>{};
    co_return failUser(description(Failure::unavailable));
}

QCoro::Task<Result<bool>> TaskDisplay::waitForScreen(int polls, CancelToken token)
{
    const QPointer<TaskDisplay> self(this);
    for (int poll = 0; poll < polls; ++poll) {
        if (token.isCancelled())
            co_return failCancelled();
        if (m_system->displayOn())
            co_return true;
        const bool slept = co_await sleepFor(m_clock, m_pollInterval, token);
        if (!self || !slept)
            co_return failCancelled();
    }
    if (token.isCancelled())
        co_return failCancelled();
    // One more check follows the last pause, so 12 polls mean up to 13 checks.
    co_return m_system->displayOn();
}

void TaskDisplay::releaseVirtualDisplay()
{
    // Moving the handle out empties m_virtual before invalidate() runs, so a repeated release
    // finds nothing to do.
    if (auto held = std::move(m_virtual))
        held->invalidate();
}

} // namespace marl
