/*
 * Checks what an observation of an application's window answers and what state it leaves in the
 * broker, over faked applications, windows, accessibility trees and screen capture. A test sets up
 * an app with its windows and elements, takes a lease for it and observes. The answer hands out a
 * snapshot id and refs such as e2; cu_act needs both and uses the snapshot up, so a further act
 * takes its id from the newest observation, which a finished act returns nested in its answer.
 * Later steps build on fake state changed by earlier ones, so their order matters.
 */
#include "OperationsFixture.h"

using namespace marl;
using namespace marl::testing;

namespace {

// Leaves text out of the request when none is given, so a missing text and an empty one stay
// different: an optional that holds an empty QString still sends the parameter.
ComputerJSON::Object act(const QString &snapshot, const char *ref, const char *action, std::optional<QString> text = {})
{
    ComputerJSON::Object params{{QStringLiteral("snapshotId"), snapshot},
                                {QStringLiteral("ref"), QString::fromLatin1(ref)},
                                {QStringLiteral("action"), QString::fromLatin1(action)}};
    if (text)
        params.emplace(QStringLiteral("text"), *text);
    return params;
}

} // namespace

TEST_F(OperationsTest, ObserveThenActAnswersWithAFreshObservation)
{
    editorForm();
    lease({editor});
    const auto seen = observe(editor);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).constData();
    // Refs number the listed elements by position and are not the fake's element ids: pressing e2
    // below reaches element 11, and e3 reaches 13.
    EXPECT_EQ(refs(member(seen, "elements")), (std::vector<QString>{"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(member(seen, "app"), ComputerJSON(editor));
    EXPECT_EQ(*member(seen, "window")[QStringLiteral("title")], ComputerJSON("Draft"));
    EXPECT_EQ(*member(seen, "window")[QStringLiteral("frame")], ComputerJSON::frame(QRectF(100, 100, 800, 600)));
    EXPECT_EQ(member(seen, "truncated"), ComputerJSON(false));
    const QString first = text(member(seen, "snapshotId"));
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toLower());
    EXPECT_EQ(cues<CursorCue::Reading>(), 1);
    // Observing also changes the broker: it sets the lease's current app and makes that app's
    // process the target of later keys and text.
    EXPECT_EQ(broker->lease()->app, editor);
    ASSERT_TRUE(broker->keyboardTarget());
    EXPECT_EQ(broker->keyboardTarget()->pid, editorPid);

    const auto pressed = run(QStringLiteral("cu_act"), act(first, "e2", "press"));
    ASSERT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).constData();
    EXPECT_EQ(fake.ax->performed, (std::vector<std::pair<QString, int>>{{QStringLiteral("AXPress"), 11}}));
    EXPECT_FALSE(member(pressed, "message").string());
    const ComputerJSON observation = member(pressed, "observation");
    ASSERT_TRUE(observation.objectValue()) << line(pressed).constData();
    EXPECT_FALSE(observation[QStringLiteral("status")]);
    const QString second = text(*observation[QStringLiteral("snapshotId")]);
    EXPECT_NE(second, first);
    EXPECT_EQ(refs(*observation[QStringLiteral("elements")]).size(), 4u);
    // The nested observation is not announced as a reading of its own.
    EXPECT_EQ(cues<CursorCue::Reading>(), 1);
    EXPECT_EQ(cues<CursorCue::Moving>(), 1);
    EXPECT_EQ(cues<CursorCue::Acting>(), 1);
    EXPECT_EQ(cues<CursorCue::Finished>(), 1);

    // The old snapshot is used up; the new one acts.
    const auto again = run(QStringLiteral("cu_act"), act(first, "e2", "press"));
    // Reusing the first id is refused, and the refusal leaves the newer snapshot usable, as the
    // press on e3 shows.
    EXPECT_EQ(statusOf(again), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(again), QStringLiteral("This snapshot was already used, or an input made it invalid. Observe again."));
    const auto next = run(QStringLiteral("cu_act"), act(second, "e3", "press"));
    EXPECT_EQ(statusOf(next), QStringLiteral("done")) << line(next).constData();
    EXPECT_EQ(fake.ax->performed.back(), (std::pair<QString, int>{QStringLiteral("AXPress"), 13}));
}

TEST_F(OperationsTest, ObservationListsAHundredElementsAndShowsWhatTheyOffer)
{
    addApp(editor, editorPid, "Editor");
    addWindow(editorPid, 1, "Long list", QRectF(0, 0, 1000, 4000));
    // Item i sits at y = 10 + 30 * i, so the last one, i = 129, spans 3880 to 3900 and still lies
    // inside the 4000-high window. No element drops out for its position; the cut to 100 is the
    // limit on the list, which keeps the first ones.
    for (int i = 0; i < 130; ++i)
        addElement(editorPid, 1, 100 + i, control("AXButton", "Item", QRectF(10, 10 + 30 * i, 100, 20), {QStringLiteral("AXPress")}));
    fake.ax->trees[editorPid].truncated = true;
    lease({editor});
    const auto many = observe(editor);
    const auto listed = refs(member(many, "elements"));
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front(), QStringLiteral("e1"));
    EXPECT_EQ(listed.back(), QStringLiteral("e100"));
    EXPECT_EQ(member(many, "truncated"), ComputerJSON(true));

    // One element of each kind.
    fake.ax->trees[editorPid] = {};
    // The reset above also cleared the truncated flag and the earlier buttons. This field has both
    // a value and a URL, so the checks below can show that a secure element gives away neither.
    AXElementInfo secret = textField("PIN", QRectF(10, 10, 100, 20), "1234");
    secret.secure = true;
    secret.url = QStringLiteral("https://example.com/pin");
    addElement(editorPid, 1, 200, secret);
    // AXRaise is not offered as an action. An element with nothing else gets no actions member at
    // all, rather than an empty list.
    addElement(editorPid, 1, 201, control("AXButton", "Raise only", QRectF(10, 40, 100, 20), {QStringLiteral("AXRaise")}));
    std::vector<QString> actions{QStringLiteral("AXRaise")};
    // Together with AXRaise this makes fifteen actions. AXRaise is dropped and the other fourteen
    // are cut to twelve, so the offered list starts with AXAction0.
    for (int i = 0; i < 14; ++i)
        actions.push_back(QStringLiteral("AXAction%1").arg(i));
    AXElementInfo busy = control("AXGroup", "Busy", QRectF(10, 70, 100, 20), actions);
    // Only AXAction0 has a description, and it is too long: 200 characters come back as 120.
    // AXAction1 has none and falls back to its own name. The element's URL is cut in the same way,
    // from 2500 to 2000.
    busy.actionDescriptions[QStringLiteral("AXAction0")] = QString(200, u'd');
    busy.selected = false;
    busy.url = QString(2500, u'u');
    addElement(editorPid, 1, 202, busy);
    fake.ax->trees[editorPid].focused = FakeAccessibility::handle(202);

    const auto kinds = observe(editor);
    // Held in a named value because elements and offered are references into it; taken from a
    // temporary they would dangle.
    const ComputerJSON listedKinds = member(kinds, "elements");
    const auto &elements = *listedKinds.arrayValue();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(*elements[0][QStringLiteral("secure")], ComputerJSON(true));
    EXPECT_FALSE(elements[0][QStringLiteral("value")]);
    EXPECT_FALSE(elements[0][QStringLiteral("url")]);
    EXPECT_FALSE(elements[1][QStringLiteral("actions")]);
    const auto &offered = *elements[2][QStringLiteral("actions")]->arrayValue();
    ASSERT_EQ(offered.size(), 12u);
    EXPECT_EQ(*offered[0][QStringLiteral("name")], ComputerJSON("AXAction0"));
    EXPECT_EQ(*offered[0][QStringLiteral("description")], ComputerJSON(QString(120, u'd')));
    EXPECT_EQ(*offered[1][QStringLiteral("description")], ComputerJSON("AXAction1"));
    EXPECT_EQ(*elements[2][QStringLiteral("selected")], ComputerJSON(false));
    EXPECT_EQ(elements[2][QStringLiteral("url")]->string()->size(), 2000);
    // Focus known only from the walk's focused handle.
    EXPECT_EQ(member(kinds, "focused"), ComputerJSON("e3"));
}

TEST_F(OperationsTest, WindowIdsStayForTheLeaseAndChooseTheWindow)
{
    editorForm();
    addWindow(editorPid, 2, "Notes", QRectF(200, 200, 400, 300));
    addApp(mail, mailPid, "Mail");
    addWindow(mailPid, 5, "Inbox", QRectF(0, 0, 500, 500));
    lease({editor, mail});
    const auto seen = observe(editor);
    const ComputerJSON windowList = member(seen, "windows");
    const auto &windows = *windowList.arrayValue();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(*windows[0][QStringLiteral("selected")], ComputerJSON(true));
    EXPECT_EQ(*windows[1][QStringLiteral("title")], ComputerJSON("Notes"));
    const QString draftId = text(*windows[0][QStringLiteral("id")]);
    const QString notesId = text(*windows[1][QStringLiteral("id")]);

    const auto again = observe(editor);
    EXPECT_EQ(text(*(*member(again, "windows").arrayValue())[0][QStringLiteral("id")]), draftId);

    const auto chosen = observe(editor, {{QStringLiteral("windowId"), notesId}});
    ASSERT_EQ(statusOf(chosen), QStringLiteral("done"));
    EXPECT_EQ(*member(chosen, "window")[QStringLiteral("title")], ComputerJSON("Notes"));
    EXPECT_EQ(*(*member(chosen, "windows").arrayValue())[1][QStringLiteral("selected")], ComputerJSON(true));
    // And the choice holds for the next observation without an id.
    EXPECT_EQ(*member(observe(editor), "window")[QStringLiteral("title")], ComputerJSON("Notes"));

    // A dialog that takes the focus while the named window is being looked at does not replace it.
    addWindow(editorPid, 3, "Print", QRectF(250, 250, 200, 150));
    fake.ax->nextFocusedWindows[editorPid] = {2, 3};
    fake.ax->focusedWindows[editorPid] = 3;
    EXPECT_EQ(*member(observe(editor, {{QStringLiteral("windowId"), notesId}}), "window")[QStringLiteral("title")],
              ComputerJSON("Notes"));
    // Takes the Print dialog away again, both as the focus and as the last window listed, so the
    // refusals below deal with the two editor windows alone.
    fake.ax->focusedWindows.erase(editorPid);
    fake.ax->windowLists[editorPid].pop_back();

    const QString gone = QStringLiteral("That window is no longer available. Observe to list the app's windows.");
    // Four causes share one sentence: an id that was never given out, an id of another app's
    // window, a minimized window and a changed process. The last two are undone after their check,
    // so that each refusal has one cause.
    EXPECT_EQ(messageOf(observe(editor, {{QStringLiteral("windowId"), QStringLiteral("nope")}})), gone);
    EXPECT_EQ(messageOf(observe(mail, {{QStringLiteral("windowId"), notesId}})), gone);
    fake.ax->windowInfos[2].minimized = true;
    EXPECT_EQ(messageOf(observe(editor, {{QStringLiteral("windowId"), notesId}})), gone);
    fake.ax->windowInfos[2].minimized = false;
    // Same app and same window, but another process id, as after a restart. A window id is tied to
    // the process it was given for.
    fake.apps->runningApps[editor].pid = 999;
    EXPECT_EQ(messageOf(observe(editor, {{QStringLiteral("windowId"), notesId}})), gone);
    fake.apps->runningApps[editor].pid = editorPid;

    run(QStringLiteral("cu_lease_end"));
    // The same Draft window gets another id under the new lease, so ids must not be kept beyond
    // the lease that gave them out.
    lease({editor}, {}, QStringLiteral("task-2"));
    const auto later = observe(editor, {{QStringLiteral("taskId"), QStringLiteral("task-2")}});
    ASSERT_EQ(statusOf(later), QStringLiteral("done")) << line(later).constData();
    EXPECT_NE(text(*(*member(later, "windows").arrayValue())[0][QStringLiteral("id")]), draftId);
}

TEST_F(OperationsTest, AnApplicationSharingItsProcessSeesAndTakesInputOnlyInItsOwnWindows)
{
    // One office process shows Words in front (its document focused) and Sheets behind it.
    addApp(sheets, officePid, "Sheets");
    addApp(words, officePid, "Words");
    addWindow(officePid, 6, "Letter - Words", QRectF(0, 0, 900, 700));
    addWindow(officePid, 7, "Budget - Sheets", QRectF(50, 50, 900, 700));
    addWindow(officePid, 8, "Find - Words", QRectF(100, 100, 300, 200));
    // All three windows have the same process id, so the process cannot tell whose window it is.
    // This map from window to app is what separates them.
    fake.apps->windowApps = {{6, words}, {7, sheets}, {8, words}};
    addElement(officePid, 6, 60, textField("Letter text", QRectF(10, 60, 800, 500), "Dear reader"));
    addElement(officePid, 7, 70, textField("Cell A1", QRectF(60, 110, 80, 20)));
    fake.ax->focusedWindows[officePid] = 6;
    focus(officePid, 60);
    lease({sheets});

    // The look is of Sheets' window, and lists no other window of the process.
    const auto seen = observe(sheets);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).constData();
    EXPECT_EQ(*member(seen, "window")[QStringLiteral("title")], ComputerJSON("Budget - Sheets"));
    const ComputerJSON windows = member(seen, "windows");
    ASSERT_EQ(windows.arrayValue()->size(), 1u) << line(seen).constData();
    EXPECT_EQ(*(*windows.arrayValue())[0][QStringLiteral("title")], ComputerJSON("Budget - Sheets"));
    // Searches the whole answer and not only the window list, so the other app's name in any field
    // fails the test.
    EXPECT_FALSE(line(seen).contains("Words")) << line(seen).constData();

    // With the focus in Words' document, nothing is typed or pressed, and the answer says who is in front.
    const auto typedText = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    EXPECT_EQ(statusOf(typedText), QStringLiteral("stale")) << line(typedText).constData();
    EXPECT_TRUE(messageOf(typedText).startsWith(QStringLiteral("Words is in front"))) << line(typedText).constData();
    EXPECT_TRUE(messageOf(typedText).contains(QStringLiteral("Nothing was typed."))) << line(typedText).constData();
    const auto key = run(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    EXPECT_EQ(statusOf(key), QStringLiteral("stale")) << line(key).constData();
    EXPECT_TRUE(messageOf(key).startsWith(QStringLiteral("Words is in front"))) << line(key).constData();
    // Neither key events nor accessibility writes may have happened, since either route could have
    // put the text in the other app's document.
    EXPECT_TRUE(fake.input->posted.empty());
    EXPECT_TRUE(fake.ax->writes.empty());

    // A dialog of Words taking the focus is not followed either.
    fake.ax->focusedWindows[officePid] = 8;
    EXPECT_EQ(*member(observe(sheets), "window")[QStringLiteral("title")], ComputerJSON("Budget - Sheets"));

    // Once Sheets has the focus its cell takes the text.
    fake.ax->focusedWindows[officePid] = 7;
    // The flag on the letter is cleared by hand before the cell gets the focus, so that the two
    // elements do not both claim it.
    fake.ax->infos[60].focused = false;
    focus(officePid, 70);
    const auto typed = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    // The exact status is left open here; the posted input below is what shows that typing went
    // ahead.
    EXPECT_NE(statusOf(typed), QStringLiteral("stale")) << line(typed).constData();
    EXPECT_FALSE(fake.input->posted.empty());

    // Words alone in the process's windows: Sheets has none open.
    fake.apps->windowApps[7] = words;
    // Window 7 now counts as a window of Words, so all three belong to the other app. Sheets is
    // still running, but the observation must not fall back on a window of the shared process.
    const auto none = observe(sheets);
    EXPECT_EQ(messageOf(none), QStringLiteral("Sheets has no open window. Open one, then observe again.")) << line(none).constData();
}

TEST_F(OperationsTest, ABrowserWhosePageExposesNothingIsNeverToldToTypeTheAddressAgain)
{
    // A Qt WebEngine browser: its own address field shows the allowed address, its page's
    // document is empty and tells no address.
    addApp(browser, browserPid, "Browser");
    addWindow(browserPid, 3, "Form", QRectF(0, 0, 1200, 800));
    AXElementInfo address = textField("Address", QRectF(100, 10, 800, 30), "https://example.com/form");
    addElement(browserPid, 3, 30, address, false);
    // This entry holds its own copy of the element. A later change to infos[30] does not reach it,
    // which is why the loop below rebuilds it after changing the value.
    fake.ax->addressFields[3] = {AXTreeItem{FakeAccessibility::handle(30), address, true}};
    lease({browser}, {QStringLiteral("https://example.com")});

    fake.ax->unexposedPages.insert(3);
    const auto unexposed = observe(browser);
    // The address field shows an allowed address, but that is not accepted as proof of the page
    // behind it, so the page stays hidden and the answer is stale.
    EXPECT_EQ(statusOf(unexposed), QStringLiteral("stale")) << line(unexposed).constData();
    EXPECT_EQ(messageOf(unexposed), QStringLiteral("Browser shows no web page to accessibility, so Marl cannot read its address or "
                                                   "its page. The current page is hidden."));

    // A page that is exposed but not yet told: the address shown is not to be typed again.
    fake.ax->unexposedPages.clear();
    const auto loading = observe(browser);
    ASSERT_EQ(statusOf(loading), QStringLiteral("done")) << line(loading).constData();
    // No pageURLs entry exists for this window, so the page's own address is unknown while the
    // field already shows an allowed one. Advice to type that address again would only repeat a
    // step already taken.
    EXPECT_TRUE(messageOf(loading).contains(QStringLiteral("Its address field already shows https://example.com/form")))
        << line(loading).constData();
    EXPECT_FALSE(messageOf(loading).contains(QStringLiteral("type the full allowed URL"))) << line(loading).constData();

    // A page known to be outside the task, or a field that shows no allowed address, keeps the
    // way back through the address field.
    for (const bool outside : {true, false}) {
        // In the first round the page is known to be outside the task while the field shows an
        // allowed address; in the second the page tells no address and the field shows other.org.
        // In both, typing an allowed URL is the way on.
        fake.ax->pageURLs[3] = outside ? QStringLiteral("https://other.org/") : QString();
        fake.ax->infos[30].value = outside ? QStringLiteral("https://example.com/form") : QStringLiteral("https://other.org/");
        fake.ax->addressFields[3] = {AXTreeItem{FakeAccessibility::handle(30), fake.ax->infos[30], true}};
        // The page of the first round is unexposed as well. Its known address outside the task
        // takes precedence over the stale answer that an unexposed page got earlier.
        if (outside)
            fake.ax->unexposedPages.insert(3);
        else
            fake.ax->unexposedPages.clear();
        const auto reduced = observe(browser);
        ASSERT_EQ(statusOf(reduced), QStringLiteral("done")) << line(reduced).constData();
        EXPECT_TRUE(messageOf(reduced).contains(QStringLiteral("type the full allowed URL"))) << line(reduced).constData();
    }
}

TEST_F(OperationsTest, APageOutsideTheTaskShowsOnlyTheAddressEntry)
{
    addApp(browser, browserPid, "Browser");
    addWindow(browserPid, 3, "Other page", QRectF(0, 0, 1200, 800));
    fake.ax->pageURLs[3] = QStringLiteral("https://other.org/secret");
    AXElementInfo address = textField("Address and search bar", QRectF(100, 10, 800, 30), "https://other.org/secret");
    addElement(browserPid, 3, 30, address, false);
    fake.ax->addressFields[3] = {AXTreeItem{FakeAccessibility::handle(30), address, true}};
    addElement(browserPid, 3, 31, control("AXButton", "Page button", QRectF(100, 100, 80, 30), {QStringLiteral("AXPress")}));
    lease({browser}, {QStringLiteral("https://example.com")});

    const auto reduced = observe(browser);
    ASSERT_EQ(statusOf(reduced), QStringLiteral("done")) << line(reduced).constData();
    EXPECT_EQ(member(reduced, "nativeAddressOnly"), ComputerJSON(true));
    // The window's real title, Other page, would tell something about the hidden page, so a fixed
    // one stands in for it. The page's address and its button are left out too.
    EXPECT_EQ(*member(reduced, "window")[QStringLiteral("title")], ComputerJSON("Browser address entry"));
    EXPECT_FALSE(member(reduced, "url").string());
    const ComputerJSON fieldList = member(reduced, "elements");
    const auto &fields = *fieldList.arrayValue();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(*fields[0][QStringLiteral("label")], ComputerJSON("Browser address"));
    // The address of a page outside the task stays hidden.
    EXPECT_FALSE(fields[0][QStringLiteral("value")]);

    // Makes a new observation for each try, so that no try depends on whether the one before it
    // used up its snapshot.
    const auto snapshot = [&] { return text(member(observe(browser), "snapshotId")); };
    const auto pressed = run(QStringLiteral("cu_act"), act(text(member(reduced, "snapshotId")), "e1", "press"));
    EXPECT_EQ(statusOf(pressed), QStringLiteral("blocked"));
    EXPECT_EQ(messageOf(pressed), QStringLiteral("Only the native browser address field is available."));
    EXPECT_EQ(member(pressed, "reason"), ComputerJSON("origin_blocked"));
    // The ftp address has the allowed host but the wrong scheme; the one after it has a good
    // scheme but another host. Each gets its own sentence, and neither may reach the field, as the
    // check for empty writes confirms.
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_act"), act(snapshot(), "e1", "set_value", QStringLiteral("ftp://example.com")))),
              QStringLiteral("Enter a full allowed http or https URL in the address field."));
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_act"), act(snapshot(), "e1", "set_value", QStringLiteral("https://other.org/")))),
              QStringLiteral("This task can act only on https://example.com."));
    EXPECT_TRUE(fake.ax->writes.empty());

    const auto set = run(QStringLiteral("cu_act"), act(snapshot(), "e1", "set_value", QStringLiteral("https://example.com/start")));
    ASSERT_EQ(statusOf(set), QStringLiteral("done")) << line(set).constData();
    EXPECT_EQ(fake.ax->writes.front(), (FakeAccessibility::Write{QStringLiteral("AXFocused"), QStringLiteral("true"), 30}));
    EXPECT_EQ(fake.ax->writes.back(),
              (FakeAccessibility::Write{QStringLiteral("AXValue"), QStringLiteral("https://example.com/start"), 30}));
    // The field now shows an allowed address, so the reduced observation shows it.
    const ComputerJSON nested = member(set, "observation");
    // Asserted before the chained dereferences that follow, so a missing list ends the test with
    // the answer printed and not with a crash.
    ASSERT_TRUE(nested[QStringLiteral("elements")] && nested[QStringLiteral("elements")]->arrayValue()) << line(set).constData();
    EXPECT_EQ(nested[QStringLiteral("elements")]->arrayValue()->front()[QStringLiteral("value")]->stringValue(),
              QStringLiteral("https://example.com/start"));

    // Without a usable address entry the page's refusal stands; an unreadable address is stale.
    fake.ax->addressFields.clear();
    // The page is still on other.org. Without an address field there is nothing a reduced
    // observation could list, so the request is refused instead.
    EXPECT_EQ(messageOf(observe(browser)), QStringLiteral("This task can act only on https://example.com."));
    fake.ax->pageURLs[3] = QStringLiteral(" \n");
    const auto unreadable = observe(browser);
    // An address of blanks only counts as unreadable and not as one outside the task, so the
    // status is stale and the sentence differs.
    EXPECT_EQ(statusOf(unreadable), QStringLiteral("stale"));
    EXPECT_TRUE(messageOf(unreadable).startsWith(QStringLiteral("Marl cannot read this browser's current address.")));
    fake.ax->pageURLs[3] = QStringLiteral("https://example.com/in");
    const auto inside = observe(browser);
    EXPECT_EQ(member(inside, "url"), ComputerJSON("https://example.com/in"));
    EXPECT_EQ(refs(member(inside, "elements")).size(), 1u);
}

TEST_F(OperationsTest, ScreenshotsAndTheirFailures)
{
    editorForm();
    fake.capture->image = CapturedImage{QByteArray("JPEGDATA"), 640, 480, {}};
    lease({editor});
    const auto shot = observe(editor, {{QStringLiteral("screenshot"), true}});
    ASSERT_EQ(statusOf(shot), QStringLiteral("done")) << line(shot).constData();
    const ComputerJSON image = member(shot, "screenshot");
    EXPECT_EQ(text(*image[QStringLiteral("id")]).size(), 36);
    EXPECT_EQ(*image[QStringLiteral("mediaType")], ComputerJSON("image/jpeg"));
    // Base64 of the eight bytes JPEGDATA: two groups of three bytes and a rest of two give twelve
    // characters, the last of them padding.
    EXPECT_EQ(*image[QStringLiteral("data")], ComputerJSON("SlBFR0RBVEE="));
    EXPECT_EQ(*image[QStringLiteral("width")], ComputerJSON(640));
    EXPECT_EQ(broker->snapshots().visualCount(), 1u);
    // A plain observation takes none.
    fake.capture->captures = 0;
    // A null screenshot counts as not asked for. The counter was set to zero just before, so the
    // earlier capture does not disturb the check.
    observe(editor, {{QStringLiteral("screenshot"), nullptr}});
    EXPECT_EQ(fake.capture->captures, 0);

    // A failed capture does not fail the observation: the status stays done and the reason goes to
    // screenshotError.
    fake.capture->failure = ComputerError::uncertain(QStringLiteral("The screenshot failed: covered."));
    const auto failed = observe(editor, {{QStringLiteral("screenshot"), true}});
    EXPECT_EQ(statusOf(failed), QStringLiteral("done"));
    EXPECT_EQ(member(failed, "screenshotError"), ComputerJSON("The screenshot failed: covered."));
    EXPECT_FALSE(member(failed, "screenshot").objectValue());
    fake.capture->failure.reset();

    // A missing permission, unlike a failed capture, changes the status, because the user has to
    // do something about it. The four elements are still returned.
    fake.capture->permission = false;
    const auto denied = observe(editor, {{QStringLiteral("screenshot"), true}});
    EXPECT_EQ(statusOf(denied), QStringLiteral("needs_local_permission"));
    EXPECT_EQ(member(denied, "permission"), ComputerJSON("screen_recording"));
    EXPECT_EQ(messageOf(denied), QStringLiteral("Sign in to an X11 session so Marl can see the windows of this computer. "
                                                "The elements came from Accessibility only."));
    EXPECT_EQ(refs(member(denied, "elements")).size(), 4u);
    fake.capture->permission = true;

    // The application restarting while the picture is taken voids the whole observation.
    fake.capture->onCapture = [this] { fake.apps->runningApps[editor].pid = 777; };
    // The process id changes only during the capture, after the app was looked up, so it takes
    // another check afterwards to notice. Without one, the answer could pair the elements of one
    // process with a picture of another.
    const auto restarted = observe(editor, {{QStringLiteral("screenshot"), true}});
    EXPECT_EQ(statusOf(restarted), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(restarted), QStringLiteral("The app restarted during capture. Observe again."));
    fake.capture->onCapture = nullptr;
    fake.apps->runningApps[editor].pid = editorPid;

    // Keep this case last: secure input ends the lease, and an observation after it would be
    // refused for want of one.
    fake.system->secureInput = true;
    const auto secure = observe(editor, {{QStringLiteral("screenshot"), true}});
    EXPECT_EQ(statusOf(secure), QStringLiteral("stopped"));
    EXPECT_EQ(member(secure, "reason"), ComputerJSON("secure_input"));
    EXPECT_FALSE(broker->lease().has_value());
}

TEST_F(OperationsTest, AWindowWithoutAccessibleControlsSaysSoAndShowsItself)
{
    addApp(editor, editorPid, "Editor");
    addWindow(editorPid, 1, "Canvas", QRectF(0, 0, 640, 480));
    fake.capture->image = CapturedImage{QByteArray("JPEG"), 640, 480, {}};
    lease({editor});
    const QString said = QStringLiteral(
        "Editor shows no accessible controls in this window. Observe with a screenshot and use cu_click_point.");
    // No screenshot is asked for, yet one comes with the answer, because this window has no
    // elements to list. It is stored as a visual snapshot like a requested one.
    const auto empty = observe(editor);
    EXPECT_EQ(statusOf(empty), QStringLiteral("done"));
    EXPECT_EQ(messageOf(empty), said);
    EXPECT_TRUE(member(empty, "screenshot").objectValue());
    EXPECT_EQ(broker->snapshots().visualCount(), 1u);

    // The picture was not requested, so the missing permission only leaves it out and the status
    // stays done. When a screenshot is asked for, the same lack answers needs_local_permission.
    fake.capture->permission = false;
    const auto unseen = observe(editor);
    EXPECT_EQ(statusOf(unseen), QStringLiteral("done"));
    EXPECT_EQ(messageOf(unseen), said);
    EXPECT_FALSE(member(unseen, "screenshot").objectValue());
}

TEST_F(OperationsTest, AViewerWhoseMainAreaExposesNothingSaysItsContentIsNotListed)
{
    // A viewer's toolbar is read, its page is an empty container: the look says so, not just the
    // toolbar as if that were all the window shows.
    addApp(editor, editorPid, "Editor");
    addWindow(editorPid, 1, "report.pdf", QRectF(0, 0, 900, 700));
    addElement(editorPid, 1, 10, control("AXButton", "Zoom in", QRectF(10, 10, 30, 30), {QStringLiteral("AXPress")}));
    // The button is still listed, so the sentence about a window without accessible controls does
    // not fit; this flag brings the one about the main area instead.
    fake.ax->trees[editorPid].largestOpaque = true;
    lease({editor});
    const auto seen = observe(editor);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).constData();
    EXPECT_EQ(messageOf(seen), QStringLiteral("Editor's main area exposes none of its content to accessibility (such as a document "
                                              "page it draws itself), so its content is not listed. Only the controls listed can be "
                                              "read; observe with a screenshot to see it."));
    EXPECT_EQ(refs(member(seen, "elements")).size(), 1u);
}

TEST_F(OperationsTest, ObserveRefusesBadParametersBeforeTheLease)
{
    struct Case {
        ComputerJSON::Object params;
        const char *message;
    };
    // Each row has one bad parameter, which its message names. This test takes no lease, so
    // getting badRequest for these rows also shows that parameters are checked first; the good
    // request at the end gets as far as noLease.
    const Case cases[] = {
        {{{QStringLiteral("taskId"), QString(129, u't')}, {QStringLiteral("app"), editor}}, "taskId is too long."},
        {{{QStringLiteral("taskId"), QStringLiteral("task one")}, {QStringLiteral("app"), editor}}, "taskId is not valid."},
        {{{QStringLiteral("taskId"), QString()}, {QStringLiteral("app"), editor}}, "taskId is required."},
        {{{QStringLiteral("app"), QString(156, u'a')}}, "app is too long."},
        {{{QStringLiteral("app"), 5}}, "app must be a string."},
        {{{QStringLiteral("app"), QString()}}, "app is required."},
        {{{QStringLiteral("app"), editor}, {QStringLiteral("screenshot"), "yes"}}, "screenshot must be true or false."},
    };
    for (const Case &c : cases) {
        const auto refused = run(QStringLiteral("cu_observe"), c.params);
        EXPECT_EQ(refused.errorCode(), BrokerErrorCode::badRequest) << c.message;
        EXPECT_EQ(messageOf(refused), QString::fromLatin1(c.message));
    }
    EXPECT_EQ(run(QStringLiteral("cu_observe"), {{QStringLiteral("app"), editor}}).errorCode(), BrokerErrorCode::noLease);
}
