#pragma once

#include "AppModel/AppModelServices.h"

namespace marl {

class ComputerService;
class DictationController;
class MarlChatStore;
class MeetingRecorder;

// What quitting and a required update ask of the services. Lid-closed mode answers through the
// keep-awake controller, the chat, dictation, the meeting recorder and computer control for
// themselves; computer control's unlock locks again a computer it opened.
class LifecycleAdapter final : public AppModelLifecycle {
public:
    LifecycleAdapter(AppModelAwake &awake, MarlChatStore &chat, DictationController &dictation, MeetingRecorder &meetings,
                     ComputerService *computer = nullptr)
        : m_awake(awake), m_chat(chat), m_dictation(dictation), m_meetings(meetings), m_computer(computer)
    {
    }

    bool chatSending() const override;
    bool chatPreparingAttachments() const override;
    bool dictating() const override;
    bool meetingRecording() const override;
    bool computerTaskActive() const override;
    QCoro::Task<bool> unlockPrepareToQuit() override;
    std::optional<QString> unlockNote() const override;
    QCoro::Task<bool> awakePrepareToQuit() override;
    std::optional<QString> awakeLastError() const override { return m_awake.lastError(); }
    void resetChat() override;
    QCoro::Task<void> stopComputerControl() override;
    bool computerServerWaiting() const override;
    void startWaitingComputerServer() override;
    void shutdownDictation() override;
    QCoro::Task<void> meetingsPrepareToQuit() override;
    QStringList meetingChatFiles(const QString &meetingId) override;
    void newChatAttaching(const QStringList &files) override;

private:
    AppModelAwake &m_awake;
    MarlChatStore &m_chat;
    DictationController &m_dictation;
    MeetingRecorder &m_meetings;
    ComputerService *m_computer;
};

} // namespace marl
