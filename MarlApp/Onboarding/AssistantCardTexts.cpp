/*
 * Turns an assistant's connection status and the state of its local tools into the card's texts,
 * colour names and button title. The functions keep no state and work from their arguments, so the
 * same row gives the same card. Most of the rules are ordered checks in which the first match
 * wins, so moving one changes what a row shows when several conditions hold.
 */
#include "Onboarding/AssistantCardTexts.h"

namespace marl::assistantCard {

namespace {

using Conn = AssistantConnectionStatus;

// Gate for letting the tools' state decide the label and colours: with a connected or view-only
// link, the link is shown even if the tools are missing or failed.
bool noLiveLink(const RowInput &row)
{
    return std::holds_alternative<Conn::Offline>(row.conn.value) || std::holds_alternative<Conn::NotConnected>(row.conn.value);
}

bool notInstalled(const RowInput &row)
{
    return std::holds_alternative<AssistantToolsStatus::NotInstalled>(row.state);
}

const AssistantToolsStatus::Failed *failed(const RowInput &row)
{
    return std::get_if<AssistantToolsStatus::Failed>(&row.state);
}

const Conn::Connected *connected(const RowInput &row)
{
    return std::get_if<Conn::Connected>(&row.conn.value);
}

} // namespace

bool needsTerminalSetup(AssistantProvider provider, const AssistantInstalls &installs, const ConnectorLocalState &local)
{
    if (provider != AssistantProvider::claude)
        return false;
    const auto claude = installs.find(AssistantProvider::claude);
    // The find() result must be tested against end() before it is dereferenced. Setup is needed
    // when an executable is known and the connector is connected, but the terminal is not yet
    // configured.
    return claude != installs.end() && claude->second.executable && local.connected() && !local.terminalConfigured;
}

QString label(const RowInput &row)
{
    // Tool problems come before the plain link states: a row that is both offline and not
    // installed reads "Not installed", not "Computer offline".
    if (noLiveLink(row) && notInstalled(row))
        return QStringLiteral("Not installed");
    if (noLiveLink(row) && failed(row))
        return QStringLiteral("Not set up");
    if (std::holds_alternative<Conn::ViewOnly>(row.conn.value))
        return QStringLiteral("View only");
    if (const auto *c = connected(row))
        return c->working >= 1 ? QStringLiteral("Working") : QStringLiteral("Connected");
    if (std::holds_alternative<Conn::Offline>(row.conn.value))
        return QStringLiteral("Computer offline");
    return QStringLiteral("Not connected");
}

QString detail(const RowInput &row)
{
    // From most to least specific: a terminal error hides everything else, and a live link's own
    // detail comes before the setup hint, so a connected row does not show that hint even when it
    // needs terminal setup.
    if (row.terminalError)
        return *row.terminalError;
    if (std::holds_alternative<Conn::ViewOnly>(row.conn.value) || connected(row))
        return row.conn.detail();
    if (row.needsTerminalSetup)
        return QStringLiteral("Connect new Claude terminal sessions to this Marl app.");
    if (notInstalled(row))
        return row.provider == AssistantProvider::claude
            ? QStringLiteral("Install the Claude app or Claude Code to use Marl tools.")
            : QStringLiteral("Install ChatGPT or the Codex command-line tool to use Marl tools.");
    if (const auto *f = failed(row))
        return f->message;
    // Reached when the tools are neither missing nor failed; other providers, and an offline
    // Claude, use the connection's own text below.
    if (row.provider == AssistantProvider::claude && std::holds_alternative<Conn::NotConnected>(row.conn.value))
        return QStringLiteral("No connected Claude sessions on this computer.");
    return row.conn.detail();
}

QString color(const RowInput &row)
{
    if (noLiveLink(row)) {
        if (notInstalled(row))
            return QStringLiteral("tertiary");
        if (failed(row))
            return QStringLiteral("danger");
        return QStringLiteral("secondary");
    }
    if (const auto *c = connected(row); c && c->working >= 1)
        return QStringLiteral("accent");
    // What remains is view only, or connected with no session working.
    return QStringLiteral("success");
}

QString detailColor(const RowInput &row)
{
    if (noLiveLink(row)) {
        if (notInstalled(row))
            return QStringLiteral("tertiary");
        // Milder than color(), which gives "danger" for the same failed row.
        if (failed(row))
            return QStringLiteral("warning");
    }
    return QStringLiteral("secondary");
}

QString action(const RowInput &row)
{
    // Unlike label(), this does not ask about the link: a connected row whose tools failed still
    // offers "Try again".
    if (row.needsTerminalSetup)
        return QStringLiteral("Connect terminal");
    if (notInstalled(row))
        return QStringLiteral("Check again");
    if (failed(row))
        return QStringLiteral("Try again");
    return {};
}

bool pulses(const RowInput &row)
{
    const auto *c = connected(row);
    return c && c->working >= 1;
}

QString percentColor(double p)
{
    // The limits are inclusive and tested from the top: 90 is "danger", 80 and 89.9 are "warning",
    // 79.9 is "secondary".
    if (p >= 90)
        return QStringLiteral("danger");
    if (p >= 80)
        return QStringLiteral("warning");
    return QStringLiteral("secondary");
}

QString barColor(double p)
{
    // Same limits as percentColor(), so text and bar change together; they differ below 80, where
    // the bar takes the accent colour.
    if (p >= 90)
        return QStringLiteral("danger");
    if (p >= 80)
        return QStringLiteral("warning");
    return QStringLiteral("accent");
}

QString offlineText(AssistantProvider provider)
{
    return QStringLiteral("Open ") + displayName(provider) + QStringLiteral(" on this computer, then refresh.");
}

QString unknownText(AssistantProvider provider)
{
    return QStringLiteral("Usage unknown. ") + displayName(provider) + QStringLiteral(" did not report limits for this account.");
}

AgentUsageReport outcome(const std::optional<QByteArray> &output)
{
    // Absent output and output that cannot be decoded end alike, as an unavailable report with no
    // windows.
    if (output)
        if (auto report = AgentUsageReport::decoded(*output))
            return *report;
    return AgentUsageReport{AgentUsageReport::Status::unavailable, {}};
}

} // namespace marl::assistantCard
