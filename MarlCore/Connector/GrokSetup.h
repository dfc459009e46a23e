#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Connecting the Grok assistant through an automation in the Cursor application: the request the
// user hands to Cursor's agent, a deep link carrying it, and the reading of what the user pastes
// back. Pure functions: no state, no files, no network; a pasted key is only returned.
namespace marl::GrokSetup {

struct Values {
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<QString> key;
    bool operator==(const Values &) const = default;
};

// Settings of this build: where the automations' webhooks live and the deep link's host.
inline const QString webhookHost = QStringLiteral("api.cursor.com");
inline const QString deepLinkHost = QStringLiteral("anysphere.cursor-deeplink");

extern const QString instructions;

std::optional<QUrl> cursorLink(const QString &prompt);
// The entry point for a paste: the whole reply block, a lone webhook URL or a lone key.
std::optional<Values> read(const QString &text);
// The structured reading of a reply with labelled lines.
std::optional<Values> parse(const QString &text);
QString cleanKey(const QString &text);

} // namespace marl::GrokSetup
