#pragma once

#include "Models/RawValue.h"

#include <QString>

namespace marl {

// The web sign-in providers; the raw value is the name sent to the hosted service.
enum class OAuthProvider { apple, google };

QString rawValue(OAuthProvider provider); // "apple", "google"
template<>
std::optional<OAuthProvider> fromRaw<OAuthProvider>(const QString &raw);
QString displayName(OAuthProvider provider); // "Apple", "Google"

} // namespace marl
