#include "OperationsFixture.h"

using namespace marl;
using namespace marl::testing;

namespace {

class Pointing : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        editorForm();
        // The window itself answers the hit test where no element lies.
        fake.ax->hits.insert(fake.ax->hits.begin(), {QRectF(100, 100, 800, 600), 1, editorPid});
        fake.capture->image = CapturedImage{QByteArray("JPEG"), 800, 600, {}};
        lease({editor});
    }
    QString snapshot() { return text(member(observe(editor), "snapshotId")); }
    QString screenshot() { return text(*member(observe(editor, {{QStringLiteral("screenshot"), true}}), "screenshot")[QStringLiteral("id")]); }
    BrokerResponse scroll(ComputerJSON::Object params)
    {
        if (!params.contains(QStringLiteral("snapshotId")))
            params.emplace(QStringLiteral("snapshotId"), snapshot());
        return run(QStringLiteral("cu_scroll"), std::move(params));
    }
    // A click at a point of the window, as fractions of the screenshot (which shows the window).
    BrokerResponse click(double x, double y)
    {
        return run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), screenshot()},
                                                      {QStringLiteral("x"), ComputerJSON::number((x - 100) / 800)},
                                                      {QStringLiteral("y"), ComputerJSON::number((y - 100) / 600)}});
    }
};

} // namespace

TEST_F(Pointing, ScrollTurnsTheWheelOverTheElementOrTheWindow)
{
    ASSERT_EQ(statusOf(scroll({{QStringLiteral("direction"), "down"}, {QStringLiteral("amount"), 3}})), QStringLiteral("done"));
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("scroll 0,-300 at 500,400 pid 101"));
    scroll({{QStringLiteral("direction"), "left"}, {QStringLiteral("amount"), ComputerJSON::number(2.0)}, {QStringLiteral("ref"), "e1"}});
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("scroll 200,0 at 250,162 pid 101"));
    // Over the part of an element that is inside the window.
    fake.ax->infos[13].frame = QRectF(850, 200, 100, 30);
    fake.ax->hits.push_back({QRectF(850, 200, 50, 30), 13, editorPid});
    scroll({{QStringLiteral("direction"), "up"}, {QStringLiteral("amount"), 10}, {QStringLiteral("ref"), "e3"}});
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("scroll 0,1000 at 875,215 pid 101"));
    EXPECT_EQ(broker->snapshots().count(), 0u);

    // Something of another process over the point.
    fake.ax->hits.push_back({QRectF(0, 0, 2000, 2000), 500, mailPid});
    const auto covered = scroll({{QStringLiteral("direction"), "down"}, {QStringLiteral("amount"), 1}});
    EXPECT_EQ(messageOf(covered), QStringLiteral("Something covers that part of the window. Observe again."));
    EXPECT_EQ(fake.input->posted.size(), 3u);

    const std::pair<ComputerJSON::Object, const char *> bad[] = {
        {{{QStringLiteral("direction"), "down"}, {QStringLiteral("amount"), 0}}, "amount must be 1 to 10."},
        {{{QStringLiteral("direction"), "down"}, {QStringLiteral("amount"), 11}}, "amount must be 1 to 10."},
        {{{QStringLiteral("direction"), "down"}}, "amount must be 1 to 10."},
        {{{QStringLiteral("direction"), "down"}, {QStringLiteral("amount"), ComputerJSON::number(2.5)}}, "amount must be a whole number."},
        {{{QStringLiteral("direction"), "Up"}, {QStringLiteral("amount"), 1}}, "direction must be up, down, left or right."},
        {{{QStringLiteral("direction"), "downwards"}, {QStringLiteral("amount"), 1}}, "direction is too long."},
        {{{QStringLiteral("amount"), 1}}, "direction is required."},
        {{{QStringLiteral("snapshotId"), QString()}, {QStringLiteral("direction"), "up"}, {QStringLiteral("amount"), 1}}, "snapshotId is required."},
    };
    for (const auto &[params, message] : bad) {
        const auto refused = scroll(params);
        EXPECT_EQ(refused.errorCode(), BrokerErrorCode::badRequest) << message;
        EXPECT_EQ(messageOf(refused), QString::fromLatin1(message));
    }
}

TEST_F(Pointing, AClickOnALabelInsideAButtonPressesTheButton)
{
    // The Save button's label is what the hit test finds at its centre.
    const auto pressed = click(190, 215);
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXPress"), 11}}));
    EXPECT_TRUE(fake.input->posted.empty());

    // A button that refuses its action is clicked instead, with the doubt said.
    fake.ax->nextResult = AXCallResult::unsupported;
    const auto clicked = click(190, 215);
    EXPECT_EQ(statusOf(clicked), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(clicked), QStringLiteral("Marl sent the click, but this app may ignore background input. Observe its effect before another action."));
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 190,215 pid 101")}));
    fake.ax->nextResult = AXCallResult::success;

    // A text field under the point is focused.
    EXPECT_EQ(statusOf(click(160, 160)), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->focusedElements[editorPid], 10);

    const auto secret = click(160, 260);
    EXPECT_EQ(statusOf(secret), QStringLiteral("blocked"));
    EXPECT_EQ(member(secret, "reason"), ComputerJSON("secure_field"));

    // x = 1 is the screenshot's right edge, outside a window that ends there.
    const auto edge = run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), screenshot()},
                                                             {QStringLiteral("x"), 1},
                                                             {QStringLiteral("y"), ComputerJSON::number(0.5)}});
    EXPECT_EQ(messageOf(edge), QStringLiteral("That point is outside the Editor window."));
    for (const ComputerJSON &x : {ComputerJSON::number(-0.1), ComputerJSON::number(1.5), ComputerJSON()}) {
        const auto refused = run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), "s"}, {QStringLiteral("x"), x},
                                                                    {QStringLiteral("y"), 0}});
        EXPECT_EQ(messageOf(refused), QStringLiteral("x and y must be fractions of the screenshot from 0 to 1."));
    }
    // A capture's id is not a screenshot of an observation, and a screenshot is used once.
    const QString once = screenshot();
    run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), once}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}});
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), once}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}})),
              QStringLiteral("This screenshot was already used or is too old. Observe again with a screenshot."));
}

TEST_F(Pointing, AProgramWhoseActionsRunInsideTheCallIsClickedNotPressed)
{
    // Its button's action could run a dialog inside the call: the point gets the click itself.
    fake.ax->actionsInCall = true;
    fake.apps->front = app(editor);
    const auto clicked = click(190, 215);
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 190,215 pid 101")}));
    EXPECT_TRUE(fake.ax->performed.empty());
}

TEST_F(Pointing, AHitTestThatStopsAtTheWindowLeavesTheControlToTheTree)
{
    // Gecko updating its page after typed text answers its window at the button's centre, and
    // the button a moment later: the tree's button is the target both times, so it is pressed.
    fake.ax->hits.push_back({QRectF(100, 100, 800, 600), 1, editorPid});
    fake.apps->front = app(editor);
    const auto pressed = click(190, 215);
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXPress"), 11}}));
    EXPECT_TRUE(fake.input->posted.empty());

    // Where the tree has no control either, the window itself takes the click.
    const auto blank = click(600, 500);
    ASSERT_EQ(statusOf(blank), QStringLiteral("done")) << line(blank).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 600,500 pid 101")}));
}

TEST_F(Pointing, TheTreeDecidesWhenTheHitTestFindsNothing)
{
    fake.ax->hits.clear();
    // The tree has the smallest control under the point.
    EXPECT_EQ(statusOf(click(190, 215)), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->performed.back(), (std::pair<QString, int>{QStringLiteral("AXPress"), 11}));

    // Two unrelated controls stacked on one rectangle: which one is seen is not known.
    addElement(editorPid, 1, 17, control("AXButton", "Twin", QRectF(150, 200, 80, 30), {QStringLiteral("AXPress")}));
    const auto stacked = click(190, 215);
    EXPECT_EQ(statusOf(stacked), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(stacked), QStringLiteral("No accessible control matches that point in the addressed window. Observe again."));
    EXPECT_EQ(fake.ax->performed.size(), 1u);
}

TEST_F(Pointing, AConsequentialClickAsksWhenApprovalsAreOn)
{
    approvals = true;
    makeBroker();
    lease({editor}, {}, QStringLiteral("task-2"));
    const auto as2 = [](ComputerJSON::Object params) {
        params.insert_or_assign(QStringLiteral("taskId"), QStringLiteral("task-2"));
        return params;
    };
    const auto seen = run(QStringLiteral("cu_observe"), as2({{QStringLiteral("app"), editor}, {QStringLiteral("screenshot"), true}}));
    const auto asked = run(QStringLiteral("cu_click_point"), as2({{QStringLiteral("screenshotId"), *member(seen, "screenshot")[QStringLiteral("id")]},
                                                                  {QStringLiteral("x"), ComputerJSON::number(190.0 / 800)},
                                                                  {QStringLiteral("y"), ComputerJSON::number(115.0 / 600)}}));
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).constData();
    EXPECT_EQ(*member(asked, "approval")[QStringLiteral("summary")], ComputerJSON(QStringLiteral("Click “Send” in Editor")));
    EXPECT_TRUE(fake.ax->performed.empty());
    EXPECT_EQ(cues<CursorCue::Asking>(), 1);
    EXPECT_EQ(cues<CursorCue::Finished>(), 0);

    const auto approved = run(QStringLiteral("cu_approve"), as2({{QStringLiteral("approvalId"), *member(asked, "approval")[QStringLiteral("approvalId")]}}));
    ASSERT_EQ(statusOf(approved), QStringLiteral("done")) << line(approved).constData();
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXPress"), 13}}));
    EXPECT_TRUE(member(approved, "observation").objectValue());

    // The Save button is harmless: clicked at once, even with approvals on.
    const auto again = run(QStringLiteral("cu_observe"), as2({{QStringLiteral("app"), editor}, {QStringLiteral("screenshot"), true}}));
    const auto saved = run(QStringLiteral("cu_click_point"), as2({{QStringLiteral("screenshotId"), *member(again, "screenshot")[QStringLiteral("id")]},
                                                                  {QStringLiteral("x"), ComputerJSON::number(90.0 / 800)},
                                                                  {QStringLiteral("y"), ComputerJSON::number(115.0 / 600)}}));
    EXPECT_EQ(statusOf(saved), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->performed.back(), (std::pair<QString, int>{QStringLiteral("AXPress"), 11}));
}
