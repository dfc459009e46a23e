#pragma once

#include <QString>

#include <optional>
#include <set>
#include <variant>

namespace marl {

// Who is on the other end of a socket connection.
struct BrokerPeer {
    quint32 uid = 4294967295u;
    qint32 pid = 0;
    std::optional<QString> executable;
    bool operator==(const BrokerPeer &) const = default;
};

// Who may connect.
struct BrokerPeerExpectation {
    quint32 uid = 0;
    std::set<qint32> connectorPids;
    std::optional<QString> releasesDirectory;
    std::optional<QString> bundledRuntime;
    // Any process of the user; honoured only by development builds.
    bool allowProbeClient = false;
    bool operator==(const BrokerPeerExpectation &) const = default;
};

namespace BrokerPeerCheck {

struct Rejected {
    QString reason;
    bool operator==(const Rejected &) const = default;
};
struct Allowed {
    bool operator==(const Allowed &) const = default;
};
using Verdict = std::variant<Rejected, Allowed>;

// Whether this program lets a user setting admit any local client (the development flavour only).
bool probeClientSupported();
// The setting as this build honours it: always false in a production build.
bool allowProbeClient(bool userSetting);

Verdict evaluate(const BrokerPeer &peer, const BrokerPeerExpectation &expected);
// The rule itself, with the build's switch made explicit (for tests of both flavours).
Verdict evaluate(const BrokerPeer &peer, const BrokerPeerExpectation &expected, bool probeSupported);

std::set<qint32> connectorPids(std::optional<qint64> pid, std::optional<qint64> parentPid);
bool isConnectorRuntime(const QString &path, const std::optional<QString> &releases,
                        const std::optional<QString> &bundled);
bool socketPathFits(const QString &path);

// Reads the peer of a connected Unix-domain socket: credentials from the kernel, the executable
// resolved from the process. Unknown parts keep the values that refuse the peer.
BrokerPeer peerOf(int socketDescriptor);

} // namespace BrokerPeerCheck

} // namespace marl
