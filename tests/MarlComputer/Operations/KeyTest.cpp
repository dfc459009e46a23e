#include "OperationsFixture.h"

#include "Operations/OperationSteps.h"

using namespace marl;
using namespace marl::testing;

namespace {

class Keys : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        editorForm();
        lease({editor, browser}, {QStringLiteral("https://example.com")});
        observe(editor);
        focus(editorPid, 10);
    }
    BrokerResponse press(const char *keys) { return run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), QString::fromUtf8(keys)}}); }
};

} // namespace

TEST(KeyNames, SummariesNameTheKeysOfThisDesktop)
{
    const std::pair<const char *, const char *> cases[] = {
        {"cmd+alt+v", "Ctrl+Alt+V"}, {"cmd+shift+t", "Ctrl+Shift+T"}, {"ctrl+delete", "Ctrl+Delete"},
        {"return", "Return"},         {"escape", "ESCAPE"},            {"cmd+ctrl+q", "Ctrl+Q"},
        {"cmd++a", "Ctrl+A"},
    };
    for (const auto &[canonical, shown] : cases)
        EXPECT_EQ(operations::keyName(QString::fromLatin1(canonical)), QString::fromLatin1(shown)) << canonical;
}

TEST_F(Keys, AllowedKeysArePressedOrRefused)
{
    const auto tab = press("tab");
    ASSERT_EQ(statusOf(tab), QStringLiteral("done")) << line(tab).constData();
    EXPECT_FALSE(member(tab, "message").string());
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("press tab pid 101")}));

    const auto quit = press("cmd+q");
    EXPECT_EQ(statusOf(quit), QStringLiteral("blocked"));
    EXPECT_EQ(messageOf(quit), QStringLiteral("Marl does not press cmd+q."));
    EXPECT_EQ(member(quit, "reason"), ComputerJSON("key_not_allowed"));

    // With modifiers and no menu item the key goes as events, which a background app may ignore.
    const auto undo = press("Cmd + Z");
    EXPECT_EQ(statusOf(undo), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(undo), QStringLiteral("Marl sent the shortcut, but this app may ignore background shortcuts. "
                                              "Observe its effect before the next action."));
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("press cmd+z pid 101"));

    for (const auto &[keys, message] : std::initializer_list<std::pair<const char *, const char *>>{
             {"", "keys is required."},
             {"cmd+shift+alt+ctrl+aaaaaaaaaaaaaaaaaaaaaaaaa", "keys is too long."},
             {"hyper+a", "'hyper' is not a modifier. Use cmd, ctrl, alt or shift."}}) {
        const auto refused = press(keys);
        EXPECT_EQ(refused.errorCode(), BrokerErrorCode::badRequest) << keys;
        EXPECT_EQ(messageOf(refused), QString::fromLatin1(message));
    }
    EXPECT_EQ(fake.input->posted.size(), 2u);
    // The log has the keys in their canonical form only.
    EXPECT_EQ(audit->entries().back().summary, QStringLiteral("keys did not parse."));
}

TEST_F(Keys, AMenuShortcutGoesThroughTheMenuOfTheMainWindow)
{
    fake.ax->shortcuts[QStringLiteral("cmd+f")] = AXCallResult::success;
    fake.ax->shortcuts[QStringLiteral("cmd+w")] = AXCallResult::success;
    // The editor is in the background and another of its windows is main: the target is made main.
    addWindow(editorPid, 2, "Other", QRectF(300, 300, 200, 200));
    fake.ax->mainWindows[editorPid] = 2;
    fake.apps->front = RunningAppInfo{browser, browserPid, QStringLiteral("Browser")};
    fake.ax->onAction = [this](const QString &what, int element) {
        if (what == u"AXMain")
            fake.ax->mainWindows[editorPid] = element;
    };
    const auto saved = press("cmd+f");
    ASSERT_EQ(statusOf(saved), QStringLiteral("done")) << line(saved).constData();
    EXPECT_EQ(fake.ax->writes.back(), (FakeAccessibility::Write{QStringLiteral("AXMain"), QStringLiteral("true"), 1}));
    EXPECT_EQ(fake.ax->shortcutsPressed, (std::vector<QString>{QStringLiteral("cmd+f")}));
    EXPECT_TRUE(fake.input->posted.empty());

    // cmd+w through the menu forgets the window remembered for the app; as key events it would not.
    ASSERT_TRUE(broker->appWindows().contains(editor));
    EXPECT_EQ(statusOf(press("cmd+w")), QStringLiteral("done"));
    EXPECT_FALSE(broker->appWindows().contains(editor));

    // A main window that refuses to change still gets the key, as events.
    fake.ax->onAction = nullptr;
    fake.ax->mainWindows[editorPid] = 2;
    fake.ax->focusedWindows[editorPid] = 1;
    fake.ax->nextResult = AXCallResult::unsupported;
    observe(editor);
    EXPECT_EQ(statusOf(press("cmd+f")), QStringLiteral("uncertain"));
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("press cmd+f pid 101"));
}

TEST_F(Keys, SelectAllInATextFieldIsASelection)
{
    fake.ax->infos[10].value = QStringLiteral("Hello");
    const auto all = press("cmd+a");
    ASSERT_EQ(statusOf(all), QStringLiteral("done")) << line(all).constData();
    EXPECT_EQ(fake.ax->selections[10], (TextRange{0, 5}));
    EXPECT_TRUE(fake.input->posted.empty());

    fake.ax->applyWrites = false;
    const auto unread = press("cmd+a");
    EXPECT_EQ(statusOf(unread), QStringLiteral("done"));
    fake.ax->selections[10] = TextRange{1, 1};
    const auto stuck = press("cmd+a");
    EXPECT_EQ(statusOf(stuck), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(stuck), QStringLiteral("The text selection did not read back. Observe before you type."));
    fake.ax->applyWrites = true;

    // In a password field it is a key.
    focus(editorPid, 14);
    fake.ax->infos[14].value = QStringLiteral("x");
    press("cmd+a");
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("press cmd+a pid 101")}));
}

TEST_F(Keys, AKeyThatOpensAWindowMakesItTheKeyboardWindow)
{
    addWindow(editorPid, 2, "Untitled", QRectF(120, 120, 700, 500));
    fake.ax->focusedWindows[editorPid] = 1;
    // cmd+n matches no menu item here: events; the new window is then adopted.
    fake.ax->windowLists[editorPid] = {1};
    fake.input->onPosted = [this](const QString &) {
        fake.ax->windowLists[editorPid] = {1, 2};
        fake.ax->focusedWindows[editorPid] = 2;
    };
    press("cmd+n");
    ASSERT_TRUE(broker->keyboardTarget());
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 2);
    EXPECT_EQ(FakeAccessibility::idOf(broker->appWindows().at(editor).window.handle), 2);

    // A key that only moves the focus between windows that were there changes nothing.
    fake.input->onPosted = [this](const QString &) { fake.ax->focusedWindows[editorPid] = 1; };
    fake.ax->focusedWindows[editorPid] = 2;
    press("tab");
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 2);
}

TEST_F(Keys, ReturnInTheAddressEntryOpensOnlyAnAllowedAddress)
{
    addApp(browser, browserPid, "Browser");
    addWindow(browserPid, 3, "Start", QRectF(0, 0, 1200, 800));
    addElement(browserPid, 3, 30, textField("Address and search bar", QRectF(100, 10, 800, 30), "https://example.com/a"));
    fake.ax->pageURLs[3] = QStringLiteral("https://example.com/");
    observe(browser);
    focus(browserPid, 30);
    // The page shown no longer counts once the entry holds an allowed address.
    fake.ax->pageURLs[3] = QStringLiteral("https://elsewhere.org/");
    const auto go = press("return");
    EXPECT_EQ(statusOf(go), QStringLiteral("done")) << line(go).constData();
    EXPECT_EQ(fake.input->posted.back(), QStringLiteral("press return pid 303"));

    fake.ax->infos[30].value = QStringLiteral("https://other.org/");
    const auto refused = press("return");
    EXPECT_EQ(messageOf(refused), QStringLiteral("This task can act only on https://example.com."));
    // A new tab does not look at the page either; other keys do.
    EXPECT_EQ(statusOf(press("cmd+t")), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(press("tab")), QStringLiteral("This task can act only on https://example.com."));
}

TEST_F(Keys, CopyAnywhereForgetsTheFileManagersPendingCopy)
{
    broker->finderCopy() = ComputerBroker::FinderCopy{broker->lease()->leaseId, FinderMoveReceipt{}};
    press("cmd+c");
    EXPECT_FALSE(broker->finderCopy().has_value());
    EXPECT_EQ(audit->entries().back().summary, QStringLiteral("cmd+c. Marl sent the shortcut, but this app may ignore "
                                                               "background shortcuts. Observe its effect before the next action."));
}

TEST_F(Keys, AWindowTurnedOffUnderADialogTakesNoKeyNorText)
{
    // A plug-in's dialog (another process of the program) is open over the Draft window, which
    // its program turned off: a key, a shortcut or typed text would raise it over that dialog.
    fake.ax->infos[1].enabled = false;
    fake.ax->shortcuts[QStringLiteral("cmd+f")] = AXCallResult::success;
    for (const char *keys : {"return", "cmd+f"}) {
        const auto refused = press(keys);
        EXPECT_EQ(statusOf(refused), QStringLiteral("stale")) << keys << line(refused).constData();
        EXPECT_EQ(messageOf(refused), QStringLiteral("The Editor window “Draft” is turned off while a dialog is open over it. No key "
                                                     "was sent. Observe the window in front, or ask the user to close that dialog."));
    }
    const auto typed = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), QStringLiteral("hello")}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("stale")) << line(typed).constData();
    EXPECT_TRUE(fake.input->posted.empty());
    EXPECT_TRUE(fake.ax->shortcutsPressed.empty());

    // Turned on again once the dialog closed, it takes the key.
    fake.ax->infos[1].enabled = true;
    EXPECT_EQ(statusOf(press("return")), QStringLiteral("done"));
}
