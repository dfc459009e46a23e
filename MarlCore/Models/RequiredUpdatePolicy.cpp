#include "Models/RequiredUpdatePolicy.h"

namespace marl {

namespace {

// The digits without leading zeros, or nothing when the text is empty or holds anything else.
std::optional<QByteArray> significantDigits(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    for (char c : bytes) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    qsizetype start = 0;
    while (start < bytes.size() && bytes[start] == '0')
        ++start;
    return bytes.mid(start);
}

} // namespace

RequiredUpdatePolicy::RequiredUpdatePolicy(QString installed, std::optional<QString> required)
    : installedBuild(std::move(installed))
{
    if (required && newer(*required, installedBuild))
        requiredBuild = std::move(required);
}

bool RequiredUpdatePolicy::newer(const QString &candidate, const QString &reference)
{
    const auto a = significantDigits(candidate);
    const auto b = significantDigits(reference);
    if (!a || !b)
        return false;
    if (a->size() != b->size())
        return a->size() > b->size();
    return *a > *b;
}

void RequiredUpdatePolicy::found(const QString &build)
{
    if (!newer(build, installedBuild))
        return;
    if (!requiredBuild || newer(build, *requiredBuild))
        requiredBuild = build;
}

} // namespace marl
