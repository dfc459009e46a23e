#pragma once

#include "AppModel/AppModelServices.h"

#include <memory>

namespace marl {

class BackendClient;
class Clock;
class MacAnalytics;
class MarlChatClient;
class MarlChatStore;

// The chat client and store as the application builds them: the client on the one backend
// client, the store on the analytics recorder. It follows the signed-in account as a companion.
class ChatAdapter final : public AppModelCompanion {
public:
    ChatAdapter(const BackendClient &backend, Clock &clock, MacAnalytics &analytics);
    ~ChatAdapter() override;

    void accountChanged(const std::optional<QString> &owner) override;

    MarlChatStore &store() const { return *m_store; }

private:
    std::unique_ptr<MarlChatClient> m_client;
    std::unique_ptr<MarlChatStore> m_store;
};

// What quitting and a required update ask of the services built so far: the chat answers for
// itself; dictation, meetings, computer control and keep-awake are not part of this build yet and
// answer as idle.
class LifecycleAdapter final : public AppModelLifecycle {
public:
    explicit LifecycleAdapter(MarlChatStore &chat) : m_chat(chat) {}

    bool chatSending() const override;
    bool chatPreparingAttachments() const override;
    bool dictating() const override { return false; }
    bool meetingRecording() const override { return false; }
    bool computerTaskActive() const override { return false; }
    QCoro::Task<bool> unlockPrepareToQuit() override { co_return true; }
    std::optional<QString> unlockNote() const override { return std::nullopt; }
    QCoro::Task<bool> awakePrepareToQuit() override { co_return true; }
    std::optional<QString> awakeLastError() const override { return std::nullopt; }
    void resetChat() override;
    QCoro::Task<void> stopComputerControl() override { co_return; }
    void shutdownDictation() override {}
    QCoro::Task<void> meetingsPrepareToQuit() override { co_return; }
    QStringList meetingChatFiles(const QString &) override { return {}; }
    void newChatAttaching(const QStringList &files) override;

private:
    MarlChatStore &m_chat;
};

} // namespace marl
