#pragma once

#include <QString>

#include <optional>

namespace marl {

// The exact, case-sensitive reverse of an enumeration's rawValue(); each enumeration with raw
// values specialises it next to its declaration: fromRaw<AssistantProvider>(u"codex").
template<typename E>
std::optional<E> fromRaw(const QString &raw);

} // namespace marl
