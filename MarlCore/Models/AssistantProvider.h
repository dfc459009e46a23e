#pragma once

#include "Models/RawValue.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace marl {

// The coding assistants, in declaration order (also the order of allAssistantProviders).
enum class AssistantProvider { claude, codex, grok };

inline constexpr std::array<AssistantProvider, 3> allAssistantProviders{
    AssistantProvider::claude, AssistantProvider::codex, AssistantProvider::grok};

// "claude", "codex", "grok"; also the provider's identity.
QString rawValue(AssistantProvider provider);
template<>
std::optional<AssistantProvider> fromRaw<AssistantProvider>(const QString &raw);

QString displayName(AssistantProvider provider);

inline size_t qHash(AssistantProvider provider, size_t seed = 0) noexcept
{
    return ::qHash(int(provider), seed);
}

// The provider named by an in-chat connect link 'marl://connect?target=<assistant>'; only
// "claude" and "codex" can be connected this way.
std::optional<AssistantProvider> assistantProviderFromConnectLink(const QUrl &link);

} // namespace marl
