// What real toolkits do that a tidy desktop does not: late change events, slow or missing
// accessibility, dialogs that take the focus, windows that cannot be placed on the screen.
#include "OperationsFixture.h"

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

namespace {

class Toolkits : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        editorForm();
        fake.capture->image = CapturedImage{QByteArray("JPEG"), 800, 600, {}};
        lease({editor, terminal});
    }
    BrokerResponse act(const BrokerResponse &seen, const char *ref, const char *action)
    {
        return run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), text(member(seen, "snapshotId"))},
                                              {QStringLiteral("ref"), QString::fromLatin1(ref)},
                                              {QStringLiteral("action"), QString::fromLatin1(action)}});
    }
    BrokerResponse clickAt(const BrokerResponse &seen, double x, double y)
    {
        return run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), *member(seen, "screenshot")[QStringLiteral("id")]},
                                                      {QStringLiteral("x"), ComputerJSON::number(x)},
                                                      {QStringLiteral("y"), ComputerJSON::number(y)}});
    }
    // The label of an element of an observation.
    static QString labelOf(const ComputerJSON &observation, const char *ref)
    {
        for (const ComputerJSON &e : *observation[QStringLiteral("elements")]->arrayValue()) {
            if (e[QStringLiteral("ref")]->stringValue() == QString::fromLatin1(ref))
                return e[QStringLiteral("label")]->stringValue().value_or(QString());
        }
        return {};
    }
};

} // namespace

TEST_F(Toolkits, TheObservationOfAnInputWaitsForItsChangeEvents)
{
    // A display the Save button changes, shown by the toolkit only 300 ms after the press.
    addElement(editorPid, 1, 15, control("AXStaticText", "0", QRectF(150, 120, 200, 20)));
    fake.ax->serial = 0;
    fake.ax->onAction = [this](const QString &what, int element) {
        if (what == u"AXPress" && element == 11) {
            fake.clock->virtualClock.schedule(300ms, [this] {
                fake.ax->infos[15].label = QStringLiteral("7");
                fake.ax->changed(editorPid);
            });
        }
    };
    const auto pressed = act(observe(editor), "e2", "press");
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
    EXPECT_EQ(labelOf(member(pressed, "observation"), "e5"), QStringLiteral("7"));

    // A point click on the button is answered the same way, with the look after its effect.
    fake.ax->infos[15].label = QStringLiteral("0");
    const auto clicked = clickAt(observe(editor, {{QStringLiteral("screenshot"), true}}), 90.0 / 800, 115.0 / 600);
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).constData();
    ASSERT_TRUE(member(clicked, "observation").objectValue()) << line(clicked).constData();
    EXPECT_EQ(labelOf(member(clicked, "observation"), "e5"), QStringLiteral("7")) << line(clicked).constData();

    // A press whose application sends nothing costs a bounded wait, then reads what there is.
    fake.ax->onAction = {};
    const QDateTime before = fake.clock->now();
    const auto quiet = act(observe(editor), "e2", "press");
    ASSERT_EQ(statusOf(quiet), QStringLiteral("done"));
    EXPECT_TRUE(member(quiet, "observation").objectValue());
    EXPECT_LE(before.msecsTo(fake.clock->now()), 1000);
}

TEST_F(Toolkits, SelectAllThatTimesOutPostsThePlainKey)
{
    fake.apps->front = app(editor);
    observe(editor);
    focus(editorPid, 10);
    fake.ax->infos[10].value = QStringLiteral("abc");
    fake.ax->nextResult = AXCallResult::timeout;
    const auto selected = run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}});
    EXPECT_NE(statusOf(selected), QStringLiteral("uncertain")) << line(selected).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("press cmd+a pid 101")}));
}

TEST_F(Toolkits, AProgramWithoutAccessibilityIsSeenAndClickedByPoint)
{
    // The terminal's X11 window stands in: no elements, nothing on the accessibility bus.
    addApp(terminal, terminalPid, "XTerm");
    addWindow(terminalPid, 2, "xterm", QRectF(200, 200, 400, 300));
    fake.ax->windowInfos[2].accessible = false;
    fake.ax->targetWindows[terminalPid].accessible = false;
    fake.ax->trees[terminalPid].inaccessible = true;
    fake.capture->image = CapturedImage{QByteArray("JPEG"), 400, 300, QRectF(200, 200, 400, 300)};

    const auto seen = observe(terminal);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).constData();
    EXPECT_EQ(*member(seen, "window")[QStringLiteral("title")], ComputerJSON("xterm"));
    EXPECT_EQ(member(seen, "accessible"), ComputerJSON(false));
    EXPECT_EQ(messageOf(seen), QStringLiteral("XTerm cannot be read through accessibility: it shows no elements. Use the "
                                              "screenshot and cu_click_point."));
    ASSERT_TRUE(member(seen, "screenshot").objectValue());

    // Every input to a terminal asks first; once approved, the click goes to the point.
    const auto asked = clickAt(seen, 0.5, 0.5);
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).constData();
    EXPECT_TRUE(fake.input->posted.empty());
    const auto approved = run(QStringLiteral("cu_approve"), {{QStringLiteral("approvalId"), text(*member(asked, "approval")[QStringLiteral("approvalId")])}});
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 400,350 pid 505")})) << line(approved).constData();

    // Without capture it says that it cannot see the window.
    fake.capture->permission = false;
    const auto blind = observe(terminal);
    EXPECT_EQ(messageOf(blind), QStringLiteral("XTerm cannot be read through accessibility, and screen capture is not "
                                               "permitted, so Marl cannot see this window."));
    EXPECT_FALSE(member(blind, "screenshot").objectValue());
}

TEST_F(Toolkits, AProgramThatTellsNoPlaceForItsWindowIsSeenByPictureAndSaysWhy)
{
    // A Java program on the bus whose window reads no extents and that nothing places: its X11
    // window stands in, as for a program without accessibility, and the answer says why.
    addApp(terminal, terminalPid, "Console");
    addWindow(terminalPid, 2, "Console", QRectF(200, 200, 400, 300));
    fake.ax->windowInfos[2].accessible = false;
    fake.ax->targetWindows[terminalPid].accessible = false;
    fake.ax->trees[terminalPid].inaccessible = true;
    fake.ax->trees[terminalPid].unplaced = true;
    fake.capture->image = CapturedImage{QByteArray("JPEG"), 400, 300, QRectF(200, 200, 400, 300)};

    const auto seen = observe(terminal);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).constData();
    EXPECT_EQ(member(seen, "accessible"), ComputerJSON(false));
    EXPECT_EQ(messageOf(seen), QStringLiteral("Console does not tell accessibility where its window is on the screen, so its "
                                              "elements cannot be used. Use the screenshot and cu_click_point."));
    EXPECT_TRUE(member(seen, "screenshot").objectValue());
}

TEST_F(Toolkits, AWalkCutBeforeItReadAnythingIsASlowProgram)
{
    fake.ax->nextTrees[editorPid].push_back(AXTreeRead{{}, true, true, std::nullopt});
    const auto slow = observe(editor);
    ASSERT_EQ(statusOf(slow), QStringLiteral("done"));
    EXPECT_EQ(messageOf(slow), QStringLiteral("Editor did not answer in time. Observe again."));
    EXPECT_EQ(fake.capture->captures, 0);
    // The next read has the controls.
    const auto again = observe(editor);
    EXPECT_EQ(member(again, "elements").arrayValue()->size(), 4u);
    EXPECT_FALSE(member(again, "message").string());
    // A read that lost a call even after asking it again lists what it has and says it is partial.
    AXTreeRead partial = fake.ax->readTree(fake.ax->targetWindow(editorPid)->handle, editorPid, {});
    ASSERT_FALSE(partial.items.empty());
    partial.items.pop_back();
    partial.truncated = partial.timedOut = true;
    fake.ax->nextTrees[editorPid].push_back(partial);
    const auto cut = observe(editor);
    EXPECT_EQ(member(cut, "elements").arrayValue()->size(), 3u);
    EXPECT_EQ(messageOf(cut), QStringLiteral("Editor did not answer some reads in time, so this list may miss elements. "
                                             "Observe again for the whole window."));
}

TEST_F(Toolkits, AListedWindowThatMissesOneReadIsStillObserved)
{
    const auto seen = observe(editor);
    const QString id = *(*member(seen, "windows").arrayValue())[0][QStringLiteral("id")]->string();
    // The window answers nothing once, then again.
    const AXWindowInfo window = fake.ax->windowInfos[1];
    fake.ax->windowInfos.erase(1);
    fake.clock->virtualClock.schedule(40ms, [this, window] { fake.ax->windowInfos[1] = window; });
    const auto chosen = observe(editor, {{QStringLiteral("windowId"), id}});
    EXPECT_EQ(statusOf(chosen), QStringLiteral("done")) << line(chosen).constData();
}

TEST_F(Toolkits, ADialogThatTakesTheFocusIsFollowed)
{
    fake.ax->focusedWindows[editorPid] = 1;
    ASSERT_EQ(*observe(editor).result()->at(QStringLiteral("window"))[QStringLiteral("title")], ComputerJSON("Draft"));
    // Save As opens and takes the focus.
    addWindow(editorPid, 3, "Save As", QRectF(200, 150, 500, 400));
    fake.ax->focusedWindows[editorPid] = 3;
    EXPECT_EQ(*member(observe(editor), "window")[QStringLiteral("title")], ComputerJSON("Save As"));
    // A window the agent chose stays chosen while the focus does not move.
    const ComputerJSON listed = member(observe(editor), "windows");
    QString draft;
    for (const ComputerJSON &w : *listed.arrayValue()) {
        if (text(*w[QStringLiteral("title")]) == u"Draft")
            draft = *w[QStringLiteral("id")]->string();
    }
    ASSERT_FALSE(draft.isEmpty());
    EXPECT_EQ(*member(observe(editor, {{QStringLiteral("windowId"), draft}}), "window")[QStringLiteral("title")], ComputerJSON("Draft"));
    EXPECT_EQ(*member(observe(editor), "window")[QStringLiteral("title")], ComputerJSON("Draft"));
}

TEST_F(Toolkits, ADialogThatTookTheFocusAfterAnOpenIsTheFirstLook)
{
    // The open finds the main window; its modal dialog takes the focus before the agent looks.
    fake.ax->focusedWindows[editorPid] = 1;
    ASSERT_EQ(statusOf(run(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), editor}})), QStringLiteral("done"));
    addWindow(editorPid, 3, "New Form", QRectF(200, 150, 500, 400));
    fake.ax->focusedWindows[editorPid] = 3;
    EXPECT_EQ(*member(observe(editor), "window")[QStringLiteral("title")], ComputerJSON("New Form"));
}

TEST_F(Toolkits, InputToTheApplicationInFrontIsNotDoubted)
{
    fake.apps->front = app(editor);
    observe(editor);
    const auto copied = run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+c"}});
    EXPECT_EQ(statusOf(copied), QStringLiteral("done")) << line(copied).constData();
    EXPECT_FALSE(member(copied, "message").string());

    fake.ax->hits.insert(fake.ax->hits.begin(), {QRectF(100, 100, 800, 600), 1, editorPid});
    fake.ax->nextResult = AXCallResult::unsupported;
    const auto clicked = clickAt(observe(editor, {{QStringLiteral("screenshot"), true}}), 90.0 / 800, 115.0 / 600);
    EXPECT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).constData();
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("click 190,215 pid 101"));
}

TEST_F(Toolkits, AWindowThatCannotBePlacedRefusesPointerInput)
{
    fake.ax->windowInfos[1].placed = false;
    fake.ax->targetWindows[editorPid].placed = false;
    fake.ax->hits.insert(fake.ax->hits.begin(), {QRectF(100, 100, 800, 600), 1, editorPid});
    const QString sentence = QStringLiteral("Editor does not tell where this window is on the screen, so pointer input is not "
                                            "possible in it. No mouse event was sent. Use cu_act on its elements or cu_key instead.");
    const auto seen = observe(editor, {{QStringLiteral("screenshot"), true}});
    const auto clicked = clickAt(seen, 0.1, 0.2);
    EXPECT_EQ(messageOf(clicked), sentence);
    const auto scrolled = run(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), text(member(observe(editor), "snapshotId"))},
                                                            {QStringLiteral("direction"), "down"},
                                                            {QStringLiteral("amount"), 1}});
    EXPECT_EQ(messageOf(scrolled), sentence);
    EXPECT_TRUE(fake.input->posted.empty());
    // Element actions still work.
    EXPECT_EQ(statusOf(act(observe(editor), "e2", "press")), QStringLiteral("done"));
}
