#pragma once

#include "Broker/ComputerStatus.h"
#include "Broker/LeaseBook.h"
#include "Broker/StopReason.h"

#include <QPointF>
#include <QRectF>

#include <variant>

namespace marl {

enum class ScrollDirection { up, down, left, right };
inline constexpr std::array allScrollDirections{ScrollDirection::up, ScrollDirection::down, ScrollDirection::left,
                                                ScrollDirection::right};
QString rawValue(ScrollDirection direction);
template<>
std::optional<ScrollDirection> fromRaw<ScrollDirection>(const QString &raw);

// The action an input operation announces to the on-screen agent cursor.
namespace CursorAction {
struct Scroll {
    ScrollDirection direction;
    bool operator==(const Scroll &) const = default;
};
struct Press {
    bool operator==(const Press &) const = default;
};
struct Write {
    bool operator==(const Write &) const = default;
};
struct Key {
    bool operator==(const Key &) const = default;
};
struct PointClick {
    bool operator==(const PointClick &) const = default;
};
using Value = std::variant<Scroll, Press, Write, Key, PointClick>;
} // namespace CursorAction

// Cues for the on-screen agent cursor.
namespace CursorCue {
struct Reading {
    QRectF window;
    bool operator==(const Reading &) const = default;
};
struct Moving {
    QPointF to;
    CursorAction::Value action;
    bool operator==(const Moving &) const = default;
};
struct Acting {
    CursorAction::Value action;
    bool operator==(const Acting &) const = default;
};
struct Finished {
    CursorAction::Value action;
    ComputerStatus status;
    bool operator==(const Finished &) const = default;
};
struct Asking {
    QPointF at;
    bool operator==(const Asking &) const = default;
};
using Value = std::variant<Reading, Moving, Acting, Finished, Asking>;
} // namespace CursorCue

// What the broker tells its host, synchronously on the broker's thread.
namespace BrokerEvent {
struct LeaseChanged {
    std::optional<LeaseSummary> summary;
    bool operator==(const LeaseChanged &) const = default;
};
struct LeaseEnded {
    QString taskId;
    StopReason reason;
    bool operator==(const LeaseEnded &) const = default;
};
struct Target {
    QString appName;
    QRectF frame;
    bool operator==(const Target &) const = default;
};
struct Cursor {
    CursorCue::Value cue;
    bool operator==(const Cursor &) const = default;
};
using Value = std::variant<LeaseChanged, LeaseEnded, Target, Cursor>;
} // namespace BrokerEvent

} // namespace marl
