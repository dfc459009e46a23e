#pragma once

#include <QString>

#include <array>
#include <optional>

namespace marl {

// The main pages, in rail order; the raw text of each is its name.
enum class AppPage { home, timeline, meetings, sessions, projects, awake, profile };

inline constexpr std::array<AppPage, 7> kAllPages{AppPage::home, AppPage::timeline, AppPage::meetings,
                                                  AppPage::sessions, AppPage::projects, AppPage::awake,
                                                  AppPage::profile};

QString rawValue(AppPage page);
std::optional<AppPage> appPageFromRaw(const QString &raw);

} // namespace marl
