/*
 * Keeps the state of one set-up run and turns its failure into text for the user and for support.
 * While the run goes on, advance moves the current stage and collects the ones left behind;
 * awaitConnection parks it on the connection check, and confirm or fail settles it. fail passes
 * the stage, the start time and the local state to SetupIssue::make, which picks its wording from
 * the error code and from the connector's own status when that is fresh. rowState works out a
 * checklist row from these fields and stores nothing.
 */
#include "AppModel/SetupProgress.h"

#include "Connector/SemanticVersion.h"

#include <QRegularExpression>

namespace marl {

namespace {

struct Guidance {
    QString reason;
    QString recovery;
};

const QString checkNetwork = QStringLiteral(
    "Check your internet connection. If you use a VPN or firewall, check that it allows Marl. Then select Try again.");
const QString tryAgainOrSupport =
    QStringLiteral("Select Try again. If the error continues, copy the details and send them to Marl support.");

// Codes are compared whole and with case. A code that no group lists falls through to the general
// text at the end, so there is always an answer, and a new code needs an entry here to get advice
// of its own.
Guidance guidance(const QString &code, const QString &websiteHost)
{
    const auto is = [&](std::initializer_list<const char *> codes) {
        for (const char *c : codes) {
            if (code == QLatin1String(c))
                return true;
        }
        return false;
    };
    if (is({"CONNECTION_TIMEOUT", "NOT_CONNECTED"}))
        return {QStringLiteral("Marl could not confirm the connection. The connection process did not report a specific cause."),
                checkNetwork};
    if (is({"ACCOUNT_CHECK_FAILED"}))
        return {QStringLiteral("Marl could not check this computer's connection with your account."),
                QStringLiteral("Check your internet connection, then select Try again. If Marl asks you to sign in, sign in again.")};
    if (is({"APPROVAL_REQUIRED"}))
        return {QStringLiteral("This computer is linked, but account approval has not completed."),
                QStringLiteral("Select Try again to check approval. If the error continues, copy the details and send them to Marl support.")};
    if (is({"CONNECTION_DISABLED"}))
        return {QStringLiteral("Phone access is turned off for this computer."),
                QStringLiteral("Select Skip for Now. In Settings, turn on Let my phone use this computer.")};
    if (is({"PAIRING_FAILED", "CODE_REQUIRED", "CODE_TIMEOUT", "NOT_PAIRED"}))
        return {QStringLiteral("Marl could not link this computer to your account."),
                QStringLiteral("Check your internet connection, then select Try again to request a new link.")};
    if (is({"AUTHENTICATION_REQUIRED"}))
        return {QStringLiteral("Marl rejected this computer's saved link."), QStringLiteral("Select Try again to link this computer again.")};
    if (is({"BACKEND_MISMATCH"}))
        return {QStringLiteral("This computer is linked to a different Marl service."),
                QStringLiteral("Open the Marl app for that service. If you intended to switch services, contact Marl support before changing the saved link.")};
    if (is({"SERVICE_FAILED"}))
        return {QStringLiteral("Marl could not start its connection."),
                QStringLiteral("Check that Marl can run in the background in Settings. Then select Try again.")};
    if (is({"SETUP_BUSY", "CONNECTOR_BUSY"}))
        return {QStringLiteral("Another Marl process is running on this computer."),
                QStringLiteral("Wait for it to finish, then select Try again.")};
    if (is({"UPDATE_REQUIRES_RESTART"}))
        return {QStringLiteral("Marl needs a restart. Running tasks were not interrupted."),
                QStringLiteral("Wait for current tasks to finish. Quit Marl, then open it again.")};
    if (is({"INVALID_BUNDLE"}))
        return {QStringLiteral("Part of the Marl app failed verification."),
                QStringLiteral("Download the latest Marl app from ") + websiteHost + QStringLiteral(". Open it and repeat setup.")};
    if (is({"PROVIDER_NOT_FOUND", "PROVIDER_CONFIGURATION"}))
        return {QStringLiteral("Marl could not find or configure an assistant."),
                QStringLiteral("Open Claude or Codex and complete its setup. Then return to Marl and select Try again.")};
    if (is({"INVALID_CONFIG", "BRIDGE_MISMATCH"}))
        return {QStringLiteral("Marl could not use its saved settings."),
                QStringLiteral("Copy the details and send them to Marl support before changing the saved settings.")};
    return {QStringLiteral("Setup did not finish."), tryAgainOrSupport};
}

// The key is the full English sentence in the status, not a code, so a change in its wording makes
// the match fail. An unknown sentence gives no value, and make then keeps to the text for the
// error code.
std::optional<Guidance> connectionGuidance(const QString &lastError)
{
    if (lastError == QLatin1String("Could not reach the Marl backend."))
        return Guidance{QStringLiteral("Marl could not reach its service."), checkNetwork};
    if (lastError == QLatin1String("The backend connection timed out."))
        return Guidance{QStringLiteral("The Marl service did not respond before the connection timed out."), checkNetwork};
    if (lastError == QLatin1String("The backend stopped responding."))
        return Guidance{QStringLiteral("The Marl service stopped responding."), checkNetwork};
    if (lastError == QLatin1String("The backend did not accept the connection."))
        return Guidance{QStringLiteral("The Marl service rejected the connection."), tryAgainOrSupport};
    if (lastError == QLatin1String("Pair this connector with Marl again."))
        return Guidance{QStringLiteral("Marl rejected this computer's saved link."), QStringLiteral("Select Try again to link this computer again.")};
    if (lastError == QLatin1String("Another Marl connector is running. Stop the Mac app or other connector first."))
        return Guidance{QStringLiteral("An earlier Marl process is still running."),
                        QStringLiteral("Finish its tasks, then restart your computer and open Marl.")};
    return std::nullopt;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// The result points into local and must not outlive it. Null covers a status that is missing, has
// no time, belongs to another device or service address, or lies outside the time window.
const ConnectorStatusFile *SetupIssue::currentStatus(const ConnectorLocalState &local, const QDateTime &earliest,
                                                     const QDateTime &latest)
{
    if (!local.config || !local.status || !local.status->updatedAt)
        return nullptr;
    const ConnectorStatusFile &status = *local.status;
    if (!status.deviceId || *status.deviceId != local.config->deviceId())
        return nullptr;
    if (!status.baseURL || *status.baseURL != local.config->baseURL)
        return nullptr;
    const double updated = *status.updatedAt;
    const double from = double(earliest.toMSecsSinceEpoch());
    const double to = double(latest.toMSecsSinceEpoch());
    // Times are in milliseconds. The status may lie 1000 outside the run on either side, but must
    // also be less than 35000 old. For a run from 100000 to 140000, 105001 passes with an age of
    // 34999, 105000 fails, and 99500 is within the margin but fails on age.
    if (updated < from - 1000 || updated > to + 1000 || to - updated >= 35000)
        return nullptr;
    return &status;
}

SetupIssue SetupIssue::make(const QString &code, ConnectorSetupStage stage, const std::optional<QString> &message,
                            const ConnectorLocalState &local, const QDateTime &startedAt, bool cleanupNeedsReview,
                            const QDateTime &now, const SetupEnvironment &environment)
{
    // Opening the window at the run's own start keeps an error left by an earlier attempt out of
    // this issue.
    const ConnectorStatusFile *status = currentStatus(local, startedAt, now);
    std::optional<Guidance> connection;
    if (status && status->lastError)
        connection = connectionGuidance(*status->lastError);
    const Guidance table = guidance(code, environment.websiteHost);
    // These two codes say that there is no connection but not why, so the connector's error may
    // replace their text. With another code, such as PAIRING_FAILED, the table text stands and the
    // connector's error appears in the details alone.
    const bool connectionApplies
        = connection && (code == QLatin1String("CONNECTION_TIMEOUT") || code == QLatin1String("NOT_CONNECTED"));

    SetupIssue issue;
    issue.code = code;
    issue.stage = stage;
    issue.cleanupNeedsReview = cleanupNeedsReview;
    // A message from the caller replaces the reason but not the recovery, which still follows the
    // connector's error or the code.
    issue.reason = message ? *message : connectionApplies ? connection->reason : table.reason;
    issue.recovery = connectionApplies ? connection->recovery : table.recovery;

    static const QStringList knownStates{
        QStringLiteral("starting"), QStringLiteral("connecting"), QStringLiteral("connected"),
        QStringLiteral("reconnecting"), QStringLiteral("authentication_required"), QStringLiteral("error"),
        QStringLiteral("stopping"), QStringLiteral("stopped"), QStringLiteral("idle")};
    // The whole code must be 1 to 64 capitals or underscores: NOT_CONNECTED gets its line in the
    // details, E42 gets none because of the digits. issue.code keeps the code either way.
    static const QRegularExpression codePattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z_]{1,64}")));

    QStringList lines{QStringLiteral("Marl setup"), QStringLiteral("Step: ") + title(stage)};
    if (const auto version = SemanticVersion::parse(environment.appVersion))
        lines.append(QStringLiteral("App version: ") + version->description());
    lines.append(environment.systemName + QStringLiteral(": ") + environment.systemVersion);
    if (codePattern.match(code).hasMatch())
        lines.append(QStringLiteral("Error: ") + code);
    lines.append(QStringLiteral("Installed: ") + yesNo(local.installed));
    lines.append(QStringLiteral("Saved link: ") + yesNo(local.config.has_value()));
    lines.append(QStringLiteral("Background service registered: ") + yesNo(local.serviceRegistered));
    lines.append(QStringLiteral("App connection running after setup: ") + yesNo(local.running));
    if (status && status->state && knownStates.contains(*status->state))
        lines.append(QStringLiteral("Last connection state: ") + *status->state);
    // Prints the mapped reason, not the raw text of the status, so an error without a mapping
    // reads the same as no error.
    lines.append(QStringLiteral("Last connection error: ")
                 + (connection ? connection->reason : QStringLiteral("No specific cause was reported.")));
    if (cleanupNeedsReview)
        lines.append(QStringLiteral("Setup cleanup: needs review"));
    lines.append(QStringLiteral("Next action: ") + issue.recovery);
    issue.details = lines.join(QLatin1Char('\n'));
    return issue;
}

void SetupProgress::advance(ConnectorSetupStage stage)
{
    // fail sets the issue and clears acceptingEvents, so a stage reported late cannot move the
    // checklist off the failed row.
    if (!running || !acceptingEvents || issue)
        return;
    const ConnectorSetupStage folded = checklistStage(stage);
    // A stage counts as reached when the run leaves it, not when it enters. Reports that fold to
    // the same stage change nothing, a second visit adds no duplicate, and the connection check is
    // kept out because rowState judges it by other fields.
    if (current && folded != *current && *current != ConnectorSetupStage::verifyConnection && !reached.contains(*current))
        reached.append(*current);
    current = folded;
}

// Replaces what advance has collected with the caller's list. running and issue stay as they are,
// so the connection row shows as active only if the run is still marked running and has no issue.
void SetupProgress::awaitConnection(const QList<ConnectorSetupStage> &completed)
{
    reached.clear();
    for (ConnectorSetupStage stage : completed) {
        if (stage != ConnectorSetupStage::verifyConnection)
            reached.append(stage);
    }
    current = ConnectorSetupStage::verifyConnection;
    finished = false;
}

// Keeps current on the failed stage, because rowState needs current and issue together to show the
// failed row.
void SetupProgress::fail(const QString &code, const std::optional<QString> &message, const ConnectorLocalState &local,
                         bool cleanupNeedsReview, const QDateTime &now, const SetupEnvironment &environment)
{
    finished = false;
    acceptingEvents = false;
    // A run can fail before its first stage; the failure then shows on the download row.
    if (!current)
        current = ConnectorSetupStage::download;
    const ConnectorSetupStage failed = *current;
    // A stage the run came back to can already be in the list, and must not be recorded as done
    // once it has failed.
    reached.removeIf([&](ConnectorSetupStage s) { return s == failed || s == ConnectorSetupStage::verifyConnection; });
    issue = SetupIssue::make(code, failed, message, local, startedAt, cleanupNeedsReview, now, environment);
}

void SetupProgress::confirm()
{
    reached = QList<ConnectorSetupStage>(ConnectorSetupStages::checklist.begin(), ConnectorSetupStages::checklist.end());
    current.reset();
    issue.reset();
    finished = true;
}

SetupProgress::RowState SetupProgress::rowState(ConnectorSetupStage stage, bool connectionConfirmed) const
{
    // The current stage is tested before reached, so a stage being repeated shows as active rather
    // than done, and an issue outranks running.
    if (current && *current == stage) {
        if (issue)
            return RowState::failed;
        if (running)
            return RowState::active;
    }
    // reached is not consulted here: the row needs both a finished run and the caller's word that
    // the link is up. With finished true and connectionConfirmed false it shows as pending.
    if (stage == ConnectorSetupStage::verifyConnection)
        return connectionConfirmed && finished ? RowState::done : RowState::pending;
    return reached.contains(stage) ? RowState::done : RowState::pending;
}

} // namespace marl
