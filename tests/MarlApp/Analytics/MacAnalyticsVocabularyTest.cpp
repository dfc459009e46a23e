// The vocabulary against its tables: the texts are what the analytics service receives.
#include "Analytics/MacAnalyticsEvent.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>
#include <set>

using namespace marl;

namespace {

// The order counts: EventsInDeclarationOrder compares by position and ShellHalfOfTheTable picks
// events by index. An event added anywhere but at the end shifts the indexes after it, and the
// ranges in that test must move too.
const char *const eventNames[] = {
    "mac_app_opened",
    "mac_screen_viewed",
    "mac_auth_result",
    "mac_connection_result",
    "mac_session_action",
    "mac_project_action",
    "mac_awake_result",
    "mac_update_action",
    "mac_permission_action",
    "mac_device_action",
    "mac_onboarding_step_viewed",
    "mac_onboarding_completed",
    "mac_onboarding_dictation_action",
    "mac_dictation_started",
    "mac_dictation_result",
    "mac_dictation_delivery",
    "mac_dictation_setting_changed",
    "mac_chat_send_started",
    "mac_chat_send_result",
    "mac_chat_attachment_result",
    "mac_chat_action",
    "mac_task_control_result",
    "mac_timeline_action",
    "mac_timeline_mutation_result",
    "mac_meeting_action",
    "mac_meeting_setting_changed",
    "mac_workspace_action",
    "mac_computer_action",
    "mac_setting_changed",
};

// One event and one of its property keys, with the texts allowed there. An event with several keys
// takes several rows.
struct Row {
    const char *event;
    const char *key;
    std::vector<const char *> values;
};

// Written out by hand, so that a change in the allowed properties has to be made here as well. Two
// events have no row, mac_app_opened and mac_onboarding_completed, because they carry no
// properties. The order of rows and values is free, since the comparison uses sets. The same text
// may be allowed under several keys, as call_offer is for both action and source of
// mac_meeting_action.
const Row table[] = {
    {"mac_screen_viewed", "screen", {"home", "timeline", "meetings", "sessions", "projects", "awake", "profile", "onboarding", "chat_search"}},
    {"mac_auth_result", "action", {"google", "apple", "email_code", "verify_code"}},
    {"mac_auth_result", "outcome", {"completed", "cancelled", "failed"}},
    {"mac_connection_result", "action", {"connect", "relink", "restart", "run", "stop"}},
    {"mac_connection_result", "outcome", {"started", "connected", "accepted", "completed", "failed"}},
    {"mac_session_action", "action", {"open_session", "send", "answer", "view_changes", "restore_files"}},
    {"mac_session_action", "outcome", {"selected", "requested", "accepted", "completed", "failed", "pending"}},
    {"mac_project_action", "action", {"add_folder", "remove_folder", "launch_terminal", "start_task", "create_session", "import_history", "resume_history"}},
    {"mac_project_action", "outcome", {"completed", "requested", "accepted", "failed"}},
    {"mac_project_action", "mode", {"isolated", "standard"}},
    {"mac_awake_result", "action", {"hold", "stop", "retry"}},
    {"mac_awake_result", "outcome", {"started", "completed", "failed", "pending"}},
    {"mac_update_action", "action", {"check", "download", "required"}},
    {"mac_update_action", "outcome", {"available", "current", "accepted", "failed", "started"}},
    {"mac_permission_action", "action", {"accessibility", "post_events", "screen_recording", "finder", "notifications", "microphone"}},
    {"mac_permission_action", "outcome", {"requested", "accepted", "permission_denied", "unavailable"}},
    {"mac_device_action", "action", {"enabled", "disabled", "remove_device", "archive"}},
    {"mac_device_action", "outcome", {"completed", "failed"}},
    {"mac_onboarding_step_viewed", "step", {"welcome", "sign_in", "connect", "assistants", "computer", "dictation", "awake"}},
    {"mac_onboarding_dictation_action", "action", {"enabled", "skipped", "continued", "practice_focused", "practice_edited"}},
    {"mac_dictation_started", "mode", {"hold", "hands_free"}},
    {"mac_dictation_result", "outcome", {"transcribed", "no_speech", "no_audio", "microphone_failed", "unavailable", "permission_denied", "signed_out", "locked", "rate_limited", "offline", "failed", "cancelled"}},
    {"mac_dictation_delivery", "source", {"automatic", "recovery", "paste_last"}},
    {"mac_dictation_delivery", "outcome", {"paste_posted", "copied", "pending", "dismissed"}},
    {"mac_dictation_delivery", "reason", {"input_lost", "choose_destination"}},
    {"mac_dictation_setting_changed", "action", {"enabled", "disabled", "shortcut", "system_input", "selected_input", "language"}},
    {"mac_chat_send_started", "action", {"send", "retry"}},
    {"mac_chat_send_started", "attachment_count", {"zero", "one", "two", "three"}},
    {"mac_chat_send_result", "action", {"send", "retry"}},
    {"mac_chat_send_result", "outcome", {"completed", "failed", "cancelled"}},
    {"mac_chat_send_result", "reason", {"offline", "timeout", "permission_denied", "signed_out", "rate_limited", "failed"}},
    {"mac_chat_send_result", "duration_bucket", {"under_1s", "1_to_4s", "5_to_14s", "15_to_59s", "60s_plus"}},
    {"mac_chat_attachment_result", "outcome", {"prepared", "limit_reached", "failed", "removed"}},
    {"mac_chat_action", "action", {"new_chat", "resume_draft", "open_thread", "open_task_activity", "open_search_result", "discard_reply"}},
    {"mac_task_control_result", "action", {"approve", "deny", "resume", "cancel"}},
    {"mac_task_control_result", "outcome", {"accepted", "changed", "failed"}},
    {"mac_timeline_action", "action", {"select_day", "expand_activity", "expand_log"}},
    {"mac_timeline_mutation_result", "action", {"archive", "restore", "run", "stop", "review"}},
    {"mac_timeline_mutation_result", "outcome", {"accepted", "current", "rate_limited", "failed"}},
    {"mac_meeting_action", "action", {"start", "stop", "ask_marl", "export", "delete", "retry", "call_offer", "auto_stop", "pause", "resume", "import", "delete_audio", "transcribe", "notes", "sync", "rename", "copy_notes", "copy_transcript", "call_ended", "mute", "unmute"}},
    {"mac_meeting_action", "outcome", {"started", "completed", "failed", "permission_denied", "accepted", "dismissed", "shown", "no_speech", "unavailable", "kept"}},
    {"mac_meeting_action", "source", {"popup", "notification", "app", "menu_bar", "call_offer", "manual", "automatic"}},
    {"mac_meeting_action", "mode", {"on_device", "cloud"}},
    {"mac_meeting_action", "duration_bucket", {"under_1m", "1_to_4m", "5_to_14m", "15_to_29m", "30_to_59m", "60m_plus"}},
    {"mac_meeting_setting_changed", "action", {"call_reminder", "stop_when_call_ends", "keep_audio", "sync"}},
    {"mac_meeting_setting_changed", "outcome", {"popup", "notification", "off", "enabled", "disabled"}},
    {"mac_workspace_action", "action", {"open", "approve", "deny", "answer", "take_over", "return_control", "advance", "cancel", "cancel_step", "open_review", "commit", "open_editor", "show_in_finder", "view_session"}},
    {"mac_workspace_action", "outcome", {"selected", "requested", "accepted", "completed", "failed"}},
    {"mac_computer_action", "action", {"lease", "save_unlock_password", "remove_unlock_password"}},
    {"mac_computer_action", "outcome", {"started", "completed", "stopped", "failed"}},
    {"mac_computer_action", "reason", {"user_input", "user_stop", "secure_input", "permission_lost", "app_quit", "idle"}},
    {"mac_setting_changed", "action", {"launch_at_login", "assistant_auto_approve", "show_cursor"}},
    {"mac_setting_changed", "outcome", {"enabled", "disabled", "failed"}},
};

// Each text appears once, even if several events or keys use it: failed is an outcome in many rows
// and also a reason. The order is free, but the length is compared with the number of members and
// with the number of texts in use, so a new member needs an entry here and a place in the table.
const char *const valueTexts[] = {
    "google",
    "apple",
    "email_code",
    "verify_code",
    "connect",
    "relink",
    "restart",
    "run",
    "stop",
    "open_session",
    "send",
    "answer",
    "view_changes",
    "restore_files",
    "add_folder",
    "remove_folder",
    "launch_terminal",
    "start_task",
    "create_session",
    "import_history",
    "resume_history",
    "hold",
    "retry",
    "check",
    "download",
    "required",
    "accessibility",
    "post_events",
    "screen_recording",
    "finder",
    "notifications",
    "microphone",
    "enabled",
    "disabled",
    "remove_device",
    "archive",
    "skipped",
    "continued",
    "practice_focused",
    "practice_edited",
    "shortcut",
    "system_input",
    "selected_input",
    "language",
    "new_chat",
    "resume_draft",
    "open_thread",
    "open_task_activity",
    "open_search_result",
    "discard_reply",
    "approve",
    "deny",
    "resume",
    "cancel",
    "select_day",
    "expand_activity",
    "expand_log",
    "restore",
    "review",
    "start",
    "ask_marl",
    "export",
    "delete",
    "call_offer",
    "auto_stop",
    "pause",
    "import",
    "delete_audio",
    "transcribe",
    "notes",
    "sync",
    "rename",
    "copy_notes",
    "copy_transcript",
    "call_ended",
    "mute",
    "unmute",
    "call_reminder",
    "stop_when_call_ends",
    "keep_audio",
    "open",
    "take_over",
    "return_control",
    "advance",
    "cancel_step",
    "open_review",
    "commit",
    "open_editor",
    "show_in_finder",
    "view_session",
    "lease",
    "save_unlock_password",
    "remove_unlock_password",
    "launch_at_login",
    "assistant_auto_approve",
    "show_cursor",
    "completed",
    "cancelled",
    "failed",
    "started",
    "connected",
    "accepted",
    "selected",
    "requested",
    "pending",
    "available",
    "current",
    "permission_denied",
    "unavailable",
    "transcribed",
    "no_speech",
    "no_audio",
    "microphone_failed",
    "signed_out",
    "locked",
    "rate_limited",
    "offline",
    "paste_posted",
    "copied",
    "dismissed",
    "prepared",
    "limit_reached",
    "removed",
    "changed",
    "shown",
    "kept",
    "popup",
    "notification",
    "off",
    "stopped",
    "automatic",
    "recovery",
    "paste_last",
    "app",
    "menu_bar",
    "manual",
    "isolated",
    "standard",
    "hands_free",
    "on_device",
    "cloud",
    "input_lost",
    "choose_destination",
    "timeout",
    "user_input",
    "user_stop",
    "secure_input",
    "permission_lost",
    "app_quit",
    "idle",
    "home",
    "timeline",
    "meetings",
    "sessions",
    "projects",
    "awake",
    "profile",
    "onboarding",
    "chat_search",
    "welcome",
    "sign_in",
    "assistants",
    "computer",
    "dictation",
    "zero",
    "one",
    "two",
    "three",
    "under_1s",
    "1_to_4s",
    "5_to_14s",
    "15_to_59s",
    "60s_plus",
    "under_1m",
    "1_to_4m",
    "5_to_14m",
    "15_to_29m",
    "30_to_59m",
    "60m_plus",
};

// A set drops order and repeats, which lets the result be compared directly with the expected sets
// from the table.
std::set<QString> textsOf(const std::vector<MacAnalyticsValue> &values)
{
    std::set<QString> out;
    for (const MacAnalyticsValue v : values)
        out.insert(v.rawValue());
    return out;
}

} // namespace

TEST(MacAnalyticsVocabulary, EventsInDeclarationOrder)
{
    // Fatal on a mismatch, because the loop uses one index for both arrays.
    ASSERT_EQ(std::size(allMacAnalyticsEvents), std::size(eventNames));
    for (size_t i = 0; i < std::size(eventNames); ++i) {
        // Checked in both directions, from event to text and back, at the same position.
        EXPECT_EQ(rawValue(allMacAnalyticsEvents[i]), QLatin1String(eventNames[i]));
        EXPECT_EQ(fromRaw<MacAnalyticsEvent>(QLatin1String(eventNames[i])), allMacAnalyticsEvents[i]);
    }
    // Lookup is exact: another letter case, a trailing space, empty text, an unlisted name and a
    // mere beginning of a name give no event.
    for (const char *bad : {"MAC_APP_OPENED", "mac_app_opened ", "", "$identify", "mac_app"})
        EXPECT_EQ(fromRaw<MacAnalyticsEvent>(QLatin1String(bad)), std::nullopt) << bad;
}

TEST(MacAnalyticsVocabulary, PropertyKeys)
{
    // These are the texts as sent, in declaration order. Two differ from the names in code, where
    // the members are attachmentCount and duration.
    const char *keys[] = {"action", "outcome", "source", "mode", "reason", "screen", "step", "attachment_count", "duration_bucket"};
    ASSERT_EQ(std::size(allMacAnalyticsProperties), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(fromRaw<MacAnalyticsProperty>(QLatin1String(keys[i])), allMacAnalyticsProperties[i]);
    // The member names themselves must not be accepted as keys; only duration_bucket and
    // attachment_count are.
    EXPECT_EQ(fromRaw<MacAnalyticsProperty>(QStringLiteral("duration")), std::nullopt);
    EXPECT_EQ(fromRaw<MacAnalyticsProperty>(QStringLiteral("attachmentCount")), std::nullopt);
}

TEST(MacAnalyticsVocabulary, EveryMemberOnceWithItsText)
{
    // Three checks together make the two lists equal: the same length here, no text used by two
    // members, and every listed text found among the members. With one of them gone, an extra
    // member or a shared text could slip through.
    ASSERT_EQ(MacAnalyticsValue::allMembers().size(), std::size(valueTexts));
    QSet<QString> seen;
    for (const MacAnalyticsValue v : MacAnalyticsValue::allMembers()) {
        // Two members with the same text could not be told apart once sent, and fromRaw could
        // return only one of them.
        EXPECT_FALSE(seen.contains(v.rawValue())) << v.rawValue().toStdString();
        seen.insert(v.rawValue());
    }
    for (const char *text : valueTexts) {
        EXPECT_TRUE(seen.contains(QLatin1String(text))) << text;
        // Reads the text back into a member and out again. The assertion is fatal because the
        // lines after it use the value.
        const auto v = MacAnalyticsValue::fromRaw(QLatin1String(text));
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(v->rawValue(), QLatin1String(text));
        // Two separate lookups of one text must hash alike, as hashed containers need for equal
        // values.
        EXPECT_EQ(qHash(*v), qHash(*MacAnalyticsValue::fromRaw(QLatin1String(text))));
    }
    // Members whose name in code differs from the text sent. Renaming the member is free, changing
    // the text is not.
    EXPECT_EQ(MacAnalyticsValue::importAudio.rawValue(), QStringLiteral("import"));
    EXPECT_EQ(MacAnalyticsValue::savePassword.rawValue(), QStringLiteral("save_unlock_password"));
    EXPECT_EQ(MacAnalyticsValue::fromRaw(QStringLiteral("importAudio")), std::nullopt);
}

TEST(MacAnalyticsVocabulary, AllowedPropertiesMatchTheTable)
{
    // Event to key to texts, built from the flat rows; rows that share an event merge into one
    // entry.
    std::map<QString, std::map<QString, std::set<QString>>> expected;
    for (const Row &row : table)
        for (const char *v : row.values)
            expected[QLatin1String(row.event)][QLatin1String(row.key)].insert(QLatin1String(v));
    std::set<QString> used;
    for (const MacAnalyticsEvent event : allMacAnalyticsEvents) {
        // Starts empty for each event, so a key left over from the event before cannot hide a
        // missing one.
        std::map<QString, std::set<QString>> actual;
        for (const auto &[key, values] : allowedProperties(event)) {
            actual[rawValue(key)] = textsOf(values);
            // Calls textsOf a second time because merge moves the entries out of its argument;
            // handing it the set stored in actual would empty that set before the comparison.
            used.merge(textsOf(values));
        }
        // Indexing creates an empty entry for an event without rows, so mac_app_opened is compared
        // with an empty map and fails if it ever allows a property.
        EXPECT_EQ(actual, expected[rawValue(event)]) << rawValue(event).toStdString();
    }
    // Catches a member that no event allows, which sanitized would strip wherever it was used.
    EXPECT_EQ(used.size(), std::size(valueTexts)); // every member travels somewhere
}

TEST(MacAnalyticsVocabulary, ShellHalfOfTheTable)
{
    for (size_t i = 0; i < allMacAnalyticsEvents.size(); ++i) {
        const MacAnalyticsEvent event = allMacAnalyticsEvents[i];
        // Indexes 1 to 9 run from mac_screen_viewed to mac_device_action, 24 to 28 from
        // mac_meeting_action to mac_setting_changed.
        const bool shell = (i >= 1 && i <= 9) || (i >= 24 && i <= 28);
        // Comparing addresses asks for the very same table, not just an equal copy, so the two
        // lookups cannot drift apart. The other events must give an empty one even when they do
        // allow properties, as mac_chat_send_started at index 17 does.
        if (shell)
            EXPECT_EQ(&shellProperties(event), &allowedProperties(event)) << i;
        else
            EXPECT_TRUE(shellProperties(event).empty()) << i;
    }
}

TEST(MacAnalyticsVocabulary, SanitisedKeepsOnlyAllowedPairs)
{
    using V = MacAnalyticsValue;
    using P = MacAnalyticsProperty;
    using E = MacAnalyticsEvent;
    // Neither event has any allowed key, so a value that is valid elsewhere is dropped and the
    // event goes out bare.
    EXPECT_TRUE(sanitized(E::appOpened, {{P::action, V::start}}).isEmpty());
    EXPECT_TRUE(sanitized(E::onboardingCompleted, {{P::step, V::welcome}}).isEmpty());

    // Pairs are judged one by one. The duration is dropped because under_1s belongs to the chat
    // scale and meetings use under_1m and up; the other three pairs stay.
    const QVariantMap meeting = sanitized(E::meetingAction, {{P::action, V::callOffer}, {P::source, V::callOffer}, {P::duration, V::underOneSecond}, {P::mode, V::cloud}});
    EXPECT_EQ(meeting, (QVariantMap{{"action", "call_offer"}, {"source", "call_offer"}, {"mode", "cloud"}}));
    // A value must fit its key, not just the event: start is allowed as an action of a meeting,
    // not as its source.
    EXPECT_TRUE(sanitized(E::meetingAction, {{P::source, V::start}}).isEmpty());
    EXPECT_EQ(sanitized(E::meetingAction, {{P::source, V::popup}}), (QVariantMap{{"source", "popup"}}));
    // The reverse of the meeting event: for the settings event, notification is an outcome, and
    // source is no key at all.
    EXPECT_EQ(sanitized(E::meetingSettingChanged, {{P::outcome, V::notification}}), (QVariantMap{{"outcome", "notification"}}));
    EXPECT_TRUE(sanitized(E::meetingSettingChanged, {{P::source, V::popup}}).isEmpty());

    // The same bucket that the meeting event refused is right here, while the meeting bucket in
    // the next check is refused.
    EXPECT_EQ(sanitized(E::chatSendResult, {{P::reason, V::failed}, {P::duration, V::underOneSecond}}),
              (QVariantMap{{"reason", "failed"}, {"duration_bucket", "under_1s"}}));
    EXPECT_TRUE(sanitized(E::chatSendResult, {{P::duration, V::meetingUnderOneMinute}}).isEmpty());
    // Both events allow these texts as an outcome, failed here and offline for dictation, but not
    // as a reason. The dictation event has no reason key.
    EXPECT_TRUE(sanitized(E::computerAction, {{P::reason, V::failed}}).isEmpty());
    EXPECT_TRUE(sanitized(E::dictationResult, {{P::reason, V::offline}}).isEmpty());
    EXPECT_EQ(sanitized(E::chatSendStarted, {{P::attachmentCount, V::three}}), (QVariantMap{{"attachment_count", "three"}}));
}

TEST(MacAnalyticsValue, ElapsedTimeBuckets)
{
    // Each bound belongs to the upper bucket: 0.999 is under_1s and 1 is 1_to_4s, with further
    // bounds at 5, 15 and 60 seconds. Fractions are not rounded first, so 4.999 stays below 5.
    // Negative time falls into the lowest bucket.
    const std::pair<double, const char *> cases[] = {
        {0, "under_1s"}, {0.999, "under_1s"}, {-3, "under_1s"}, {1, "1_to_4s"}, {4.999, "1_to_4s"}, {5, "5_to_14s"},
        {14.9, "5_to_14s"}, {15, "15_to_59s"}, {59.999, "15_to_59s"}, {60, "60s_plus"}, {86400, "60s_plus"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(MacAnalyticsValue::duration(seconds).rawValue(), QLatin1String(text)) << seconds;
}

TEST(MacAnalyticsValue, MeetingLengthBuckets)
{
    // Input is in seconds, though the texts speak of minutes: the bounds 60, 300, 900, 1800 and
    // 3600 belong to the upper bucket, so 299.9 is still 1_to_4m. Infinity lands in the top
    // bucket, and so does NaN, which is not less than any bound; a negative length lands in the
    // lowest.
    const std::pair<double, const char *> cases[] = {
        {59.999, "under_1m"}, {-1, "under_1m"}, {60, "1_to_4m"}, {299.9, "1_to_4m"}, {300, "5_to_14m"}, {899.9, "5_to_14m"},
        {900, "15_to_29m"}, {1800, "30_to_59m"}, {3599.9, "30_to_59m"}, {3600, "60m_plus"},
        {std::numeric_limits<double>::infinity(), "60m_plus"}, {std::nan(""), "60m_plus"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(MacAnalyticsValue::meetingLength(seconds).rawValue(), QLatin1String(text)) << seconds;
}

TEST(MacAnalyticsValue, StopReasonsAndWorkspaceActions)
{
    // Goes over all stop reasons, so a new one has to get a value with the same text or be named
    // here as an exception. leaseEnd has none, and its result must be checked before any use of
    // the value.
    for (const StopReason reason : allStopReasons) {
        const auto value = MacAnalyticsValue::fromStopReason(reason);
        if (reason == StopReason::leaseEnd)
            EXPECT_EQ(value, std::nullopt);
        else
            EXPECT_EQ(value->rawValue(), rawValue(reason));
    }
    // The actions that map to a value of the same text. They are fewer than the table allows for
    // mac_workspace_action.
    for (const char *action : {"approve", "deny", "answer", "take_over", "return_control", "advance", "cancel", "cancel_step"})
        EXPECT_EQ(MacAnalyticsValue::fromWorkspaceAction(QLatin1String(action))->rawValue(), QLatin1String(action));
    // The match is exact in letter case and spelling. The text open is allowed for the event, yet
    // this lookup does not take it.
    for (const char *other : {"Take_over", "takeOver", "open", ""})
        EXPECT_EQ(MacAnalyticsValue::fromWorkspaceAction(QLatin1String(other)), std::nullopt) << other;
}
