#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace marl {

// Lid-closed mode as the home views and the menu-bar panel see it: the phase the lid-closed page
// shows, the chosen mode and what a one-click start needs, and the three calls they make.
class HomeAwakeControl : public QObject
{
    Q_OBJECT
public:
    enum class Mode { off, timed, untilTurnedOff, whileTasksRun };
    enum class Helper { notRegistered, requiresApproval, enabled, unavailable };

    struct Phase {
        enum class Kind { off, starting, stopping, active, needsApproval, waiting, failed, unavailable };
        Kind kind = Kind::off;
        QString message; // waiting, failed and unavailable only
        bool operator==(const Phase &) const = default;
    };

    struct Summary {
        Phase phase;
        Mode mode = Mode::off;
        bool acknowledgedSafety = false;
        Helper helper = Helper::notRegistered;
        std::optional<double> remaining; // seconds left of a timed hold
        bool lidClosed = false;
        bool operator==(const Summary &) const = default;
    };

    using QObject::QObject;

    virtual Summary summary() const = 0;
    virtual void turnOn(Mode mode, std::optional<double> duration) = 0;
    virtual void turnOff() = 0;
    virtual void extend(double seconds) = 0;

signals:
    void changed();
};

} // namespace marl
