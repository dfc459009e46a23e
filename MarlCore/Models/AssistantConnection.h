#pragma once

namespace marl {

// The assistant socket's connection as the conversation state shows it.
enum class AssistantConnection { closed, connecting, connected, reconnecting, offline };

} // namespace marl
