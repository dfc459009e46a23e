#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace marl {

// The reply of hold, release and status: the helper's status JSON (absent only when it could not
// be encoded) and, when the command was refused or failed, the sentence that says why. On the bus
// it travels as one a{sv} map with the optional members "data" (ay) and "message" (s).
struct AwakeReply {
    std::optional<QByteArray> data;
    std::optional<QString> message;

    bool operator==(const AwakeReply &) const = default;

    QVariantMap toMap() const;
    // Nothing when a member has the wrong type.
    static std::optional<AwakeReply> fromMap(const QVariantMap &map);
};

} // namespace marl
