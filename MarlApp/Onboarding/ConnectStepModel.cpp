/*
 * Derives the page's texts and flags from the app model on each read and starts the linking when
 * the page appears. Seven model signals are merged into one changed signal, so the bound values
 * are all read again together. Linking runs as a coroutine that refreshes the model first and then
 * schedules the automatic set-up, provided the page still exists. A retry goes straight to the
 * model instead.
 */
#include "Onboarding/ConnectStepModel.h"

#include "AppModel/AppModel.h"

#include <QCoreApplication>

namespace marl {

ConnectStepModel::ConnectStepModel(QObject *parent) : ConnectStepModel(AppModel::instance(), parent) {}

ConnectStepModel::ConnectStepModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // The braced list needs one common pointer type, so a signal with other parameters would not
    // compile here and needs its own connect.
    for (auto signal : {&AppModel::linkChanged, &AppModel::snapshotErrorChanged, &AppModel::setupChanged,
                        &AppModel::automaticConnectionChanged, &AppModel::snapshotChanged,
                        &AppModel::accountStateChanged, &AppModel::localChanged})
        connect(model, signal, this, &ConnectStepModel::changed);
}

ConnectStepModel::~ConnectStepModel() = default;

bool ConnectStepModel::connectedFor(const LinkState &link, const std::optional<QString> &snapshotError,
                                    const SetupProgress &setup)
{
    // A live link alone is not enough: with the link connected and a set-up still running this is
    // false, and status() gives "reconnecting" or "checklist".
    return link.kind == LinkState::Kind::connected && !snapshotError && !setup.issue && !setup.running;
}

bool ConnectStepModel::startsLinking(const LinkState &link)
{
    using Kind = LinkState::Kind;
    // An unknown link counts as a reason to start, while a link that is waiting, stopped or in
    // progress is left alone.
    switch (link.kind) {
    case Kind::notInstalled:
    case Kind::notLinked:
    case Kind::linkedElsewhere:
    case Kind::signInAgain:
    case Kind::unknown:
        return true;
    case Kind::waitingForApproval:
    case Kind::stopped:
    case Kind::connecting:
    case Kind::connected:
        return false;
    }
    return false;
}

bool ConnectStepModel::connected() const
{
    return m_model && connectedFor(m_model->link(), m_model->snapshotError(), m_model->setup());
}

bool ConnectStepModel::reconnecting() const
{
    return m_model && m_model->automaticallyReconnecting();
}

QString ConnectStepModel::status() const
{
    // The order matters, because connected has to win when the model also reports an automatic
    // reconnection.
    if (connected())
        return QStringLiteral("connected");
    if (reconnecting())
        return QStringLiteral("reconnecting");
    return QStringLiteral("checklist");
}

QString ConnectStepModel::reconnectingText() const
{
    if (m_model && m_model->automaticConnection().kind == AutomaticMacConnection::Kind::waitingForPreviousApp)
        return QStringLiteral("Waiting for the other copy of Marl to close.");
    return QStringLiteral("Connecting this computer…");
}

bool ConnectStepModel::setupRunning() const
{
    return m_model && m_model->setup().running;
}

QString ConnectStepModel::setupButtonTitle() const
{
    return setupRunning() ? QStringLiteral("Setting up…") : QStringLiteral("Try again");
}

QString ConnectStepModel::subtitle() const
{
    const auto user = m_model ? m_model->user() : std::nullopt;
    // A missing user, a missing address and an empty address all fall back to the general wording.
    const QString who = user && user->email && !user->email->isEmpty()
        ? *user->email
        : QCoreApplication::translate("Onboarding", "your account");
    return QCoreApplication::translate("Onboarding", "Linking to %1. No codes to copy.").arg(who);
}

void ConnectStepModel::appear()
{
    // A refused call does not use up the single start: if the link is connecting at the first call
    // and not linked at a later one, the later call still starts.
    if (!m_model || m_model->previewMode() || m_started || !startsLinking(m_model->link()))
        return;
    // Set before the coroutine begins, so another appear() during the refresh cannot start a
    // second linking.
    m_started = true;
    emit startedChanged();
    link(QPointer<ConnectStepModel>(this), m_model);
}

QCoro::Task<void> ConnectStepModel::link(QPointer<ConnectStepModel> page, QPointer<AppModel> model)
{
    co_await model->refresh();
    // The page has gone: the set-up is no longer asked for from here.
    if (!page || !model)
        co_return;
    model->scheduleAutomaticSetup();
}

void ConnectStepModel::tryAgain()
{
    // Presses during a running set-up are dropped. Unlike appear(), this can be used any number of
    // times.
    if (!m_model || setupRunning())
        return;
    m_model->connectThisMac();
}

} // namespace marl
