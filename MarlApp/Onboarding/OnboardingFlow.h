#pragma once

#include "Onboarding/OnboardingStep.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace marl {

class AppModel;

// The position in the first-run flow and what follows from it: the step shown (signing out on a
// later step shows the sign-in page, signing in skips past it), the step-viewed events (one per
// distinct step and account seen in the active window after the splash), and completion.
// One per showing of the flow; nothing of it is stored.
class OnboardingFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentStep READ currentStepRaw NOTIFY currentStepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY currentStepChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentStepChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY currentStepChanged)
    Q_PROPERTY(QString pageName READ pageName NOTIFY currentStepChanged)
    Q_PROPERTY(int columnWidth READ columnWidth NOTIFY currentStepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(bool sceneActive READ sceneActive WRITE setSceneActive NOTIFY sceneActiveChanged)

public:
    // Whether a step's page is part of this build; a step without one is passed over.
    using PageAvailable = std::function<bool(OnboardingStep)>;

    explicit OnboardingFlow(QObject *parent = nullptr); // on the shared model
    OnboardingFlow(AppModel *model, PageAvailable pageAvailable, QObject *parent = nullptr);

    OnboardingStep storedStep() const { return m_step; }
    OnboardingStep currentStep() const;
    int currentStepRaw() const { return onboarding::rawValue(currentStep()); }
    QString stepName() const { return onboarding::analyticsValue(currentStep()); }
    QString title() const { return onboarding::title(currentStep()); }
    QString progressLabel() const { return onboarding::progressLabel(currentStep()); }
    QString pageName() const { return onboarding::pageName(currentStep()); }
    int columnWidth() const { return currentStep() == OnboardingStep::signIn ? 360 : 460; }
    int stepCount() const { return onboarding::stepCount; }
    bool sceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);

    // The welcome page's "Get started".
    Q_INVOKABLE void getStarted();
    // A page's own forward action: the step after the shown one.
    Q_INVOKABLE void next();
    // The last page's action: notification permission, login item, completion, home page.
    Q_INVOKABLE void finish();

signals:
    void currentStepChanged();
    void sceneActiveChanged();

private:
    struct Viewed {
        OnboardingStep step;
        std::optional<QString> account;
        bool operator==(const Viewed &) const = default;
    };
    std::optional<Viewed> visibleStep() const;
    void setStep(OnboardingStep step);
    void modelChanged();
    void recordViewed();

    QPointer<AppModel> m_model;
    PageAvailable m_pageAvailable;
    OnboardingStep m_step = OnboardingStep::welcome;
    OnboardingStep m_shown = OnboardingStep::welcome;
    std::optional<Viewed> m_lastViewed;
    bool m_sceneActive = false;
};

} // namespace marl
