/*
 * Shows the helper's state and the open-at-login setting, and keeps the state fresh with a polling
 * coroutine. The constructor starts the loop when there is a helper, and the destructor cancels it
 * through the shared token. Values are read from the helper and the model on demand, and their
 * signals are passed on to the page.
 */
#include "Onboarding/AwakeStepModel.h"

#include "AppModel/AppModel.h"
#include "AwakeControl/AwakeHelperControl.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Clock.h"
#include "Components/ViewClock.h"

#include <chrono>

namespace marl {

using namespace std::chrono_literals;

AwakeStepModel::AwakeStepModel(QObject *parent)
    : AwakeStepModel(AppModel::instance(), AppModel::instance()->onboarding.awakeHelper, ViewClock::current(), parent)
{
}

AwakeStepModel::AwakeStepModel(AppModel *model, AwakeHelperControl *helper, Clock &clock, QObject *parent)
    : QObject(parent), m_model(model), m_helper(helper),
      m_refresh(std::make_unique<CancelSource>())
{
    connect(model, &AppModel::openAtLoginChanged, this, &AwakeStepModel::openAtLoginChanged);
    if (helper) {
        connect(helper, &AwakeHelperControl::helperStateChanged, this, &AwakeStepModel::helperStateChanged);
        // The loop gets no pointer to the page. It holds the clock as a bare pointer, so the clock
        // must outlive it, while the helper may go at any time.
        refreshLoop(m_helper, &clock, m_refresh->token());
    }
}

AwakeStepModel::~AwakeStepModel()
{
    // Without this the loop would go on asking the helper after the page has gone.
    m_refresh->cancel();
}

QString AwakeStepModel::name(const HelperState &state)
{
    switch (state.kind) {
    case HelperState::Kind::notRegistered: return QStringLiteral("notRegistered");
    case HelperState::Kind::requiresApproval: return QStringLiteral("requiresApproval");
    case HelperState::Kind::enabled: return QStringLiteral("enabled");
    case HelperState::Kind::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

HelperState AwakeStepModel::helperState() const
{
    if (m_helper)
        return m_helper->helperState();
    return HelperState::unavailable(QStringLiteral("Lid-closed mode is not part of this build."));
}

bool AwakeStepModel::openAtLogin() const
{
    return m_model && m_model->openAtLogin();
}

void AwakeStepModel::setOpenAtLogin(bool on)
{
    // No signal is sent here; it comes from the model's openAtLoginChanged.
    if (m_model)
        m_model->setOpenAtLogin(on);
}

void AwakeStepModel::installHelper()
{
    if (m_helper)
        m_helper->installHelper();
}

QCoro::Task<void> AwakeStepModel::refreshLoop(QPointer<AwakeHelperControl> helper, Clock *clock, CancelToken token)
{
    while (!token.isCancelled() && helper) {
        co_await helper->refreshHelperStatus();
        // A cancel during the refresh ends the loop before another sleep. After the sleep the loop
        // condition checks the token and the helper again.
        if (token.isCancelled())
            co_return;
        co_await sleepFor(*clock, 2s, token);
    }
}

} // namespace marl
