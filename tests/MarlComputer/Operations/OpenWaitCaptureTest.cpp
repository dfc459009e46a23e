#include "OperationsFixture.h"

using namespace marl;
using namespace marl::testing;

namespace {

class Opening : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        lease({editor, browser, mail}, {QStringLiteral("https://example.com")});
    }
    BrokerResponse openApp(const QString &bundleId) { return run(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), bundleId}}); }
    BrokerResponse openURL(const QString &bundleId, const char *url)
    {
        return run(QStringLiteral("cu_open_url"), {{QStringLiteral("app"), bundleId}, {QStringLiteral("url"), QString::fromLatin1(url)}});
    }
};

} // namespace

TEST_F(Opening, OpenAppUsesARunningWindowOrLaunchesAndWaits)
{
    editorForm();
    const auto running = openApp(editor);
    ASSERT_EQ(statusOf(running), QStringLiteral("done")) << line(running).constData();
    EXPECT_TRUE(fake.apps->launched.empty());
    EXPECT_EQ(*member(running, "window")[QStringLiteral("title")], ComputerJSON("Draft"));
    EXPECT_EQ(events.back(), BrokerEvent::Value(BrokerEvent::Target{QStringLiteral("Editor"), QRectF(100, 100, 800, 600)}));
    EXPECT_EQ(broker->lease()->app, editor);

    // Installed, not running, and never showing a window: 30 looks 100 ms apart, then it gives up.
    fake.apps->installed[mail] = RunningAppInfo{mail, mailPid, QStringLiteral("Mail")};
    broker->appWindows()[mail] = ComputerBroker::AppWindow{mailPid, {}};
    fake.ax->prepared.clear();
    const QDateTime before = fake.clock->now();
    const auto never = openApp(mail);
    EXPECT_EQ(statusOf(never), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(never), QStringLiteral("Mail did not open a window. No input was sent."));
    EXPECT_EQ(fake.apps->launched, (std::vector<QString>{mail}));
    EXPECT_EQ(fake.ax->prepared.size(), 30u);
    EXPECT_GE(before.msecsTo(fake.clock->now()), 3000);
    EXPECT_FALSE(broker->appWindows().contains(mail));
    EXPECT_FALSE(broker->keyboardTarget());

    // Running without a window: asked to open again, and its window is waited for.
    fake.apps->onOpen = [this](const QUrl &, const QString &) { addWindow(mailPid, 5, "Inbox", QRectF(0, 0, 500, 400)); };
    const auto later = openApp(mail);
    EXPECT_EQ(statusOf(later), QStringLiteral("done"));
    EXPECT_EQ(fake.apps->launched.size(), 2u);
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 5);

    EXPECT_EQ(member(openApp(own), "reason"), ComputerJSON("app_blocked"));
    EXPECT_EQ(messageOf(openApp(files)), QStringLiteral("This task did not ask to use Files."));
}

TEST_F(Opening, AnApplicationSharingAProcessIsAnsweredWithItsOwnWindow)
{
    // Mail runs in the editor's process (as Writer in Calc's), whose Draft window stays in front.
    editorForm();
    fake.apps->windowApps[1] = editor;
    fake.apps->installed[mail] = RunningAppInfo{mail, editorPid, QStringLiteral("Mail")};
    const auto waiting = openApp(mail);
    EXPECT_EQ(statusOf(waiting), QStringLiteral("uncertain")) << line(waiting).constData();
    EXPECT_EQ(messageOf(waiting), QStringLiteral("Mail has not shown its window yet; its program shows another application's. "
                                                 "No input was sent. Wait, then observe it."));
    EXPECT_FALSE(broker->keyboardTarget());

    // Its own window, once shown, is the answer, though the other stays the process's front one.
    addWindow(editorPid, 5, "Inbox", QRectF(0, 0, 500, 400));
    fake.apps->windowApps[5] = mail;
    const auto opened = openApp(mail);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).constData();
    EXPECT_EQ(*member(opened, "window")[QStringLiteral("title")], ComputerJSON("Inbox"));
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 5);
}

TEST_F(Opening, AnApplicationWhoseRunningProcessShowsOnlyAnothersWindowIsLaunched)
{
    // Mail counts as running in the editor's process (as Writer in the LibreOffice that only shows
    // Calc's window now), yet none of its windows shows: its entry is started, which hands it on.
    editorForm();
    fake.apps->windowApps[1] = editor;
    fake.apps->runningApps[mail] = RunningAppInfo{mail, editorPid, QStringLiteral("Mail")};
    bool shows = false;
    fake.apps->onOpen = [&](const QUrl &, const QString &) {
        if (!shows)
            return;
        addWindow(editorPid, 5, "Inbox", QRectF(0, 0, 500, 400));
        fake.apps->windowApps[5] = mail;
    };
    // A launch that shows nothing of it yet says so, as before.
    const auto waiting = openApp(mail);
    EXPECT_EQ(statusOf(waiting), QStringLiteral("uncertain")) << line(waiting).constData();
    EXPECT_EQ(fake.apps->launched, (std::vector<QString>{mail}));
    // Asked again while its window may still come, it is not started a second time.
    shows = true;
    EXPECT_EQ(statusOf(openApp(mail)), QStringLiteral("uncertain"));
    EXPECT_EQ(fake.apps->launched.size(), 1u);

    // A minute on, it is.
    advance(61000);
    const auto opened = openApp(mail);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).constData();
    EXPECT_EQ(fake.apps->launched, (std::vector<QString>{mail, mail}));
    EXPECT_EQ(*member(opened, "window")[QStringLiteral("title")], ComputerJSON("Inbox"));
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 5);

    // Once its own window shows, it is not started again; nor is the editor, whose window it is.
    shows = false;
    EXPECT_EQ(statusOf(openApp(mail)), QStringLiteral("done"));
    EXPECT_EQ(statusOf(openApp(editor)), QStringLiteral("done"));
    EXPECT_EQ(fake.apps->launched.size(), 2u);
}

TEST_F(Opening, OpenURLTakesOnlyABrowserAndAnAllowedPage)
{
    addApp(browser, browserPid, "Browser");
    addWindow(browserPid, 3, "New tab", QRectF(0, 0, 1200, 800));
    EXPECT_EQ(messageOf(openURL(browser, "https://other.org/")), QStringLiteral("This task can act only on https://example.com."));
    const char *browserSentence = "Use an installed browser and a full http or https URL.";
    EXPECT_EQ(messageOf(openURL(browser, "file:///etc/")), QString::fromLatin1(browserSentence));
    EXPECT_EQ(messageOf(openURL(editor, "https://example.com/")), QString::fromLatin1(browserSentence));
    EXPECT_EQ(messageOf(openURL(browser, "https:///nohost")), QString::fromLatin1(browserSentence));
    EXPECT_TRUE(fake.apps->opened.empty());

    const auto opened = openURL(browser, "https://example.com/a;b?q=1&r=$(x)");
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).constData();
    EXPECT_EQ(messageOf(opened), QStringLiteral("The desktop accepted the URL. Observe the destination to verify it loaded."));
    EXPECT_EQ(member(opened, "app"), ComputerJSON(browser));
    ASSERT_EQ(fake.apps->opened.size(), 1u);
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 3);
    EXPECT_EQ(broker->lease()->app, browser);

    // No window at once: still done, and the window the browser had is forgotten.
    fake.ax->targetWindows.clear();
    EXPECT_EQ(statusOf(openURL(browser, "https://example.com/")), QStringLiteral("done"));
    EXPECT_FALSE(broker->keyboardTarget());
    EXPECT_FALSE(broker->appWindows().contains(browser));
}

TEST_F(Opening, WaitKeepsTheLeaseAlive)
{
    for (const auto &[ms, ok] : std::initializer_list<std::pair<ComputerJSON, bool>>{
             {0, true}, {3000, true}, {ComputerJSON::number(2.0), true}, {-1, false}, {3001, false}, {nullptr, false}}) {
        const auto waited = run(QStringLiteral("cu_wait"), {{QStringLiteral("ms"), ms}});
        if (ok)
            EXPECT_EQ(statusOf(waited), QStringLiteral("done")) << line(waited).constData();
        else
            EXPECT_EQ(messageOf(waited), QStringLiteral("ms must be 0 to 3000.")) << line(waited).constData();
    }
    // Posting events is not needed to wait.
    fake.input->allowed = false;
    EXPECT_EQ(statusOf(run(QStringLiteral("cu_wait"), {{QStringLiteral("ms"), 10}})), QStringLiteral("done"));
    fake.input->allowed = true;

    auto waiting = start(QStringLiteral("cu_wait"), {{QStringLiteral("ms"), 2000}});
    settle();
    advance(500);
    broker->userInterrupted(StopReason::userInput);
    const auto ended = finish(waiting);
    EXPECT_EQ(statusOf(ended), QStringLiteral("stopped"));
    EXPECT_EQ(member(ended, "reason"), ComputerJSON("user_input"));
}

TEST_F(Opening, CaptureTakesOnlyTheFrontWindowOfTheTask)
{
    editorForm();
    fake.capture->image = CapturedImage{QByteArray("JPEG"), 320, 240, {}};
    const auto capture = [this](const char *target) { return run(QStringLiteral("cu_capture"), {{QStringLiteral("target"), target}}); };
    EXPECT_EQ(messageOf(capture("Screen")), QStringLiteral("target must be screen or front_window."));
    EXPECT_EQ(messageOf(capture("screen")), QStringLiteral("Full-screen capture is not available. Observe an enabled app within this task to capture its window."));
    EXPECT_EQ(messageOf(capture("front_window")), QStringLiteral("No app is in front."));
    fake.apps->front = RunningAppInfo{files, filesPid, QStringLiteral("Files")};
    EXPECT_EQ(member(capture("front_window"), "reason"), ComputerJSON("app_not_allowed"));
    fake.apps->front = app(editor);
    fake.capture->permission = false;
    EXPECT_EQ(member(capture("front_window"), "permission"), ComputerJSON("screen_recording"));
    fake.capture->permission = true;

    const auto shot = capture("front_window");
    ASSERT_EQ(statusOf(shot), QStringLiteral("done")) << line(shot).constData();
    EXPECT_EQ(member(shot, "app"), ComputerJSON("Editor"));
    EXPECT_EQ(member(shot, "bundleId"), ComputerJSON(editor));
    EXPECT_EQ(member(shot, "title"), ComputerJSON("Draft"));
    EXPECT_EQ(*member(shot, "screenshot")[QStringLiteral("width")], ComputerJSON(320));
    // Not a screenshot a point click can use.
    const auto unknown = run(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), *member(shot, "screenshot")[QStringLiteral("id")]},
                                                                {QStringLiteral("x"), 0},
                                                                {QStringLiteral("y"), 0}});
    EXPECT_EQ(statusOf(unknown), QStringLiteral("stale"));

    // The lease is checked before the target is refused.
    run(QStringLiteral("cu_lease_end"));
    EXPECT_EQ(member(capture("screen"), "reason"), ComputerJSON("lease_end"));
}

TEST_F(Opening, ATimedOutOperationAnswersAndKeepsTheGateUntilItEnds)
{
    fake.apps->installed[mail] = RunningAppInfo{mail, mailPid, QStringLiteral("Mail")};
    fake.apps->launchHold = Waker::make();
    auto opening = start(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), mail}});
    settle();
    advance(9990);
    EXPECT_FALSE(opening.isReady());
    auto waiting = start(QStringLiteral("cu_wait"), {{QStringLiteral("ms"), 0}});
    advance(20);
    const auto late = finish(opening, 0);
    EXPECT_EQ(statusOf(late), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(late), QStringLiteral("cu_open_app took longer than 10 s. Observe before the next action."));
    // The launch is still under way: the wait waits.
    advance(500);
    EXPECT_FALSE(waiting.isReady());
    EXPECT_TRUE(broker->gateBusy());

    fake.apps->launchHold->fire(1);
    const auto waited = finish(waiting);
    EXPECT_EQ(statusOf(waited), QStringLiteral("done"));
    // The cancelled body stopped at its wait and changed nothing afterwards.
    EXPECT_FALSE(broker->keyboardTarget());
    EXPECT_NE(broker->lease()->app, std::optional<QString>(mail));
}

TEST_F(Opening, ReleasingTheBrokerMidOperationLeavesTheBodiesHarmless)
{
    fake.apps->installed[mail] = RunningAppInfo{mail, mailPid, QStringLiteral("Mail")};
    fake.apps->launchHold = Waker::make();
    editorForm();
    lead = 500;
    makeBroker();
    lease({editor, mail}, {}, QStringLiteral("task-2"));
    const auto as2 = [](ComputerJSON::Object params) {
        params.insert_or_assign(QStringLiteral("taskId"), QStringLiteral("task-2"));
        return params;
    };
    const auto seen = run(QStringLiteral("cu_observe"), as2({{QStringLiteral("app"), editor}}));
    // One body in its cursor lead, one behind it waiting for a launch.
    auto pressing = start(QStringLiteral("cu_act"), as2({{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                        {QStringLiteral("ref"), "e2"},
                                                        {QStringLiteral("action"), "press"}}));
    settle();
    broker.reset();
    const auto stopped = finish(pressing, 0);
    EXPECT_EQ(statusOf(stopped), QStringLiteral("uncertain"));
    advance(1000);
    EXPECT_TRUE(fake.ax->performed.empty());

    makeBroker();
    lease({mail}, {}, QStringLiteral("task-3"));
    fake.ax->prepared.clear();
    auto opening = start(QStringLiteral("cu_open_app"), {{QStringLiteral("taskId"), QStringLiteral("task-3")}, {QStringLiteral("app"), mail}});
    settle();
    broker.reset();
    fake.apps->launchHold->fire(1);
    settle();
    EXPECT_EQ(statusOf(finish(opening, 0)), QStringLiteral("uncertain"));
    EXPECT_TRUE(fake.ax->prepared.empty());
}
