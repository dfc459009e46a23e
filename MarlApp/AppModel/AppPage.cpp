/*
 * Turns pages into their raw text and back. The switch is the single table for both directions,
 * since the reverse lookup compares its input with the text of each page in kAllPages.
 */
#include "AppModel/AppPage.h"

namespace marl {

QString rawValue(AppPage page)
{
    switch (page) {
    case AppPage::home: return QStringLiteral("home");
    case AppPage::timeline: return QStringLiteral("timeline");
    case AppPage::meetings: return QStringLiteral("meetings");
    case AppPage::sessions: return QStringLiteral("sessions");
    case AppPage::projects: return QStringLiteral("projects");
    case AppPage::awake: return QStringLiteral("awake");
    case AppPage::profile: return QStringLiteral("profile");
    }
    return {};
}

std::optional<AppPage> appPageFromRaw(const QString &raw)
{
    for (AppPage page : kAllPages) {
        // The match is exact and case-sensitive, so "Home" gives nullopt.
        if (rawValue(page) == raw)
            return page;
    }
    return std::nullopt;
}

} // namespace marl
