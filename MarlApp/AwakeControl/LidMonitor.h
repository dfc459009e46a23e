#pragma once

#include "Power/LidSensor.h"
#include "Runtime/Clock.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace marl {

// The lid as lid-closed mode follows it: read by refresh(), and after each sign of a change read
// once more 1.5 seconds after the last one, telling onChange only when "closed" changed. Reads
// answer later (the main thread never waits on the system); a newer read replaces one still
// waiting.
class LidMonitor final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceDelay{1500};

    LidMonitor(LidSensor &sensor, Clock &clock, QObject *parent = nullptr);
    ~LidMonitor() override;

    bool closed() const { return m_closed; }
    bool lidCausesSleep() const { return m_causesSleep; }
    // Called with the new value when a debounced read finds "closed" changed.
    std::function<void(bool)> onChange;

    // Reads the lid and starts following it; does nothing the second time.
    void start();
    // Reads the lid, without telling onChange; the values change when the answer arrives.
    void refresh();

signals:
    void closedChanged();
    void lidCausesSleepChanged();

private:
    void scheduleRead();
    void debouncedRead();
    static QCoro::Task<void> readLid(QPointer<LidMonitor> self, LidSensor *sensor, quint64 read);
    void apply(const LidReading &reading);

    LidSensor &m_sensor;
    Clock &m_clock;
    bool m_started = false;
    bool m_closed = false;
    bool m_causesSleep = true;
    quint64 m_debounce = 0;
    quint64 m_read = 0;
    // A debounced read is owed onChange when the answer differs from this.
    std::optional<bool> m_noticeFrom;
};

} // namespace marl
