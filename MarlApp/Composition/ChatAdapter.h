#pragma once

#include "AppModel/AppModelServices.h"

#include <memory>

namespace marl {

class BackendClient;
class Clock;
class MacAnalytics;
class MarlChatClient;
class MarlChatStore;

// The chat client and store as the application builds them: the client on the one backend
// client, the store on the analytics recorder. It follows the signed-in account as a companion.
class ChatAdapter final : public AppModelCompanion {
public:
    ChatAdapter(const BackendClient &backend, Clock &clock, MacAnalytics &analytics);
    ~ChatAdapter() override;

    void accountChanged(const std::optional<QString> &owner) override;

    MarlChatStore &store() const { return *m_store; }

private:
    std::unique_ptr<MarlChatClient> m_client;
    std::unique_ptr<MarlChatStore> m_store;
};

} // namespace marl
