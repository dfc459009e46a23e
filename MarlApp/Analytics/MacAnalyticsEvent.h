#pragma once

#include "Broker/RawEnum.h"
#include "Analytics/MacAnalyticsValue.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <map>
#include <vector>

namespace marl {

// The events the application records, each under its name ("mac_...").
enum class MacAnalyticsEvent {
    appOpened,
    screenViewed,
    authResult,
    connectionResult,
    sessionAction,
    projectAction,
    awakeResult,
    updateAction,
    permissionAction,
    deviceAction,
    onboardingStepViewed,
    onboardingCompleted,
    onboardingDictationAction,
    dictationStarted,
    dictationResult,
    dictationDelivery,
    dictationSettingChanged,
    chatSendStarted,
    chatSendResult,
    chatAttachmentResult,
    chatAction,
    taskControlResult,
    timelineAction,
    timelineMutationResult,
    meetingAction,
    meetingSettingChanged,
    workspaceAction,
    computerAction,
    settingChanged,
};

// The keys that properties of an event may have.
enum class MacAnalyticsProperty { action, outcome, source, mode, reason, screen, step, attachmentCount, duration };

// For each key an event may carry, the values it may take there.
using MacAnalyticsAllowedProperties = std::map<MacAnalyticsProperty, std::vector<MacAnalyticsValue>>;
// What a feature hands to capture: at most one value per key.
using MacAnalyticsProperties = std::map<MacAnalyticsProperty, MacAnalyticsValue>;

extern const std::array<MacAnalyticsEvent, 29> allMacAnalyticsEvents;
extern const std::array<MacAnalyticsProperty, 9> allMacAnalyticsProperties;

QString rawValue(MacAnalyticsEvent event);
template<>
std::optional<MacAnalyticsEvent> fromRaw<MacAnalyticsEvent>(const QString &raw);
QString rawValue(MacAnalyticsProperty property);
template<>
std::optional<MacAnalyticsProperty> fromRaw<MacAnalyticsProperty>(const QString &raw);

// The event's row of the allowed-properties table (empty: the event carries no property).
const MacAnalyticsAllowedProperties &allowedProperties(MacAnalyticsEvent event);
// The shell and feature-area half of the table; empty for the other events.
const MacAnalyticsAllowedProperties &shellProperties(MacAnalyticsEvent event);
// Whether the table allows value under key for event.
bool isAllowed(MacAnalyticsEvent event, MacAnalyticsProperty key, MacAnalyticsValue value);
// The properties to send: key text to value text, only the pairs the table allows.
QVariantMap sanitized(MacAnalyticsEvent event, const MacAnalyticsProperties &properties);

} // namespace marl
