#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace marl {

// The named stages of a connector set-up run.
enum class ConnectorSetupStage {
    download,
    inspect,
    verifyPackage,
    install,
    findAssistants,
    pairingCode,
    pair,
    registerService,
    start,
    claudeShortcut,
    verifyConnection,
};

namespace ConnectorSetupStages {

inline constexpr std::array<ConnectorSetupStage, 11> allCases{
    ConnectorSetupStage::download,        ConnectorSetupStage::inspect,      ConnectorSetupStage::verifyPackage,
    ConnectorSetupStage::install,         ConnectorSetupStage::findAssistants, ConnectorSetupStage::pairingCode,
    ConnectorSetupStage::pair,            ConnectorSetupStage::registerService, ConnectorSetupStage::start,
    ConnectorSetupStage::claudeShortcut,  ConnectorSetupStage::verifyConnection,
};

// The rows of the set-up checklist, in order.
inline constexpr std::array<ConnectorSetupStage, 4> checklist{
    ConnectorSetupStage::findAssistants, ConnectorSetupStage::pair, ConnectorSetupStage::start,
    ConnectorSetupStage::verifyConnection,
};

} // namespace ConnectorSetupStages

QString rawValue(ConnectorSetupStage stage);
std::optional<ConnectorSetupStage> connectorSetupStageFromRaw(const QString &raw);
QString title(ConnectorSetupStage stage);
// The checklist row a stage counts towards.
ConnectorSetupStage checklistStage(ConnectorSetupStage stage);

inline size_t qHash(ConnectorSetupStage stage, size_t seed = 0)
{
    return ::qHash(rawValue(stage), seed);
}

} // namespace marl
