#pragma once

#include <QObject>

namespace marl {

// Tells when the computer is about to sleep, and can hold that sleep back for a moment while
// work that must end first finishes (the login manager waits a few seconds at most).
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepMonitor() override;

    // While on, an announced sleep waits until it is turned off again.
    virtual void setDelaying(bool delaying) = 0;
    virtual bool delaying() const = 0;

signals:
    // The computer is about to sleep.
    void willSleep();
    // It woke up again.
    void woke();
};

} // namespace marl
