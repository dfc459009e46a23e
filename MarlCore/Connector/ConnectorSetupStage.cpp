#include "Connector/ConnectorSetupStage.h"

#include <QHash>

namespace marl {

QString rawValue(ConnectorSetupStage stage)
{
    switch (stage) {
    case ConnectorSetupStage::download: return QStringLiteral("download");
    case ConnectorSetupStage::inspect: return QStringLiteral("inspect");
    case ConnectorSetupStage::verifyPackage: return QStringLiteral("verify_package");
    case ConnectorSetupStage::install: return QStringLiteral("install");
    case ConnectorSetupStage::findAssistants: return QStringLiteral("find_assistants");
    case ConnectorSetupStage::pairingCode: return QStringLiteral("pairing_code");
    case ConnectorSetupStage::pair: return QStringLiteral("pair");
    case ConnectorSetupStage::registerService: return QStringLiteral("register_service");
    case ConnectorSetupStage::start: return QStringLiteral("start");
    case ConnectorSetupStage::claudeShortcut: return QStringLiteral("claude_shortcut");
    case ConnectorSetupStage::verifyConnection: return QStringLiteral("verify_connection");
    }
    return {};
}

std::optional<ConnectorSetupStage> connectorSetupStageFromRaw(const QString &raw)
{
    for (ConnectorSetupStage stage : ConnectorSetupStages::allCases) {
        if (rawValue(stage) == raw)
            return stage;
    }
    return std::nullopt;
}

QString title(ConnectorSetupStage stage)
{
    switch (stage) {
    case ConnectorSetupStage::download: return QStringLiteral("Downloading the Marl connector");
    case ConnectorSetupStage::inspect: return QStringLiteral("Checking this computer");
    case ConnectorSetupStage::verifyPackage: return QStringLiteral("Verifying the download");
    case ConnectorSetupStage::install: return QStringLiteral("Installing");
    case ConnectorSetupStage::findAssistants: return QStringLiteral("Finding Claude and Codex");
    case ConnectorSetupStage::pairingCode: return QStringLiteral("Creating a secure link");
    case ConnectorSetupStage::pair: return QStringLiteral("Linking this computer to your account");
    case ConnectorSetupStage::registerService: return QStringLiteral("Setting up background start");
    case ConnectorSetupStage::start: return QStringLiteral("Connecting this computer");
    case ConnectorSetupStage::claudeShortcut: return QStringLiteral("Connecting Claude");
    case ConnectorSetupStage::verifyConnection: return QStringLiteral("Checking the connection");
    }
    return {};
}

ConnectorSetupStage checklistStage(ConnectorSetupStage stage)
{
    switch (stage) {
    case ConnectorSetupStage::download:
    case ConnectorSetupStage::inspect: return ConnectorSetupStage::download;
    case ConnectorSetupStage::verifyPackage: return ConnectorSetupStage::verifyPackage;
    case ConnectorSetupStage::install: return ConnectorSetupStage::install;
    case ConnectorSetupStage::findAssistants: return ConnectorSetupStage::findAssistants;
    case ConnectorSetupStage::pairingCode:
    case ConnectorSetupStage::pair: return ConnectorSetupStage::pair;
    case ConnectorSetupStage::registerService:
    case ConnectorSetupStage::start:
    case ConnectorSetupStage::claudeShortcut: return ConnectorSetupStage::start;
    case ConnectorSetupStage::verifyConnection: return ConnectorSetupStage::verifyConnection;
    }
    return stage;
}

} // namespace marl
