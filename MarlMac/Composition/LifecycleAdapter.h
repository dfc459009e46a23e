#pragma once

#include "AppModel/AppModelServices.h"

namespace marl {

class DictationController;
class MarlChatStore;
class MeetingRecorder;

// What quitting and a required update ask of the services. Lid-closed mode answers through the
// keep-awake controller, the chat, dictation and the meeting recorder for themselves; the services
// not part of this build yet (computer control and its unlock) are idle and have nothing to restore.
class LifecycleAdapter final : public AppModelLifecycle {
public:
    LifecycleAdapter(AppModelAwake &awake, MarlChatStore &chat, DictationController &dictation, MeetingRecorder &meetings)
        : m_awake(awake), m_chat(chat), m_dictation(dictation), m_meetings(meetings)
    {
    }

    bool chatSending() const override;
    bool chatPreparingAttachments() const override;
    bool dictating() const override;
    bool meetingRecording() const override;
    bool computerTaskActive() const override { return false; }
    QCoro::Task<bool> unlockPrepareToQuit() override { co_return true; }
    std::optional<QString> unlockNote() const override { return std::nullopt; }
    QCoro::Task<bool> awakePrepareToQuit() override;
    std::optional<QString> awakeLastError() const override { return m_awake.lastError(); }
    void resetChat() override;
    QCoro::Task<void> stopComputerControl() override { co_return; }
    void shutdownDictation() override;
    QCoro::Task<void> meetingsPrepareToQuit() override;
    QStringList meetingChatFiles(const QString &meetingId) override;
    void newChatAttaching(const QStringList &files) override;

private:
    AppModelAwake &m_awake;
    MarlChatStore &m_chat;
    DictationController &m_dictation;
    MeetingRecorder &m_meetings;
};

} // namespace marl
