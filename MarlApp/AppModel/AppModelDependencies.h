#pragma once

#include "AppModel/AppModelServices.h"

#include <QList>
#include <QString>

#include <functional>

namespace marl {

class Clock;
class MarlChatStore;
class MeetingRecorder;
class SecretStore;
class TimelineStore;
class UserDefaults;

// Every neighbouring service the model drives. The application passes the real ones; a model made
// without them (previews, view tests) runs on inert stand-ins that reach nothing.
struct AppModelDependencies {
    Clock *clock = nullptr;
    UserDefaults *defaults = nullptr;
    AppModelAuth *auth = nullptr;
    AppModelBackend *backend = nullptr;
    AppModelProfiles *profile = nullptr;
    AppModelConnector *connector = nullptr;
    AppModelSocket *socket = nullptr;
    AppModelAnalytics *analytics = nullptr;
    AppModelNotifier *notifier = nullptr;
    AppModelStats *stats = nullptr;
    AppModelAwake *awake = nullptr;
    AppModelLifecycle *lifecycle = nullptr;
    TimelineStore *timeline = nullptr;
    // The one chat store (QML: AppModel.chat); the model installs its device-id callback.
    MarlChatStore *chat = nullptr;
    // The one meeting recorder (QML: AppModel.meetings); the model tells it who is signed in and
    // mirrors its phase and offer for the shell.
    MeetingRecorder *meetings = nullptr;
    // Chat, computer control, dictation and meetings, in that order of start-up; the chat comes
    // first (the account reset turns to the timeline right after it).
    QList<AppModelCompanion *> companions;
    QString home;
    bool previewMode = false;
    // The keyring the composition keeps its secrets in (the desktop's, or a stand-in), for the
    // views' own items (the workspace's pending commit); none: the desktop's.
    SecretStore *secrets = nullptr;
    // Writes the connector's Grok preference file; failures are ignored.
    std::function<void(bool)> writeGrokPreference;
    // True while the application is the active one.
    std::function<bool()> applicationActive;
};

} // namespace marl
