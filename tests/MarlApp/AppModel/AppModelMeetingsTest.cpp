// The model's side of the meeting recorder: who is signed in, the phase and offer the shell
// reads, the menu's record command and the meeting notifications' buttons.
#include "AppModelFakes.h"

#include "Meetings/MeetingCapturing.h"

#include <QTemporaryDir>

namespace marl::appmodeltest {
namespace {

// Reports a successful start without touching a sound device, and ends with no tracks and flat
// levels. The recorder can so go through its phases on any machine.
class IdleCapture final : public MeetingCapturing {
public:
    QCoro::Task<MeetingCaptureStart> start(QString, std::optional<QByteArray>, bool) override { co_return MeetingCaptureStart{true, true}; }
    QCoro::Task<QSet<MeetingTrack>> stop() override { co_return QSet<MeetingTrack>(); }
    void setPaused(bool) override {}
    void setMicMuted(bool) override {}
    std::pair<float, float> refreshLevels() override { return {0, 0}; }
};

// Plays the consent for system audio, so that recording starts without a prompt.
QCoro::Task<bool> yes()
{
    co_return true;
}

struct Meetings : Fixture {
    Meetings()
    {
        MeetingRecorder::Environment environment;
        environment.clock = &clock;
        // Works in the temporary folder and shares the fixture's defaults and clock with the
        // model. The transcriber is left empty.
        recorder = std::make_unique<MeetingRecorder>(root.path(), defaults, MeetingRecorder::Transcribe(), environment);
        recorder->requestSystemAudio = yes;
        recorder->makeCapture = [] { return std::make_shared<IdleCapture>(); };
    }
    AppModel &meetingsModel()
    {
        // Must come before the first model() call, which would otherwise build a model without
        // this recorder. Storing it in m_model makes model() return the same one later.
        if (!m_model) {
            AppModelDependencies d = deps();
            d.meetings = recorder.get();
            m_model = std::make_unique<AppModel>(d, nullptr);
        }
        return *m_model;
    }
    // Declared before the recorder, so the folder is removed after the recorder is gone.
    QTemporaryDir root;
    std::unique_ptr<MeetingRecorder> recorder;
};

TEST_F(Meetings, TheModelCarriesTheRecorder)
{
    AppModel &m = meetingsModel();
    EXPECT_EQ(m.meetings(), recorder.get());
    // Read by name as well, the way the shell gets at it through Qt's property system.
    EXPECT_EQ(m.property("meetings").value<MeetingRecorder *>(), recorder.get());
    EXPECT_FALSE(recorder->isSignedIn());
    auth.stored = alice();
    connector.state = configured(true);
    auto started = m.start();
    settle();
    ASSERT_TRUE(m.accountState().isSignedIn());
    EXPECT_TRUE(recorder->isSignedIn());
    recorder->accountChanged(alice().id);

    // The menu's command records, then stops; the shell mirrors the phase.
    m.recordOrStopMeeting();
    settle();
    EXPECT_EQ(m.page(), AppPage::meetings);
    EXPECT_EQ(m.meetingsPhase(), QStringLiteral("recording"));
    EXPECT_TRUE(m.meetingsRecording());
    m.recordOrStopMeeting();
    // Stopping may take more rounds than one settle() gives. This allows ten and leaves as soon as
    // the recorder is idle; if it does not get there, the check below fails instead of the loop
    // hanging.
    for (int i = 0; i < 10 && recorder->phase() != MeetingRecorder::Phase::idle; ++i)
        settle();
    EXPECT_EQ(m.meetingsPhase(), QStringLiteral("idle"));

    // An offer shows in the tray badge; a notification's button acts only with its token.
    const MeetingCallApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), false};
    recorder->setCallReminder(MeetingRecorder::CallReminder::notification);
    recorder->handle({{MeetingCall{QStringLiteral("app:us.zoom.xos"), zoom, std::nullopt}}, {zoom.id}});
    ASSERT_TRUE(recorder->offerToken().has_value());
    EXPECT_TRUE(m.meetingOfferPresent());
    EXPECT_TRUE(m.menuBarBadge());
    // A token from another offer must leave the present one standing; the same button with the
    // current token then withdraws it.
    emit m.meetingNotificationAnswered(QStringLiteral("meeting.notNow"), QStringLiteral("stale"));
    EXPECT_TRUE(m.meetingOfferPresent());
    emit m.meetingNotificationAnswered(QStringLiteral("meeting.notNow"), *recorder->offerToken());
    EXPECT_FALSE(m.meetingOfferPresent());
}

TEST_F(Meetings, AModelWithoutARecorderShowsAnInertOne)
{
    // Built without dependencies, so the recorder comes from the model itself. It has to be there,
    // or readers would need a null check, and record() must leave it idle.
    AppModel m(nullptr);
    ASSERT_NE(m.meetings(), nullptr);
    m.meetings()->record();
    EXPECT_EQ(m.meetings()->phase(), MeetingRecorder::Phase::idle);
    EXPECT_TRUE(m.meetings()->meetings().isEmpty());
}

} // namespace
} // namespace marl::appmodeltest
