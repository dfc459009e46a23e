/*
 * Runs cu_type requests through the broker against fake accessibility, input and system state, and
 * checks both the answer and the keys that went out. Text leaves in chunks of at most 20
 * characters, and a hook on the fake input runs with each post, so a test can edit the field, move
 * the focus, lock the desktop or end the task between two chunks. A refusal before the first chunk
 * must leave nothing posted; one that comes up later has to say how much was typed, unless it ends
 * the task. The fakes keep their state through a test, so posts, hooks and focus are reset
 * wherever a later step depends on them. The helpers expectedValue and strayText are also called
 * directly, for ranges that are awkward to stage through a field.
 */
#include "OperationsFixture.h"

#include "Operations/OperationSteps.h"

using namespace marl;
using namespace marl::testing;

namespace {

// Starts each test with a lease in force, the editor observed and its element 10 focused, so a
// test can call type() at once. Tests on another app add it themselves, then observe and focus it
// again.
class Typing : public OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        editorForm();
        // The lease covers the mail app, the browser and one site besides the editor, because
        // later tests add those apps without leasing again. It comes before observe(), which acts
        // under it.
        lease({editor, mail, browser, terminal}, {QStringLiteral("https://example.com")});
        observe(editor);
        focus(editorPid, 10);
    }
    // Passes no taskId, so a test that leases under another task id has to call run() itself.
    BrokerResponse type(const QString &text) { return run(QStringLiteral("cu_type"), {{QStringLiteral("text"), text}}); }
    // Rebuilds the chunks from the log of posts: "type hello pid 101" loses its first five
    // characters and its last eight and gives "hello". The suffix is cut by length and not
    // compared, so posts to another app come out right too as long as its pid has three digits.
    // The log grows over a whole test, so the result covers every call since it was last cleared.
    std::vector<QString> typed() const
    {
        std::vector<QString> out;
        for (const QString &post : fake.input->posted) {
            if (post.startsWith(u"type "))
                out.push_back(post.mid(5).chopped(QStringLiteral(" pid 101").size()));
        }
        return out;
    }
};

} // namespace

TEST_F(Typing, TextGoesOutInChunksAndIsReadBack)
{
    fake.ax->infos[10].value = QStringLiteral("abc");
    // A caret between "b" and "c", so the read back has to allow for text on both sides of what
    // was typed.
    fake.ax->selections[10] = TextRange{2, 0};
    // The field takes what is typed at its caret.
    fake.input->onPosted = [this](const QString &post) {
        QString &value = *fake.ax->infos[10].value;
        TextRange &caret = fake.ax->selections[10];
        const QString chunk = post.mid(5).chopped(QStringLiteral(" pid 101").size());
        // Moving the caret along with the text keeps the chunks in order: it goes from 2 to 22, 42
        // and 47. Left at 2, each chunk would land before the one typed earlier.
        value.insert(qsizetype(caret.location), chunk);
        caret.location += chunk.size();
    };
    const QString letters = QString(45, u'x');
    const auto done = type(letters);
    ASSERT_EQ(statusOf(done), QStringLiteral("done")) << line(done).constData();
    EXPECT_EQ(member(done, "verified"), ComputerJSON(true));
    // 45 characters split into 20, 20 and 5.
    EXPECT_EQ(typed(), (std::vector<QString>{QString(20, u'x'), QString(20, u'x'), QString(5, u'x')}));
    EXPECT_EQ(*fake.ax->infos[10].value, QStringLiteral("ab") + letters + u'c');
    // Typing uses up the snapshot taken in SetUp. The next calls to type() still go out without a
    // new one.
    EXPECT_EQ(broker->snapshots().count(), 0u);

    // A field that shows something else: typed, but not verified.
    fake.input->onPosted = nullptr;
    // With no hook the field keeps its old value, so "hello" is posted but does not appear at the
    // caret when the value is read again.
    const auto unverified = type(QStringLiteral("hello"));
    EXPECT_EQ(statusOf(unverified), QStringLiteral("uncertain"));
    EXPECT_EQ(member(unverified, "verified"), ComputerJSON(false));
    EXPECT_EQ(messageOf(unverified), QStringLiteral("Marl typed the text but could not read it back. Observe before you type again."));
    // No selection to replace: still typed, never verified.
    fake.ax->selections.erase(10);
    EXPECT_EQ(member(type(QStringLiteral("more")), "verified"), ComputerJSON(false));
    EXPECT_EQ(typed().back(), QStringLiteral("more"));
}

// The expected value is the old one with the selected range swapped for the text. There is no
// result when the old value or the range is missing, or when the range does not fit in the value.
TEST_F(Typing, TheExpectedValueReplacesTheSelection)
{
    using operations::expectedValue;
    const auto s = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    EXPECT_EQ(expectedValue(s("abc"), TextRange{2, 0}, QStringLiteral("hello")), s("abhelloc"));
    // Location 1 with length 2 covers "bc", which gives way to the text.
    EXPECT_EQ(expectedValue(s("abc"), TextRange{1, 2}, QStringLiteral("hello")), s("ahello"));
    // A caret right after the last character, location 3 in "abc", is still in range.
    EXPECT_EQ(expectedValue(s("abc"), TextRange{3, 0}, QStringLiteral("!")), s("abc!"));
    // This range would end at 4, past the three characters there are. It is refused, not cut to
    // fit.
    EXPECT_EQ(expectedValue(s("abc"), TextRange{2, 2}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(expectedValue(s("abc"), TextRange{-1, 0}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(expectedValue(std::nullopt, TextRange{0, 0}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(expectedValue(s("abc"), std::nullopt, QStringLiteral("x")), std::nullopt);
    // UTF-16 units: the emoji before the caret is two of them.
    EXPECT_EQ(expectedValue(s("\U0001F600b"), TextRange{2, 1}, QStringLiteral("c")), s("\U0001F600c"));
}

// A field that completes names by itself can leave its completion behind the caret. The typed
// chunk is then sent again over it, a limited number of times, so that the leftover does not end
// up inside the final path.
TEST_F(Typing, ACompletionAChunkLeftBehindIsTypedOver)
{
    // A file chooser's name field, with a folder of other names beside the one typed.
    const QString path = QStringLiteral("/tmp/MarlComputerLiveTests-VjDSrr/shell.txt");
    // Continues the path exactly where the first chunk ends: the first 20 characters are
    // "/tmp/MarlComputerLiv", and "eTests-" comes next. The leftover therefore looks like part of
    // the wanted text, though it was never typed.
    const QString completion = QStringLiteral("eTests-");
    struct Case {
        const char *name;
        int strays;         // the chunks after which the rest is left behind, unselected
        bool lastSelected;  // the rest of the whole path, selected after the last chunk
        std::vector<QString> chunks;
        QString value;
        const char *status;
    };
    // The path has 43 characters, so the third chunk is just "txt".
    const QString first = path.left(20), second = path.mid(20, 20), third = path.mid(40);
    const Case cases[] = {
        // The rest lands while the first chunk goes in and is left behind: typed over once.
        {"left behind once", 1, false, {first, first, second, third}, path, "done"},
        // It comes back each time the first chunk goes in: two more tries, then the next chunk types
        // over what is left.
        {"left behind every time", 100, false, {first, first, first, second, second, third}, path, "done"},
        // A completion still selected is what keys leave too: no try again.
        {"selected after the last chunk", 0, true, {first, second, third}, path + QStringLiteral(".bak"), "uncertain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty log and an empty field, since typed() and the final value are
        // compared as a whole.
        fake.input->posted.clear();
        // An empty string set here is still a value, unlike an unset optional, so the hook can
        // dereference it.
        fake.ax->infos[10].value = QString();
        fake.ax->selections[10] = TextRange{0, 0};
        // A copy that the hook counts down; the case itself is const.
        int strays = c.strays;
        fake.input->onPosted = [&](const QString &post) {
            QString &value = *fake.ax->infos[10].value;
            TextRange &selection = fake.ax->selections[10];
            const QString chunk = post.mid(5).chopped(QStringLiteral(" pid 101").size());
            // Keys replace whatever is selected, as in a real field. A chunk sent again while the
            // selection spans both its first copy and the leftover therefore does not double the
            // text.
            value.replace(qsizetype(selection.location), qsizetype(selection.length), chunk);
            selection = TextRange{selection.location + chunk.size(), 0};
            // True just after the first chunk has gone in with nothing else in the field, so a
            // retry that cleared the leftover brings it back for as long as strays lasts.
            if (value == first && strays > 0) {
                --strays;
                // The caret stays at 20 with length 0, which leaves the seven added characters
                // unselected behind it.
                value += completion;
            } else if (value == path && c.lastSelected) {
                value += QStringLiteral(".bak");
                // Selects the four characters of ".bak" from position 43. Further keys would
                // replace them, so no chunk is repeated, but the field reads as more than the path
                // and the result is uncertain.
                selection = TextRange{path.size(), 4};
            }
        };
        const auto done = type(path);
        EXPECT_EQ(statusOf(done), QString::fromLatin1(c.status)) << line(done).constData();
        // The list shows the repeats as well: with one leftover the first chunk appears twice, and
        // with one each time it appears three times before typing moves on.
        EXPECT_EQ(typed(), c.chunks);
        EXPECT_EQ(*fake.ax->infos[10].value, c.value);
    }
    // The hook refers to locals of the loop that are gone by now, so it must not run again.
    fake.input->onPosted = nullptr;

    using operations::strayText;
    // The arguments after the range are the text expected before the caret and the text expected
    // after the leftover. The answer is the leftover's length, or nothing when there is none to
    // type over.
    const auto s = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
    const QString ab = QStringLiteral("ab");
    const QString tail = QStringLiteral("z");
    EXPECT_EQ(strayText(s("abz"), TextRange{2, 0}, ab, tail), std::nullopt);
    // "ab" stands before the caret and "z" at the end, which leaves the two characters "cd".
    EXPECT_EQ(strayText(s("abcdz"), TextRange{2, 0}, ab, tail), 2);
    // The whole leftover is selected, so the next keys replace it anyway.
    EXPECT_EQ(strayText(s("abcdz"), TextRange{2, 2}, ab, tail), std::nullopt);
    // Selecting one of the two characters is not enough: the "d" would stay, so both are reported.
    EXPECT_EQ(strayText(s("abcdz"), TextRange{2, 1}, ab, tail), 2);
    // Text the field changed before the caret or after it is none of it.
    EXPECT_EQ(strayText(s("axcdz"), TextRange{2, 0}, ab, tail), std::nullopt);
    EXPECT_EQ(strayText(s("abcdy"), TextRange{2, 0}, ab, tail), std::nullopt);
    // The value is shorter than the text expected before the caret, so nothing can be compared.
    EXPECT_EQ(strayText(s("a"), TextRange{1, 0}, ab, tail), std::nullopt);
    EXPECT_EQ(strayText(std::nullopt, TextRange{0, 0}, ab, tail), std::nullopt);
}

// The focus and the desktop are checked again before each further chunk. A change after the first
// one stops the rest and reports 20 of 45 characters, while the same state before any chunk gives
// a plain refusal.
TEST_F(Typing, AFocusChangeOrALockStopsBetweenChunksWithACount)
{
    const QString letters = QString(45, u'y');
    // Moves the focus to element 13 as the first chunk is posted, so the check before the second
    // chunk finds it.
    fake.input->onPosted = [this](const QString &) { fake.ax->focusedElements[editorPid] = 13; };
    const auto moved = type(letters);
    EXPECT_EQ(statusOf(moved), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(moved), QStringLiteral("The focus moved after 20 of 45 characters. Observe before you type again."));
    EXPECT_EQ(typed().size(), 1u);

    // The focus is elsewhere before anything went out.
    focus(editorPid, 10);
    observe(editor);
    fake.input->onPosted = nullptr;
    fake.ax->infos[13].focused = false;
    // A focused element that is no text field and no focused element at all get different
    // messages; the erase below sets up the second.
    fake.ax->focusedElements[editorPid] = 13;
    EXPECT_EQ(messageOf(type(letters)), QStringLiteral("The focused element in Editor is not a text field. Focus one with cu_act first."));
    fake.ax->focusedElements.erase(editorPid);
    EXPECT_EQ(messageOf(type(letters)), QStringLiteral("No text field has focus in Editor. Focus one with cu_act first."));
    focus(editorPid, 10);

    // Drops the chunk from the first part, so that the count at the end covers the locked calls
    // alone.
    fake.input->posted.clear();
    fake.input->onPosted = [this](const QString &) { fake.system->condition = DesktopCondition::locked; };
    const auto locked = type(letters);
    EXPECT_EQ(statusOf(locked), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(locked), QStringLiteral("Unlock this computer to continue. Marl stopped after 20 of 45 characters. Observe before you type again."));
    // The desktop is still locked from the call before. Nothing goes out this time, so the answer
    // carries no count and the log still holds one chunk.
    const auto before = type(letters);
    EXPECT_EQ(statusOf(before), QStringLiteral("unavailable"));
    EXPECT_EQ(member(before, "desktop"), ComputerJSON("locked"));
    EXPECT_EQ(typed().size(), 1u);
}

// A read that got no answer differs from an answer that there is no focus. The message has to say
// which read failed, and the status depends on whether keys had already gone out: stale before the
// first chunk, uncertain after it.
TEST_F(Typing, AFocusThatCouldNotBeReadInTimeIsSaidSoAndNotTakenForNone)
{
    const QString letters = QString(45, u'u');
    // Before anything went out: nothing typed, and not "no text field".
    fake.ax->focusReadsLost = 1;
    const auto first = type(letters);
    EXPECT_EQ(statusOf(first), QStringLiteral("stale"));
    EXPECT_EQ(messageOf(first), QStringLiteral("Editor did not answer in time, so Marl could not read where its keyboard focus is. "
                                               "Nothing was typed. Observe again."));
    EXPECT_TRUE(typed().empty());

    // The read that follows the first chunk is lost: what went out is counted, and the focus did
    // not move.
    fake.input->onPosted = [this](const QString &) { fake.ax->focusReadsLost = 1; };
    const auto later = type(letters);
    EXPECT_EQ(statusOf(later), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(later), QStringLiteral("Editor did not answer in time, so Marl could not read where its keyboard focus is. "
                                               "Marl stopped after 20 of 45 characters. Observe before you type again."));
    EXPECT_EQ(typed().size(), 1u);

    // The focused window is lost too, and the window manager names no window of the program:
    // where the keys go is not known, which is said, not that the program has no focused window.
    const AXWindowInfo target = fake.ax->targetWindows.at(editorPid);
    fake.input->posted.clear();
    fake.input->onPosted = [this](const QString &) {
        fake.ax->focusedWindowReadsLost = 1;
        fake.ax->focusReadsLost = 1;
        fake.ax->targetWindows.erase(editorPid);
    };
    const auto window = type(letters);
    EXPECT_EQ(statusOf(window), QStringLiteral("uncertain"));
    EXPECT_EQ(messageOf(window), QStringLiteral("Editor did not answer in time, so Marl could not read which of its windows has the "
                                                "keyboard focus. Marl stopped after 20 of 45 characters. Observe before you type again."));
    EXPECT_EQ(typed().size(), 1u);
    fake.ax->targetWindows.insert_or_assign(editorPid, target);

    // A lost window read alone is made good by the focused field, which is in the window.
    fake.input->posted.clear();
    // The window read fails after each chunk here, yet all three go out because the focused field
    // still tells which window has the keys.
    fake.input->onPosted = [this](const QString &) { fake.ax->focusedWindowReadsLost = 1; };
    EXPECT_NE(statusOf(type(letters)), QStringLiteral("stale"));
    EXPECT_EQ(typed().size(), 3u);
}

// An input failure on a later chunk keeps its cause but loses closing words such as "Nothing was
// typed." or "No key was sent.", which would be untrue once 20 letters are in the field. On the
// first chunk those words hold, so the message is passed on unchanged.
TEST_F(Typing, AChunkThatFailsAfterOthersCountsWhatWasTyped)
{
    struct Case {
        ComputerError failure;
        const char *afterChunks; // the cause kept from the failure's message
    };
    const Case cases[] = {
        {ComputerError::uncertain(QStringLiteral("This keyboard layout has no key for a character of the text. Nothing was typed.")),
         "This keyboard layout has no key for a character of the text."},
        {ComputerError::stale(QStringLiteral("Marl could not address that exact window. No key was sent. Observe again.")),
         "Marl could not address that exact window."},
        {ComputerError::uncertain(QStringLiteral("The app did not take the typed text. Observe again.")),
         "The app did not take the typed text."},
        {ComputerError::internal(QStringLiteral("The system did not create an input event.")), "The system did not create an input event."},
    };
    const QString letters = QString(45, u'w');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure.message.toStdString());
        // The second chunk fails: 20 of the 45 letters are in the field.
        fake.input->posted.clear();
        // The hook runs once the first chunk is logged, so the failure it sets hits the second.
        // The loop never clears the failure itself: the next part and the next case depend on the
        // fake dropping it after one use.
        fake.input->onPosted = [&](const QString &) { fake.input->failure = c.failure; };
        const auto later = type(letters);
        EXPECT_EQ(statusOf(later), QStringLiteral("uncertain"));
        EXPECT_EQ(messageOf(later), QString::fromUtf8(c.afterChunks)
                                        + QStringLiteral(" Marl stopped after 20 of 45 characters. Observe before you type again."));
        EXPECT_EQ(typed().size(), 1u);

        // The first chunk fails: the failure as it is, nothing typed.
        observe(editor);
        focus(editorPid, 10);
        fake.input->posted.clear();
        // Removes the hook that arms the failure, as the failure is now set before the call.
        fake.input->onPosted = nullptr;
        fake.input->failure = c.failure;
        const auto first = type(letters);
        EXPECT_EQ(messageOf(first), c.failure.message);
        EXPECT_TRUE(typed().empty());
        observe(editor);
        focus(editorPid, 10);
    }
}

TEST_F(Typing, AnotherWindowTakingTheFocusAfterAChunkCountsWhatWasTyped)
{
    // A second window of the editor takes the focus once the first chunk is in.
    addWindow(editorPid, 2, "Other", QRectF(300, 300, 400, 300));
    // The window changes while the app stays the same, so a check of the app alone would let the
    // second chunk go to the wrong window.
    fake.input->onPosted = [this](const QString &) { fake.ax->focusedWindows[editorPid] = 2; };
    const auto later = type(QString(45, u'v'));
    EXPECT_EQ(statusOf(later), QStringLiteral("uncertain")) << line(later).constData();
    EXPECT_EQ(messageOf(later), QStringLiteral("The focused window in Editor differs from the observed window. Select the intended "
                                               "window from a fresh observation. Marl stopped after 20 of 45 characters. Observe "
                                               "before you type again."));
    EXPECT_EQ(typed().size(), 1u);

    // Before the first chunk the refusal is the window check's own: nothing went out.
    fake.input->posted.clear();
    // The focused window is deliberately left at 2, so this call is refused before its first
    // chunk. The status is then stale, and no count is given.
    fake.input->onPosted = nullptr;
    const auto before = type(QString(45, u'v'));
    EXPECT_EQ(statusOf(before), QStringLiteral("stale"));
    EXPECT_TRUE(messageOf(before).endsWith(QStringLiteral("No key was sent."))) << line(before).constData();
    EXPECT_TRUE(typed().empty());
}

// A stop by the user, or secure input turning on, ends the lease. The chunk being posted is
// finished, no other follows, and the answer gives the reason for the stop.
TEST_F(Typing, EscapeDuringTypingStopsAfterTheCurrentChunk)
{
    fake.input->onPosted = [this](const QString &) { broker->userInterrupted(StopReason::userStop); };
    const auto stopped = type(QString(45, u'z'));
    EXPECT_EQ(statusOf(stopped), QStringLiteral("stopped"));
    EXPECT_EQ(member(stopped, "reason"), ComputerJSON("user_stop"));
    EXPECT_EQ(messageOf(stopped), QStringLiteral("Marl was stopped on this computer."));
    EXPECT_EQ(typed(), (std::vector<QString>{QString(20, u'z')}));

    // Secure input between chunks ends the lease the same way.
    lease({editor}, {}, QStringLiteral("task-2"));
    run(QStringLiteral("cu_observe"), {{QStringLiteral("taskId"), QStringLiteral("task-2")}, {QStringLiteral("app"), editor}});
    fake.input->onPosted = [this](const QString &) { fake.system->secureInput = true; };
    const auto secure = run(QStringLiteral("cu_type"), {{QStringLiteral("taskId"), QStringLiteral("task-2")}, {QStringLiteral("text"), QString(45, u'z')}});
    EXPECT_EQ(member(secure, "reason"), ComputerJSON("secure_input"));
    EXPECT_FALSE(broker->lease().has_value());
    // The log was not cleared in between: one chunk from each of the two runs.
    EXPECT_EQ(typed().size(), 2u);
}

// Checks the refusals that depend on the field or on the request itself. None of them may post
// anything, which the last line confirms for the whole test.
TEST_F(Typing, FieldsThatMustNotTakeTheText)
{
    // Element 14 is refused for what it is, whatever the text.
    focus(editorPid, 14);
    const auto secret = type(QStringLiteral("hunter2"));
    EXPECT_EQ(statusOf(secret), QStringLiteral("blocked"));
    EXPECT_EQ(member(secret, "reason"), ComputerJSON("secure_field"));
    EXPECT_EQ(messageOf(secret), QStringLiteral("Marl does not type into password fields."));

    addApp(mail, mailPid, "Mail");
    addWindow(mailPid, 4, "New message", QRectF(0, 0, 600, 500));
    addElement(mailPid, 4, 40, control("AXTextArea", "Message body", QRectF(10, 100, 500, 300)));
    fake.ax->infos[40].valueSettable = true;
    observe(mail);
    focus(mailPid, 40);
    // A line break is refused in this message body, while the same words with a space go out. That
    // second result is uncertain because no hook writes them into the field.
    const auto newline = type(QStringLiteral("Hi\nthere"));
    EXPECT_EQ(member(newline, "reason"), ComputerJSON("newline_in_compose"));
    EXPECT_EQ(statusOf(type(QStringLiteral("Hi there"))), QStringLiteral("uncertain"));

    // Missing and empty text.
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_type"))), QStringLiteral("text is required."));
    EXPECT_EQ(messageOf(type(QString())), QStringLiteral("Give the text to type."));
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_type"), {{QStringLiteral("taskId"), QStringLiteral("a b")}, {QStringLiteral("text"), "x"}})),
              QStringLiteral("taskId is not valid."));
    // Of all the calls above, a single one reached the input.
    EXPECT_TRUE(typed() == std::vector<QString>{QStringLiteral("Hi there")});
}

TEST_F(Typing, ABrowserThatMissesOneReadOfItsPageIsAskedAgainBeforeARefusal)
{
    addApp(browser, browserPid, "Browser");
    addWindow(browserPid, 3, "Start", QRectF(0, 0, 1200, 800));
    fake.ax->pageURLs[3] = QStringLiteral("https://example.com/");
    addElement(browserPid, 3, 30, textField("Address and search bar", QRectF(100, 10, 800, 30)));
    observe(browser);
    focus(browserPid, 30);
    // The first read of the page address is lost and the next one gives the leased site. Refusing
    // on the first miss would block a page the task may use.
    fake.ax->pageURLMisses = 1;
    const auto words = type(QStringLiteral("recipes"));
    EXPECT_NE(statusOf(words), QStringLiteral("blocked")) << line(words).constData();
    EXPECT_EQ(typed(), (std::vector<QString>{QStringLiteral("recipes")}));
}

// An address given to the browser's own entry is written as a value in one step and judged by its
// own site. Other words are typed as keys and judged by the page shown.
TEST_F(Typing, AnAddressIntoTheBrowsersEntryIsSetWhole)
{
    addApp(browser, browserPid, "Browser");
    addWindow(browserPid, 3, "Start", QRectF(0, 0, 1200, 800));
    fake.ax->pageURLs[3] = QStringLiteral("about:blank");
    addElement(browserPid, 3, 30, textField("Address and search bar", QRectF(100, 10, 800, 30)));
    observe(browser);
    focus(browserPid, 30);
    // The page shown is not what is judged, the address is.
    fake.ax->pageURLs[3] = QStringLiteral("https://elsewhere.org/");
    const auto set = type(QStringLiteral("https://example.com/docs"));
    ASSERT_EQ(statusOf(set), QStringLiteral("done")) << line(set).constData();
    // The field is not claimed to match or to differ, so "verified" holds no boolean here, neither
    // true nor false.
    EXPECT_FALSE(member(set, "verified").boolValue().has_value());
    EXPECT_EQ(fake.ax->writes.back(), (FakeAccessibility::Write{QStringLiteral("AXValue"), QStringLiteral("https://example.com/docs"), 30}));
    EXPECT_TRUE(typed().empty());

    const auto refused = type(QStringLiteral("https://other.org/"));
    EXPECT_EQ(statusOf(refused), QStringLiteral("blocked"));
    EXPECT_EQ(messageOf(refused), QStringLiteral("This task can act only on https://example.com."));
    // Words are typed as text, and then the page shown does count.
    EXPECT_EQ(messageOf(type(QStringLiteral("recipes"))), QStringLiteral("This task can act only on https://example.com."));
    fake.ax->pageURLs[3] = QStringLiteral("https://example.com/");
    type(QStringLiteral("recipes"));
    // One entry: neither the address set as a value nor the two refused calls posted keys.
    EXPECT_EQ(typed(), (std::vector<QString>{QStringLiteral("recipes")}));
}

// Uses the base fixture, as no editor is needed. The focused group reveals nothing of what it
// holds, so the answer to cu_type must explain that and name fields that can be used instead.
TEST_F(OperationsTest, AFocusedAreaThatExposesNothingIsSaidToBeUnreadableWithTheFieldsThereAre)
{
    // A spreadsheet whose sheet is one unnamed group with the focus, beside its name box and its
    // formula bar.
    addApp(sheets, officePid, "Sheets");
    addWindow(officePid, 7, "Book1 - Sheets", QRectF(0, 0, 900, 700));
    addElement(officePid, 7, 70, textField("", QRectF(5, 60, 160, 30), "A1"));
    addElement(officePid, 7, 71, textField("", QRectF(320, 60, 500, 30)));
    AXElementInfo sheet = control("AXGroup", "", QRectF(50, 100, 800, 500));
    sheet.focusSettable = true;
    addElement(officePid, 7, 72, sheet, false);
    focus(officePid, 72);
    fake.ax->trees[officePid].focused = FakeAccessibility::handle(72);
    // This flag separates the two answers: with it the area is called unreadable, and without it,
    // at the end of the test, the group is simply not a text field.
    fake.ax->trees[officePid].focusedOpaque = true;
    lease({sheets});

    const auto seen = observe(sheets);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).constData();
    EXPECT_TRUE(messageOf(seen).startsWith(QStringLiteral("Sheets's focused area exposes none of its content"))) << line(seen).constData();

    const auto typed = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("stale")) << line(typed).constData();
    // Neither field has a label, so they are told apart by content: one shows "A1" and the other
    // is empty.
    EXPECT_EQ(messageOf(typed),
              QStringLiteral("The focused area of Sheets exposes none of its content to accessibility (such as a sheet's cells or a "
                             "drawing), so Marl cannot read it or type into it. Nothing was typed. The text fields this window "
                             "exposes: a field showing \"A1\", an empty field. Focus one with cu_act first."));
    EXPECT_TRUE(fake.input->posted.empty());

    // Without a field to name, the answer sends the agent to the picture; no key it may send types
    // text, so none is offered.
    fake.ax->trees[officePid].items.clear();
    const auto alone = run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    EXPECT_TRUE(messageOf(alone).endsWith(QStringLiteral("This window exposes no text field; observe with a screenshot to see it.")))
        << line(alone).constData();
    EXPECT_FALSE(messageOf(alone).contains(QStringLiteral("cu_key"))) << line(alone).constData();

    // A focused group that the walk reads as holding something keeps the plain answer.
    fake.ax->trees[officePid].focusedOpaque = false;
    EXPECT_EQ(messageOf(run(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}})),
              QStringLiteral("The focused element in Sheets is not a text field. Focus one with cu_act first."));
}

TEST_F(Typing, ASpinButtonWithEditableTextTakesTypedTextAndASetValue)
{
    // A GTK spin button: its number is in an entry of its own, which takes keys and a value. One
    // without editable text (a plain stepper) is no text field.
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "a stepper");
        fake.ax->infos[10].focused = false;
        AXElementInfo &spin = addElement(editorPid, 1, 20, control("AXIncrementor", "Tab width", QRectF(150, 350, 80, 24)));
        spin.value = QStringLiteral("8");
        spin.valueSettable = editable;
        spin.focusSettable = true;
        hittable(editorPid, 20);
        focus(editorPid, 20);
        // The caret stands after the "8", so appending in the hook is the same as inserting at the
        // caret: "8" becomes "84".
        fake.ax->selections[20] = TextRange{1, 0};
        fake.input->onPosted = [this](const QString &post) {
            fake.ax->infos[20].value->append(post.mid(5).chopped(QStringLiteral(" pid 101").size()));
            fake.ax->selections[20].location += 1;
        };
        const auto typedInto = type(QStringLiteral("4"));
        fake.input->onPosted = nullptr;
        if (!editable) {
            EXPECT_EQ(statusOf(typedInto), QStringLiteral("stale"));
            EXPECT_EQ(messageOf(typedInto), QStringLiteral("The focused element in Editor is not a text field. Focus one with cu_act first."));
            EXPECT_TRUE(typed().empty());
            continue;
        }
        ASSERT_EQ(statusOf(typedInto), QStringLiteral("done")) << line(typedInto).constData();
        EXPECT_EQ(*fake.ax->infos[20].value, QStringLiteral("84"));

        // Its value is set, and read back in the spin button's own format.
        fake.ax->onAction = [this](const QString &what, int element) {
            if (what == u"AXValue" && element == 20)
                fake.ax->infos[20].value = QStringLiteral("7.00");
        };
        QString ref;
        const BrokerResponse look = observe(editor);
        const ComputerJSON elements = member(look, "elements");
        // The ref has to come from this observation, the same one whose snapshotId is sent with
        // it. It is found by label, since the position in the list is not fixed here.
        for (const ComputerJSON &e : *elements.arrayValue()) {
            if (text(*e[QStringLiteral("label")]) == u"Tab width")
                ref = text(*e[QStringLiteral("ref")]);
        }
        ASSERT_FALSE(ref.isEmpty()) << line(look).constData();
        const auto set = run(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), text(member(look, "snapshotId"))},
                                                        {QStringLiteral("ref"), ref},
                                                        {QStringLiteral("action"), QStringLiteral("set_value")},
                                                        {QStringLiteral("text"), QStringLiteral("7")}});
        EXPECT_EQ(statusOf(set), QStringLiteral("done")) << line(set).constData();
        EXPECT_EQ(fake.ax->writes.back(), (FakeAccessibility::Write{QStringLiteral("AXValue"), QStringLiteral("7"), 20}));
        fake.ax->onAction = nullptr;
        // Takes the spin button off the end of the tree, so the next round does not find two of
        // them.
        fake.ax->trees[editorPid].items.pop_back();
        fake.input->posted.clear();
    }
}
