#pragma once

#include "AppModel/AppModelServices.h"

namespace marl {

// What quitting asks of the services. Lid-closed mode answers through the keep-awake controller;
// the services not part of this build yet (chat, dictation, meetings, computer control and its
// unlock) are idle and have nothing to restore.
class LifecycleAdapter final : public AppModelLifecycle {
public:
    explicit LifecycleAdapter(AppModelAwake &awake) : m_awake(awake) {}

    bool chatSending() const override { return false; }
    bool chatPreparingAttachments() const override { return false; }
    bool dictating() const override { return false; }
    bool meetingRecording() const override { return false; }
    bool computerTaskActive() const override { return false; }
    QCoro::Task<bool> unlockPrepareToQuit() override { co_return true; }
    std::optional<QString> unlockNote() const override { return std::nullopt; }
    QCoro::Task<bool> awakePrepareToQuit() override;
    std::optional<QString> awakeLastError() const override { return m_awake.lastError(); }
    void resetChat() override {}
    QCoro::Task<void> stopComputerControl() override { co_return; }
    void shutdownDictation() override {}
    QCoro::Task<void> meetingsPrepareToQuit() override { co_return; }
    QStringList meetingChatFiles(const QString &) override { return {}; }
    void newChatAttaching(const QStringList &) override {}

private:
    AppModelAwake &m_awake;
};

} // namespace marl
