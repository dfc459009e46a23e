/*
 * Loads the dictation views from QML on a real controller whose keys, recorder, inserter, screen
 * lock and clock are fakes. The fixture starts the controller and makes it the view models'
 * current one; a test then loads a page, acts through the harness or the fakes, and reads items by
 * their object names. The controller's time is a VirtualClock, so a key hold or a poll happens
 * when a test advances it. Most changes are followed by settle(), which lets the views catch up
 * before they are read. Screen reader names, keyboard focus and the overlay's window flags are
 * checked as well.
 */
#include "Appearance/FakeAppearance.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Dictation/DictationController.h"
#include "Dictation/DictationOverlayWindow.h"
#include "Dictation/DictationViewModel.h"
#include "FakeAppModel.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

using namespace marl;
using namespace std::chrono_literals;

namespace {

// Taking the text by value puts it in the coroutine's frame. There is nothing to wait for, so the
// task is finished as soon as it is called.
QCoro::Task<Result<QString>> reply(QString text)
{
    co_return text;
}

// The dictation views on a controller with fake keys, microphone and inserter.
class DictationViewsTest : public ::testing::Test {
protected:
    DictationViewsTest()
    {
        // The fake clock and appearance are in place before a test loads a page, so the views read
        // them from their first binding on.
        ViewClock::use(&clock);
        Theme::use(&appearance);
        DictationController::Dependencies deps;
        deps.clock = &clock;
        deps.defaults = &defaults;
        deps.keys = &keys;
        deps.recorder = &recorder;
        deps.inserter = &inserter;
        deps.screenLock = &lock;
        // Ignores the audio and answers with one fixed sentence, so a finished dictation has words
        // without a server.
        deps.transcribe = [](QString, QList<qint16>, DictationSettings, CancelToken) {
            return reply(QStringLiteral("Meet me at the station at nine, and bring the tickets for the early train."));
        };
        // Reads the member on each call, so a test can take the permission away midway by changing
        // trusted.
        deps.accessibilityTrusted = [this] { return trusted; };
        deps.analyticsContext = [this] { return model.analyticsContext(); };
        deps.capture = [](MacAnalyticsEvent, MacAnalyticsProperties) {};
        controller = std::make_unique<DictationController>(std::move(deps));
        controller->isSignedIn = [] { return true; };
        controller->start();
        DictationViewModel::setCurrent(controller.get());
        clock.advance(100s);
    }
    ~DictationViewsTest() override
    {
        // The views go first, since they still use the controller, the theme and the clock. The
        // global pointers are then cleared, because the objects they point to are members of this
        // fixture and are about to be destroyed.
        harness.reset();
        DictationViewModel::setCurrent(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }

    bool loadPage(const char *component, QSize size)
    {
        // Places the component on a panel-coloured background with a margin of 24 on each side: in
        // a window 620 wide it gets 572. No height is given, so the component sets its own.
        const QByteArray qml = QByteArray("import QtQuick\nimport Marl\nRectangle {\n color: Theme.panel\n ") + component
                               + " { x: 24; y: 24; width: parent.width - 48 }\n}\n";
        return harness->loadData(qml, {}, size);
    }
    // What a screen reader hears as the field's name.
    QString accessibleName(const QString &name)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(harness->item(name));
        return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
    }
    // An item counts as shown only if its ancestors are visible too. An item that is not found
    // counts as not shown, so EXPECT_FALSE also holds for parts that have not been created.
    bool shown(const QString &name)
    {
        QQuickItem *item = harness->item(name);
        return item && item->isVisible();
    }

    // The order matters for destruction, which runs from the bottom up: the controller holds
    // pointers to the clock, defaults and fakes, so it is declared after them.
    VirtualClock clock;
    FakeAppearance appearance;
    test::FakeAppModel model;
    MemoryUserDefaults defaults;
    FakeDictationKeys keys;
    FakeDictationRecorder recorder;
    FakeDictationInserter inserter;
    FakeScreenLock lock;
    bool trusted = true;
    std::unique_ptr<DictationController> controller;
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

TEST_F(DictationViewsTest, OnboardingStepTurnsDictationOnAndOffersTheTryItBox)
{
    ASSERT_TRUE(loadPage("DictationStep", QSize(620, 640)));
    EXPECT_TRUE(shown(QStringLiteral("dictation.points")));
    EXPECT_TRUE(shown(QStringLiteral("dictation.turnOn")));
    EXPECT_FALSE(shown(QStringLiteral("dictation.continue")));
    harness->grab(QStringLiteral("dictation-step-off"));

    ASSERT_TRUE(harness->click(QStringLiteral("dictation.turnOn")));
    harness->settle();
    EXPECT_TRUE(controller->settings().enabled);
    EXPECT_TRUE(shown(QStringLiteral("dictation.continue")));
    EXPECT_FALSE(shown(QStringLiteral("dictation.skip")));
    EXPECT_TRUE(shown(QStringLiteral("dictation.practice")));
    // The box is named by the line above it, not by its placeholder.
    const QString boxName = accessibleName(QStringLiteral("dictation.practiceBox"));
    // The middle of the name is the shortcut to hold. It is left out of the comparison, so only
    // the words around it are fixed.
    EXPECT_TRUE(boxName.startsWith(QStringLiteral("Try it: click the box, hold ")) && boxName.endsWith(QStringLiteral(", say a sentence, then release.")))
        << boxName.toStdString();
    harness->grab(QStringLiteral("dictation-step-on"));
    // The theme changes while the page is open, so the second picture shows the same state redrawn
    // in dark colours.
    appearance.set(Appearance::dark);
    harness->settle();
    harness->grab(QStringLiteral("dictation-step-on-dark"));

    QStringList actions;
    // Other events may be captured as well, so only the onboarding action is collected. The whole
    // list is compared: one click must report "enabled" exactly once.
    for (const auto &c : model.captured) {
        if (c.event == QStringLiteral("mac_onboarding_dictation_action"))
            actions.append(c.properties.value(QStringLiteral("action")).toString());
    }
    EXPECT_EQ(actions, QStringList{QStringLiteral("enabled")});
}

TEST_F(DictationViewsTest, TheTryItBoxWaitsForAccessibility)
{
    // The controller has to notice the missing permission before dictation is turned on, hence
    // refreshStatus() first.
    trusted = false;
    controller->refreshStatus();
    controller->setEnabled(true, model.analyticsContext());
    ASSERT_TRUE(loadPage("DictationStep", QSize(620, 640)));
    // The page creates its own view model, so it can be found only after loading.
    auto *viewModel = harness->root()->findChild<DictationViewModel *>();
    ASSERT_NE(viewModel, nullptr);
    // Assigning the hook notifies nobody. refresh() makes the view model read it, and settle()
    // lets the bindings follow.
    viewModel->permissionInputs = [] { return DictationCopy::PermissionInputs{true, false, false, true}; };
    viewModel->refresh();
    harness->settle();
    EXPECT_FALSE(shown(QStringLiteral("dictation.practice")));
    EXPECT_TRUE(shown(QStringLiteral("dictation.permission.accessibility.action")));
    EXPECT_EQ(harness->property(QStringLiteral("dictation.permission.accessibility.mark"), "symbol").toString(),
              QStringLiteral("circle"));
    harness->grab(QStringLiteral("dictation-step-needs-accessibility"));

    // With these inputs the row explains that an X11 session is needed, and the button disappears
    // because pressing it could not help.
    viewModel->permissionInputs = [] { return DictationCopy::PermissionInputs{false, false, false, false}; };
    viewModel->refresh();
    harness->settle();
    EXPECT_EQ(harness->property(QStringLiteral("dictation.permission.accessibility.detail"), "text").toString(),
              QStringLiteral("Dictation needs an X11 session. Choose one when you sign in."));
    EXPECT_FALSE(shown(QStringLiteral("dictation.permission.accessibility.action")));
}

TEST_F(DictationViewsTest, SettingsSectionFollowsTheController)
{
    ASSERT_TRUE(loadPage("DictationSettingsSection", QSize(620, 720)));
    EXPECT_FALSE(shown(QStringLiteral("dictation.permissions"))) << "off: no permission rows";
    EXPECT_FALSE(shown(QStringLiteral("dictation.last")));
    EXPECT_EQ(harness->property(QStringLiteral("dictation.vocabulary"), "text").toString(), QString());
    EXPECT_EQ(accessibleName(QStringLiteral("dictation.vocabulary")), QStringLiteral("Words to spell correctly"));
    harness->grab(QStringLiteral("dictation-section-off"));

    controller->setEnabled(true, model.analyticsContext());
    // The shortcut decides which key code starts a dictation: the events below carry 134 for this
    // one, while the overlay tests send 108 with the shortcut left alone.
    controller->setShortcut(DictationShortcut::rightCommand);
    // One dictation, so the last words show.
    keys.send({134, true, false, clock.monotonic()});
    // 8000 samples are half a second at 16 kHz. They are put in the buffer while the key is held,
    // before the clock moves, so the controller finds speech when it reads the recorder.
    recorder.buffer.append(QList<qint16>(8000, 2000));
    clock.advance(400ms);
    // The release comes 400 ms after the press on the virtual clock and ends the dictation. The
    // transcription answers at once, so settle() is enough for the last words to appear.
    keys.send({134, false, false, clock.monotonic()});
    harness->settle();
    EXPECT_TRUE(shown(QStringLiteral("dictation.permissions")));
    // Each permission row reads its drawn mark as words with its title.
    for (const char *row : {"microphone", "accessibility"}) {
        SCOPED_TRACE(row);
        const QString prefix = QStringLiteral("dictation.permission.") + QString::fromLatin1(row);
        // The expected wording is derived from the mark that is drawn, so the check holds for
        // either state and fails if the mark and the spoken name disagree.
        const bool granted = harness->property(prefix + QStringLiteral(".mark"), "symbol").toString() == u"checkmark.circle.fill";
        const QString title = harness->property(prefix + QStringLiteral(".title"), "text").toString();
        ASSERT_FALSE(title.isEmpty());
        EXPECT_EQ(accessibleName(prefix + QStringLiteral(".title")), title + (granted ? QStringLiteral(", allowed") : QStringLiteral(", not allowed")));
    }
    EXPECT_TRUE(shown(QStringLiteral("dictation.last")));
    EXPECT_TRUE(harness->property(QStringLiteral("dictation.howTo"), "text").toString().startsWith(QStringLiteral("Hold Right Super")));
    // The settings drop the second word as a repeat that differs only in case, while the field
    // keeps exactly what was typed. Writing the shortened list back into the field would change
    // the text under the user's cursor.
    ASSERT_TRUE(harness->type(QStringLiteral("dictation.vocabulary"), QStringLiteral("Kubernetes, kubernetes")));
    EXPECT_EQ(controller->settings().vocabulary, QStringList{QStringLiteral("Kubernetes")});
    EXPECT_EQ(harness->property(QStringLiteral("dictation.vocabulary"), "text").toString(),
              QStringLiteral("Kubernetes, kubernetes"));
    harness->grab(QStringLiteral("dictation-section-on"));
    appearance.set(Appearance::dark);
    harness->settle();
    harness->grab(QStringLiteral("dictation-section-on-dark"));

    ASSERT_TRUE(harness->click(QStringLiteral("dictation.copyLast")));
    // Copying goes through the inserter, so the fake records it.
    ASSERT_EQ(inserter.copied.size(), 1u);
}

// The settings' menus are heard by their label and their current choice, and each option by its name, also
// after a choice made with the keys.
// The section polls every 2 s; a poll that finds the same microphones and permissions leaves the
// views alone, so an open section costs nothing while nothing changes.
TEST_F(DictationViewsTest, APollTellsTheViewsOnlyWhatChanged)
{
    controller->setEnabled(true, model.analyticsContext());
    ASSERT_TRUE(loadPage("DictationSettingsSection", QSize(620, 720)));
    auto *viewModel = harness->root()->findChild<DictationViewModel *>();
    ASSERT_NE(viewModel, nullptr);
    DictationMicrophones mics;
    mics.inputs = {{QStringLiteral("usb"), QStringLiteral("USB Microphone")}};
    mics.defaultID = QStringLiteral("usb");
    // Returns the current content of mics, so changing that variable is what the next poll finds.
    viewModel->microphones = [&mics] { return mics; };
    // This poll takes in the replaced microphone list. The signal is connected only afterwards, so
    // that first change is not counted.
    clock.advance(2s);
    harness->settle();
    int told = 0;
    QObject::connect(viewModel, &DictationViewModel::changed, viewModel, [&told] { ++told; });
    // Five polls, 10 s in all, with nothing different to find.
    for (int i = 0; i < 5; ++i)
        clock.advance(2s);
    EXPECT_EQ(told, 0);

    struct Case {
        const char *what;
        std::function<void()> change;
    };
    // The changes add up, as nothing is undone between cases: the second makes "hdmi" the default,
    // an input that the first one plugged in.
    const Case cases[] = {
        {"a microphone plugged in", [&] { mics.inputs.append({QStringLiteral("hdmi"), QStringLiteral("Webcam")}); }},
        {"another default", [&] { mics.defaultID = QStringLiteral("hdmi"); }},
        {"accessibility turned off", [&] { trusted = false; }},
        {"computer control's own permission granted", [&] {
             viewModel->permissionInputs = [] { return DictationCopy::PermissionInputs{true, false, true, true}; };
         }},
    };
    for (const Case &c : cases) {
        told = 0;
        c.change();
        clock.advance(2s);
        // One change may be announced by more than one signal, so at least one is asked for. The
        // next poll must give none, which shows that the new state was remembered.
        EXPECT_GE(told, 1) << c.what;
        told = 0;
        clock.advance(2s);
        EXPECT_EQ(told, 0) << c.what << ", polled again";
    }
}

TEST_F(DictationViewsTest, MenusReadTheirCurrentChoiceAndTheirOptions)
{
    ASSERT_TRUE(loadPage("DictationSettingsSection", QSize(620, 720)));
    // As a running screen reader has them: Qt's controls rewrite some of what they report then.
    QAccessible::setActive(true);
    harness->settle();
    struct Case {
        const char *menu;
        const char *label;
    };
    for (const Case &c : {Case{"dictation.inputDevice", "Input device"}, Case{"dictation.key", "Key"},
                          Case{"dictation.language", "Language"}}) {
        SCOPED_TRACE(c.menu);
        QQuickItem *menu = harness->item(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::ComboBox);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(c.label));
        EXPECT_FALSE(iface->text(QAccessible::Value).isEmpty());
        // The spoken value has to be the text drawn in the closed menu, whatever the current
        // choice is.
        EXPECT_EQ(iface->text(QAccessible::Value), menu->property("displayText").toString());
    }

    QQuickItem *language = harness->item(QStringLiteral("dictation.language"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(language);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("Automatic"));
    // The menu is opened from the keyboard, as a screen reader user would do it: focus first, then
    // Space.
    language->forceActiveFocus(Qt::TabFocusReason);
    harness->keyClick(Qt::Key_Space);
    auto *popup = language->property("popup").value<QObject *>();
    ASSERT_NE(popup, nullptr);
    // A popup reports opened only once its opening transition has ended, so its entries are not
    // read before that.
    ASSERT_TRUE(harness->waitFor([&] { return popup->property("opened").toBool(); }));
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(list, nullptr);
    QStringList options;
    // The entries are children of the list view's inner content item. That item can hold other
    // children too, such as a highlight, so only visible ones with the list item role are
    // collected.
    for (QQuickItem *entry : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        QAccessibleInterface *option = QAccessible::queryAccessibleInterface(entry);
        if (option && entry->isVisible() && option->role() == QAccessible::ListItem)
            options.append(option->text(QAccessible::Name));
    }
    // Stops here with fewer than two options, because options.at(1) is read further down.
    ASSERT_GE(options.size(), 2) << options.join(u',').toStdString();
    EXPECT_EQ(options.first(), QStringLiteral("Automatic"));
    EXPECT_FALSE(options.contains(QString())) << "every option has a name";
    harness->grab(QStringLiteral("dictation-language-open"));
    // Moves from the first option, "Automatic", to the second without choosing it yet.
    harness->keyClick(Qt::Key_Down);
    // The option the arrows are on is read as the selected one, and only it.
    QStringList selected;
    for (QQuickItem *entry : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        QAccessibleInterface *option = QAccessible::queryAccessibleInterface(entry);
        if (option && entry->isVisible() && option->role() == QAccessible::ListItem && option->state().selected)
            selected.append(option->text(QAccessible::Name));
    }
    EXPECT_EQ(selected, QStringList{options.at(1)});
    harness->keyClick(Qt::Key_Return);
    // Waits for visible and not for opened, since a popup stays visible until its closing
    // transition has ended.
    ASSERT_TRUE(harness->waitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_EQ(iface->text(QAccessible::Value), options.at(1));
    // The setting belongs to the whole process, so it is switched off again for the tests that
    // follow.
    QAccessible::setActive(false);
}

// The try-it box is one stop in the form: Tab and Shift+Tab move on, Ctrl+Tab types a tab.
TEST_F(DictationViewsTest, TabLeavesTheTryItBox)
{
    controller->setEnabled(true, model.analyticsContext());
    ASSERT_TRUE(loadPage("DictationStep", QSize(620, 640)));
    QQuickItem *box = harness->item(QStringLiteral("dictation.practiceBox"));
    ASSERT_TRUE(box && box->isVisible());
    box->forceActiveFocus(Qt::TabFocusReason);
    harness->keyClick(Qt::Key_Tab);
    EXPECT_FALSE(box->hasActiveFocus());
    // The key that moved the focus must not also have typed a tab into the box.
    EXPECT_EQ(box->property("text").toString(), QString());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    harness->keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(box->hasActiveFocus());
    harness->keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(box->hasActiveFocus());
    // The last Shift+Tab left the box, so it needs the focus again before Ctrl+Tab is tried.
    box->forceActiveFocus(Qt::TabFocusReason);
    harness->keyClick(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(box->hasActiveFocus());
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("\t"));
}

TEST_F(DictationViewsTest, OverlayShowsThePillAndTheRecoveryCard)
{
    // The controller comes in as a property of the root rectangle, and the overlay view picks it
    // up through its parent.
    const QByteArray qml = "import QtQuick\nimport Marl\nRectangle {\n color: \"#6d7f8c\"\n property var controller\n"
                           " DictationOverlayView { objectName: \"view\"; controller: parent.controller; anchors.centerIn: parent }\n}\n";
    ASSERT_TRUE(harness->loadData(qml, {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller.get())}},
                                  QSize(520, 140)));
    controller->setEnabled(true, model.analyticsContext());
    // The press starts a dictation that stays open until the release further down, so the
    // listening state can be drawn.
    keys.send({108, true, false, clock.monotonic()});
    // Each round adds 800 samples, 50 ms at 16 kHz, and moves the clock by the same 50 ms, for 600
    // ms in all. Sample values step from 400 to 2800 and levels from 0 to 5/6, so the waveform
    // gets bars of different heights.
    for (int i = 0; i < 12; ++i) {
        recorder.buffer.append(QList<qint16>(800, qint16(400 + 600 * (i % 5))));
        recorder.level = float((i % 6) / 6.0);
        clock.advance(50ms);
    }
    harness->settle();
    EXPECT_EQ(controller->overlayKind(), QStringLiteral("listening"));
    EXPECT_TRUE(shown(QStringLiteral("dictation.waveform")));
    harness->grab(QStringLiteral("dictation-overlay-listening"));

    inserter.focused.reset(); // nowhere to paste: the words are offered
    keys.send({108, false, false, clock.monotonic()});
    harness->settle();
    // Everything after this needs the recovery card, so the test stops if it is not up.
    ASSERT_EQ(controller->overlayKind(), QStringLiteral("recovery"));
    EXPECT_TRUE(shown(QStringLiteral("dictation.recovery")));
    // The announcement puts the card's title, its explanation and the possible actions into one
    // text.
    EXPECT_EQ(harness->property(QStringLiteral("dictation.announcement"), "text").toString(),
              QStringLiteral("Choose where to insert. Your words are ready. Focus a text field, then choose Insert, or dismiss."));
    harness->grab(QStringLiteral("dictation-overlay-recovery"));

    ASSERT_TRUE(harness->click(QStringLiteral("dictation.dismiss")));
    EXPECT_EQ(controller->overlayKind(), QStringLiteral("hidden"));
}

TEST_F(DictationViewsTest, TheOverlayWindowNeverTakesFocusAndPassesClicksOutsideRecovery)
{
    // Uses the harness's QML engine and the fixture's controller. As a local variable it is
    // destroyed at the end of the test, before both of them.
    DictationOverlayWindow window(controller.get(), &harness->engine());
    // Nothing of the overlay is loaded before dictation first shows it.
    EXPECT_EQ(window.view(), nullptr);

    controller->setEnabled(true, model.analyticsContext());
    keys.send({108, true, false, clock.monotonic()});
    recorder.buffer.append(QList<qint16>(8000, 2000));
    clock.advance(400ms);
    // Fetched only after the key press, since view() returns null until the overlay has been shown
    // once.
    QQuickView *view = window.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // With this flag an X11 window manager leaves the window alone: it gets no frame and is not
    // given the focus when it appears.
    EXPECT_TRUE(view->flags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(view->isVisible());
    // While listening there is nothing to press, so clicks go through to the window underneath.
    EXPECT_TRUE(view->flags().testFlag(Qt::WindowTransparentForInput));
    // With no focused field to paste into, the release leads to the recovery card instead of an
    // insertion.
    inserter.focused.reset();
    keys.send({108, false, false, clock.monotonic()});
    harness->settle();
    ASSERT_EQ(controller->overlayKind(), QStringLiteral("recovery"));
    EXPECT_FALSE(view->flags().testFlag(Qt::WindowTransparentForInput)) << "the card's buttons take clicks";
    // Only the click-through flag changes. The window still refuses the focus, so pressing a
    // button on the card does not take the keyboard away from the text field the words are meant
    // for.
    EXPECT_TRUE(view->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_NE(QGuiApplication::focusWindow(), view);
    controller->dismissRecovery(true);
    // Dismissing hides the window but does not destroy it, so the pointer taken earlier can still
    // be used here.
    EXPECT_FALSE(view->isVisible());
}

} // namespace
