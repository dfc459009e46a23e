#pragma once

#include "Broker/BrokerResponse.h"
#include "Broker/ComputerJSON.h"
#include "Broker/ComputerOp.h"

#include <chrono>
#include <expected>
#include <variant>

namespace marl {

// One request as parsed from the socket; `op` is not yet checked against the operations.
struct BrokerRequest {
    QString id;
    QString op;
    ComputerJSON params;
    bool operator==(const BrokerRequest &) const = default;
};

struct HelloFrame {
    qint64 version = 0;
    QString token;
    bool operator==(const HelloFrame &) const = default;
};

// What a client can send: a hello or a request.
using ClientFrame = std::variant<HelloFrame, BrokerRequest>;

enum class HelloError { badToken, badPeer, badVersion };
QString rawValue(HelloError error);

// A frame the connection cannot go on after; the host closes it without a reply.
struct ProtocolViolation {
    QString reason;
    bool operator==(const ProtocolViolation &) const = default;
};

// The line-framed JSON protocol of the computer-control socket: pure functions, no I/O.
namespace BrokerProtocol {

inline constexpr qint64 version = 1;
inline constexpr qsizetype maxLineBytes = 450000;
inline constexpr qsizetype maxResultBytes = 400000;
inline constexpr std::chrono::milliseconds helloTimeout{2000};
inline constexpr qsizetype maxRequestIdLength = 128;

std::expected<ClientFrame, ProtocolViolation> parse(QByteArrayView line);
// 1 to 128 printable ASCII characters, no space. Task ids follow the same rule.
bool isRequestId(const QString &text);
std::optional<HelloError> checkHello(qint64 version, const QString &token, const QString &expectedToken,
                                     bool peerAllowed);
QByteArray helloOK(const QString &appVersion);
QByteArray helloError(HelloError error);
QByteArray responseLine(const QString &id, const BrokerResponse &response);

} // namespace BrokerProtocol

} // namespace marl
