/*
 * Turns outside input into members of the closed vocabulary: a text, a number of seconds, a stop
 * reason or a task action. The two text lookups compare whole strings and return nullopt when
 * nothing fits, so an unknown text is dropped rather than passed on. The two time functions return
 * a bucket for any number. Nothing here changes state: the one shared object is a constant array,
 * which allMembers exposes and fromRaw searches.
 */
#include "Analytics/MacAnalyticsValue.h"

#include <array>
#include <cmath>

namespace marl {

namespace {

using V = MacAnalyticsValue;

// A member added to the header has to be added here by hand, once. With its entry missing, the
// member could still be used by name, but fromRaw would not find its text and allMembers would
// leave it out. The element type and the size follow from the initialisers, so there is no count
// to update.
const std::array members{
    MacAnalyticsValue::google,
    MacAnalyticsValue::apple,
    MacAnalyticsValue::emailCode,
    MacAnalyticsValue::verifyCode,
    MacAnalyticsValue::connect,
    MacAnalyticsValue::relink,
    MacAnalyticsValue::restart,
    MacAnalyticsValue::run,
    MacAnalyticsValue::stop,
    MacAnalyticsValue::openSession,
    MacAnalyticsValue::send,
    MacAnalyticsValue::answer,
    MacAnalyticsValue::viewChanges,
    MacAnalyticsValue::restoreFiles,
    MacAnalyticsValue::addFolder,
    MacAnalyticsValue::removeFolder,
    MacAnalyticsValue::launchTerminal,
    MacAnalyticsValue::startTask,
    MacAnalyticsValue::createSession,
    MacAnalyticsValue::importHistory,
    MacAnalyticsValue::resumeHistory,
    MacAnalyticsValue::hold,
    MacAnalyticsValue::retry,
    MacAnalyticsValue::check,
    MacAnalyticsValue::download,
    MacAnalyticsValue::required,
    MacAnalyticsValue::accessibility,
    MacAnalyticsValue::postEvents,
    MacAnalyticsValue::screenRecording,
    MacAnalyticsValue::finder,
    MacAnalyticsValue::notifications,
    MacAnalyticsValue::microphone,
    MacAnalyticsValue::enabled,
    MacAnalyticsValue::disabled,
    MacAnalyticsValue::removeDevice,
    MacAnalyticsValue::archive,
    MacAnalyticsValue::skipped,
    MacAnalyticsValue::continued,
    MacAnalyticsValue::practiceFocused,
    MacAnalyticsValue::practiceEdited,
    MacAnalyticsValue::shortcut,
    MacAnalyticsValue::systemInput,
    MacAnalyticsValue::selectedInput,
    MacAnalyticsValue::language,
    MacAnalyticsValue::newChat,
    MacAnalyticsValue::resumeDraft,
    MacAnalyticsValue::openThread,
    MacAnalyticsValue::openTaskActivity,
    MacAnalyticsValue::openSearchResult,
    MacAnalyticsValue::discardReply,
    MacAnalyticsValue::approve,
    MacAnalyticsValue::deny,
    MacAnalyticsValue::resume,
    MacAnalyticsValue::cancel,
    MacAnalyticsValue::selectDay,
    MacAnalyticsValue::expandActivity,
    MacAnalyticsValue::expandLog,
    MacAnalyticsValue::restore,
    MacAnalyticsValue::review,
    MacAnalyticsValue::start,
    MacAnalyticsValue::askMarl,
    MacAnalyticsValue::export_,
    MacAnalyticsValue::delete_,
    MacAnalyticsValue::callOffer,
    MacAnalyticsValue::autoStop,
    MacAnalyticsValue::pause,
    MacAnalyticsValue::importAudio,
    MacAnalyticsValue::deleteAudio,
    MacAnalyticsValue::transcribe,
    MacAnalyticsValue::notes,
    MacAnalyticsValue::sync,
    MacAnalyticsValue::rename,
    MacAnalyticsValue::copyNotes,
    MacAnalyticsValue::copyTranscript,
    MacAnalyticsValue::callEnded,
    MacAnalyticsValue::mute,
    MacAnalyticsValue::unmute,
    MacAnalyticsValue::callReminder,
    MacAnalyticsValue::stopWhenCallEnds,
    MacAnalyticsValue::keepAudio,
    MacAnalyticsValue::open,
    MacAnalyticsValue::takeOver,
    MacAnalyticsValue::returnControl,
    MacAnalyticsValue::advance,
    MacAnalyticsValue::cancelStep,
    MacAnalyticsValue::openReview,
    MacAnalyticsValue::commit,
    MacAnalyticsValue::openEditor,
    MacAnalyticsValue::showInFinder,
    MacAnalyticsValue::viewSession,
    MacAnalyticsValue::lease,
    MacAnalyticsValue::savePassword,
    MacAnalyticsValue::removePassword,
    MacAnalyticsValue::launchAtLogin,
    MacAnalyticsValue::autoApprove,
    MacAnalyticsValue::showCursor,
    MacAnalyticsValue::completed,
    MacAnalyticsValue::cancelled,
    MacAnalyticsValue::failed,
    MacAnalyticsValue::started,
    MacAnalyticsValue::connected,
    MacAnalyticsValue::accepted,
    MacAnalyticsValue::selected,
    MacAnalyticsValue::requested,
    MacAnalyticsValue::pending,
    MacAnalyticsValue::available,
    MacAnalyticsValue::current,
    MacAnalyticsValue::permissionDenied,
    MacAnalyticsValue::unavailable,
    MacAnalyticsValue::transcribed,
    MacAnalyticsValue::noSpeech,
    MacAnalyticsValue::noAudio,
    MacAnalyticsValue::microphoneFailed,
    MacAnalyticsValue::signedOut,
    MacAnalyticsValue::locked,
    MacAnalyticsValue::rateLimited,
    MacAnalyticsValue::offline,
    MacAnalyticsValue::pastePosted,
    MacAnalyticsValue::copied,
    MacAnalyticsValue::dismissed,
    MacAnalyticsValue::prepared,
    MacAnalyticsValue::limitReached,
    MacAnalyticsValue::removed,
    MacAnalyticsValue::changed,
    MacAnalyticsValue::shown,
    MacAnalyticsValue::kept,
    MacAnalyticsValue::popup,
    MacAnalyticsValue::notification,
    MacAnalyticsValue::off,
    MacAnalyticsValue::stopped,
    MacAnalyticsValue::automatic,
    MacAnalyticsValue::recovery,
    MacAnalyticsValue::pasteLast,
    MacAnalyticsValue::app,
    MacAnalyticsValue::menuBar,
    MacAnalyticsValue::manual,
    MacAnalyticsValue::isolated,
    MacAnalyticsValue::standard,
    MacAnalyticsValue::handsFree,
    MacAnalyticsValue::onDevice,
    MacAnalyticsValue::cloud,
    MacAnalyticsValue::inputLost,
    MacAnalyticsValue::chooseDestination,
    MacAnalyticsValue::timeout,
    MacAnalyticsValue::userInput,
    MacAnalyticsValue::userStop,
    MacAnalyticsValue::secureInput,
    MacAnalyticsValue::permissionLost,
    MacAnalyticsValue::appQuit,
    MacAnalyticsValue::idle,
    MacAnalyticsValue::home,
    MacAnalyticsValue::timeline,
    MacAnalyticsValue::meetings,
    MacAnalyticsValue::sessions,
    MacAnalyticsValue::projects,
    MacAnalyticsValue::awake,
    MacAnalyticsValue::profile,
    MacAnalyticsValue::onboarding,
    MacAnalyticsValue::chatSearch,
    MacAnalyticsValue::welcome,
    MacAnalyticsValue::signIn,
    MacAnalyticsValue::assistants,
    MacAnalyticsValue::computer,
    MacAnalyticsValue::dictation,
    MacAnalyticsValue::zero,
    MacAnalyticsValue::one,
    MacAnalyticsValue::two,
    MacAnalyticsValue::three,
    MacAnalyticsValue::underOneSecond,
    MacAnalyticsValue::underFiveSeconds,
    MacAnalyticsValue::underFifteenSeconds,
    MacAnalyticsValue::underOneMinute,
    MacAnalyticsValue::oneMinutePlus,
    MacAnalyticsValue::meetingUnderOneMinute,
    MacAnalyticsValue::meetingUnderFiveMinutes,
    MacAnalyticsValue::meetingUnderFifteenMinutes,
    MacAnalyticsValue::meetingUnderThirtyMinutes,
    MacAnalyticsValue::meetingUnderOneHour,
    MacAnalyticsValue::meetingOneHourPlus,
};

} // namespace

// The span looks at the static array without copying it, so it stays valid for the whole run.
std::span<const MacAnalyticsValue> MacAnalyticsValue::allMembers()
{
    return members;
}

// Searches the array from the front with exact, case-sensitive comparison: "email_code" gives
// emailCode, while "Email_Code" and the C++ name "emailCode" give none.
std::optional<MacAnalyticsValue> MacAnalyticsValue::fromRaw(const QString &text)
{
    for (const MacAnalyticsValue value : members) {
        // Compares through a Latin-1 view, so no QString is built for each member tried.
        if (text == QLatin1StringView(value.m_text.data(), qsizetype(value.m_text.size())))
            return value;
    }
    return std::nullopt;
}

// Drops the fraction first, so the limits fall on whole seconds: 4.9 becomes 4 and gives
// "1_to_4s", 5.0 gives "5_to_14s", and 59.9 becomes 59 and gives "15_to_59s".
MacAnalyticsValue MacAnalyticsValue::duration(double seconds)
{
    const double whole = std::trunc(seconds);
    // Written as a negation because each ordered comparison with not a number is false; a test for
    // whole <= 0 would let it fall through to the last bucket.
    if (!(whole > 0)) // zero, negative and not a number
        return V::underOneSecond;
    // From here whole is at least 1. The tests rely on their ascending order, as each checks the
    // upper limit alone.
    if (whole <= 4)
        return V::underFiveSeconds;
    if (whole <= 14)
        return V::underFifteenSeconds;
    if (whole <= 59)
        return V::underOneMinute;
    // Takes 60 and above, including infinity, which trunc leaves as it is.
    return V::oneMinutePlus;
}

// Compares the seconds directly against exclusive limits, without truncating: 299.9 gives
// "1_to_4m" and 300 gives "5_to_14m". A negative length lands in the first bucket.
MacAnalyticsValue MacAnalyticsValue::meetingLength(double seconds)
{
    if (seconds < 60)
        return V::meetingUnderOneMinute;
    if (seconds < 300)
        return V::meetingUnderFiveMinutes;
    if (seconds < 900)
        return V::meetingUnderFifteenMinutes;
    if (seconds < 1800)
        return V::meetingUnderThirtyMinutes;
    if (seconds < 3600)
        return V::meetingUnderOneHour;
    // All five comparisons fail for not a number, so it ends in the highest bucket here, whereas
    // duration puts it in the lowest.
    return V::meetingOneHourPlus; // also infinity and not a number
}

std::optional<MacAnalyticsValue> MacAnalyticsValue::fromStopReason(StopReason reason)
{
    // Without a default label, a compiler that warns about switches can point out a reason added
    // to the enum but not here.
    switch (reason) {
    case StopReason::userInput: return V::userInput;
    case StopReason::userStop: return V::userStop;
    case StopReason::secureInput: return V::secureInput;
    case StopReason::permissionLost: return V::permissionLost;
    case StopReason::appQuit: return V::appQuit;
    // Callers have to expect an empty result even for a valid reason.
    case StopReason::leaseEnd: return std::nullopt;
    case StopReason::idle: return V::idle;
    }
    // Reached by a value that matches none of the cases.
    return std::nullopt;
}

// Narrower than fromRaw: "pause" is in the vocabulary but is not one of these eight actions, so it
// gives none.
std::optional<MacAnalyticsValue> MacAnalyticsValue::fromWorkspaceAction(const QString &action)
{
    for (const MacAnalyticsValue value : {V::approve, V::deny, V::answer, V::takeOver, V::returnControl, V::advance, V::cancel, V::cancelStep}) {
        // The whole text has to match, so "cancel_step" is not taken for cancel, although cancel
        // is tried first.
        if (action == value.rawValue())
            return value;
    }
    return std::nullopt;
}

} // namespace marl
