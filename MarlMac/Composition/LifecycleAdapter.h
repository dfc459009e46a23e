#pragma once

#include "AppModel/AppModelServices.h"

namespace marl {

class ComputerService;
class DictationController;
class MarlChatStore;

// What quitting and a required update ask of the services. Lid-closed mode answers through the
// keep-awake controller, the chat, dictation and computer control for themselves; the services
// not part of this build yet (meetings, computer control's unlock) are idle and have nothing to
// restore.
class LifecycleAdapter final : public AppModelLifecycle {
public:
    LifecycleAdapter(AppModelAwake &awake, MarlChatStore &chat, DictationController &dictation,
                     ComputerService *computer = nullptr)
        : m_awake(awake), m_chat(chat), m_dictation(dictation), m_computer(computer)
    {
    }

    bool chatSending() const override;
    bool chatPreparingAttachments() const override;
    bool dictating() const override;
    bool meetingRecording() const override { return false; }
    bool computerTaskActive() const override;
    QCoro::Task<bool> unlockPrepareToQuit() override { co_return true; }
    std::optional<QString> unlockNote() const override { return std::nullopt; }
    QCoro::Task<bool> awakePrepareToQuit() override;
    std::optional<QString> awakeLastError() const override { return m_awake.lastError(); }
    void resetChat() override;
    QCoro::Task<void> stopComputerControl() override;
    void shutdownDictation() override;
    QCoro::Task<void> meetingsPrepareToQuit() override { co_return; }
    QStringList meetingChatFiles(const QString &) override { return {}; }
    void newChatAttaching(const QStringList &files) override;

private:
    AppModelAwake &m_awake;
    MarlChatStore &m_chat;
    DictationController &m_dictation;
    ComputerService *m_computer;
};

} // namespace marl
