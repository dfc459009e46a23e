#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace marl {

// A three-part version; a suffix after the first "-" is ignored.
struct SemanticVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    auto operator<=>(const SemanticVersion &) const = default;

    static std::optional<SemanticVersion> parse(const QString &text);
    QString description() const;
};

} // namespace marl
