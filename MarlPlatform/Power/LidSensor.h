#pragma once

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace marl {

// The lid as the system reports it; either value is absent when it cannot be read.
struct LidReading {
    std::optional<bool> closed;
    // Closing the lid would make the computer sleep under the normal rules.
    std::optional<bool> causesSleep;

    bool operator==(const LidReading &) const = default;
};

// Where the lid is read, and a signal that it may have changed (read again to know). A read
// answers later: the system may be slow, and the caller's thread is the window's.
class LidSensor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<LidReading> read() = 0;
    // Starts watching for changes; does nothing the second time.
    virtual void start() = 0;

signals:
    void changed();
};

} // namespace marl
