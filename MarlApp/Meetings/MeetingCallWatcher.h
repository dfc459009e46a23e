#pragma once

#include "Meetings/MeetingCallScanner.h"
#include "Meetings/MeetingCalls.h"
#include "Runtime/CancelToken.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

class Clock;

// Looks at the computer every `interval` (3 s; the recorder makes it 1.5 s while it records) for
// processes recording from an input, and hands each reading to its owner. The scan runs off the
// main thread; the reading is delivered on it. Scans never overlap.
class MeetingCallWatcher : public QObject {
    Q_OBJECT
public:
    struct Reading {
        QList<MeetingCall> calls; // as MeetingCalls::calls gives them
        QSet<QString> onMic;      // every call application with a process on an input

        bool operator==(const Reading &) const = default;
    };

    explicit MeetingCallWatcher(Clock &clock, std::shared_ptr<MeetingCallScanner> scanner = MeetingCallScanner::system(),
                                QObject *parent = nullptr);
    ~MeetingCallWatcher() override;

    std::function<void(const Reading &)> onReading;
    // Asked before and after each scan; a new watcher's answers false.
    std::function<bool()> isEnabled = [] { return false; };
    // The calendar event current now, asked once per scan.
    std::function<std::optional<MeetingEvent>()> event = [] { return std::optional<MeetingEvent>(); };
    // Read again before every wait.
    std::chrono::milliseconds interval{3000};

    // Starts the polling loop unless it runs; the first scan comes at once.
    void start();
    // Ends the loop (a scan in flight delivers nothing).
    void cancel();
    bool isRunning() const { return m_running; }

    // One reading from one scan.
    static Reading reading(const MeetingCallScan &scan, const std::optional<MeetingEvent> &event);

private:
    static QCoro::Task<> loop(QPointer<MeetingCallWatcher> self, CancelToken token);
    QCoro::Task<> read(CancelToken token);

    Clock &m_clock;
    std::shared_ptr<MeetingCallScanner> m_scanner;
    std::unique_ptr<CancelSource> m_task;
    bool m_running = false;
};

} // namespace marl
