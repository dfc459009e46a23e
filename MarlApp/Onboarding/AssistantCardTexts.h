#pragma once

#include "Connector/AssistantInstall.h"
#include "Connector/ConnectorLocalState.h"
#include "Models/AgentUsageReport.h"
#include "Models/AssistantConnectionStatus.h"
#include "Models/AssistantToolsStatus.h"

#include <QString>

#include <optional>

// The rules of the assistants card's rows and of the usage-limits section, from the model's
// state. Colours are named by their palette name.
namespace marl::assistantCard {

struct RowInput {
    AssistantProvider provider = AssistantProvider::claude;
    AssistantToolsStatus::State state = AssistantToolsStatus::NotInstalled{};
    AssistantConnectionStatus conn;
    bool needsTerminalSetup = false;
    std::optional<QString> terminalError;
};

// Claude with a program, the connector live and its terminal setup not written yet.
bool needsTerminalSetup(AssistantProvider provider, const AssistantInstalls &installs, const ConnectorLocalState &local);
QString label(const RowInput &row);
QString detail(const RowInput &row);
QString color(const RowInput &row);
QString detailColor(const RowInput &row);
// "Connect terminal", "Check again", "Try again", or empty for none.
QString action(const RowInput &row);
bool pulses(const RowInput &row);

// The usage section.
QString percentColor(double usedPercent);
QString barColor(double usedPercent);
QString offlineText(AssistantProvider provider);
QString unknownText(AssistantProvider provider);
// A load's outcome: the report, or the unavailable report for anything that failed.
AgentUsageReport outcome(const std::optional<QByteArray> &output);

} // namespace marl::assistantCard
