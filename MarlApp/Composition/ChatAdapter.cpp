/*
 * Builds the chat client on the backend and the chat store on that client, and resets the store
 * for the new owner when the account changes.
 */
#include "Composition/ChatAdapter.h"

#include "Analytics/MacAnalytics.h"
#include "Chat/MarlChatClient.h"
#include "Chat/MarlChatStore.h"

#include <QUrl>

namespace marl {

ChatAdapter::ChatAdapter(const BackendClient &backend, Clock &clock, MacAnalytics &analytics)
    : m_client(std::make_unique<MarlChatClient>(backend))
{
    // Both hooks copy this pointer, so the analytics object must outlive the store that receives
    // them.
    MacAnalytics *recorder = &analytics;
    MarlChatStore::Analytics hooks{
        [recorder] { return recorder->context(); },
        [recorder](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) { recorder->capture(event, properties); },
    };
    m_store = std::make_unique<MarlChatStore>(*m_client, clock, std::move(hooks));
}

ChatAdapter::~ChatAdapter() = default;

void ChatAdapter::accountChanged(const std::optional<QString> &owner)
{
    m_store->reset(owner);
}

} // namespace marl
