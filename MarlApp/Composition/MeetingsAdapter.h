#pragma once

#include "AppModel/AppModelServices.h"

#include <memory>

namespace marl {

class BackendClient;
class Clock;
class MacAnalytics;
class MeetingNotifications;
class MeetingRecorder;
class SleepMonitor;
class UserDefaults;

// The meeting recorder as the application builds it: transcription, uploads, notes and the
// calendar through the one backend client, calls seen through the sound server, notifications
// through the desktop's service, sleep announced by the login manager. It follows the signed-in
// account as a companion, passing on only real changes of the account.
class MeetingsAdapter final : public AppModelCompanion {
public:
    struct Services {
        const BackendClient *backend = nullptr;
        UserDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        MacAnalytics *analytics = nullptr;
        MeetingNotifications *notifications = nullptr;
        SleepMonitor *sleep = nullptr; // none in previews
        QString root;
        bool previewMode = false;
    };

    explicit MeetingsAdapter(Services services);
    ~MeetingsAdapter() override;

    void start() override;
    void accountChanged(const std::optional<QString> &owner) override;

    MeetingRecorder &recorder() const { return *m_recorder; }

private:
    std::unique_ptr<MeetingRecorder> m_recorder;
};

} // namespace marl
