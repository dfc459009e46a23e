#include "OperationsFixture.h"

#include <QDir>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;

namespace {

class ElementActions : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        editorForm();
        lease({editor, files});
    }

    BrokerResponse act(const char *ref, const char *action, std::optional<QString> text = {}, const QString &app = editor)
    {
        ComputerJSON::Object params{{QStringLiteral("snapshotId"), text_(member(observe(app), "snapshotId"))},
                                    {QStringLiteral("ref"), QString::fromLatin1(ref)},
                                    {QStringLiteral("action"), QString::fromLatin1(action)}};
        if (text)
            params.emplace(QStringLiteral("text"), *text);
        return run(QStringLiteral("cu_act"), std::move(params));
    }
    static QString text_(const ComputerJSON &value) { return text(value); }
};

} // namespace

TEST_F(ElementActions, APressWithoutAnActionClicksOnlyWhereTheControlIs)
{
    // The Save button offers no action: it is clicked at its centre, where its own label is hit.
    fake.ax->infos[11].actions.clear();
    const auto clicked = act("e2", "press");
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 190,215 pid 101")}));

    // Another control over the button's centre, which the tree confirms: not clicked.
    addElement(editorPid, 1, 99, control("AXButton", "Badge", QRectF(180, 210, 20, 10), {QStringLiteral("AXPress")}));
    hittable(editorPid, 99);
    const auto covered = act("e2", "press");
    EXPECT_EQ(statusOf(covered), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(covered), QStringLiteral("That control is not at this point in the addressed window. Observe again."));
    EXPECT_EQ(fake.input->posted.size(), 1u);
}

TEST_F(ElementActions, AProgramWhoseActionsRunInsideTheCallIsPressedWithThePointer)
{
    // The press would run the dialog it opens inside the call: the button is clicked instead.
    fake.ax->actionsInCall = true;
    const auto clicked = act("e2", "press");
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 190,215 pid 101")}));
    const auto named = act("e2", "perform_action", QStringLiteral("AXPress"));
    ASSERT_EQ(statusOf(named), QStringLiteral("done")) << line(named).constData();
    EXPECT_EQ(fake.input->posted.size(), 2u);
    EXPECT_TRUE(fake.ax->performed.empty());

    // Where the pointer cannot reach it, its action is not asked for either: nothing is done, by
    // press, by the action named, or by a point click on what covers it.
    addElement(editorPid, 1, 99, control("AXButton", "Badge", QRectF(180, 210, 20, 10), {QStringLiteral("AXPress")}));
    hittable(editorPid, 99);
    for (const auto &[action, name] : {std::pair{"press", std::optional<QString>()}, std::pair{"perform_action", std::optional(QStringLiteral("AXPress"))}}) {
        const auto covered = act("e2", action, name);
        EXPECT_EQ(statusOf(covered), QStringLiteral("stale")) << line(covered).constData();
        EXPECT_TRUE(messageOf(covered).contains(QStringLiteral("presses its controls only with the pointer"))) << line(covered).constData();
    }
    EXPECT_EQ(fake.input->posted.size(), 2u);
    EXPECT_TRUE(fake.ax->performed.empty());
}

TEST_F(ElementActions, AProgramWhoseActionsRunInsideTheCallIsHitTestedInTheAddressedWindow)
{
    // A dialog of the program lies over the Save button, so the hit test of the window in front
    // finds the dialog's field; the button's twin on its rectangle leaves the tree undecided. The
    // click raises the addressed window first, so its own hit test, which finds the button, decides.
    fake.ax->actionsInCall = true;
    addElement(editorPid, 1, 15, control("AXButton", "Save copy", QRectF(150, 200, 80, 30), {QStringLiteral("AXPress")}));
    addWindow(editorPid, 2, "Find", QRectF(170, 205, 300, 100));
    addElement(editorPid, 2, 20, textField("Find what", QRectF(180, 210, 200, 24)), false);
    hittable(editorPid, 20);
    const auto clicked = act("e2", "press");
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 190,215 pid 101")}));
    EXPECT_TRUE(fake.ax->performed.empty());
}

TEST_F(ElementActions, AnItemOfAnOpenMenuPressedThroughItsActionClosesTheMenuFirstAsAClickDoes)
{
    // Settings (a title of the menu bar) holds Configure, showing in its open popup.
    addElement(editorPid, 1, 40, control("AXMenuBar", "", QRectF(100, 100, 800, 20)), false);
    addElement(editorPid, 40, 41, control("AXMenuItem", "Settings", QRectF(150, 100, 60, 20), {QStringLiteral("AXShowMenu")}));
    addElement(editorPid, 41, 42, control("AXMenu", "", QRectF(150, 120, 200, 100)), false);
    addElement(editorPid, 42, 43, control("AXMenuItem", "Configure", QRectF(150, 300, 200, 24), {QStringLiteral("AXPress")}));
    fake.ax->openMenuItems.insert(43);
    const auto refOf = [&](const char *label) {
        const ComputerJSON elements = member(observe(editor), "elements");
        for (const ComputerJSON &e : *elements.arrayValue()) {
            if (text(*e[QStringLiteral("label")]) == QString::fromLatin1(label))
                return text(*e[QStringLiteral("ref")]);
        }
        return QString();
    };
    const auto pressed = act(refOf("Configure").toLatin1().constData(), "press");
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXShowMenu"), 41}, {QStringLiteral("AXPress"), 43}}));

    // A menu that is not open is not toggled open by it.
    fake.ax->openMenuItems.clear();
    fake.ax->performed.clear();
    ASSERT_EQ(statusOf(act(refOf("Configure").toLatin1().constData(), "press")), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXPress"), 43}}));
}

TEST_F(ElementActions, AnItemOfAnOpenMenuIsClickedWhereItShowsOverTheControlsUnderIt)
{
    // A GTK 3 menu drops over the toolbar: the window's hit test at the item's centre finds the
    // toolbar's button under the popup, yet the item is on top, and is clicked there.
    fake.ax->actionsInCall = true;
    addElement(editorPid, 1, 30, control("AXMenuItem", "File", QRectF(150, 100, 40, 20), {QStringLiteral("AXPress")}));
    addElement(editorPid, 30, 31, control("AXMenuItem", "Save As", QRectF(400, 300, 200, 24), {QStringLiteral("AXPress")}));
    addElement(editorPid, 1, 32, control("AXButton", "Jump", QRectF(490, 305, 20, 14), {QStringLiteral("AXPress")}));
    hittable(editorPid, 32);
    fake.ax->openMenuItems.insert(31);
    // The click closes the menu and the command opens its dialog.
    fake.input->onPosted = [this](const QString &) {
        if (!fake.ax->openMenuItems.erase(31))
            return;
        addWindow(editorPid, 50 + int(fake.ax->windowLists[editorPid].size()), "Save As", QRectF(300, 200, 400, 300));
    };
    const auto ref = [&] {
        const ComputerJSON elements = member(observe(editor), "elements");
        for (const ComputerJSON &e : *elements.arrayValue()) {
            if (text(*e[QStringLiteral("label")]) == u"Save As")
                return text(*e[QStringLiteral("ref")]);
        }
        return QString();
    };
    const QString item = ref();
    ASSERT_FALSE(item.isEmpty()) << line(observe(editor)).constData();
    const auto pressed = act(item.toLatin1().constData(), "press");
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 500,312 pid 101")}));
    // Chosen by select, it is clicked too.
    fake.ax->openMenuItems.insert(31);
    const auto selected = act(ref().toLatin1().constData(), "select");
    ASSERT_EQ(statusOf(selected), QStringLiteral("done")) << line(selected).constData();
    EXPECT_EQ(fake.input->posted.size(), 2u);

    // Once its menu has closed, the control under it stays where the pointer goes: nothing is done.
    fake.input->onPosted = nullptr;
    fake.ax->openMenuItems.clear();
    const auto closed = act(ref().toLatin1().constData(), "press");
    EXPECT_EQ(statusOf(closed), QStringLiteral("stale")) << line(closed).constData();
    EXPECT_EQ(fake.input->posted.size(), 2u);
    EXPECT_TRUE(fake.ax->performed.empty());
}

TEST_F(ElementActions, AClickedMenuItemIsDoneOnceItsMenuClosedAndSomethingFollowed)
{
    // A GTK 3 File menu open over the window, its Quit item showing in the popup. A click that
    // comes while the menu is still mapping is ignored and the menu stays open.
    fake.ax->actionsInCall = true;
    addElement(editorPid, 1, 30, control("AXMenuItem", "File", QRectF(150, 100, 40, 20), {QStringLiteral("AXPress")}));
    addElement(editorPid, 30, 31, control("AXMenuItem", "Quit", QRectF(150, 300, 200, 24), {QStringLiteral("AXPress")}));
    fake.ax->focusedWindows[editorPid] = 1;
    focus(editorPid, 31);
    enum class Then { nothing, closes, closesAndDialog, closesAndFocus, closesAndTitle, quits };
    struct Case {
        const char *name;
        int ignoredClicks; // clicks the toolkit drops before the menu takes one
        Then then;
        const char *status;
        std::size_t clicks;
        const char *message; // the start of the answer's sentence, where uncertain
    };
    const std::vector<Case> cases{
        {"a dialog opens", 0, Then::closesAndDialog, "done", 1, ""},
        {"the keyboard goes back to the window", 0, Then::closesAndFocus, "done", 1, ""},
        {"the title changes", 0, Then::closesAndTitle, "done", 1, ""},
        {"the program ends", 0, Then::quits, "done", 1, ""},
        {"the first click came while the menu mapped", 1, Then::closesAndDialog, "done", 2, ""},
        {"the menu closes and nothing follows", 0, Then::closes, "uncertain", 1,
         "Marl clicked “Quit” and its menu closed, but no window, keyboard focus or title changed after it"},
        {"the menu never takes a click", 2, Then::nothing, "uncertain", 2, "Marl clicked “Quit” twice and its menu stayed open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.input->posted.clear();
        fake.ax->openMenuItems = {31};
        fake.ax->windowLists[editorPid] = {1};
        fake.ax->windowInfos[1].title = QStringLiteral("Draft");
        fake.ax->focusedWindows[editorPid] = 1;
        focus(editorPid, 31);
        fake.apps->runningApps[editor] = RunningAppInfo{editor, editorPid, QStringLiteral("Editor")};
        int dropped = 0;
        fake.input->onPosted = [&](const QString &) {
            if (dropped++ < c.ignoredClicks || c.then == Then::nothing)
                return;
            fake.ax->openMenuItems.clear();
            switch (c.then) {
            case Then::closesAndDialog:
                addWindow(editorPid, 60, "Save changes?", QRectF(300, 300, 300, 120));
                fake.ax->focusedWindows[editorPid] = 60;
                break;
            case Then::closesAndFocus:
                fake.ax->infos[31].focused = false;
                focus(editorPid, 10);
                break;
            case Then::closesAndTitle:
                fake.ax->windowInfos[1].title = QStringLiteral("Draft (saved)");
                break;
            case Then::quits:
                fake.apps->runningApps.erase(editor);
                break;
            default:
                break;
            }
        };
        const BrokerResponse seen = observe(editor);
        QString item;
        const ComputerJSON elements = member(seen, "elements");
        for (const ComputerJSON &e : *elements.arrayValue()) {
            if (text(*e[QStringLiteral("label")]) == u"Quit")
                item = text(*e[QStringLiteral("ref")]);
        }
        ASSERT_FALSE(item.isEmpty()) << line(seen).constData();
        const auto pressed = run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), text(member(seen, "snapshotId"))},
                                                            {QStringLiteral("ref"), item},
                                                            {QStringLiteral("action"), QStringLiteral("press")}});
        EXPECT_EQ(statusOf(pressed), QString::fromLatin1(c.status)) << line(pressed).constData();
        if (*c.message) {
            EXPECT_TRUE(messageOf(pressed).startsWith(QString::fromUtf8(c.message))) << line(pressed).constData();
        }
        EXPECT_EQ(fake.input->posted.size(), c.clicks);
        EXPECT_TRUE(fake.ax->performed.empty());
        fake.input->onPosted = nullptr;
        if (fake.ax->windowInfos.contains(60)) {
            fake.ax->windowInfos.erase(60);
            fake.ax->infos.erase(60);
        }
    }

    // A submenu's title leaves its menu open, its submenu showing: that click is done as it lands.
    addElement(editorPid, 30, 33, control("AXMenuItem", "Recent", QRectF(150, 330, 200, 24), {QStringLiteral("AXPress")}));
    fake.ax->submenuTitles.insert(33);
    fake.ax->openMenuItems = {31, 33};
    fake.ax->windowLists[editorPid] = {1};
    fake.ax->focusedWindows[editorPid] = 1;
    fake.input->posted.clear();
    const BrokerResponse seen = observe(editor);
    QString recent;
    const ComputerJSON elements = member(seen, "elements");
    for (const ComputerJSON &e : *elements.arrayValue()) {
        if (text(*e[QStringLiteral("label")]) == u"Recent")
            recent = text(*e[QStringLiteral("ref")]);
    }
    ASSERT_FALSE(recent.isEmpty()) << line(seen).constData();
    const auto opened = run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), text(member(seen, "snapshotId"))},
                                                       {QStringLiteral("ref"), recent},
                                                       {QStringLiteral("action"), QStringLiteral("press")}});
    EXPECT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).constData();
    EXPECT_EQ(fake.input->posted.size(), 1u);
}

TEST_F(ElementActions, APressWhoseCallRunsOutWhileItsDialogOpensSaysTheDialogOpened)
{
    // Qt runs the modal dialog an action opens inside the call, so the call runs out of time while
    // the program answers everything else and shows the dialog.
    enum class Then { dialog, nothing, held };
    for (const Then then : {Then::dialog, Then::nothing, Then::held}) {
        SCOPED_TRACE(int(then));
        fake.ax->nextResult = AXCallResult::timeout;
        fake.ax->onAction = [&](const QString &what, int element) {
            if (what != u"AXPress" || element != 13)
                return;
            fake.ax->nextResult = AXCallResult::success;
            if (then == Then::held)
                fake.ax->blocked.insert(editorPid);
            if (then == Then::nothing)
                return;
            addWindow(editorPid, 70, "Open File", QRectF(200, 200, 500, 400));
            fake.ax->focusedWindows[editorPid] = 70;
        };
        const auto pressed = act("e3", "press");
        fake.ax->onAction = nullptr;
        fake.ax->nextResult = AXCallResult::success;
        if (then == Then::dialog) {
            EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
            EXPECT_EQ(messageOf(pressed), QStringLiteral("Editor opened “Open File”."));
        } else {
            EXPECT_EQ(statusOf(pressed), QStringLiteral("uncertain")) << line(pressed).constData();
            EXPECT_TRUE(messageOf(pressed).startsWith(QStringLiteral("Editor did not answer in time. The action may have run.")) ||
                        messageOf(pressed).contains(QStringLiteral("is not answering")))
                << line(pressed).constData();
        }
        fake.ax->blocked.clear();
        fake.ax->windowLists[editorPid] = {1};
        fake.ax->windowInfos.erase(70);
        fake.ax->focusedWindows[editorPid] = 1;
    }
}

TEST_F(ElementActions, AProgramHeldInsideAnEarlierActionIsNotCalledIntoAgain)
{
    const auto seen = observe(editor);
    fake.ax->blocked.insert(editorPid);
    for (const char *op : {"cu_observe", "cu_key"}) {
        ComputerJSON::Object params{{QStringLiteral("app"), editor}, {QStringLiteral("keys"), QStringLiteral("return")}};
        const auto refused = run(QString::fromLatin1(op), std::move(params));
        EXPECT_EQ(statusOf(refused), QStringLiteral("uncertain")) << op << line(refused).constData();
        EXPECT_TRUE(messageOf(refused).contains(QStringLiteral("is not answering"))) << op << line(refused).constData();
    }
    const auto pressed = run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), text_(member(seen, "snapshotId"))},
                                                        {QStringLiteral("ref"), QStringLiteral("e2")},
                                                        {QStringLiteral("action"), QStringLiteral("press")}});
    EXPECT_EQ(statusOf(pressed), QStringLiteral("uncertain")) << line(pressed).constData();
    EXPECT_TRUE(fake.ax->performed.empty());
    EXPECT_TRUE(fake.input->posted.empty());

    // Once it answers again, it is read as before.
    fake.ax->blocked.clear();
    EXPECT_EQ(statusOf(observe(editor)), QStringLiteral("done"));
}

TEST_F(ElementActions, ValuesAndFocusAreVerified)
{
    const auto set = act("e1", "set_value", QStringLiteral("Ada"));
    ASSERT_EQ(statusOf(set), QStringLiteral("done")) << line(set).constData();
    EXPECT_EQ(fake.ax->writes.back(), (FakeAccessibility::Write{QStringLiteral("AXValue"), QStringLiteral("Ada"), 10}));

    // A field that reformats what it is given does not read back: uncertain after the 650 ms window.
    fake.ax->onAction = [this](const QString &what, int element) {
        if (what == u"AXValue")
            fake.ax->infos[element].value = fake.ax->infos[element].value->toUpper();
    };
    const QDateTime before = fake.clock->now();
    const auto reformatted = act("e1", "set_value", QStringLiteral("Grace"));
    EXPECT_EQ(statusOf(reformatted), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(reformatted), QStringLiteral("The value did not read back. Observe before you try again."));
    EXPECT_GE(before.msecsTo(fake.clock->now()), 650);
    fake.ax->onAction = nullptr;

    // A field that does not take the focus, even from a click.
    fake.ax->applyWrites = false;
    const auto unfocused = act("e1", "focus");
    EXPECT_EQ(statusOf(unfocused), QStringLiteral("uncertain"));
    EXPECT_TRUE(messageOf(unfocused).startsWith(u"That control did not take keyboard focus. Editor does not report"));
    // The application moving the focus into an overlapping text field counts.
    fake.ax->infos[15] = textField("Inner", QRectF(160, 152, 100, 20));
    fake.ax->focusedElements[editorPid] = 15;
    EXPECT_EQ(statusOf(act("e1", "focus")), QStringLiteral("done"));
    fake.ax->applyWrites = true;
    fake.ax->focusedElements.erase(editorPid);

    // Pressing a text field focuses it instead.
    fake.ax->writes.clear();
    fake.ax->performed.clear();
    EXPECT_EQ(statusOf(act("e1", "press")), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->writes.front().attribute, QStringLiteral("AXFocused"));
    EXPECT_TRUE(fake.ax->performed.empty());
}

TEST_F(ElementActions, AFieldThatIgnoresTheFocusCallIsClickedAndConfirmedByTheFocus)
{
    // The field takes the keyboard only from a click on it (the focus call is refused, or accepted
    // and ignored); the answer comes from where the focus is, not from the call's reply.
    fake.ax->owners[10] = editorPid;
    fake.input->onPosted = [this](const QString &post) {
        if (post.startsWith(u"click "))
            focus(editorPid, 10);
    };
    for (const AXCallResult reply : {AXCallResult::failure, AXCallResult::success, AXCallResult::unsupported}) {
        SCOPED_TRACE(int(reply));
        fake.ax->nextResult = reply;
        fake.ax->applyWrites = false;
        for (const char *action : {"focus", "press"}) {
            SCOPED_TRACE(action);
            fake.ax->infos[10].focused = false;
            fake.ax->focusedElements[editorPid] = 11;
            fake.input->posted.clear();
            const auto given = act("e1", action);
            EXPECT_EQ(statusOf(given), QStringLiteral("done")) << line(given).constData();
            EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 250,162 pid 101")}));
        }
    }
    fake.ax->nextResult = AXCallResult::success;

    // A call that does move the focus needs no click.
    fake.ax->applyWrites = true;
    fake.ax->focusedElements[editorPid] = 11;
    fake.ax->infos[10].focused = false;
    fake.input->posted.clear();
    EXPECT_EQ(statusOf(act("e1", "focus")), QStringLiteral("done"));
    EXPECT_TRUE(fake.input->posted.empty());

    // The click lands on the field and the focus still never reads there: the answer says the
    // program does not report it, so the agent does not try again.
    fake.input->onPosted = nullptr;
    fake.ax->applyWrites = false;
    for (const char *action : {"focus", "press"}) {
        SCOPED_TRACE(action);
        fake.ax->infos[10].focused = false;
        fake.ax->focusedElements[editorPid] = 11;
        fake.input->posted.clear();
        const auto unreported = act("e1", action);
        EXPECT_EQ(statusOf(unreported), QStringLiteral("uncertain"));
        EXPECT_EQ(messageOf(unreported), QStringLiteral("That control did not take keyboard focus. Editor does not report the keyboard focus "
                                                        "of this control to accessibility, so Marl cannot confirm it or type into it as text."));
        EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 250,162 pid 101")}));
    }

    // A program too busy to say where its focus is, before and after the click: that is what the
    // answer says, not that the control took no focus.
    fake.ax->infos[10].focused = false;
    fake.ax->focusedElements[editorPid] = 11;
    fake.ax->focusReadsLost = 1000;
    fake.input->posted.clear();
    const auto unread = act("e1", "focus");
    EXPECT_EQ(statusOf(unread), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(unread), QStringLiteral("Editor did not answer in time, so Marl could not read whether that control took the "
                                                "keyboard focus. Observe before you type."));
    EXPECT_EQ(fake.input->posted, (std::vector<QString>{QStringLiteral("click 250,162 pid 101")}));
    fake.ax->focusReadsLost = 0;

    // Something else over the field's centre: no click, and the focus is not claimed.
    fake.ax->applyWrites = false;
    fake.ax->infos[10].focused = false;
    fake.ax->focusedElements[editorPid] = 11;
    fake.input->posted.clear();
    addElement(editorPid, 1, 98, control("AXButton", "Clear", QRectF(240, 155, 20, 14), {QStringLiteral("AXPress")}));
    hittable(editorPid, 98);
    const auto covered = act("e1", "focus");
    EXPECT_EQ(statusOf(covered), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(covered), QStringLiteral("That control did not take keyboard focus. Observe before you type."));
    EXPECT_TRUE(fake.input->posted.empty());
}

TEST_F(ElementActions, RefusalsComeBeforeAnythingIsDone)
{
    fake.ax->infos[13].actions = {QStringLiteral("AXPress"), QStringLiteral("AXRaise")};
    struct Case {
        const char *ref;
        const char *action;
        std::optional<QString> text;
        const char *status;
        const char *message;
    };
    const Case cases[] = {
        {"e4", "focus", {}, "blocked", "Marl does not operate password fields."},
        {"e3", "perform_action", QStringLiteral("AXRaise"), "stale", "That action is not listed for this control."},
        {"e3", "perform_action", QStringLiteral("AXZoom"), "stale", "That action is not listed for this control."},
        {"e1", "set_value", QString(), "", "Give the text to type."},
        {"e1", "set_value", QString(501, u'x'), "blocked", "Type at most 500 characters in one cu_type."},
        {"e3", "show_menu", {}, "stale", "That element has no menu."},
        {"e9", "press", {}, "stale", "e9 is not in that snapshot. Observe again."},
    };
    for (const Case &c : cases) {
        const auto refused = act(c.ref, c.action, c.text);
        EXPECT_EQ(statusOf(refused), QString::fromLatin1(c.status)) << c.message;
        EXPECT_EQ(messageOf(refused), QString::fromLatin1(c.message));
    }
    EXPECT_TRUE(fake.ax->performed.empty());
    EXPECT_TRUE(fake.ax->writes.empty());

    // A turned-off control, and one scrolled out of the window: only a select reaches it.
    fake.ax->infos[13].enabled = false;
    EXPECT_EQ(messageOf(act("e3", "press")), QStringLiteral("That control is turned off now. Observe again."));
    fake.ax->infos[13].enabled = true;
    AXElementInfo row = control("AXRow", "Row far below", QRectF(150, 2000, 200, 20));
    row.selectedSettable = true;
    addElement(editorPid, 1, 16, row);
    EXPECT_EQ(messageOf(act("e5", "press")), QStringLiteral("That control is no longer on screen. Observe again."));
    EXPECT_EQ(statusOf(act("e5", "select")), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->writes.back(), (FakeAccessibility::Write{QStringLiteral("AXSelected"), QStringLiteral("true"), 16}));

    const auto params = [](std::initializer_list<std::pair<QString, ComputerJSON>> members) {
        ComputerJSON::Object object{{QStringLiteral("snapshotId"), "s"}, {QStringLiteral("ref"), "e1"}, {QStringLiteral("action"), "press"}};
        for (const auto &[key, value] : members)
            object.insert_or_assign(key, value);
        return object;
    };
    const std::pair<ComputerJSON::Object, const char *> bad[] = {
        {params({{QStringLiteral("snapshotId"), QString()}}), "snapshotId is required."},
        {params({{QStringLiteral("ref"), QString(17, u'e')}}), "ref is too long."},
        {params({{QStringLiteral("action"), "Press"}}), "Use press, set_value, focus, select, show_menu or perform_action."},
        {params({{QStringLiteral("action"), "set_value"}}), "set_value needs text."},
        {params({{QStringLiteral("action"), "perform_action"}}), "perform_action needs the listed action name in text."},
        {params({{QStringLiteral("text"), 3}}), "text must be a string."},
    };
    for (const auto &[object, message] : bad) {
        const auto refused = run(QStringLiteral("cu_act"), object);
        EXPECT_EQ(refused.errorCode(), BrokerErrorCode::badRequest) << message;
        EXPECT_EQ(messageOf(refused), QString::fromLatin1(message));
    }
}

TEST_F(ElementActions, TheCursorLeadIsCappedAndTheControlIsLookedAtAgain)
{
    lead = 5000;
    makeBroker();
    lease({editor}, {}, QStringLiteral("task-2"));
    const auto seen = run(QStringLiteral("cu_observe"), {{QStringLiteral("taskId"), QStringLiteral("task-2")}, {QStringLiteral("app"), editor}});
    auto pressing = start(QStringLiteral("cu_act"), {{QStringLiteral("taskId"), QStringLiteral("task-2")},
                                                     {QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                     {QStringLiteral("ref"), "e2"},
                                                     {QStringLiteral("action"), "press"}});
    settle();
    advance(995);
    EXPECT_FALSE(pressing.isReady());
    // The button moves away during the lead.
    fake.ax->infos[11].frame = QRectF(400, 400, 80, 30);
    const auto moved = finish(pressing);
    EXPECT_EQ(messageOf(moved), QStringLiteral("That control moved. Nothing was done. Observe again."));
    EXPECT_TRUE(fake.ax->performed.empty());
    // Stale, so the overlay is told the action finished that way.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), BrokerEvent::Value(BrokerEvent::Cursor{CursorCue::Finished{CursorAction::Press{}, ComputerStatus::stale}}));
}

TEST_F(ElementActions, AnActionThatNeedsApprovalAsksInsteadWhenApprovalsAreOn)
{
    // Without approvals the Send button is simply pressed.
    EXPECT_EQ(statusOf(act("e3", "press")), QStringLiteral("done"));
    approvals = true;
    makeBroker();
    lease({editor}, {}, QStringLiteral("task-2"));
    const auto seen = run(QStringLiteral("cu_observe"), {{QStringLiteral("taskId"), QStringLiteral("task-2")}, {QStringLiteral("app"), editor}});
    fake.ax->performed.clear();
    events.clear();
    const auto asked = run(QStringLiteral("cu_act"), {{QStringLiteral("taskId"), QStringLiteral("task-2")},
                                                      {QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                      {QStringLiteral("ref"), "e3"},
                                                      {QStringLiteral("action"), "press"}});
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).constData();
    const ComputerJSON approval = member(asked, "approval");
    EXPECT_EQ(*approval[QStringLiteral("summary")], ComputerJSON(QStringLiteral("press “Send” in Editor")));
    EXPECT_EQ(*approval[QStringLiteral("label")], ComputerJSON("Send"));
    EXPECT_EQ(*approval[QStringLiteral("action")], ComputerJSON("press"));
    EXPECT_TRUE(fake.ax->performed.empty());
    EXPECT_EQ(cues<CursorCue::Asking>(), 1);
    EXPECT_EQ(cues<CursorCue::Finished>(), 0);
}

TEST_F(ElementActions, AFileManagerFolderOpensAsAFolder)
{
    QTemporaryDir root;
    const QString inner = root.filePath(QStringLiteral("Reports"));
    ASSERT_TRUE(QDir().mkpath(inner));
    addApp(files, filesPid, "Files");
    addWindow(filesPid, 7, "Home", QRectF(0, 0, 600, 400));
    AXElementInfo folder = control("AXRow", "Reports", QRectF(10, 10, 200, 20), {QStringLiteral("open")});
    folder.url = QUrl::fromLocalFile(inner).toString();
    addElement(filesPid, 7, 70, folder);
    AXElementInfo file = control("AXRow", "notes.txt", QRectF(10, 40, 200, 20), {QStringLiteral("open")});
    file.url = QUrl::fromLocalFile(root.filePath(QStringLiteral("notes.txt"))).toString();
    addElement(filesPid, 7, 71, file);
    // Opening the folder shows a second window on it.
    fake.apps->onOpen = [this, inner](const QUrl &, const QString &) {
        addWindow(filesPid, 8, "Reports", QRectF(50, 50, 600, 400));
        fake.ax->documentURLs[8] = QUrl::fromLocalFile(inner).toString();
    };

    const auto opened = act("e1", "perform_action", QStringLiteral("open"), files);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).constData();
    EXPECT_TRUE(messageOf(opened).startsWith(QStringLiteral("The file manager opened the requested folder.")));
    EXPECT_TRUE(fake.ax->performed.empty());
    ASSERT_TRUE(broker->observedFinderFolder());
    EXPECT_EQ(FakeAccessibility::idOf(broker->observedFinderFolder()->window), 8);
    EXPECT_EQ(FakeAccessibility::idOf(broker->keyboardTarget()->window.handle), 8);
    // The observation that follows shows the folder's window.
    EXPECT_EQ(*member(opened, "observation")[QStringLiteral("window")]->member(QStringLiteral("title")), ComputerJSON("Reports"));

    // A file's "open" is its own action.
    fake.apps->onOpen = nullptr;
    EXPECT_EQ(statusOf(act("e2", "perform_action", QStringLiteral("open"), files)), QStringLiteral("done"));
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("open"), 71}}));
    // A rename through set_value is refused, with the way that works.
    fake.ax->infos[71].valueSettable = true;
    EXPECT_TRUE(messageOf(act("e2", "set_value", QStringLiteral("new.txt"), files))
                    .startsWith(QStringLiteral("File manager labels do not save a rename through set_value.")));
}
