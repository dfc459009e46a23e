#pragma once

#include "AppModel/AppModelTypes.h"
#include "Analytics/LocalStats.h"
#include "AwakeControl/AwakePagePhase.h"
#include "Connector/AssistantInstall.h"
#include "Models/AssistantProvider.h"
#include "Models/MacDevice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The texts, colours and choices of the profile page and its settings sections, from the model's
// state. Colours are named by their palette name ("accent", "danger", ...).
namespace marl::profileText {

// The account header's name line: the display name, or "Marl" signed out.
QString headerName(bool signedIn, const QString &displayName);

// One cell of the statistics strip.
struct StatCell {
    QString value;
    QString label;
    bool operator==(const StatCell &) const = default;
};
// "0 days", "1 day", "2 days".
QString streakText(int days);
QList<StatCell> statCells(const LocalStats &stats, const QDateTime &today);

// "Your Macs": which row is this computer, its status, dot and whether it offers the archive.
bool isThisMac(const MacDevice &device, const std::optional<QString> &configDeviceId);
QString macStatus(const MacDevice &device);
QString macDotColor(const MacDevice &device);
bool macArchivable(const MacDevice &device, bool thisMac);
QString archiveMessage(const QString &name);

// "This Mac" section.
QString nameText(const std::optional<MacDevice> &device, const std::optional<QString> &computerName);
QString linkText(LinkState::Kind kind);
QString linkColor(LinkState::Kind kind);
// The "Last error" row: only off the connected link, for a status file with a non-empty error.
bool showsLastError(const std::optional<QString> &lastError, LinkState::Kind kind);
enum class ConnectorButton { none, start, stop };
ConnectorButton connectorButton(LinkState::Kind kind);
QString phaseText(const AwakePagePhase &phase);

// "Assistants" section rows.
struct AssistantRow {
    QString state;
    QString color;
    QString help;
    bool operator==(const AssistantRow &) const = default;
};
AssistantRow assistantRow(AssistantProvider provider, const std::optional<AssistantInstall> &install);

// "Account" section.
QString signedInAs(bool signedIn, const QString &email, const QString &displayName);
QString serviceText(const QString &environmentKind);

// The website's address with one more path component, never doubling a slash.
QUrl websitePage(const QUrl &website, const QString &component);
// "macapp", or "macappdev" in the development environment.
QString guideComponent(const QString &environmentKind);
// The support mailbox as a mailto address; empty for an address that is not one.
QUrl supportAddress(const QString &email);

} // namespace marl::profileText
