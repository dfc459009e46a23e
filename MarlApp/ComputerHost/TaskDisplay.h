#pragma once

#include "ComputerHost/TaskDisplayPreparing.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace marl {

// A virtual display while it exists; invalidate() removes it.
class TaskDisplayHandle {
public:
    virtual ~TaskDisplayHandle() = default;
    virtual void invalidate() = 0;
};

// The display operations a task display needs of the desktop.
class TaskDisplaySystem {
public:
    virtual ~TaskDisplaySystem() = default;
    // Some display is on and awake, and it is not the built-in panel while the lid is closed.
    virtual bool displayOn() = 0;
    // Wakes the displays the way a key press does.
    virtual void declareUserActivity() = 0;
    // A new virtual display, or the sentence saying why none could be made.
    virtual Result<std::unique_ptr<TaskDisplayHandle>> createVirtualDisplay() = 0;
};

// Makes a screen available for a task: wakes the displays and waits for one; when none comes
// (the lid is closed), creates a virtual display and waits for that one. The virtual display is
// kept and reused until it is released. Main thread; waits on the given clock.
class TaskDisplay final : public QObject, public TaskDisplayPreparing {
    Q_OBJECT
public:
    enum class Failure { unavailable };

    static constexpr int wakePolls = 12;
    static constexpr int virtualPolls = 24;
    static constexpr std::chrono::milliseconds defaultPollInterval{100};

    TaskDisplay(std::unique_ptr<TaskDisplaySystem> system, Clock &clock,
                std::chrono::milliseconds pollInterval = defaultPollInterval, QObject *parent = nullptr);
    ~TaskDisplay() override;

    QCoro::Task<Result<>> prepare(CancelToken token = {}) override;
    void releaseVirtualDisplay() override;

    bool hasVirtualDisplay() const { return m_virtual != nullptr; }
    static QString description(Failure failure);

private:
    // True as soon as a screen is usable within `polls` pauses, else the last check's answer;
    // Cancelled when the token is.
    QCoro::Task<Result<bool>> waitForScreen(int polls, CancelToken token);

    std::unique_ptr<TaskDisplaySystem> m_system;
    Clock &m_clock;
    std::chrono::milliseconds m_pollInterval;
    std::unique_ptr<TaskDisplayHandle> m_virtual;
};

} // namespace marl
