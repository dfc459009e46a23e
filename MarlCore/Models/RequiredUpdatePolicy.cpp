#include "Models/RequiredUpdatePolicy.h"

namespace marl {

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QStringView withoutLeadingZeros(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    return QStringView(text).mid(i);
}

} // namespace

RequiredUpdatePolicy::RequiredUpdatePolicy(QString installedBuild, const std::optional<QString> &requiredBuild)
    : m_installedBuild(std::move(installedBuild))
{
    if (requiredBuild && newer(*requiredBuild, m_installedBuild))
        m_requiredBuild = requiredBuild;
}

bool RequiredUpdatePolicy::newer(const QString &candidate, const QString &reference)
{
    // Digits only, compared by length and then digit by digit, so no build number overflows.
    if (candidate.isEmpty() || reference.isEmpty() || !allDigits(candidate) || !allDigits(reference))
        return false;
    const QStringView a = withoutLeadingZeros(candidate);
    const QStringView b = withoutLeadingZeros(reference);
    if (a.size() != b.size())
        return a.size() > b.size();
    return a.compare(b) > 0;
}

void RequiredUpdatePolicy::found(const QString &build)
{
    if (!newer(build, m_installedBuild))
        return;
    if (!m_requiredBuild || newer(build, *m_requiredBuild))
        m_requiredBuild = build;
}

} // namespace marl
