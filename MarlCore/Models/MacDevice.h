#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace marl {

// One of the user's Macs as the service lists it.
struct MacDevice {
    QString id;
    QString name;
    bool connected = false;
    bool connectionEnabled = true;
    bool transportConnected = false;
    bool pendingApproval = false;
    std::optional<QString> approvalCode; // three digits while approval is pending
    bool tokenExpired = false;
    QSet<QString> features;

    bool operator==(const MacDevice &) const = default;
};

} // namespace marl
