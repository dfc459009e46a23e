/*
 * Builds the meeting recorder from the given services and forwards start and account changes to
 * it. The recorder gets its environment when it is constructed, then the backend and the preview
 * flag, all before start can be called.
 */
#include "Composition/MeetingsAdapter.h"

#include "Analytics/MacAnalytics.h"
#include "Environment/BackendClient.h"
#include "Meetings/MeetingCallScanner.h"
#include "Meetings/MeetingRecorder.h"

namespace marl {

MeetingsAdapter::MeetingsAdapter(Services services)
{
    // Copied out so that the lambdas below capture the pointer itself and not the services
    // parameter, which ends with the constructor.
    MacAnalytics *analytics = services.analytics;
    MeetingRecorder::Environment environment;
    environment.clock = services.clock;
    environment.notifications = services.notifications;
    environment.sleep = services.sleep;
    // Previews look at nothing on the computer.
    if (!services.previewMode)
        environment.scanner = MeetingCallScanner::system();
    // Without analytics both hooks stay unset.
    if (analytics) {
        environment.analytics.context = [analytics] { return analytics->context(); };
        environment.analytics.capture = [analytics](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) {
            analytics->capture(event, properties);
        };
    }
    // The defaults and the backend are dereferenced unchecked, so the caller must set both,
    // although their fields start as null.
    m_recorder = std::make_unique<MeetingRecorder>(services.root, *services.defaults,
                                                   MeetingRecorder::transcribeThrough(*services.backend), std::move(environment));
    m_recorder->useBackend(*services.backend);
    m_recorder->previewMode = services.previewMode;
}

MeetingsAdapter::~MeetingsAdapter() = default;

void MeetingsAdapter::start()
{
    m_recorder->start();
}

void MeetingsAdapter::accountChanged(const std::optional<QString> &owner)
{
    // A new session of the same user is no change of account: a recording goes on.
    if (owner == m_recorder->accountOwner())
        return;
    m_recorder->accountChanged(owner);
}

} // namespace marl
