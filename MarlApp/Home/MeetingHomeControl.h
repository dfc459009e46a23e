#pragma once

#include "Home/HomeMeetingControl.h"

namespace marl {

class MeetingRecorder;

// The recorder as the tray panel's meeting card sees it.
class MeetingHomeControl final : public HomeMeetingControl {
    Q_OBJECT
public:
    explicit MeetingHomeControl(MeetingRecorder &recorder, QObject *parent = nullptr);

    Summary summary() const override;
    void setPaused(bool paused) override;
    void stop() override;
    void dismissOffer(const QString &source) override;
    void acceptOffer(const QString &source) override;
    // The card's record button starts a recording tied to no call.
    void record(const QString &source) override;

private:
    MeetingRecorder &m_recorder;
};

} // namespace marl
