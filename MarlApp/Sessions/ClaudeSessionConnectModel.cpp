/*
 * Turns the launch phase and the connect permission held by AppModel into one Look for the
 * control, and passes a chosen folder back. update recomputes the Look on model signals and
 * announces it only when it differs. Choosing a folder takes two calls in order: beginChoice notes
 * the identity, then folderChosen compares it and connects.
 */
#include "Sessions/ClaudeSessionConnectModel.h"

#include "AppModel/AppModel.h"

#include <QCoroTask>

namespace marl {

ClaudeSessionConnectModel::ClaudeSessionConnectModel(QObject *parent)
    : ClaudeSessionConnectModel(AppModel::instance(), parent)
{
}

ClaudeSessionConnectModel::ClaudeSessionConnectModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    for (auto signal : {&AppModel::claudeSessionLaunchChanged, &AppModel::snapshotChanged, &AppModel::snapshotErrorChanged,
                        &AppModel::localChanged, &AppModel::linkChanged, &AppModel::setupChanged,
                        &AppModel::installsChanged, &AppModel::accountStateChanged, &AppModel::updateBlocksWorkChanged})
        connect(model, signal, this, &ClaudeSessionConnectModel::update);
    update();
}

ClaudeSessionConnectModel::Look ClaudeSessionConnectModel::look(const ClaudeSessionLaunch::Phase &phase, bool canConnect)
{
    // While waiting, the button stays hidden even if canConnect is true, and the other phases
    // leave it to canConnect.
    if (std::holds_alternative<ClaudeSessionLaunch::Waiting>(phase))
        return {QStringLiteral("Waiting for Claude. Complete any prompts in Terminal."), true, false, false};
    // A timeout is not flagged as failed, because the first launch may still complete.
    if (std::holds_alternative<ClaudeSessionLaunch::TimedOut>(phase))
        return {QStringLiteral("Marl is still waiting. Check the original Terminal window before opening another session."),
                false, false, canConnect};
    if (const auto *failure = std::get_if<ClaudeSessionLaunch::Failed>(&phase))
        return {failure->message, false, true, canConnect};
    return {QString(), false, false, canConnect};
}

void ClaudeSessionConnectModel::update()
{
    if (!m_model)
        return;
    const Look next = look(m_model->claudeSessionLaunch().phase, m_model->canConnectClaudeSession());
    if (next == m_look)
        return;
    m_look = next;
    emit changed();
}

// Absent values take part in the comparison: signed out at both moments counts as unchanged,
// signing in between does not.
ClaudeSessionConnectModel::Identity ClaudeSessionConnectModel::identity() const
{
    if (!m_model)
        return {};
    const auto user = m_model->user();
    return {user ? std::optional<QString>(user->id) : std::nullopt, m_model->thisDeviceId()};
}

void ClaudeSessionConnectModel::beginChoice()
{
    m_noted = identity();
}

void ClaudeSessionConnectModel::folderChosen(const QUrl &folder)
{
    // Taking the note out makes it good for one choice, even a rejected one; a folder arriving
    // without a new beginChoice is ignored.
    const auto noted = std::exchange(m_noted, std::nullopt);
    if (!m_model || !noted || !folder.isLocalFile() || folder.toLocalFile().isEmpty())
        return;
    // The account or the pairing changed while the chooser was open: drop the choice silently.
    if (identity() != *noted)
        return;
    m_model->connectClaudeSession(folder.toLocalFile());
}

} // namespace marl
