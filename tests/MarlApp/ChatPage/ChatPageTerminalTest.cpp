// The page's terminal: opened only for the target confirmed now, stopped as soon as it no longer
// belongs to what the page shows, and its input gate read again at every check.
#include "Chat/MarlChatStore.h"
#include "ChatPage/ChatPageModel.h"
#include "FakeAppModel.h"
#include "Runtime/VirtualClock.h"
#include "Components/ViewClock.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

struct Rules {
    std::optional<ChatTerminalTarget> confirmed;
    bool local = true;
};

class FakeTargets final : public ChatTerminalTargets {
public:
    explicit FakeTargets(std::shared_ptr<Rules> rules) : m_rules(std::move(rules)) {}
    std::optional<ChatTerminalTarget> confirmed(const std::optional<WorkspaceInspection::Scope> &, const ChatInspectionView &,
                                                const std::optional<QString> &, const MacSnapshot &) const override
    {
        return m_rules->confirmed;
    }
    bool remainsLocal(const ChatTerminalTarget &, const std::optional<WorkspaceInspection::Scope> &,
                      const std::optional<QString> &, const MacSnapshot &) const override
    {
        return m_rules->local;
    }

private:
    std::shared_ptr<Rules> m_rules;
};

struct Shell {
    std::optional<ChatTerminalTarget> target;
    bool visible = false;
    std::function<bool()> authorized;
    int opens = 0;
    int stops = 0;
};

class FakeTerminal final : public ChatTerminal {
public:
    explicit FakeTerminal(std::shared_ptr<Shell> shell) : m_shell(std::move(shell)) {}
    std::optional<ChatTerminalTarget> target() const override { return m_shell->target; }
    bool visible() const override { return m_shell->visible; }
    void open(const ChatTerminalTarget &target, std::function<bool()> authorized) override
    {
        ++m_shell->opens;
        m_shell->target = target;
        m_shell->visible = true;
        m_shell->authorized = std::move(authorized);
    }
    void hide() override { m_shell->visible = false; }
    void stop() override
    {
        ++m_shell->stops;
        m_shell->target.reset();
        m_shell->visible = false;
    }

private:
    std::shared_ptr<Shell> m_shell;
};

TEST(ChatPageTerminal, OpensOnlyTheConfirmedTargetAndStopsWhenItIsNoLongerLocal)
{
    VirtualClock clock;
    ViewClock::use(&clock);
    {
        test::FakeAppModel model(clock);
        model.signInReady();
        auto rules = std::make_shared<Rules>();
        auto shell = std::make_shared<Shell>();
        const ChatTerminalTarget target{{QStringLiteral("user-1"), QStringLiteral("t1"), QStringLiteral("task")},
                                        QStringLiteral("mac1"),
                                        {QStringLiteral("codex"), QStringLiteral("cx-1")},
                                        QStringLiteral("/home/ada/app"),
                                        QStringLiteral("/home/ada/.wt/1")};
        rules->confirmed = target;
        ChatPageModel page(std::make_unique<FakeTargets>(rules), std::make_unique<FakeTerminal>(shell));
        EXPECT_TRUE(page.terminalAvailable());

        // A target that differs in any field, the folder included, opens nothing.
        ChatTerminalTarget moved = target;
        moved.folder = QStringLiteral("/elsewhere");
        page.openTerminal(moved);
        EXPECT_EQ(shell->opens, 0);

        page.setComposing(true);
        page.toggleTerminal();
        ASSERT_EQ(shell->opens, 1);
        EXPECT_FALSE(page.composing()) << "the composer gives the keyboard to the terminal";
        EXPECT_TRUE(page.drawerShown());
        // The gate is read at each check: the open chat does not hold the task, so input is refused.
        ASSERT_TRUE(shell->authorized);
        EXPECT_FALSE(shell->authorized());

        // Hiding keeps the shell; the next toggle shows it again.
        page.toggleTerminal();
        EXPECT_FALSE(shell->visible);
        EXPECT_EQ(shell->stops, 0);
        page.toggleTerminal();
        EXPECT_TRUE(shell->visible);

        // Once the target no longer remains local, the next change stops it.
        rules->local = false;
        page.setShowingHistory(false);
        EXPECT_EQ(shell->stops, 1);
        EXPECT_FALSE(shell->target);
    }
    ViewClock::use(nullptr);
}

} // namespace
} // namespace marl
