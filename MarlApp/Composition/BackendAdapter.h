/*
 * Declares the backend interface the application model calls, implemented on a client that is
 * borrowed and not owned. Calls return tasks, and failures come back inside the result.
 */
#pragma once

#include "AppModel/AppModelServices.h"

namespace marl {

class BackendClient;
struct AccountProfile;

// The service client as the application model uses it.
class BackendAdapter final : public AppModelBackend {
public:
    explicit BackendAdapter(const BackendClient &client);

    QCoro::Task<Result<MacSnapshot>> snapshot() override;
    // Has three outcomes to tell apart: a failure, a success without a profile, and a success with
    // the profile as JSON. Testing the outer result alone does not show that a profile exists.
    QCoro::Task<Result<std::optional<QJsonObject>>> profile(CancelToken token) override;
    QCoro::Task<Result<MacSnapshot>> approve(QString deviceId, bool allow) override;
    QCoro::Task<Result<MacSnapshot>> setConnection(QString deviceId, bool enabled) override;
    QCoro::Task<Result<MacSnapshot>> archiveDevice(QString deviceId) override;
    QCoro::Task<Result<MacSnapshot>> removeDevice(QString deviceId) override;
    QCoro::Task<Result<MacSnapshot>> select(MacSession session) override;
    QCoro::Task<Result<MacSnapshot>> answer(PendingDecision decision, DecisionAnswer answer) override;
    QCoro::Task<Result<MacSnapshot>> startSession(QJsonObject body, std::chrono::milliseconds timeout) override;
    QCoro::Task<Result<QString>> createPairingCode() override;
    QCoro::Task<Result<AssistantConversationState>> readSession(MacSession session) override;
    QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString> query,
                                         std::optional<QJsonObject> body, std::chrono::milliseconds timeout) override;

    // The profile in the form the service sends it (absent members left out).
    static QJsonObject profileJson(const AccountProfile &profile);

private:
    // Must outlive the adapter and the tasks started through it. Being const, it limits the
    // adapter to the client's const methods.
    const BackendClient &m_client;
};

} // namespace marl
