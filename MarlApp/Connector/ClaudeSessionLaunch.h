#pragma once

#include "Models/MacSession.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace marl {

// One attempt to start a Claude Code session in a terminal, followed until the new session shows
// up among this computer's sessions, fails, or is given up after its deadline.
struct ClaudeSessionLaunch {
    struct Idle {
        bool operator==(const Idle &) const = default;
    };
    struct Waiting {
        bool operator==(const Waiting &) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut &) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed &) const = default;
    };
    using Phase = std::variant<Idle, Waiting, TimedOut, Failed>;

    struct Pending {
        QUuid id;
        QString device;
        QDateTime deadline;
        bool operator==(const Pending &) const = default;
    };

    Phase phase = Idle{};
    std::optional<Pending> pending;

    bool operator==(const ClaudeSessionLaunch &) const = default;

    // True when the launched session has appeared.
    bool observe(const QList<MacSession> &sessions, const std::optional<QString> &deviceID, const QDateTime &now);
    // Ends the launch with this id as failed; a stale failure of an earlier launch is ignored.
    void fail(const QUuid &id, const QString &message);
};

} // namespace marl
