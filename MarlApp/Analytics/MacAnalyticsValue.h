/*
 * Wraps a text view in a class whose constructor is private, so other code can copy, compare and
 * send the named members but cannot make a value from a text of its own. A member is declared
 * const inside the class, defined constexpr below it and listed once more in the array behind
 * allMembers; those three places have to change together. Text leaves through rawValue or text and
 * comes back through fromRaw, while the other static functions choose a member from a time, a stop
 * reason or an action. Equality and qHash both work on the text, so values can be keys in Qt's
 * hash containers.
 */
#pragma once

#include "Broker/StopReason.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace marl {

// The value of an analytics property: one text out of a closed vocabulary. Feature code names a
// member (or derives one with the functions below) and never puts its own text or a number into a
// property. Members that are C++ keywords carry a trailing underscore (delete_, export_).
class MacAnalyticsValue {
public:
    // The length is passed because a string_view promises no terminating zero. The texts are plain
    // ASCII, so Latin-1 decoding leaves them unchanged: emailCode yields "email_code". Each call
    // builds a new QString.
    QString rawValue() const { return QString::fromLatin1(m_text.data(), qsizetype(m_text.size())); }
    // The view points into a string literal, so it stays valid for the whole run, even after the
    // value it came from is gone. Unlike rawValue, it also works in constant expressions.
    constexpr std::string_view text() const { return m_text; }

    // The member with exactly this text; none for any other text.
    static std::optional<MacAnalyticsValue> fromRaw(const QString &text);
    // Every member, each once.
    static std::span<const MacAnalyticsValue> allMembers();

    // The bucket of an elapsed time in seconds (whole seconds, the fraction dropped).
    static MacAnalyticsValue duration(double seconds);
    // The bucket of a meeting's length in seconds.
    static MacAnalyticsValue meetingLength(double seconds);
    // The analytics form of why a computer-control lease ended; none for the lease's own end.
    static std::optional<MacAnalyticsValue> fromStopReason(StopReason reason);
    // The analytics form of a coding-workspace task action; none for any other text.
    static std::optional<MacAnalyticsValue> fromWorkspaceAction(const QString &action);

    // Compares characters, not addresses, so a value read back by fromRaw equals the named member.
    // Two members given the same text could not be told apart. There is no ordering operator, so a
    // std::map keyed by this class would need its own comparator.
    friend constexpr bool operator==(MacAnalyticsValue a, MacAnalyticsValue b) { return a.m_text == b.m_text; }

    // Declared const without a value here, because the class is still incomplete at this point and
    // a constexpr member of its own type would need the complete class. The constexpr definitions
    // follow after the class.
    static const MacAnalyticsValue google;
    static const MacAnalyticsValue apple;
    static const MacAnalyticsValue emailCode;
    static const MacAnalyticsValue verifyCode;
    static const MacAnalyticsValue connect;
    static const MacAnalyticsValue relink;
    static const MacAnalyticsValue restart;
    static const MacAnalyticsValue run;
    // stop, stopped and userStop are three members with three texts ("stop", "stopped" and
    // "user_stop"), so a comparison with one never matches another.
    static const MacAnalyticsValue stop;
    static const MacAnalyticsValue openSession;
    static const MacAnalyticsValue send;
    // One of the eight members fromWorkspaceAction can return, together with approve, deny,
    // cancel, takeOver, returnControl, advance and cancelStep. Their texts have to stay equal to
    // the action texts passed in there, or the action would no longer be recognised.
    static const MacAnalyticsValue answer;
    static const MacAnalyticsValue viewChanges;
    static const MacAnalyticsValue restoreFiles;
    static const MacAnalyticsValue addFolder;
    static const MacAnalyticsValue removeFolder;
    static const MacAnalyticsValue launchTerminal;
    static const MacAnalyticsValue startTask;
    static const MacAnalyticsValue createSession;
    static const MacAnalyticsValue importHistory;
    static const MacAnalyticsValue resumeHistory;
    static const MacAnalyticsValue hold;
    static const MacAnalyticsValue retry;
    static const MacAnalyticsValue check;
    static const MacAnalyticsValue download;
    static const MacAnalyticsValue required;
    static const MacAnalyticsValue accessibility;
    static const MacAnalyticsValue postEvents;
    static const MacAnalyticsValue screenRecording;
    static const MacAnalyticsValue finder;
    // Differs by one letter, in name and in text, from notification further down. Both have the
    // same type, so the compiler does not notice when one is used in place of the other.
    static const MacAnalyticsValue notifications;
    static const MacAnalyticsValue microphone;
    static const MacAnalyticsValue enabled;
    // off, further down, is a member of its own with the text "off", not another spelling of this
    // one.
    static const MacAnalyticsValue disabled;
    static const MacAnalyticsValue removeDevice;
    static const MacAnalyticsValue archive;
    static const MacAnalyticsValue skipped;
    static const MacAnalyticsValue continued;
    static const MacAnalyticsValue practiceFocused;
    static const MacAnalyticsValue practiceEdited;
    static const MacAnalyticsValue shortcut;
    static const MacAnalyticsValue systemInput;
    static const MacAnalyticsValue selectedInput;
    static const MacAnalyticsValue language;
    static const MacAnalyticsValue newChat;
    static const MacAnalyticsValue resumeDraft;
    static const MacAnalyticsValue openThread;
    static const MacAnalyticsValue openTaskActivity;
    static const MacAnalyticsValue openSearchResult;
    static const MacAnalyticsValue discardReply;
    static const MacAnalyticsValue approve;
    static const MacAnalyticsValue deny;
    static const MacAnalyticsValue resume;
    // cancel and cancelStep can come out of fromWorkspaceAction; cancelled, further down, cannot,
    // and has its own text.
    static const MacAnalyticsValue cancel;
    static const MacAnalyticsValue selectDay;
    static const MacAnalyticsValue expandActivity;
    static const MacAnalyticsValue expandLog;
    static const MacAnalyticsValue restore;
    static const MacAnalyticsValue review;
    static const MacAnalyticsValue start;
    static const MacAnalyticsValue askMarl;
    // The underscore is part of the C++ name alone: rawValue gives "export", and fromRaw finds
    // nothing for "export_". The same holds for delete_.
    static const MacAnalyticsValue export_;
    static const MacAnalyticsValue delete_;
    static const MacAnalyticsValue callOffer;
    static const MacAnalyticsValue autoStop;
    static const MacAnalyticsValue pause;
    // The text is just "import", while deleteAudio keeps both words as "delete_audio". A lookup of
    // "import_audio" finds nothing.
    static const MacAnalyticsValue importAudio;
    static const MacAnalyticsValue deleteAudio;
    static const MacAnalyticsValue transcribe;
    static const MacAnalyticsValue notes;
    static const MacAnalyticsValue sync;
    static const MacAnalyticsValue rename;
    static const MacAnalyticsValue copyNotes;
    static const MacAnalyticsValue copyTranscript;
    static const MacAnalyticsValue callEnded;
    static const MacAnalyticsValue mute;
    static const MacAnalyticsValue unmute;
    static const MacAnalyticsValue callReminder;
    static const MacAnalyticsValue stopWhenCallEnds;
    static const MacAnalyticsValue keepAudio;
    static const MacAnalyticsValue open;
    static const MacAnalyticsValue takeOver;
    static const MacAnalyticsValue returnControl;
    static const MacAnalyticsValue advance;
    static const MacAnalyticsValue cancelStep;
    static const MacAnalyticsValue openReview;
    static const MacAnalyticsValue commit;
    static const MacAnalyticsValue openEditor;
    static const MacAnalyticsValue showInFinder;
    static const MacAnalyticsValue viewSession;
    static const MacAnalyticsValue lease;
    // Names an action and nothing more: its text is a fixed literal, so no password can travel in
    // it. The same goes for removePassword.
    static const MacAnalyticsValue savePassword;
    static const MacAnalyticsValue removePassword;
    static const MacAnalyticsValue launchAtLogin;
    static const MacAnalyticsValue autoApprove;
    static const MacAnalyticsValue showCursor;
    static const MacAnalyticsValue completed;
    static const MacAnalyticsValue cancelled;
    static const MacAnalyticsValue failed;
    static const MacAnalyticsValue started;
    static const MacAnalyticsValue connected;
    static const MacAnalyticsValue accepted;
    static const MacAnalyticsValue selected;
    static const MacAnalyticsValue requested;
    static const MacAnalyticsValue pending;
    static const MacAnalyticsValue available;
    static const MacAnalyticsValue current;
    // Not the member for a lease that ended because a permission went away: fromStopReason returns
    // permissionLost for that.
    static const MacAnalyticsValue permissionDenied;
    static const MacAnalyticsValue unavailable;
    static const MacAnalyticsValue transcribed;
    static const MacAnalyticsValue noSpeech;
    static const MacAnalyticsValue noAudio;
    static const MacAnalyticsValue microphoneFailed;
    static const MacAnalyticsValue signedOut;
    static const MacAnalyticsValue locked;
    static const MacAnalyticsValue rateLimited;
    static const MacAnalyticsValue offline;
    static const MacAnalyticsValue pastePosted;
    static const MacAnalyticsValue copied;
    static const MacAnalyticsValue dismissed;
    static const MacAnalyticsValue prepared;
    static const MacAnalyticsValue limitReached;
    static const MacAnalyticsValue removed;
    static const MacAnalyticsValue changed;
    static const MacAnalyticsValue shown;
    static const MacAnalyticsValue kept;
    static const MacAnalyticsValue popup;
    static const MacAnalyticsValue notification;
    static const MacAnalyticsValue off;
    static const MacAnalyticsValue stopped;
    static const MacAnalyticsValue automatic;
    static const MacAnalyticsValue recovery;
    static const MacAnalyticsValue pasteLast;
    static const MacAnalyticsValue app;
    static const MacAnalyticsValue menuBar;
    static const MacAnalyticsValue manual;
    static const MacAnalyticsValue isolated;
    static const MacAnalyticsValue standard;
    static const MacAnalyticsValue handsFree;
    static const MacAnalyticsValue onDevice;
    static const MacAnalyticsValue cloud;
    static const MacAnalyticsValue inputLost;
    static const MacAnalyticsValue chooseDestination;
    static const MacAnalyticsValue timeout;
    // The six members from here to idle are the results of fromStopReason. StopReason::leaseEnd
    // has none. To report a further reason, add the member in all three places and a case to the
    // switch in fromStopReason.
    static const MacAnalyticsValue userInput;
    static const MacAnalyticsValue userStop;
    static const MacAnalyticsValue secureInput;
    static const MacAnalyticsValue permissionLost;
    static const MacAnalyticsValue appQuit;
    static const MacAnalyticsValue idle;
    static const MacAnalyticsValue home;
    static const MacAnalyticsValue timeline;
    static const MacAnalyticsValue meetings;
    static const MacAnalyticsValue sessions;
    static const MacAnalyticsValue projects;
    static const MacAnalyticsValue awake;
    static const MacAnalyticsValue profile;
    static const MacAnalyticsValue onboarding;
    static const MacAnalyticsValue chatSearch;
    static const MacAnalyticsValue welcome;
    static const MacAnalyticsValue signIn;
    static const MacAnalyticsValue assistants;
    static const MacAnalyticsValue computer;
    static const MacAnalyticsValue dictation;
    // Counts exist as words from zero to three, with no member for a larger number. No function of
    // this class turns a number into one of them, so the caller has to choose. fromRaw finds two
    // for "two" and nothing for "2".
    static const MacAnalyticsValue zero;
    static const MacAnalyticsValue one;
    static const MacAnalyticsValue two;
    static const MacAnalyticsValue three;
    // The five members from here to oneMinutePlus are the results of duration. Their names give
    // the upper limit alone; the lower one is where the previous bucket ends, so underFiveSeconds
    // covers 1 to 4 whole seconds and not 0.
    static const MacAnalyticsValue underOneSecond;
    static const MacAnalyticsValue underFiveSeconds;
    static const MacAnalyticsValue underFifteenSeconds;
    static const MacAnalyticsValue underOneMinute;
    static const MacAnalyticsValue oneMinutePlus;
    // The six members from here on are the results of meetingLength and are not interchangeable
    // with the ones above, even where the names sound alike. Thirty seconds is underOneMinute
    // ("15_to_59s") for duration but meetingUnderOneMinute ("under_1m") for meetingLength.
    static const MacAnalyticsValue meetingUnderOneMinute;
    static const MacAnalyticsValue meetingUnderFiveMinutes;
    static const MacAnalyticsValue meetingUnderFifteenMinutes;
    static const MacAnalyticsValue meetingUnderThirtyMinutes;
    static const MacAnalyticsValue meetingUnderOneHour;
    static const MacAnalyticsValue meetingOneHourPlus;

private:
    // Being private, it keeps the vocabulary closed: the class and the definitions of its static
    // members can call it, feature code cannot. Declaring it also removes the default constructor,
    // so operator[] of a std::map that holds these as mapped values does not compile; use find,
    // at, insert or an initialiser list there. It is constexpr because the definitions below need
    // it at compile time.
    constexpr explicit MacAnalyticsValue(std::string_view text) : m_text(text) {}
    // Does not own its characters. The definitions below pass string literals, which live as long
    // as the program, so copying a value copies a pointer and a length and the copy cannot dangle.
    // A member built from a temporary string would break this.
    std::string_view m_text;
};

// inline lets many source files include this header and still share one definition of each member.
// constexpr fixes the value at compile time, so tables built during static initialisation in other
// source files can use the members, whatever order those files are initialised in.
inline constexpr MacAnalyticsValue MacAnalyticsValue::google{"google"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::apple{"apple"};
// Names of several words become lower case with underscores, apart from the exceptions noted
// below. The text is what rawValue hands out and fromRaw expects, so renaming the C++ member
// leaves the recorded values alone, while editing the literal makes later events carry a different
// value from earlier ones.
inline constexpr MacAnalyticsValue MacAnalyticsValue::emailCode{"email_code"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::verifyCode{"verify_code"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::connect{"connect"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::relink{"relink"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::restart{"restart"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::run{"run"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::stop{"stop"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::openSession{"open_session"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::send{"send"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::answer{"answer"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::viewChanges{"view_changes"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::restoreFiles{"restore_files"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::addFolder{"add_folder"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::removeFolder{"remove_folder"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::launchTerminal{"launch_terminal"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::startTask{"start_task"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::createSession{"create_session"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::importHistory{"import_history"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::resumeHistory{"resume_history"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::hold{"hold"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::retry{"retry"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::check{"check"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::download{"download"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::required{"required"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::accessibility{"accessibility"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::postEvents{"post_events"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::screenRecording{"screen_recording"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::finder{"finder"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::notifications{"notifications"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::microphone{"microphone"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::enabled{"enabled"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::disabled{"disabled"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::removeDevice{"remove_device"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::archive{"archive"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::skipped{"skipped"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::continued{"continued"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::practiceFocused{"practice_focused"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::practiceEdited{"practice_edited"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::shortcut{"shortcut"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::systemInput{"system_input"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::selectedInput{"selected_input"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::language{"language"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::newChat{"new_chat"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::resumeDraft{"resume_draft"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::openThread{"open_thread"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::openTaskActivity{"open_task_activity"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::openSearchResult{"open_search_result"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::discardReply{"discard_reply"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::approve{"approve"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::deny{"deny"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::resume{"resume"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::cancel{"cancel"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::selectDay{"select_day"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::expandActivity{"expand_activity"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::expandLog{"expand_log"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::restore{"restore"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::review{"review"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::start{"start"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::askMarl{"ask_marl"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::export_{"export"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::delete_{"delete"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::callOffer{"call_offer"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::autoStop{"auto_stop"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::pause{"pause"};
// Shorter than the name. It stays distinct from "import_history", because lookups compare whole
// texts and not prefixes.
inline constexpr MacAnalyticsValue MacAnalyticsValue::importAudio{"import"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::deleteAudio{"delete_audio"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::transcribe{"transcribe"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::notes{"notes"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::sync{"sync"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::rename{"rename"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::copyNotes{"copy_notes"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::copyTranscript{"copy_transcript"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::callEnded{"call_ended"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::mute{"mute"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::unmute{"unmute"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::callReminder{"call_reminder"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::stopWhenCallEnds{"stop_when_call_ends"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::keepAudio{"keep_audio"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::open{"open"};
// fromWorkspaceAction matches incoming actions against this literal and the three after it.
// Editing one therefore changes both which input is recognised and which text is sent.
inline constexpr MacAnalyticsValue MacAnalyticsValue::takeOver{"take_over"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::returnControl{"return_control"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::advance{"advance"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::cancelStep{"cancel_step"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::openReview{"open_review"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::commit{"commit"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::openEditor{"open_editor"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::showInFinder{"show_in_finder"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::viewSession{"view_session"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::lease{"lease"};
// This text and the next contain a word that the C++ names lack, so fromRaw finds nothing for
// "save_password" or "remove_password".
inline constexpr MacAnalyticsValue MacAnalyticsValue::savePassword{"save_unlock_password"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::removePassword{"remove_unlock_password"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::launchAtLogin{"launch_at_login"};
// Another text that does not follow from the name: "auto_approve" is not in the vocabulary.
inline constexpr MacAnalyticsValue MacAnalyticsValue::autoApprove{"assistant_auto_approve"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::showCursor{"show_cursor"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::completed{"completed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::cancelled{"cancelled"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::failed{"failed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::started{"started"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::connected{"connected"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::accepted{"accepted"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::selected{"selected"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::requested{"requested"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::pending{"pending"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::available{"available"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::current{"current"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::permissionDenied{"permission_denied"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::unavailable{"unavailable"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::transcribed{"transcribed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::noSpeech{"no_speech"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::noAudio{"no_audio"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::microphoneFailed{"microphone_failed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::signedOut{"signed_out"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::locked{"locked"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::rateLimited{"rate_limited"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::offline{"offline"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::pastePosted{"paste_posted"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::copied{"copied"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::dismissed{"dismissed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::prepared{"prepared"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::limitReached{"limit_reached"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::removed{"removed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::changed{"changed"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::shown{"shown"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::kept{"kept"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::popup{"popup"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::notification{"notification"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::off{"off"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::stopped{"stopped"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::automatic{"automatic"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::recovery{"recovery"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::pasteLast{"paste_last"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::app{"app"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::menuBar{"menu_bar"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::manual{"manual"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::isolated{"isolated"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::standard{"standard"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::handsFree{"hands_free"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::onDevice{"on_device"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::cloud{"cloud"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::inputLost{"input_lost"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::chooseDestination{"choose_destination"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::timeout{"timeout"};
// fromStopReason selects these six by enumerator and not by text, so editing a literal here
// changes what is sent but leaves the mapping working.
inline constexpr MacAnalyticsValue MacAnalyticsValue::userInput{"user_input"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::userStop{"user_stop"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::secureInput{"secure_input"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::permissionLost{"permission_lost"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::appQuit{"app_quit"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::idle{"idle"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::home{"home"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::timeline{"timeline"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetings{"meetings"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::sessions{"sessions"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::projects{"projects"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::awake{"awake"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::profile{"profile"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::onboarding{"onboarding"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::chatSearch{"chat_search"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::welcome{"welcome"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::signIn{"sign_in"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::assistants{"assistants"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::computer{"computer"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::dictation{"dictation"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::zero{"zero"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::one{"one"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::two{"two"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::three{"three"};
// Also the result of duration for a negative time or one that is not a number, so this bucket can
// hold more than very short times.
inline constexpr MacAnalyticsValue MacAnalyticsValue::underOneSecond{"under_1s"};
// Name and text describe the same range: the name gives the limit that is not reached, the text
// the first and last whole second. Since duration drops the fraction, 4.9 seconds still counts as
// 4 and belongs here.
inline constexpr MacAnalyticsValue MacAnalyticsValue::underFiveSeconds{"1_to_4s"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::underFifteenSeconds{"5_to_14s"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::underOneMinute{"15_to_59s"};
// Open at the top: 60 seconds, an hour and infinity all end up here.
inline constexpr MacAnalyticsValue MacAnalyticsValue::oneMinutePlus{"60s_plus"};
// The closing letter keeps the two scales apart. Without it, pairs such as "1_to_4s" and "1_to_4m"
// would be the same text, operator== would call them equal and fromRaw could return only the one
// listed first.
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetingUnderOneMinute{"under_1m"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetingUnderFiveMinutes{"1_to_4m"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetingUnderFifteenMinutes{"5_to_14m"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetingUnderThirtyMinutes{"15_to_29m"};
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetingUnderOneHour{"30_to_59m"};
// Starts at exactly 3600 seconds, since the limit before it is exclusive.
inline constexpr MacAnalyticsValue MacAnalyticsValue::meetingOneHourPlus{"60m_plus"};

// Lives in the same namespace as the class so that Qt's hash containers find it by
// argument-dependent lookup. Equal values must have equal hashes; this holds because the hash
// reads the same characters that operator== compares, and it has to change along with that
// operator.
inline size_t qHash(MacAnalyticsValue value, size_t seed = 0)
{
    // Calls Qt's overload for Latin-1 views and not itself: the argument's type leads lookup to
    // Qt's functions, and the view cannot convert to MacAnalyticsValue. The seed is passed on so
    // that a container's own seed takes effect.
    return qHash(QLatin1StringView(value.text().data(), qsizetype(value.text().size())), seed);
}

} // namespace marl
