// The accessibility adapter against the test application on a live accessibility bus.
#include "LiveFixture.h"

#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/InputSynth.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

using namespace marl;
using namespace marl::testing;

namespace {

// Gives each test its own desktop, test application and accessibility adapter, and finds the
// form's window before the body runs, so a test may dereference window unchecked. Focus, text and
// selection changed by one test do not reach the next, because a new Form is built for each.
// Members are destroyed in reverse order of declaration: the adapter goes before the application,
// and the desktop goes last.
struct Form : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so a desktop that did not start
        // is reported with its own reason and not as a missing window further on.
        ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
        app = std::make_unique<TestApp>(QStringList{});
        ASSERT_TRUE(app->window());
        window = waitForWindow(ax, app->pid(), QStringLiteral("Marl Test Form"));
        ASSERT_TRUE(window.has_value());
    }
    // Reads the id through app, so it cannot be called once app is reset; a test that ends the
    // application copies the id first.
    qint32 pid() const { return qint32(app->pid()); }
    AXTreeRead tree(AXTreeLimits limits = {}) { return ax.readTree(window->handle, pid(), limits); }

    TestDesktop desktop;
    std::unique_ptr<TestApp> app;
    LiveAccessibility ax;
    std::optional<AXWindowInfo> window;
};

} // namespace

TEST_F(Form, TreeWalkReportsRolesLabelsAndTheFocusFirst)
{
    EXPECT_TRUE(ax.isTrusted());
    const AXTreeRead read = tree();
    EXPECT_FALSE(read.truncated);
    EXPECT_FALSE(read.timedOut);
    // front() on an empty list is undefined, so the test has to stop here when nothing was read.
    ASSERT_FALSE(read.items.empty());
    // The focused field comes first in visiting order: it is queued right after the window.
    EXPECT_EQ(read.items.front().info.label, QStringLiteral("Name:"));
    EXPECT_TRUE(read.items.front().info.focused);
    ASSERT_TRUE(read.focused.has_value());
    EXPECT_TRUE(ax.same(*read.focused, read.items.front().handle));

    // find gives null when no item has both the role and the label, so each result is asserted
    // before it is used.
    const AXTreeItem *name = find(read, QStringLiteral("AXTextField"), QStringLiteral("Name:"));
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->info.valueSettable);
    EXPECT_TRUE(name->info.focusSettable);
    // Empty text is still a value: a missing one would not compare equal to QString(). The
    // password field below is the opposite case, where no value is present at all.
    EXPECT_EQ(name->info.value, QString());

    // A password field shows no value and cannot be written, but can take the focus.
    const AXTreeItem *password = find(read, QStringLiteral("AXTextField"), QStringLiteral("Password"));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->info.subrole, QStringLiteral("AXSecureTextField"));
    EXPECT_TRUE(password->info.secure);
    EXPECT_FALSE(password->info.value.has_value());
    EXPECT_FALSE(password->info.valueSettable);
    EXPECT_TRUE(password->info.focusSettable);
    // The value can also be asked for by handle, without a tree walk, and that path has to
    // withhold it too.
    EXPECT_FALSE(ax.stringValue(password->handle).has_value());

    const AXTreeItem *remember = find(read, QStringLiteral("AXCheckBox"), QStringLiteral("Remember me"));
    ASSERT_TRUE(remember);
    EXPECT_EQ(remember->info.value, QStringLiteral("1"));
    const AXTreeItem *save = find(read, QStringLiteral("AXButton"), QStringLiteral("Save"));
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->actionable);
    // The whole list is compared, so an additional action on the button would fail this as well.
    EXPECT_EQ(save->info.actions, std::vector<QString>{QStringLiteral("AXPress")});
    const AXTreeItem *heading = find(read, QStringLiteral("AXStaticText"), QStringLiteral("Account details"));
    ASSERT_TRUE(heading);
    EXPECT_FALSE(heading->actionable);
    const AXTreeItem *row = find(read, QStringLiteral("AXRow"), QStringLiteral("Item 3"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->info.selectedSettable);
    EXPECT_EQ(row->info.selected, false);
    // Rows scrolled out of the list are outside the window and not reported.
    EXPECT_FALSE(find(read, QStringLiteral("AXRow"), QStringLiteral("Item 60")));

    const auto described = ax.windowInfo(window->handle);
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->title, QStringLiteral("Marl Test Form"));
    EXPECT_FALSE(described->minimized);
    // The window is reached by two more routes, up from a button inside it and down from the
    // process id. Both have to name the window that was found by its title.
    EXPECT_TRUE(ax.same(*ax.window(save->handle), window->handle));
    EXPECT_TRUE(ax.same(*ax.mainWindow(pid()), window->handle));
    EXPECT_TRUE(ax.same(*ax.focusedElement(pid()), name->handle));
}

TEST_F(Form, TreeWalkKeepsItsLimits)
{
    // The second limit caps the items marked actionable. The form offers more than three (fields,
    // a check box, a button), so exactly three remain and the read says it was cut. Plain text
    // such as the heading takes none of the three places.
    const AXTreeRead three = tree(AXTreeLimits{1200, 3, 64, std::chrono::seconds(2)});
    EXPECT_TRUE(three.truncated);
    std::size_t controls = 0;
    for (const AXTreeItem &item : three.items)
        controls += item.actionable ? 1 : 0;
    EXPECT_EQ(controls, 3u);
    // The focus is visited first, so it gets the first of the three places however small the cap
    // is.
    EXPECT_TRUE(find(three, QStringLiteral("AXTextField"), QStringLiteral("Name:"))) << "the focused control is kept";

    // The first limit bounds the walk itself. At 0 nothing is reported, yet truncated is set, so a
    // caller can tell this from a window with nothing in it.
    const AXTreeRead none = tree(AXTreeLimits{0, 100, 64, std::chrono::seconds(2)});
    EXPECT_TRUE(none.items.empty());
    EXPECT_TRUE(none.truncated);

    // The third limit bounds the depth: at 1 the walk ends before it gets down to the Save button.
    const AXTreeRead shallow = tree(AXTreeLimits{1200, 100, 1, std::chrono::seconds(2)});
    EXPECT_TRUE(shallow.truncated);
    EXPECT_FALSE(find(shallow, QStringLiteral("AXButton"), QStringLiteral("Save")));

    const AXTreeRead few = tree(AXTreeLimits{5, 100, 64, std::chrono::seconds(2)});
    EXPECT_TRUE(few.truncated);
}

TEST_F(Form, HandlesThatAreNoElementsAreRefused)
{
    // A default-constructed handle refers to no element. Queries on it give no value, an action
    // gives failure, and a tree walk gives an empty, truncated read.
    const AXHandle nothing;
    EXPECT_FALSE(ax.info(nothing).has_value());
    EXPECT_EQ(ax.perform(QStringLiteral("AXPress"), nothing), AXCallResult::failure);
    // An empty handle does not even equal itself, so two lookups that both found nothing are not
    // taken for the same element.
    EXPECT_FALSE(ax.same(nothing, nothing));
    const AXTreeRead read = ax.readTree(nothing, pid(), {});
    EXPECT_TRUE(read.items.empty());
    EXPECT_TRUE(read.truncated);
    EXPECT_FALSE(ax.windowInfo(nothing).has_value());
    // A process without an accessible application has no windows.
    EXPECT_FALSE(ax.targetWindow(1).has_value());
    EXPECT_TRUE(ax.windows(1).empty());
}

TEST_F(Form, TrustFollowsTheAccessibilitySwitch)
{
    // Sets the IsEnabled property on the session bus and waits up to five seconds. Only a proper
    // reply counts as success; an error or a timeout gives false.
    const auto setEnabled = [](bool on) {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Properties.Set takes a variant as its third argument. Without the QDBusVariant wrapper
        // the bool would go out as a plain boolean and the call's signature would not match.
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
        return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(ax.isTrusted());
    ASSERT_TRUE(setEnabled(false));
    // qWaitFor runs the event loop between its checks, so the notice of the change can arrive
    // during the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ax.isTrusted(); }, 3000));
    ASSERT_TRUE(setEnabled(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ax.isTrusted(); }, 3000));
    // With no event loop running to hear the launcher, the remembered answer still runs out.
    ASSERT_TRUE(ax.isTrusted());
    ASSERT_TRUE(setEnabled(false));
    // msleep delivers no events to this thread, so only the age of the remembered answer can bring
    // the change to light. The extra 100 ms carry the wait past enabledMemoryMs; with a shorter
    // sleep the old answer could still hold.
    QThread::msleep(AtspiBus::enabledMemoryMs + 100);
    EXPECT_FALSE(ax.isTrusted());
    ASSERT_TRUE(setEnabled(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ax.isTrusted(); }, 3000));
}

TEST_F(Form, TheApplicationOfAProcessIsKeptUntilItLeavesTheBus)
{
    const auto bus = AtspiBus::shared();
    ASSERT_TRUE(bus);
    // Copied now because app is reset further down, and the id is still needed to ask about the
    // ended process.
    const qint64 gone = app->pid();
    const auto found = bus->application(gone);
    ASSERT_TRUE(found.has_value());
    // A second lookup has to give the same application, and the service found has to lead back to
    // the same process id.
    EXPECT_EQ(bus->application(gone), found);
    EXPECT_EQ(bus->pidOf(found->service), gone);

    // Once its connection leaves, its process has no application any more.
    app.reset();
    // The bus reports the departure some time after the process has ended, so the lookup is
    // repeated for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bus->application(gone).has_value(); }, 5000));
    EXPECT_FALSE(ax.targetWindow(qint32(gone)).has_value());
    EXPECT_TRUE(ax.windows(qint32(gone)).empty());
}

TEST_F(Form, WritesAndReadsBackTextWithEmoji)
{
    const AXTreeRead read = tree();
    const AXTreeItem *name = find(read, QStringLiteral("AXTextField"), QStringLiteral("Name:"));
    ASSERT_TRUE(name);
    // Counted in UTF-16 units, the greeting and its space take 0 to 5, the hand and its skin tone
    // 6 to 9, and the space with the name 10 to 13. The size is 14. Counted in code points the
    // emoji would be only two long, so the range 6, 4 used below shows up a wrong conversion.
    const QString text = QStringLiteral("Grüße 👋🏽 Ada");
    EXPECT_EQ(ax.setString(QStringLiteral("AXValue"), text, name->handle), AXCallResult::success);
    // waitFor returns what follows the prefix, as with "6 4" for the selection below. The name
    // arrives as hex and is decoded before it is compared.
    const auto written = app->waitFor(QStringLiteral("name "));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(hexText(*written), text);
    EXPECT_EQ(ax.stringValue(name->handle), text);
    EXPECT_EQ(ax.info(name->handle)->value, text);

    // Ranges are UTF-16 units: the waving hand with its skin tone is four.
    app->clearLines();
    EXPECT_EQ(ax.setSelectedRange(TextRange{6, 4}, name->handle), AXCallResult::success);
    EXPECT_EQ(app->waitFor(QStringLiteral("selection ")), QStringLiteral("6 4")) << "the whole emoji is selected";
    EXPECT_EQ(ax.selectedRange(name->handle), (TextRange{6, 4}));
    // A range of length 0 at 14, just past the last character, is a valid caret position. A
    // negative start is refused and not moved to 0.
    EXPECT_EQ(ax.setSelectedRange(TextRange{text.size(), 0}, name->handle), AXCallResult::success);
    EXPECT_EQ(ax.selectedRange(name->handle), (TextRange{text.size(), 0}));
    EXPECT_EQ(ax.setSelectedRange(TextRange{-1, 0}, name->handle), AXCallResult::failure);

    // Typing goes into the focused field's text at the caret, replacing a selection.
    const AXTreeItem *notes = find(read, QStringLiteral("AXTextArea"), QStringLiteral("Notes"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(ax.setBool(QStringLiteral("AXFocused"), true, notes->handle), AXCallResult::success);
    // Success from setBool does not mean the focus has already moved. Typing goes to whichever
    // element has it, so starting too early could put the text into the name field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ax.info(notes->handle)->focused; }, 5000));
    InputSynth input(std::make_shared<PostedInputClock>());
    // The typing code learns through this callback where the focus is. Capturing this is fine
    // because input is a local that ends before the fixture does.
    input.focusedElement = [this](qint32 p) { return ax.focusedElement(p); };
    app->clearLines();
    ASSERT_TRUE(input.type(QStringLiteral("Hi 🎉"), pid(), *window).has_value());
    // Sent straight after the first text, so it lands correctly only if the caret already stands
    // behind the emoji.
    ASSERT_TRUE(input.type(QStringLiteral(" there"), pid(), *window).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ax.stringValue(notes->handle) == QStringLiteral("Hi 🎉 there"); }, 5000))
        << ax.stringValue(notes->handle).value_or(QStringLiteral("<none>")).toStdString() << " " << app->lines().join(u' ').toStdString();
    // Selects units 0 and 1, the word "Hi". The next text replaces just those two, and the emoji
    // and the rest stay.
    ASSERT_EQ(ax.setSelectedRange(TextRange{0, 2}, notes->handle), AXCallResult::success);
    ASSERT_TRUE(input.type(QStringLiteral("Hello"), pid(), *window).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ax.stringValue(notes->handle) == QStringLiteral("Hello 🎉 there"); }, 5000))
        << ax.stringValue(notes->handle).value_or(QString()).toStdString();
    // Nothing went through XTest, so the posted-input clock did not move.
    EXPECT_FALSE(input.posted()->lastPost().has_value());
}

TEST_F(Form, ActionsAndSelection)
{
    const AXTreeRead read = tree();
    const AXTreeItem *save = find(read, QStringLiteral("AXButton"), QStringLiteral("Save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(ax.perform(QStringLiteral("AXPress"), save->handle), AXCallResult::success);
    EXPECT_TRUE(app->waitFor(QStringLiteral("clicked Save")).has_value());
    // An element that lacks the action or attribute answers unsupported, which is a different
    // result from the failure given for an empty handle.
    EXPECT_EQ(ax.perform(QStringLiteral("AXShowMenu"), save->handle), AXCallResult::unsupported);
    EXPECT_EQ(ax.setString(QStringLiteral("AXValue"), QStringLiteral("x"), save->handle), AXCallResult::unsupported);

    const AXTreeItem *row = find(read, QStringLiteral("AXRow"), QStringLiteral("Item 3"));
    ASSERT_TRUE(row);
    EXPECT_EQ(ax.setBool(QStringLiteral("AXSelected"), true, row->handle), AXCallResult::success);
    EXPECT_TRUE(app->waitFor(QStringLiteral("selected Item 3")).has_value());
    // The application's line shows that it took the selection; this waits until the accessibility
    // side reports it too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ax.info(row->handle)->selected == true; }, 5000));
    const AXTreeItem *heading = find(read, QStringLiteral("AXStaticText"), QStringLiteral("Account details"));
    EXPECT_EQ(ax.setBool(QStringLiteral("AXSelected"), true, heading->handle), AXCallResult::unsupported);
}

TEST_F(Form, MenuShortcuts)
{
    using P = LiveAccessibility::Accelerator;
    using M = KeyModifier;
    // Both spellings, with angle brackets and with plus signs, end in the same form: a set of
    // modifiers and a lower-case key. Primary counts as control, Alt becomes option, and BackSpace
    // becomes delete.
    EXPECT_EQ(LiveAccessibility::parseAccelerator(QStringLiteral("<Control>s")), (P{{M::control}, QStringLiteral("s")}));
    EXPECT_EQ(LiveAccessibility::parseAccelerator(QStringLiteral("<Primary><Shift>K")), (P{{M::control, M::shift}, QStringLiteral("k")}));
    EXPECT_EQ(LiveAccessibility::parseAccelerator(QStringLiteral("Ctrl+Shift+K")), (P{{M::control, M::shift}, QStringLiteral("k")}));
    EXPECT_EQ(LiveAccessibility::parseAccelerator(QStringLiteral("Alt+Return")), (P{{M::option}, QStringLiteral("return")}));
    EXPECT_EQ(LiveAccessibility::parseAccelerator(QStringLiteral("Ctrl+BackSpace")), (P{{M::control}, QStringLiteral("delete")}));
    // One unknown part rejects the whole accelerator: here the modifier, in the next line the key.
    EXPECT_FALSE(LiveAccessibility::parseAccelerator(QStringLiteral("Hyper+F1")).has_value());
    EXPECT_FALSE(LiveAccessibility::parseAccelerator(QStringLiteral("Ctrl+F5")).has_value());
    // A requested cmd matches a menu's control, and so does ctrl. The remaining modifiers have to
    // agree exactly, so an added shift is no match.
    EXPECT_TRUE(LiveAccessibility::matches(*Keystroke::parse(QStringLiteral("cmd+s")), P{{M::control}, QStringLiteral("s")}));
    EXPECT_TRUE(LiveAccessibility::matches(*Keystroke::parse(QStringLiteral("ctrl+s")), P{{M::control}, QStringLiteral("s")}));
    EXPECT_FALSE(LiveAccessibility::matches(*Keystroke::parse(QStringLiteral("cmd+shift+s")), P{{M::control}, QStringLiteral("s")}));

    EXPECT_EQ(ax.performShortcut(*Keystroke::parse(QStringLiteral("cmd+s")), pid()), AXCallResult::success);
    EXPECT_TRUE(app->waitFor(QStringLiteral("menu Save")).has_value());
    EXPECT_EQ(ax.performShortcut(*Keystroke::parse(QStringLiteral("cmd+shift+k")), pid()), AXCallResult::success);
    EXPECT_TRUE(app->waitFor(QStringLiteral("menu Clear")).has_value());
    // A disabled item is not pressed.
    app->clearLines();
    // performShortcut has three outcomes: success when an item was pressed, unsupported when the
    // matching item is disabled, and no value when no menu item has the keys.
    EXPECT_EQ(ax.performShortcut(*Keystroke::parse(QStringLiteral("cmd+e")), pid()), AXCallResult::unsupported);
    EXPECT_FALSE(ax.performShortcut(*Keystroke::parse(QStringLiteral("cmd+q")), pid()).has_value());
    EXPECT_FALSE(ax.performShortcut(*Keystroke::parse(QStringLiteral("s")), pid()).has_value());
    // The application gets 200 ms to report a press that should not have happened. The lines were
    // cleared before the attempt, so only a new one could match.
    EXPECT_FALSE(app->waitFor(QStringLiteral("menu Export"), std::chrono::milliseconds(200)).has_value());
}

TEST_F(Form, ElementAtAPointAndTheFocusTracker)
{
    const AXTreeRead read = tree();
    const AXTreeItem *save = find(read, QStringLiteral("AXButton"), QStringLiteral("Save"));
    ASSERT_TRUE(save && save->info.frame);
    const auto hit = ax.element(save->info.frame->center(), pid());
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->pid, pid());
    EXPECT_TRUE(ax.same(hit->handle, save->handle));
    // The same point asked for under another process id gives nothing: a hit counts only when it
    // belongs to the process named.
    EXPECT_FALSE(ax.element(save->info.frame->center(), pid() + 100000).has_value());
    EXPECT_FALSE(ax.element(QPointF(-50, -50), pid()).has_value());

    // Focus moves are followed from the bus's events.
    const AXTreeItem *password = find(read, QStringLiteral("AXTextField"), QStringLiteral("Password"));
    ASSERT_TRUE(password);
    // The tracker has to exist before the focus moves. It learns from events, so one that began
    // listening afterwards would miss this move.
    ASSERT_TRUE(AtspiFocus::shared());
    ASSERT_EQ(ax.setBool(QStringLiteral("AXFocused"), true, password->handle), AXCallResult::success);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto last = AtspiFocus::shared()->last();
            // The tracker holds a bus reference and not a handle, so the handle is converted with
            // refOf before the two are compared.
            return last && *last == *refOf(password->handle);
        },
        5000));
    EXPECT_TRUE(ax.same(*ax.focusedElement(pid()), password->handle));
}
