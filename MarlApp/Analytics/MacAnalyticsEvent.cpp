/*
 * Defines what an analytics event may contain: the names events and properties are sent under, and
 * for each event the property values it accepts. sanitized() is the way through it: for each pair
 * it asks isAllowed(), which looks up the event's row in allowedProperties(), and that passes
 * events it has no case for to shellProperties(). What is not listed is dropped without an error,
 * so a new property or value has to be entered in a row before it can be recorded. The rows are
 * static and built on first use, so the references handed out stay valid.
 */
#include "Analytics/MacAnalyticsEvent.h"

#include <algorithm>

namespace marl {

namespace {

using V = MacAnalyticsValue;

// The lookups return references, so the empty row needs an object that outlives the call.
const MacAnalyticsAllowedProperties noProperties;

} // namespace

// fromRaw() searches this list, so an event missing here has a name but cannot be found by it. The
// size has to grow with the list: too many entries do not compile, while too few leave zero-filled
// ones at the end.
const std::array<MacAnalyticsEvent, 29> allMacAnalyticsEvents{
    MacAnalyticsEvent::appOpened, MacAnalyticsEvent::screenViewed, MacAnalyticsEvent::authResult, MacAnalyticsEvent::connectionResult, MacAnalyticsEvent::sessionAction, MacAnalyticsEvent::projectAction, MacAnalyticsEvent::awakeResult, MacAnalyticsEvent::updateAction, MacAnalyticsEvent::permissionAction, MacAnalyticsEvent::deviceAction, MacAnalyticsEvent::onboardingStepViewed, MacAnalyticsEvent::onboardingCompleted, MacAnalyticsEvent::onboardingDictationAction, MacAnalyticsEvent::dictationStarted, MacAnalyticsEvent::dictationResult, MacAnalyticsEvent::dictationDelivery, MacAnalyticsEvent::dictationSettingChanged, MacAnalyticsEvent::chatSendStarted, MacAnalyticsEvent::chatSendResult, MacAnalyticsEvent::chatAttachmentResult, MacAnalyticsEvent::chatAction, MacAnalyticsEvent::taskControlResult, MacAnalyticsEvent::timelineAction, MacAnalyticsEvent::timelineMutationResult, MacAnalyticsEvent::meetingAction, MacAnalyticsEvent::meetingSettingChanged, MacAnalyticsEvent::workspaceAction, MacAnalyticsEvent::computerAction, MacAnalyticsEvent::settingChanged};

// Must name every property for the same reason: fromRaw() for properties knows only what is listed
// here.
const std::array<MacAnalyticsProperty, 9> allMacAnalyticsProperties{
    MacAnalyticsProperty::action, MacAnalyticsProperty::outcome, MacAnalyticsProperty::source,
    MacAnalyticsProperty::mode, MacAnalyticsProperty::reason, MacAnalyticsProperty::screen,
    MacAnalyticsProperty::step, MacAnalyticsProperty::attachmentCount, MacAnalyticsProperty::duration};

// The text returned here is what capture() hands to the client as the event name, so changing one
// makes later events appear under a different name.
QString rawValue(MacAnalyticsEvent event)
{
    switch (event) {
    case MacAnalyticsEvent::appOpened: return QStringLiteral("mac_app_opened");
    case MacAnalyticsEvent::screenViewed: return QStringLiteral("mac_screen_viewed");
    case MacAnalyticsEvent::authResult: return QStringLiteral("mac_auth_result");
    case MacAnalyticsEvent::connectionResult: return QStringLiteral("mac_connection_result");
    case MacAnalyticsEvent::sessionAction: return QStringLiteral("mac_session_action");
    case MacAnalyticsEvent::projectAction: return QStringLiteral("mac_project_action");
    case MacAnalyticsEvent::awakeResult: return QStringLiteral("mac_awake_result");
    case MacAnalyticsEvent::updateAction: return QStringLiteral("mac_update_action");
    case MacAnalyticsEvent::permissionAction: return QStringLiteral("mac_permission_action");
    case MacAnalyticsEvent::deviceAction: return QStringLiteral("mac_device_action");
    case MacAnalyticsEvent::onboardingStepViewed: return QStringLiteral("mac_onboarding_step_viewed");
    case MacAnalyticsEvent::onboardingCompleted: return QStringLiteral("mac_onboarding_completed");
    case MacAnalyticsEvent::onboardingDictationAction: return QStringLiteral("mac_onboarding_dictation_action");
    case MacAnalyticsEvent::dictationStarted: return QStringLiteral("mac_dictation_started");
    case MacAnalyticsEvent::dictationResult: return QStringLiteral("mac_dictation_result");
    case MacAnalyticsEvent::dictationDelivery: return QStringLiteral("mac_dictation_delivery");
    case MacAnalyticsEvent::dictationSettingChanged: return QStringLiteral("mac_dictation_setting_changed");
    case MacAnalyticsEvent::chatSendStarted: return QStringLiteral("mac_chat_send_started");
    case MacAnalyticsEvent::chatSendResult: return QStringLiteral("mac_chat_send_result");
    case MacAnalyticsEvent::chatAttachmentResult: return QStringLiteral("mac_chat_attachment_result");
    case MacAnalyticsEvent::chatAction: return QStringLiteral("mac_chat_action");
    case MacAnalyticsEvent::taskControlResult: return QStringLiteral("mac_task_control_result");
    case MacAnalyticsEvent::timelineAction: return QStringLiteral("mac_timeline_action");
    case MacAnalyticsEvent::timelineMutationResult: return QStringLiteral("mac_timeline_mutation_result");
    case MacAnalyticsEvent::meetingAction: return QStringLiteral("mac_meeting_action");
    case MacAnalyticsEvent::meetingSettingChanged: return QStringLiteral("mac_meeting_setting_changed");
    case MacAnalyticsEvent::workspaceAction: return QStringLiteral("mac_workspace_action");
    case MacAnalyticsEvent::computerAction: return QStringLiteral("mac_computer_action");
    case MacAnalyticsEvent::settingChanged: return QStringLiteral("mac_setting_changed");
    }
    // Reached only by a value that matches no case. Leaving out a default lets the compiler warn
    // when an enumerator has no name.
    return {};
}

template<>
std::optional<MacAnalyticsEvent> fromRaw<MacAnalyticsEvent>(const QString &raw)
{
    // The lambda picks the overload for events; rawValue alone names several functions and could
    // not be passed on. "mac_app_opened" gives appOpened, and an unknown name gives no value.
    return findRaw<MacAnalyticsEvent>(allMacAnalyticsEvents, raw, [](MacAnalyticsEvent e) { return rawValue(e); });
}

QString rawValue(MacAnalyticsProperty property)
{
    switch (property) {
    case MacAnalyticsProperty::action: return QStringLiteral("action");
    case MacAnalyticsProperty::outcome: return QStringLiteral("outcome");
    case MacAnalyticsProperty::source: return QStringLiteral("source");
    case MacAnalyticsProperty::mode: return QStringLiteral("mode");
    case MacAnalyticsProperty::reason: return QStringLiteral("reason");
    case MacAnalyticsProperty::screen: return QStringLiteral("screen");
    case MacAnalyticsProperty::step: return QStringLiteral("step");
    // This name and the next do not simply repeat their enumerators: attachmentCount is sent as
    // "attachment_count" and duration as "duration_bucket", since it carries a range and not a
    // measured time.
    case MacAnalyticsProperty::attachmentCount: return QStringLiteral("attachment_count");
    case MacAnalyticsProperty::duration: return QStringLiteral("duration_bucket");
    }
    return {};
}

template<>
std::optional<MacAnalyticsProperty> fromRaw<MacAnalyticsProperty>(const QString &raw)
{
    return findRaw<MacAnalyticsProperty>(allMacAnalyticsProperties, raw, [](MacAnalyticsProperty p) { return rawValue(p); });
}

// Holds the rows that allowedProperties() does not have itself. Asked directly about one of the
// other events, such as dictationStarted, it gives the empty row, so a full answer comes only from
// allowedProperties().
const MacAnalyticsAllowedProperties &shellProperties(MacAnalyticsEvent event)
{
    switch (event) {
    case MacAnalyticsEvent::screenViewed: {
        // Static because a reference to it is returned. It is built once, on the first lookup of
        // this event, and later lookups share it.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::screen, {V::home, V::timeline, V::meetings, V::sessions, V::projects, V::awake, V::profile, V::onboarding, V::chatSearch}}
        };
        return row;
    }
    case MacAnalyticsEvent::authResult: {
        // Each property is checked on its own, not in combination: google with cancelled passes,
        // and so does verifyCode with cancelled.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::google, V::apple, V::emailCode, V::verifyCode}},
            {MacAnalyticsProperty::outcome, {V::completed, V::cancelled, V::failed}}
        };
        return row;
    }
    case MacAnalyticsEvent::connectionResult: {
        // There is no reason in this row, so a failed connection is recorded as failed and a
        // reason given with it is dropped.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::connect, V::relink, V::restart, V::run, V::stop}},
            {MacAnalyticsProperty::outcome, {V::started, V::connected, V::accepted, V::completed, V::failed}}
        };
        return row;
    }
    case MacAnalyticsEvent::sessionAction: {
        // Only the kind of action and its outcome fit here; a mode, which projectAction accepts,
        // would be removed.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::openSession, V::send, V::answer, V::viewChanges, V::restoreFiles}},
            {MacAnalyticsProperty::outcome, {V::selected, V::requested, V::accepted, V::completed, V::failed, V::pending}}
        };
        return row;
    }
    case MacAnalyticsEvent::projectAction: {
        // The mode is optional like every property: nothing checks that a listed key is present,
        // so an action without a mode passes unchanged.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::addFolder, V::removeFolder, V::launchTerminal, V::startTask, V::createSession, V::importHistory, V::resumeHistory}},
            {MacAnalyticsProperty::outcome, {V::completed, V::requested, V::accepted, V::failed}},
            {MacAnalyticsProperty::mode, {V::isolated, V::standard}}
        };
        return row;
    }
    case MacAnalyticsEvent::awakeResult: {
        // The value hold is an action here and a mode in dictationStarted. A value is valid only
        // under the key whose list contains it.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::hold, V::stop, V::retry}},
            {MacAnalyticsProperty::outcome, {V::started, V::completed, V::failed, V::pending}}
        };
        return row;
    }
    case MacAnalyticsEvent::updateAction: {
        // The value current is an outcome here and in timelineMutationResult; each row lists its
        // values for itself, so changing one does not affect the other.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::check, V::download, V::required}},
            {MacAnalyticsProperty::outcome, {V::available, V::current, V::accepted, V::failed, V::started}}
        };
        return row;
    }
    case MacAnalyticsEvent::permissionAction: {
        // MacAnalytics reports accessibility, postEvents and screenRecording with requested or
        // accepted. Those values have to stay in this row, or its events would be sent without
        // them.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::accessibility, V::postEvents, V::screenRecording, V::finder, V::notifications, V::microphone}},
            {MacAnalyticsProperty::outcome, {V::requested, V::accepted, V::permissionDenied, V::unavailable}}
        };
        return row;
    }
    case MacAnalyticsEvent::deviceAction: {
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::enabled, V::disabled, V::removeDevice, V::archive}},
            {MacAnalyticsProperty::outcome, {V::completed, V::failed}}
        };
        return row;
    }
    case MacAnalyticsEvent::meetingAction: {
        // The longest row, with five of the nine properties. The underscores in export_ and
        // delete_ are there because the plain words are C++ keywords. callOffer is listed both as
        // an action and as a source. The durations are this event's own set and end at an hour or
        // more, while chatSendResult lists a different set for its much shorter times.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::start, V::stop, V::askMarl, V::export_, V::delete_, V::retry, V::callOffer, V::autoStop, V::pause, V::resume, V::importAudio, V::deleteAudio, V::transcribe, V::notes, V::sync, V::rename, V::copyNotes, V::copyTranscript, V::callEnded, V::mute, V::unmute}},
            {MacAnalyticsProperty::outcome, {V::started, V::completed, V::failed, V::permissionDenied, V::accepted, V::dismissed, V::shown, V::noSpeech, V::unavailable, V::kept}},
            {MacAnalyticsProperty::source, {V::popup, V::notification, V::app, V::menuBar, V::callOffer, V::manual, V::automatic}},
            {MacAnalyticsProperty::mode, {V::onDevice, V::cloud}},
            {MacAnalyticsProperty::duration, {V::meetingUnderOneMinute, V::meetingUnderFiveMinutes, V::meetingUnderFifteenMinutes, V::meetingUnderThirtyMinutes, V::meetingUnderOneHour, V::meetingOneHourPlus}}
        };
        return row;
    }
    case MacAnalyticsEvent::meetingSettingChanged: {
        // The action names the setting and the outcome its new state, which is why popup,
        // notification and off stand beside enabled and disabled.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::callReminder, V::stopWhenCallEnds, V::keepAudio, V::sync}},
            {MacAnalyticsProperty::outcome, {V::popup, V::notification, V::off, V::enabled, V::disabled}}
        };
        return row;
    }
    case MacAnalyticsEvent::workspaceAction: {
        // These actions say what was done, not to what: no property has room for a file, session
        // or command.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::open, V::approve, V::deny, V::answer, V::takeOver, V::returnControl, V::advance, V::cancel, V::cancelStep, V::openReview, V::commit, V::openEditor, V::showInFinder, V::viewSession}},
            {MacAnalyticsProperty::outcome, {V::selected, V::requested, V::accepted, V::completed, V::failed}}
        };
        return row;
    }
    case MacAnalyticsEvent::computerAction: {
        // The reason stands beside the outcome, so a stopped lease can say why it ended, for
        // example stopped with userInput. The row does not tie reasons to that outcome.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::lease, V::savePassword, V::removePassword}},
            {MacAnalyticsProperty::outcome, {V::started, V::completed, V::stopped, V::failed}},
            {MacAnalyticsProperty::reason, {V::userInput, V::userStop, V::secureInput, V::permissionLost, V::appQuit, V::idle}}
        };
        return row;
    }
    case MacAnalyticsEvent::settingChanged: {
        // An outcome of failed is possible besides the two states, so a switch that did not take
        // effect can be recorded as such.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::launchAtLogin, V::autoApprove, V::showCursor}},
            {MacAnalyticsProperty::outcome, {V::enabled, V::disabled, V::failed}}
        };
        return row;
    }
    default:
        // Among the listed events only appOpened gets here by way of allowedProperties(). It is
        // still recorded, but without properties.
        return noProperties;
    }
}

// The lookup to use for any event. Its own cases are tried first, so an event given a row in both
// functions would take the one here.
const MacAnalyticsAllowedProperties &allowedProperties(MacAnalyticsEvent event)
{
    switch (event) {
    case MacAnalyticsEvent::onboardingStepViewed: {
        // Each step of the introduction has a fixed value; a new step needs one here, or its view
        // is recorded without saying which step it was.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::step, {V::welcome, V::signIn, V::connect, V::assistants, V::computer, V::dictation, V::awake}}
        };
        return row;
    }
    case MacAnalyticsEvent::onboardingCompleted: {
        // Deliberately empty: the event stands for itself and whatever is passed with it is
        // dropped.
        static const MacAnalyticsAllowedProperties row{

        };
        return row;
    }
    case MacAnalyticsEvent::onboardingDictationAction: {
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::enabled, V::skipped, V::continued, V::practiceFocused, V::practiceEdited}}
        };
        return row;
    }
    case MacAnalyticsEvent::dictationStarted: {
        // The start carries only the mode. How the dictation ended is a separate event,
        // dictationResult, which in turn has no mode.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::mode, {V::hold, V::handsFree}}
        };
        return row;
    }
    case MacAnalyticsEvent::dictationResult: {
        // The causes of a failure are outcomes here, not reasons: an offline dictation is recorded
        // as offline, where chatSendResult would have failed with the reason offline.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::outcome, {V::transcribed, V::noSpeech, V::noAudio, V::microphoneFailed, V::unavailable, V::permissionDenied, V::signedOut, V::locked, V::rateLimited, V::offline, V::failed, V::cancelled}}
        };
        return row;
    }
    case MacAnalyticsEvent::dictationDelivery: {
        // A text waiting for a target can be recorded as automatic, pending and chooseDestination,
        // using all three properties.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::source, {V::automatic, V::recovery, V::pasteLast}},
            {MacAnalyticsProperty::outcome, {V::pastePosted, V::copied, V::pending, V::dismissed}},
            {MacAnalyticsProperty::reason, {V::inputLost, V::chooseDestination}}
        };
        return row;
    }
    case MacAnalyticsEvent::dictationSettingChanged: {
        // Tells which setting was changed, not to what: a new language is recorded as language
        // alone.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::enabled, V::disabled, V::shortcut, V::systemInput, V::selectedInput, V::language}}
        };
        return row;
    }
    case MacAnalyticsEvent::chatSendStarted: {
        // The count is one of four fixed values, not a number. A larger count has no value in this
        // row, so it would be left out.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::send, V::retry}},
            {MacAnalyticsProperty::attachmentCount, {V::zero, V::one, V::two, V::three}}
        };
        return row;
    }
    case MacAnalyticsEvent::chatSendResult: {
        // The value failed appears as an outcome and as a reason, so a failure without a more
        // exact cause can be recorded as failed with failed. The duration is one of five ranges,
        // from under a second to a minute or more.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::send, V::retry}},
            {MacAnalyticsProperty::outcome, {V::completed, V::failed, V::cancelled}},
            {MacAnalyticsProperty::reason, {V::offline, V::timeout, V::permissionDenied, V::signedOut, V::rateLimited, V::failed}},
            {MacAnalyticsProperty::duration, {V::underOneSecond, V::underFiveSeconds, V::underFifteenSeconds, V::underOneMinute, V::oneMinutePlus}}
        };
        return row;
    }
    case MacAnalyticsEvent::chatAttachmentResult: {
        // limitReached is kept apart from failed, so an attachment refused for the limit can be
        // told from one that went wrong.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::outcome, {V::prepared, V::limitReached, V::failed, V::removed}}
        };
        return row;
    }
    case MacAnalyticsEvent::chatAction: {
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::newChat, V::resumeDraft, V::openThread, V::openTaskActivity, V::openSearchResult, V::discardReply}}
        };
        return row;
    }
    case MacAnalyticsEvent::taskControlResult: {
        // changed is an outcome of its own beside accepted and failed, so the three can be counted
        // separately.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::approve, V::deny, V::resume, V::cancel}},
            {MacAnalyticsProperty::outcome, {V::accepted, V::changed, V::failed}}
        };
        return row;
    }
    case MacAnalyticsEvent::timelineAction: {
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::selectDay, V::expandActivity, V::expandLog}}
        };
        return row;
    }
    case MacAnalyticsEvent::timelineMutationResult: {
        // run and stop are also actions of connectionResult; the event name is what tells the two
        // uses apart.
        static const MacAnalyticsAllowedProperties row{
            {MacAnalyticsProperty::action, {V::archive, V::restore, V::run, V::stop, V::review}},
            {MacAnalyticsProperty::outcome, {V::accepted, V::current, V::rateLimited, V::failed}}
        };
        return row;
    }
    default:
        // An event without a case above is looked up among the shell rows. A new event needs a row
        // in one of the two functions, or all its properties are dropped.
        return shellProperties(event);
    }
}

bool isAllowed(MacAnalyticsEvent event, MacAnalyticsProperty key, MacAnalyticsValue value)
{
    const MacAnalyticsAllowedProperties &row = allowedProperties(event);
    const auto it = row.find(key);
    // The check for end() comes first because a key the row lacks has no list to search. For
    // dictationStarted, mode with hold is allowed, mode with cloud is not in the list, and screen
    // has no entry at all.
    return it != row.end() && std::ranges::find(it->second, value) != it->second.end();
}

// Builds a new map and leaves the input as it is. For chatSendStarted, action send with screen
// home comes out as "action" alone; if nothing is allowed the map is empty.
QVariantMap sanitized(MacAnalyticsEvent event, const MacAnalyticsProperties &properties)
{
    QVariantMap result;
    for (const auto &[key, value] : properties) {
        if (isAllowed(event, key, value))
            result.insert(rawValue(key), value.rawValue());
    }
    return result;
}

} // namespace marl
