#include "Broker/BrokerProtocol.h"

#include "Broker/BrokerToken.h"
#include "Broker/ComputerCoding.h"
#include "Runtime/Text.h"

namespace marl {

QString rawValue(HelloError error)
{
    switch (error) {
    case HelloError::badToken: return QStringLiteral("bad_token");
    case HelloError::badPeer: return QStringLiteral("bad_peer");
    case HelloError::badVersion: return QStringLiteral("bad_version");
    }
    return {};
}

namespace BrokerProtocol {

namespace {

ProtocolViolation violation(const char *reason)
{
    return ProtocolViolation{QString::fromLatin1(reason)};
}

QString cutOp(const QString &op)
{
    // A text of at most 64 code units has at most 64 characters: skip the grapheme walk.
    return op.size() <= 64 ? op : text::graphemePrefix(op, 64);
}

} // namespace

std::expected<ClientFrame, ProtocolViolation> parse(QByteArrayView line)
{
    if (line.size() > maxLineBytes)
        return std::unexpected(violation("line too long"));
    const std::optional<ComputerJSON> value = ComputerJSON::decodeObject(line);
    if (!value)
        return std::unexpected(violation("not a JSON object"));
    const ComputerJSON *type = (*value)[QStringLiteral("type")];
    if (!type || !type->string())
        return std::unexpected(violation("unknown frame type"));

    if (*type->string() == u"hello") {
        const ComputerJSON *version = (*value)[QStringLiteral("version")];
        const std::optional<qint64> number = version ? version->intValue() : std::nullopt;
        if (!number)
            return std::unexpected(violation("hello without a version"));
        const ComputerJSON *token = (*value)[QStringLiteral("token")];
        return HelloFrame{*number, token && token->string() ? *token->string() : QString()};
    }
    if (*type->string() == u"request") {
        const ComputerJSON *id = (*value)[QStringLiteral("id")];
        if (!id || !id->string() || !isRequestId(*id->string()))
            return std::unexpected(violation("request without a valid id"));
        const ComputerJSON *op = (*value)[QStringLiteral("op")];
        const ComputerJSON *params = (*value)[QStringLiteral("params")];
        return BrokerRequest{*id->string(), op && op->string() ? cutOp(*op->string()) : QString(),
                             params ? *params : ComputerJSON(ComputerJSON::Object{})};
    }
    return std::unexpected(violation("unknown frame type"));
}

bool isRequestId(const QString &text)
{
    if (text.isEmpty() || text.size() > maxRequestIdLength)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 33 || c.unicode() > 126)
            return false;
    }
    return true;
}

std::optional<HelloError> checkHello(qint64 helloVersion, const QString &token, const QString &expectedToken,
                                     bool peerAllowed)
{
    if (helloVersion != version)
        return HelloError::badVersion;
    if (!peerAllowed)
        return HelloError::badPeer;
    if (!BrokerToken::matches(token, expectedToken))
        return HelloError::badToken;
    return std::nullopt;
}

QByteArray helloOK(const QString &appVersion)
{
    return ComputerCoding::line(ComputerJSON::object(
        {{QStringLiteral("type"), "hello_ok"}, {QStringLiteral("version"), version}, {QStringLiteral("appVersion"), appVersion}}));
}

QByteArray helloError(HelloError error)
{
    return ComputerCoding::line(
        ComputerJSON::object({{QStringLiteral("type"), "hello_error"}, {QStringLiteral("code"), rawValue(error)}}));
}

QByteArray responseLine(const QString &id, const BrokerResponse &response)
{
    return ComputerCoding::line(response.json(id));
}

} // namespace BrokerProtocol

} // namespace marl
