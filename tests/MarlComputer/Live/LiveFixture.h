#pragma once

#include "Adapters/Linux/LiveAccessibility.h"
#include "Adapters/Linux/X11Windows.h"
#include "Windows/X11Desktop.h"

#include "TestDesktop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

#include <QCoroTask>

#include <functional>

namespace marl::testing {

// The window the accessibility bus reports for a process, once its application registered and
// the window manager shows the window. A program starting on a busy machine takes many seconds
// to register and lay its window out; the bound is for one that never shows it.
// `ended` ends the wait early (the process exited).
inline std::optional<AXWindowInfo> waitForWindow(LiveAccessibility &ax, qint64 pid, const QString &title = {},
                                                 const std::function<bool()> &ended = {})
{
    std::optional<AXWindowInfo> window;
    const auto x11 = X11Windows::desktop();
    bool gone = false;
    (void)QTest::qWaitFor(
        [&] {
            if (ended && ended()) {
                gone = true;
                return true;
            }
            for (const AXWindowInfo &w : ax.windows(qint32(pid))) {
                // Before the program registers on the bus its X11 window stands in for it.
                if (!w.accessible || (!title.isEmpty() && w.title != title))
                    continue;
                const auto shown = x11 ? X11Windows::addressed(*x11, pid, w.frame, w.title) : std::nullopt;
                if (shown && shown->viewable && !shown->hidden) {
                    window = w;
                    return true;
                }
            }
            return false;
        },
        60000);
    if (!window && !gone) {
        const auto bus = AtspiBus::shared();
        qWarning() << "no window for" << pid << "bus" << bool(bus);
        if (bus) {
            for (const AtspiRef &a : bus->applications())
                qWarning() << "  app" << a.service << bus->pidOf(a.service).value_or(-1);
        }
        for (const AXWindowInfo &w : ax.windows(qint32(pid)))
            qWarning() << "  ax window" << w.title << w.frame;
        if (x11) {
            qWarning() << "  managed windows" << x11->clients().size();
            for (const auto &w : X11Windows::of(*x11, pid))
                qWarning() << "  x11 window" << w.title << w.frame << w.viewable << w.hidden;
        }
    }
    return window;
}

// Raises the process's window until the window manager has given it the focus. On a busy machine
// the window first read may be replaced or moved before it settles, and the window manager
// activates it only once it handles the raise's message, so each try reads the windows again and
// only the focus itself ends the wait.
inline bool raiseUntilFocused(LiveAccessibility &ax, qint64 pid)
{
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return false;
    QElapsedTimer sinceRaise;
    return QTest::qWaitFor(
        [&] {
            if (const auto focus = x11->focusClient(); focus && x11->pid(*focus) == pid)
                return true;
            if (sinceRaise.isValid() && sinceRaise.elapsed() < 500)
                return false;
            sinceRaise.start();
            for (const AXWindowInfo &w : ax.windows(qint32(pid))) {
                if (w.accessible && ax.raise(w.handle) == AXCallResult::success)
                    break;
            }
            return false;
        },
        30000);
}

// A machine kept busy while the object lives, as a CI machine running builds beside the live tests
// is: busy loops at a low priority, `perCore` for each processor, so the programs under test
// answer late. Only the loops it started are stopped, each by its own process.
class BusyMachine {
public:
    explicit BusyMachine(unsigned perCore = 2, int niceness = 5)
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency()) * perCore;
        for (unsigned i = 0; i < count; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->setProgram(QStringLiteral("nice"));
            loop->setArguments({QStringLiteral("-n"), QString::number(niceness), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("while :; do :; done")});
            loop->start();
            if (loop->waitForStarted(5000))
                m_loops.push_back(std::move(loop));
        }
    }
    ~BusyMachine()
    {
        for (const auto &loop : m_loops)
            loop->kill();
        for (const auto &loop : m_loops)
            loop->waitForFinished(5000);
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;
    std::size_t loops() const { return m_loops.size(); }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

inline const AXTreeItem *find(const AXTreeRead &read, const QString &role, const QString &label)
{
    for (const AXTreeItem &item : read.items) {
        if (item.info.role == role && item.info.label == label)
            return &item;
    }
    return nullptr;
}
// The item points into the read: a read that ends with the call would leave it dangling.
const AXTreeItem *find(AXTreeRead &&read, const QString &role, const QString &label) = delete;

inline QString hexText(const QString &line)
{
    return QString::fromUtf8(QByteArray::fromHex(line.toLatin1()));
}

template<typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace marl::testing
