/*
 * Carries the application model's backend calls to the service client. Most calls go straight to
 * the client's method of the same name and return its task. Fetching the profile and starting a
 * session are coroutines here: they send a request, pass on a failure early and then convert the
 * reply bytes. The adapter keeps no state besides the client reference.
 */
#include "Composition/BackendAdapter.h"

#include "Environment/AccountProfile.h"
#include "Environment/BackendClient.h"
#include "Models/MacSnapshotDecoder.h"

namespace marl {

BackendAdapter::BackendAdapter(const BackendClient &client) : m_client(client) {}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::snapshot()
{
    return m_client.snapshot();
}

QCoro::Task<Result<std::optional<QJsonObject>>> BackendAdapter::profile(CancelToken token)
{
    // The limit is fixed at 15 seconds here, while startSession and send take theirs from the
    // caller. This is also the one request that carries a cancel token.
    const auto data = co_await m_client.send(QStringLiteral("GET"), QStringLiteral("profile"), {}, std::nullopt, {},
                                             std::chrono::seconds(15), std::nullopt, std::nullopt, token);
    if (!data)
        co_return fail(data.error());
    const auto decoded = BackendClient::decodeProfile(*data);
    if (!decoded)
        co_return fail(decoded.error());
    // The reply decoded well but holds no profile, which is a success with an empty optional.
    // Returning a failure here would make it look like a broken request.
    if (!*decoded)
        co_return std::optional<QJsonObject>();
    // The first star opens the result and the second the optional, which is why both checks above
    // must come first.
    co_return std::optional<QJsonObject>(profileJson(**decoded));
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::approve(QString deviceId, bool allow)
{
    return m_client.approve(std::move(deviceId), allow);
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::setConnection(QString deviceId, bool enabled)
{
    return m_client.setConnection(std::move(deviceId), enabled);
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::archiveDevice(QString deviceId)
{
    return m_client.archiveDevice(std::move(deviceId));
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::removeDevice(QString deviceId)
{
    return m_client.removeDevice(std::move(deviceId));
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::select(MacSession session)
{
    return m_client.select(std::move(session));
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::answer(PendingDecision decision, DecisionAnswer answer)
{
    return m_client.answer(std::move(decision), std::move(answer));
}

QCoro::Task<Result<MacSnapshot>> BackendAdapter::startSession(QJsonObject body, std::chrono::milliseconds timeout)
{
    // The body and the timeout are by-value parameters of this coroutine, so they live in its
    // frame and stay valid during the wait.
    const auto data = co_await m_client.send(QStringLiteral("POST"), QStringLiteral("mac/sessions"), {}, body, {}, timeout);
    if (!data)
        co_return fail(data.error());
    co_return MacSnapshotDecoder::decode(*data);
}

QCoro::Task<Result<QString>> BackendAdapter::createPairingCode()
{
    return m_client.createPairingCode();
}

QCoro::Task<Result<AssistantConversationState>> BackendAdapter::readSession(MacSession session)
{
    return m_client.readSession(std::move(session));
}

QCoro::Task<Result<QByteArray>> BackendAdapter::send(QString method, QString path, QMap<QString, QString> query,
                                                     std::optional<QJsonObject> body, std::chrono::milliseconds timeout)
{
    // The reply goes back as raw bytes, so unlike in startSession the caller does the decoding.
    return m_client.send(std::move(method), std::move(path), std::move(query), std::move(body), {}, timeout);
}

QJsonObject BackendAdapter::profileJson(const AccountProfile &profile)
{
    QJsonObject o;
    // Each member is tested before it is read. A profile with only a name gives an object with the
    // single key "name", and one with nothing set gives an empty object, which still differs from
    // the empty optional for no profile.
    if (profile.name)
        o.insert(QStringLiteral("name"), *profile.name);
    if (profile.avatarSource)
        o.insert(QStringLiteral("avatarSource"), *profile.avatarSource);
    if (profile.avatarUrl)
        o.insert(QStringLiteral("avatarUrl"), *profile.avatarUrl);
    if (profile.avatarUrlExpiresAt)
        o.insert(QStringLiteral("avatarUrlExpiresAt"), *profile.avatarUrlExpiresAt);
    return o;
}

} // namespace marl
