/*
 * Adapts the application model's awake feature to the interface the home view uses. Reads go
 * through summary(), which translates the model's enums and values into the view's own types, and
 * the model's state signal is forwarded as changed. Commands go the other way, and in preview mode
 * they alter only the model's preview state or do nothing, leaving the real awake object alone.
 */
#include "Home/AwakeHomeControl.h"

#include "AppModel/AppModel.h"

namespace marl {

namespace {

using Mode = HomeAwakeControl::Mode;

// The switch has no default, so compilers that warn about unhandled enum values can point out a
// mode added later. A value outside the enum falls through to off.
AwakeMode awakeMode(Mode mode)
{
    switch (mode) {
    case Mode::off: return AwakeMode::off;
    case Mode::timed: return AwakeMode::timed;
    case Mode::untilTurnedOff: return AwakeMode::untilTurnedOff;
    case Mode::whileTasksRun: return AwakeMode::whileTasksRun;
    }
    return AwakeMode::off;
}

// The inverse of awakeMode: each of the four modes survives a round trip, so the mode the view
// turns on is the one it reads back.
Mode homeMode(AwakeMode mode)
{
    switch (mode) {
    case AwakeMode::off: return Mode::off;
    case AwakeMode::timed: return Mode::timed;
    case AwakeMode::untilTurnedOff: return Mode::untilTurnedOff;
    case AwakeMode::whileTasksRun: return Mode::whileTasksRun;
    }
    return Mode::off;
}

// Only the kind is carried over. An unknown value reads as notRegistered, so it is never shown as
// an enabled helper.
HomeAwakeControl::Helper homeHelper(const HelperState &state)
{
    switch (state.kind) {
    case HelperState::Kind::notRegistered: return HomeAwakeControl::Helper::notRegistered;
    case HelperState::Kind::requiresApproval: return HomeAwakeControl::Helper::requiresApproval;
    case HelperState::Kind::enabled: return HomeAwakeControl::Helper::enabled;
    case HelperState::Kind::unavailable: return HomeAwakeControl::Helper::unavailable;
    }
    return HomeAwakeControl::Helper::notRegistered;
}

HomeAwakeControl::Phase::Kind homeKind(AwakePagePhase::Kind kind)
{
    using K = HomeAwakeControl::Phase::Kind;
    switch (kind) {
    case AwakePagePhase::Kind::off: return K::off;
    case AwakePagePhase::Kind::starting: return K::starting;
    case AwakePagePhase::Kind::stopping: return K::stopping;
    case AwakePagePhase::Kind::active: return K::active;
    case AwakePagePhase::Kind::needsApproval: return K::needsApproval;
    case AwakePagePhase::Kind::waiting: return K::waiting;
    case AwakePagePhase::Kind::failed: return K::failed;
    case AwakePagePhase::Kind::unavailable: return K::unavailable;
    }
    return K::off;
}

} // namespace

AwakeHomeControl::AwakeHomeControl(AppModel &model, QObject *parent) : HomeAwakeControl(parent), m_model(&model)
{
    // Signal to signal: the view gets no details with it and calls summary() again for the new
    // state.
    connect(&model, &AppModel::awakeStateChanged, this, &HomeAwakeControl::changed);
}

HomeAwakeControl::Summary AwakeHomeControl::summary() const
{
    // Without a model the view gets a default Summary, and the commands below do nothing.
    if (!m_model)
        return {};
    // The display phase and settings are asked of the model without regard to preview mode; only
    // the helper, remaining time and lid state need the branch below, and in a preview the last
    // two keep their defaults.
    const AwakePagePhase phase = m_model->awakeDisplayPhase();
    const AwakeSettings settings = m_model->awakeDisplaySettings();
    Summary summary;
    summary.phase = Phase{homeKind(phase.kind), phase.text};
    summary.mode = homeMode(settings.mode);
    summary.acknowledgedSafety = settings.acknowledgedSafety;
    if (m_model->previewMode()) {
        // The preview has no helper to register and no timer that runs down.
        summary.helper = Helper::enabled;
    } else {
        summary.helper = homeHelper(m_model->awake().helperState());
        summary.remaining = m_model->awake().remaining();
        summary.lidClosed = m_model->awake().lidClosed();
    }
    return summary;
}

void AwakeHomeControl::turnOn(Mode mode, std::optional<double> duration)
{
    if (!m_model)
        return;
    if (m_model->previewMode()) {
        // Starts from the current preview settings, so fields other than mode and duration, such
        // as acknowledgedSafety, keep their values.
        AwakeSettings settings = m_model->awakePreviewSettings();
        settings.mode = awakeMode(mode);
        settings.chosenDuration = duration;
        m_model->setAwakePreviewSettings(settings);
        // The preview goes straight to active, with no starting phase in between.
        m_model->setAwakePreviewPhase(AwakePagePhase::of(AwakePagePhase::Kind::active));
        return;
    }
    m_model->awake().turnOn(awakeMode(mode), duration);
}

void AwakeHomeControl::turnOff()
{
    // Goes through the model and not through awake(), with no preview check of its own here.
    if (m_model)
        m_model->turnOffAwake();
}

void AwakeHomeControl::extend(double seconds)
{
    // A preview has no running timer, so there is nothing to extend.
    if (m_model && !m_model->previewMode())
        m_model->awake().extend(seconds);
}

} // namespace marl
