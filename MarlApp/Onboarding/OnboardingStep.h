#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// The steps of the first-run flow, in order; also the capsules of its progress row.
enum class OnboardingStep { welcome = 0, signIn, connect, assistants, computer, dictation, awake };

namespace onboarding {

inline constexpr int stepCount = 7;

int rawValue(OnboardingStep step);
// None outside 0 to 6.
std::optional<OnboardingStep> stepFromRaw(int raw);
QList<OnboardingStep> allSteps();
// Shown in the header and read in the progress row's label.
QString title(OnboardingStep step);
// The analytics value of the step-viewed event.
QString analyticsValue(OnboardingStep step);
// The name of the step's page view ("SignInStep", ...); the welcome page is the flow's own.
QString pageName(OnboardingStep step);
// "Your assistants, step 4 of 7".
QString progressLabel(OnboardingStep step);

} // namespace onboarding

} // namespace marl
