#pragma once

#include <QObject>

#include <optional>

namespace marl {

// The computer-control lease as the menu-bar panel sees it, and its one action.
class HomeComputerControl : public QObject
{
    Q_OBJECT
public:
    struct Lease {
        bool active = false; // false: paused
        bool operator==(const Lease &) const = default;
    };

    using QObject::QObject;

    virtual std::optional<Lease> lease() const = 0;
    virtual void stopLease() = 0;

signals:
    void changed();
};

} // namespace marl
