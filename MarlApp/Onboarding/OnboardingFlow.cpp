/*
 * Works out which step to show from a stored step and the account state, and reports step views
 * and completion. The stored step moves only through setStep(), while sign-in, sign-out and expiry
 * change the shown step without touching it. Both kinds of change meet in modelChanged(), which
 * signals a new shown step and then tries to record the view. Recording also runs when the
 * window's active state changes, since a view counts only in an active window after the splash.
 */
#include "Onboarding/OnboardingFlow.h"

#include "Analytics/LaunchAtLogin.h"
#include "AppModel/AppModel.h"
#include "Components/ViewCatalog.h"

namespace marl {

namespace {

bool pageInCatalog(OnboardingStep step)
{
    const QString name = onboarding::pageName(step);
    // A step without a page name counts as available, so it is not passed over.
    return name.isEmpty() || ViewCatalog().has(name);
}

} // namespace

OnboardingFlow::OnboardingFlow(QObject *parent) : OnboardingFlow(AppModel::instance(), pageInCatalog, parent) {}

OnboardingFlow::OnboardingFlow(AppModel *model, PageAvailable pageAvailable, QObject *parent)
    : QObject(parent), m_model(model), m_pageAvailable(std::move(pageAvailable))
{
    // Taken before the signals are connected, so the first model change is compared with the step
    // really shown.
    m_shown = currentStep();
    connect(model, &AppModel::accountStateChanged, this, &OnboardingFlow::modelChanged);
    connect(model, &AppModel::launchSplashFinishedChanged, this, &OnboardingFlow::modelChanged);
    recordViewed();
}

OnboardingStep OnboardingFlow::currentStep() const
{
    const bool signedIn = m_model && m_model->user().has_value();
    // The stored step survives a sign-out: with awake stored, signing out shows signIn and signing
    // in again returns to awake. An expired sign-in skips the welcome page.
    if (!signedIn) {
        const bool expired = m_model && m_model->signInExpired();
        return m_step == OnboardingStep::welcome && !expired ? OnboardingStep::welcome : OnboardingStep::signIn;
    }
    if (m_step == OnboardingStep::welcome || m_step == OnboardingStep::signIn)
        return OnboardingStep::connect;
    return m_step;
}

void OnboardingFlow::setSceneActive(bool active)
{
    if (active == m_sceneActive)
        return;
    m_sceneActive = active;
    emit sceneActiveChanged();
    recordViewed();
}

void OnboardingFlow::getStarted()
{
    if (currentStep() == OnboardingStep::welcome)
        setStep(OnboardingStep::signIn);
}

void OnboardingFlow::next()
{
    // Counting starts from the shown step. After signing in from the welcome page the stored step
    // is behind, but connect is shown, so the flow moves on from connect.
    const OnboardingStep shown = currentStep();
    // The first two steps are left by getStarted() and by signing in. Stopping at awake also keeps
    // the unchecked dereferences below valid, as they need a step at the next raw value.
    if (shown == OnboardingStep::welcome || shown == OnboardingStep::signIn || shown == OnboardingStep::awake)
        return;
    // Steps whose pages this build lacks are passed over; the last step always has its page.
    auto following = *onboarding::stepFromRaw(onboarding::rawValue(shown) + 1);
    // With no availability function set, each page counts as present and the loop does not run.
    while (following != OnboardingStep::awake && m_pageAvailable && !m_pageAvailable(following))
        following = *onboarding::stepFromRaw(onboarding::rawValue(following) + 1);
    setStep(following);
}

void OnboardingFlow::finish()
{
    if (!m_model)
        return;
    AppModel &model = *m_model;
    // Preview skips the permission request and the login item, but still completes the flow and
    // goes to the home page.
    const bool preview = model.previewMode();
    if (!preview && model.onboarding.requestNotificationPermission)
        model.onboarding.requestNotificationPermission();
    if (model.openAtLogin() && !preview) {
        // A failed registration changes nothing here: the setting can be turned on later.
        if (model.onboarding.registerLoginItem)
            (void)model.onboarding.registerLoginItem();
        else
            (void)LaunchAtLogin::set(true, LaunchAtLogin::applicationItem());
    }
    // Completing the flow again after it was already complete sends no second event and only opens
    // the home page.
    if (!model.onboardingComplete()) {
        model.setOnboardingComplete(true);
        model.capture(QStringLiteral("mac_onboarding_completed"));
    }
    model.setPage(AppPage::home);
}

std::optional<OnboardingFlow::Viewed> OnboardingFlow::visibleStep() const
{
    if (!m_model || !m_sceneActive || !m_model->launchSplashFinished())
        return std::nullopt;
    const auto user = m_model->user();
    return Viewed{currentStep(), user ? std::optional<QString>(user->id) : std::nullopt};
}

void OnboardingFlow::setStep(OnboardingStep step)
{
    m_step = step;
    modelChanged();
}

void OnboardingFlow::modelChanged()
{
    const OnboardingStep shown = currentStep();
    if (shown != m_shown) {
        // Updated before the signal, so a handler that leads back here does not announce the same
        // step twice.
        m_shown = shown;
        emit currentStepChanged();
    }
    recordViewed();
}

void OnboardingFlow::recordViewed()
{
    const auto visible = visibleStep();
    // Returning to the window on the same step and account records nothing, while the same step
    // under another account is a new view.
    if (!visible || visible == m_lastViewed)
        return;
    m_lastViewed = visible;
    // The model needs no check here, because visibleStep() gives a value only while it exists.
    m_model->capture(QStringLiteral("mac_onboarding_step_viewed"),
                     {{QStringLiteral("step"), onboarding::analyticsValue(visible->step)}});
}

} // namespace marl
