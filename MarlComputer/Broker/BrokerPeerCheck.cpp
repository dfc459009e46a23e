#include "Broker/BrokerPeerCheck.h"

#include "Runtime/BuildFlavour.h"

#include <QFile>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/types.h>

namespace marl::BrokerPeerCheck {

bool probeClientSupported()
{
    return BuildFlavour::development();
}

bool allowProbeClient(bool userSetting)
{
    return probeClientSupported() && userSetting;
}

Verdict evaluate(const BrokerPeer &peer, const BrokerPeerExpectation &expected)
{
    return evaluate(peer, expected, probeClientSupported());
}

Verdict evaluate(const BrokerPeer &peer, const BrokerPeerExpectation &expected, bool probeSupported)
{
    if (peer.uid != expected.uid)
        return Rejected{QStringLiteral("another user")};
    if (probeSupported && expected.allowProbeClient)
        return Allowed{};
    if (peer.pid < 2 || !expected.connectorPids.contains(peer.pid))
        return Rejected{QStringLiteral("not the connector process")};
    if (!peer.executable || !isConnectorRuntime(*peer.executable, expected.releasesDirectory, expected.bundledRuntime))
        return Rejected{QStringLiteral("not the connector runtime")};
    return Allowed{};
}

std::set<qint32> connectorPids(std::optional<qint64> pid, std::optional<qint64> parentPid)
{
    std::set<qint32> out;
    for (const auto &value : {pid, parentPid}) {
        if (value && *value >= 2 && *value <= 2147483647)
            out.insert(qint32(*value));
    }
    return out;
}

bool isConnectorRuntime(const QString &path, const std::optional<QString> &releases,
                        const std::optional<QString> &bundled)
{
    if (bundled && !bundled->isEmpty() && path == *bundled)
        return true;
    if (releases && releases->size() > 1 && releases->startsWith(u'/')) {
        QString folder = *releases;
        if (!folder.endsWith(u'/'))
            folder += u'/';
        const QStringList parts = path.split(u'/');
        if (!path.startsWith(folder) || parts.last() != u"node")
            return false;
        for (const QString &part : parts) {
            if (part == u".." || part == u".")
                return false;
        }
        return true;
    }
    return false;
}

bool socketPathFits(const QString &path)
{
    return path.toUtf8().size() <= 100;
}

BrokerPeer peerOf(int socketDescriptor)
{
    BrokerPeer peer;
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return peer;
    peer.uid = cred.uid;
    peer.pid = cred.pid > 0 ? cred.pid : 0;
    if (peer.pid > 0) {
        char resolved[PATH_MAX];
        const QByteArray link = "/proc/" + QByteArray::number(peer.pid) + "/exe";
        if (::realpath(link.constData(), resolved))
            peer.executable = QFile::decodeName(resolved);
    }
    return peer;
}

} // namespace marl::BrokerPeerCheck
