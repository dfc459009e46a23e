/*
 * Ties each step of the first-run flow to its number, title, analytics value and page name, and
 * turns a number back into a step. The range check and the loop both rely on the enum running
 * without gaps from 0 to stepCount - 1. A new step therefore needs a higher stepCount and a case
 * in all three switches.
 */
#include "Onboarding/OnboardingStep.h"

#include <QCoreApplication>

namespace marl::onboarding {

int rawValue(OnboardingStep step)
{
    return static_cast<int>(step);
}

std::optional<OnboardingStep> stepFromRaw(int raw)
{
    // The range is checked before the cast because a cast alone would accept a number that names
    // no step. With stepCount at 7, 6 gives awake, while -1 and 7 give nullopt.
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

QList<OnboardingStep> allSteps()
{
    QList<OnboardingStep> steps;
    for (int raw = 0; raw < stepCount; ++raw)
        steps.append(static_cast<OnboardingStep>(raw));
    return steps;
}

QString title(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("Welcome");
    case OnboardingStep::signIn: return QStringLiteral("Your account");
    case OnboardingStep::connect: return QStringLiteral("Connect your computer");
    case OnboardingStep::assistants: return QStringLiteral("Your assistants");
    case OnboardingStep::computer: return QStringLiteral("Computer control");
    case OnboardingStep::dictation: return QStringLiteral("Dictation");
    case OnboardingStep::awake: return QStringLiteral("Lid-closed mode");
    }
    return {};
}

QString analyticsValue(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("welcome");
    case OnboardingStep::signIn: return QStringLiteral("sign_in");
    case OnboardingStep::connect: return QStringLiteral("connect");
    case OnboardingStep::assistants: return QStringLiteral("assistants");
    case OnboardingStep::computer: return QStringLiteral("computer");
    case OnboardingStep::dictation: return QStringLiteral("dictation");
    case OnboardingStep::awake: return QStringLiteral("awake");
    }
    return {};
}

QString pageName(OnboardingStep step)
{
    switch (step) {
    // Welcome shares its empty name with a value outside the enum, so an empty result alone does
    // not tell the two apart.
    case OnboardingStep::welcome: return {};
    case OnboardingStep::signIn: return QStringLiteral("SignInStep");
    case OnboardingStep::connect: return QStringLiteral("ConnectStep");
    case OnboardingStep::assistants: return QStringLiteral("AssistantsStep");
    case OnboardingStep::computer: return QStringLiteral("ComputerStep");
    case OnboardingStep::dictation: return QStringLiteral("DictationStep");
    case OnboardingStep::awake: return QStringLiteral("AwakeStep");
    }
    return {};
}

QString progressLabel(OnboardingStep step)
{
    // Each arg call fills the lowest marker still left, so the calls must stay in the order of %1,
    // %2 and %3.
    return QCoreApplication::translate("Onboarding", "%1, step %2 of %3")
        .arg(title(step))
        .arg(rawValue(step) + 1)
        .arg(stepCount);
}

} // namespace marl::onboarding
