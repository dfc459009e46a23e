#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace marl {

// The marker (.marl-bundle.json) naming the version of the connector installed under "current".
struct ConnectorBundleMarker {
    QString version;
    bool operator==(const ConnectorBundleMarker &) const = default;

    static std::optional<ConnectorBundleMarker> decode(const QByteArray &bytes);
};

} // namespace marl
