/*
 * Drives the broker against fakes to check how an action that needs the user's consent is held and
 * later carried out. A request comes back as needs_approval with an id and leaves the fake
 * accessibility layer and input untouched; a cu_approve call with that id then performs it or
 * refuses it. Between the two calls the tests change the clock, the window, the control, the focus
 * or the lease, so that approval is judged against the state at that moment. What really happened
 * is read from the fakes' records, performed and posted, and not from the reply alone.
 */
#include "OperationsFixture.h"

using namespace marl;
using namespace marl::testing;

namespace {

// Fixture with approvals switched on and a lease on the editor already held, so a test can go
// straight to asking.
class Approvals : public OperationsTest {
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp, so the flag is already in place while that setup runs.
        approvals = true;
        OperationsTest::SetUp();
        editorForm();
        lease({editor});
    }
    // Observes anew on each call, so a request made after a test has altered the fakes refers to
    // the current state and not to an older look.
    QString snapshot() { return text(member(observe(editor), "snapshotId")); }
    BrokerResponse askToPress(const char *ref)
    {
        return run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), snapshot()},
                                              {QStringLiteral("ref"), QString::fromLatin1(ref)},
                                              {QStringLiteral("action"), "press"}});
    }
    // Needs a reply that carries an approval: the approvalId entry is dereferenced directly, so
    // assert needs_approval first where that is in doubt.
    static QString idOf(const BrokerResponse &asked) { return text(*member(asked, "approval")[QStringLiteral("approvalId")]); }
    BrokerResponse approve(const QString &id, const QString &task = taskId)
    {
        return run(QStringLiteral("cu_approve"), {{QStringLiteral("approvalId"), id}, {QStringLiteral("taskId"), task}});
    }
};

// The same words answer a spent id and one that was never issued, so the caller cannot tell the
// two apart.
const QString usedUp = QStringLiteral("This approval does not exist or was already used. Observe again.");

} // namespace

TEST_F(Approvals, AnApprovedPressHappensOnceWithin300Seconds)
{
    const auto asked = askToPress("e3");
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).constData();
    // The virtual clock has not been advanced since the request, so the expiry can be compared
    // exactly.
    EXPECT_EQ(*member(asked, "approval")[QStringLiteral("expiresAt")], ComputerJSON::milliseconds(fake.clock->now().addSecs(300)));
    EXPECT_EQ(messageOf(asked), QStringLiteral("This action needs the user's approval. Nothing was done."));
    EXPECT_TRUE(fake.ax->performed.empty());

    const auto done = approve(idOf(asked));
    ASSERT_EQ(statusOf(done), QStringLiteral("done")) << line(done).constData();
    // Ref e3 of the snapshot is element 13 in the fake, the id the later tests alter or focus.
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXPress"), 13}}));
    EXPECT_TRUE(member(done, "observation").objectValue());
    EXPECT_EQ(messageOf(approve(idOf(asked))), usedUp);
    EXPECT_EQ(messageOf(approve(QStringLiteral("made-up"))), usedUp);
    EXPECT_EQ(fake.ax->performed.size(), 1u);

    // Five minutes later it is gone, though the lease stayed busy.
    const auto later = askToPress("e3");
    // Three steps of 100 seconds reach exactly the 300 of the expiry, so the limit itself already
    // counts as expired. The zero-length wait after each step gives the lease a call every 100
    // seconds instead of one gap of 300.
    for (int i = 0; i < 3; ++i) {
        fake.clock->virtualClock.advance(std::chrono::seconds(100));
        run(QStringLiteral("cu_wait"), {{QStringLiteral("ms"), 0}});
    }
    EXPECT_EQ(messageOf(approve(idOf(later))), QStringLiteral("This approval expired after 5 minutes. Observe again."));
    // The expired attempt also consumed the approval, so a second try gets the message for a spent
    // id.
    EXPECT_EQ(messageOf(approve(idOf(later))), usedUp);
    EXPECT_EQ(fake.ax->performed.size(), 1u);
}

TEST_F(Approvals, TheApprovedControlMustBeTheOnlyOneAndUnchanged)
{
    const auto asked = askToPress("e3");
    // The approved element is left as it was; one more button labelled Send is enough to have the
    // approval refused.
    addElement(editorPid, 1, 18, control("AXButton", "Send", QRectF(400, 200, 80, 30), {QStringLiteral("AXPress")}));
    EXPECT_EQ(messageOf(approve(idOf(asked))), QStringLiteral("The approved control changed or moved. Nothing was done. Observe again."));
    // Takes the added button out again, so the next request starts from the original tree.
    fake.ax->trees[editorPid].items.pop_back();

    const auto moved = askToPress("e3");
    // The window shifts 40 to the right at the same size. The fake keeps its frame in two places,
    // so both are changed here and both restored below.
    fake.ax->windowInfos[1].frame = QRectF(140, 100, 800, 600);
    fake.ax->targetWindows[editorPid].frame = QRectF(140, 100, 800, 600);
    EXPECT_EQ(messageOf(approve(idOf(moved))), QStringLiteral("The approved control changed or moved. Nothing was done. Observe again."));
    fake.ax->windowInfos[1].frame = QRectF(100, 100, 800, 600);
    fake.ax->targetWindows[editorPid].frame = QRectF(100, 100, 800, 600);

    // The control became a password field: refused even though approved.
    const auto secret = askToPress("e3");
    // Set after the request was granted an id, so the refusal shows that the secure field rule is
    // applied again on approval.
    fake.ax->infos[13].secure = true;
    const auto refused = approve(idOf(secret));
    EXPECT_EQ(member(refused, "reason"), ComputerJSON("secure_field"));
    EXPECT_TRUE(fake.ax->performed.empty());
}

TEST_F(Approvals, AnApprovalResumesAPausedLease)
{
    const auto asked = askToPress("e3");
    run(QStringLiteral("cu_lease_pause"));
    // Drops the events of the request and the pause, so the front one below is the first that the
    // approval caused: the lease change.
    events.clear();
    const auto done = approve(idOf(asked));
    ASSERT_EQ(statusOf(done), QStringLiteral("done")) << line(done).constData();
    EXPECT_EQ(broker->lease()->state, LeaseState::active);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<BrokerEvent::LeaseChanged>(events.front()));
}

TEST_F(Approvals, KeysAndTextWaitForTheirApproval)
{
    observe(editor);
    focus(editorPid, 10);
    const auto print = run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+p"}});
    ASSERT_EQ(statusOf(print), QStringLiteral("needs_approval")) << line(print).constData();
    // The request is written cmd+p, but the summary shown to the user names the key Ctrl+P.
    EXPECT_EQ(*member(print, "approval")[QStringLiteral("summary")], ComputerJSON("Press Ctrl+P in Editor"));
    EXPECT_TRUE(fake.input->posted.empty());
    const auto printed = approve(idOf(print));
    EXPECT_EQ(statusOf(printed), QStringLiteral("uncertain")) << line(printed).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("press cmd+p pid 101")}));

    const auto again = run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+p"}});
    // Focus moves from element 10 to 13 between request and approval, so the key would reach
    // another field; the count of posted keys stays at one.
    focus(editorPid, 13);
    EXPECT_EQ(messageOf(approve(idOf(again))), QStringLiteral("The focused field changed. Nothing was done. Observe again."));
    EXPECT_EQ(fake.input->posted.size(), 1u);
}

// In a terminal every input waits for the user, whatever the broker's setting: a command is typed
// and run only once approved.
TEST_F(OperationsTest, ATerminalTakesACommandOnlyAfterApproval)
{
    // Guards the premise: with the general setting off, the approvals asked for below come from
    // the app being a terminal.
    ASSERT_FALSE(broker->configuration().requiresActionApproval);
    addApp(terminal, terminalPid, "Terminal");
    addWindow(terminalPid, 9, "Shell", QRectF(0, 0, 800, 500));
    AXElementInfo screen = textField("Terminal", QRectF(0, 0, 800, 500));
    addElement(terminalPid, 9, 90, screen);
    lease({terminal});
    observe(terminal);
    focus(terminalPid, 90);

    const auto typing = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "rm -rf ~/work"}});
    ASSERT_EQ(statusOf(typing), QStringLiteral("needs_approval")) << line(typing).constData();
    EXPECT_EQ(*member(typing, "approval")[QStringLiteral("summary")], ComputerJSON("Type: rm -rf ~/work"));
    EXPECT_TRUE(fake.input->posted.empty());
    // Nor does a line break sneak in, nor a press of Return.
    EXPECT_EQ(member(run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "ls\n"}}), "reason"), ComputerJSON("newline_in_compose"));
    const auto enter = run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    EXPECT_EQ(statusOf(enter), QStringLiteral("needs_approval"));
    // Refused outright here, while the editor in the test above may have the same key once it is
    // approved.
    EXPECT_EQ(member(run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+p"}}), "reason"), ComputerJSON("key_not_allowed"));
    const auto seen = observe(terminal);
    const auto pressing = run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                         {QStringLiteral("ref"), "e1"},
                                                         {QStringLiteral("action"), "focus"}});
    EXPECT_EQ(statusOf(pressing), QStringLiteral("needs_approval"));
    EXPECT_TRUE(fake.input->posted.empty());

    // The typing request is still valid after the later ones for Return and focus, so several
    // approvals can wait at once and each is redeemed by its own id.
    const QString typingId = text(*member(typing, "approval")[QStringLiteral("approvalId")]);
    const auto typed = run(QStringLiteral("cu_approve"), {{QStringLiteral("approvalId"), typingId}});
    EXPECT_EQ(member(typed, "verified"), ComputerJSON(false)) << line(typed).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("type rm -rf ~/work pid 505")}));
    const auto ran = run(QStringLiteral("cu_approve"), {{QStringLiteral("approvalId"), *member(enter, "approval")[QStringLiteral("approvalId")]}});
    EXPECT_EQ(statusOf(ran), QStringLiteral("done")) << line(ran).constData();
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("press return pid 505"));

    // An approved text whose field changed is not typed.
    const auto more = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "exit"}});
    // Element 90 keeps its id and the focus; a new label alone makes it a different field from the
    // one approved.
    fake.ax->infos[90].label = QStringLiteral("Other tab");
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_approve"), {{QStringLiteral("approvalId"), *member(more, "approval")[QStringLiteral("approvalId")]}})),
              QStringLiteral("The approved text field changed. Nothing was typed. Observe again."));
    // The two entries are the approved command and Return; the refused text added none.
    EXPECT_EQ(fake.input->posted.size(), 2u);
}
