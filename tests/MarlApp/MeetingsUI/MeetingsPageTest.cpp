// The meetings page on the real recorder (fake service, scripted capture, virtual clock): the
// page's layouts and sidebar, the record control, the recording view, the detail with its
// banners, actions, notes and transcript, and one walk from recording to export; with
// screenshots light and dark.
#include "RecorderFixture.h"

#include "AppModel/AppModel.h"
#include "Appearance/FakeAppearance.h"
#include "Meetings/MeetingArchive.h"
#include "Meetings/MeetingCalls.h"
#include "Meetings/MeetingPlayback.h"
#include "Meetings/MeetingPlayer.h"
#include "MeetingsUI/MeetingDetailModel.h"
#include "MeetingsUI/MeetingsPageModel.h"
#include "QmlHarness.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>

using namespace marl;
using namespace marl::test;

namespace {

// The application model with the fixture's recorder; analytics are recorded here.
class PageAppModel : public AppModel
{
public:
    // Both pointers are borrowed, so the fixture destroys this model before its recorder and
    // clock.
    PageAppModel(MeetingRecorder *recorder, Clock *clock)
        : AppModel(nullptr, [recorder, clock](AppModelDependencies &d) {
              d.meetings = recorder;
              d.clock = clock;
          }, nullptr)
    {
    }
    // Each event is kept as name/action/outcome, such as "mac_meeting_action/export/failed". A
    // missing property leaves its place empty but keeps the slash. The base method is not called,
    // so events end in this list.
    void capture(const QString &event, const QVariantMap &properties) override
    {
        events.append(event + QLatin1Char('/') + properties.value(QStringLiteral("action")).toString() + QLatin1Char('/') +
                      properties.value(QStringLiteral("outcome")).toString());
    }
    using AppModel::setHasUser;
    using AppModel::setUserId;
    QStringList events;
};

// One running call, keyed without the optional second value, with its app's id in the list beside
// it. The opposite reading, no call at all, is a default Reading{}.
MeetingCallWatcher::Reading callOn(const MeetingCallApp &app)
{
    return MeetingCallWatcher::Reading{{MeetingCall{MeetingCalls::key(app, std::nullopt), app, std::nullopt}}, {app.id}};
}

// The header takes a count of samples, not bytes: 12 * 16000 gives 192,000 samples and so 384,000
// bytes of sound after it.
QByteArray wave(qsizetype samples)
{
    QByteArray out = MeetingArchive::wavHeader(quint32(samples));
    const std::vector<qint16> pcm = speech(samples);
    out.append(reinterpret_cast<const char *>(pcm.data()), qsizetype(pcm.size() * sizeof(qint16)));
    return out;
}

} // namespace

class MeetingsPageTest : public RecorderTest
{
protected:
    // ViewClock and Theme are static and get the addresses of fixture members, so whatever is set
    // here has to be set back to null in TearDown before those members die.
    void SetUp() override
    {
        RecorderTest::SetUp();
        ViewClock::use(&clock);
        Theme::use(&appearance);
    }
    void TearDown() override
    {
        // The page reads the model and the model borrows the recorder, so they go in that order,
        // and the base fixture is taken down last.
        harness.reset();
        model.reset();
        AppModel::setInstance(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
        RecorderTest::TearDown();
    }

    // Signs in (unless told not to), builds the model on the recorder and shows the page.
    void open(bool signIn = true, QSize size = QSize(1000, 720))
    {
        model = std::make_unique<PageAppModel>(recorder.get(), &clock);
        // The recorder asks the fixture's flag each time it needs to know, so a later signIn()
        // counts without setting this again.
        recorder->isSignedIn = [this] { return signedIn; };
        AppModel::setInstance(model.get());
        if (signIn) {
            // The parameter hides the method of the same name, hence this->. Signing in has two
            // sides: the fixture's for the recorder, and the model's user and id for the page. A
            // test that signs in later has to do both itself.
            this->signIn();
            model->setHasUser(true);
            model->setUserId(QStringLiteral("user-1"));
        }
        harness = std::make_unique<QmlHarness>();
        ASSERT_TRUE(harness->load(QStringLiteral("MeetingsUI/MeetingsPage.qml"), {}, size));
        ui().settle();
    }
    QmlHarness &ui() { return *harness; }
    // Follows the pointer unchecked, so open() must have loaded the page first.
    MeetingsPageModel &page() { return *qvariant_cast<MeetingsPageModel *>(harness->root()->property("pageModel")); }
    // Looked up afresh on each call, because selecting another meeting can change which detail is
    // shown. Null while no detail exists, so tests assert on it before they use it.
    MeetingDetailModel *detail()
    {
        QObject *d = ui().object(QStringLiteral("meetings.detail"));
        return d ? qvariant_cast<MeetingDetailModel *>(d->property("detailModel")) : nullptr;
    }
    // An item that does not exist counts as not visible, so expecting false passes for a hidden
    // item and for one never created.
    bool visible(const QString &name)
    {
        QQuickItem *item = ui().item(name);
        return item && item->isVisible();
    }
    QString text(const QString &name) { return ui().property(name, "text").toString(); }
    // Takes the picture twice, as name and name-dark, settling after each change so that the new
    // colours are drawn. It ends in light again, so the next picture starts from the same state.
    // Only an empty picture fails; nothing is compared with a stored one.
    void shoot(const QString &name)
    {
        appearance.set(Appearance::light);
        ui().settle();
        EXPECT_FALSE(ui().grab(name).isEmpty());
        appearance.set(Appearance::dark);
        ui().settle();
        EXPECT_FALSE(ui().grab(name + QStringLiteral("-dark")).isEmpty());
        appearance.set(Appearance::light);
        ui().settle();
    }
    // A finished meeting in the library before sign-in loads it.
    Meeting store(const QString &id, const QDateTime &at, const QString &title, const std::function<void(Meeting &)> &change = {})
    {
        Meeting m = Meeting::create(id, at, title);
        m.phase = Meeting::Phase::done;
        // 1830 seconds are shown as 30:30 in the sidebar, which a test below checks.
        m.duration = 1830;
        // The change runs after the defaults, so a test can override the phase or duration as well
        // as add to them.
        if (change)
            change(m);
        // Saved under user-1, the id open() signs the model in with. The file is written past the
        // recorder, so a test calls this before open().
        EXPECT_TRUE(MeetingLibrary::make(root.path(), QStringLiteral("user-1"))->save(m));
        return m;
    }
    // The id comes from the start time, 65.9 giving "l65.9", so two lines of one meeting need
    // different starts. Each line lasts two seconds.
    static MeetingLine line(const QString &text, double start, MeetingTrack track = MeetingTrack::me)
    {
        return MeetingLine{QStringLiteral("l%1").arg(start), track, start, start + 2, text, {}, {}};
    }
    // The day and hour are local and then turned into UTC, so at(1, 15) is 15:00 yesterday on the
    // user's calendar whatever hour the virtual clock shows. The Today and Yesterday groups rest
    // on this.
    QDateTime at(int daysAgo, int hour, int minute = 0) const
    {
        return QDateTime(clock.now().toLocalTime().date().addDays(-daysAgo), QTime(hour, minute)).toUTC();
    }

    FakeAppearance appearance;
    std::unique_ptr<PageAppModel> model;
    std::unique_ptr<QmlHarness> harness;
};

TEST_F(MeetingsPageTest, AnEmptyLibraryShowsTheWelcomeCard)
{
    // Signed out: the page loads without an account, so the welcome card shows with its two
    // buttons off.
    open(false);
    EXPECT_EQ(page().layout(), QStringLiteral("welcome"));
    EXPECT_FALSE(visible(QStringLiteral("meetings.sidebar")));
    EXPECT_FALSE(ui().property(QStringLiteral("meetings.record"), "enabled").toBool());
    EXPECT_FALSE(ui().property(QStringLiteral("meetings.import"), "enabled").toBool());
    shoot(QStringLiteral("welcome-signed-out"));

    signIn();
    // The user arrives while the page is already shown, so the buttons must turn on by themselves,
    // without loading it again.
    model->setHasUser(true);
    ui().settle();
    EXPECT_TRUE(ui().property(QStringLiteral("meetings.record"), "enabled").toBool());
    EXPECT_TRUE(ui().property(QStringLiteral("meetings.import"), "enabled").toBool());
    recorder->setWarning(QStringLiteral("Marl must finish its update before you record."));
    ui().settle();
    EXPECT_TRUE(visible(QStringLiteral("meetings.welcome.warning")));
    shoot(QStringLiteral("welcome-warning"));
}

// The settings menu draws its marks as text; a screen reader hears each title with a checked state.
TEST_F(MeetingsPageTest, TheSettingsMenuReportsItsChecksAsStates)
{
    open();
    // The three settings are chosen so that the menu has checked and unchecked items at once; an
    // item that reported a fixed state would fail.
    recorder->setCallReminderName(QStringLiteral("notification"));
    recorder->setStopWhenCallEnds(true);
    recorder->setKeepRecordings(false);
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.settings")));
    // The menu's items become visible some time after the click, so this polls instead of looking
    // once.
    ASSERT_TRUE(ui().waitFor([&] { return visible(QStringLiteral("meetings.menu.keepRecordings")); }));
    ui().grab(QStringLiteral("settings-menu"));
    // A screen reader starting rewrites what Qt's menu items report of themselves.
    QAccessible::setActive(true);
    ui().settle();
    {
        QObject *menu = ui().object(QStringLiteral("meetings.settings.menu"));
        ASSERT_NE(menu, nullptr);
        // The popup has no name to look it up by; it is reached as the parent of the menu's
        // content item.
        QAccessibleInterface *popup =
            QAccessible::queryAccessibleInterface(menu->property("contentItem").value<QQuickItem *>()->parentItem());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->role(), QAccessible::PopupMenu);
        EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Meeting settings and import"));
    }

    // The reminder rows expect fixed answers, since "notification" was set above. The other rows
    // ask the recorder when they are checked, so they hold whatever the setting's value is, as for
    // syncMeetings, which this test does not set.
    const struct {
        const char *item;
        const char *name;
        std::function<bool()> on;
    } cases[] = {
        {"meetings.menu.reminder.popup", "Floating pop-up", [] { return false; }},
        {"meetings.menu.reminder.notification", "Desktop notification", [] { return true; }},
        {"meetings.menu.reminder.off", "Off", [] { return false; }},
        {"meetings.menu.stopWhenCallEnds", "Stop when the call ends", [this] { return recorder->stopWhenCallEnds(); }},
        {"meetings.menu.keepRecordings", "Keep audio for new recordings", [this] { return recorder->keepRecordings(); }},
        {"meetings.menu.syncMeetings", "Sync new meetings to Marl", [this] { return recorder->syncMeetings(); }},
    };
    for (const auto &c : cases) {
        // A failure in the loop then says which menu item it was about.
        SCOPED_TRACE(c.item);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ui().item(QString::fromLatin1(c.item)));
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        // Qt's bridge passes on no checkable state: a check box says it can be checked.
        EXPECT_EQ(iface->role(), QAccessible::CheckBox);
        EXPECT_TRUE(iface->state().checkable);
        // The state's fields are integer bit-fields; bool() makes a plain bool to compare.
        EXPECT_EQ(bool(iface->state().checked), c.on());
    }
    // "Call reminders" says it opens a submenu, closed for now.
    {
        QObject *menu = ui().object(QStringLiteral("meetings.settings.menu"));
        QQuickItem *reminders = nullptr;
        // itemAt belongs to the QML menu, so it is called by name. The index is the item's place
        // in the menu: an item added above "Call reminders" shifts it. If the call fails the
        // pointer stays null and the next line stops the test.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, reminders), Q_ARG(int, 2));
        ASSERT_NE(reminders, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(reminders);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Call reminders"));
        EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Submenu"));
        EXPECT_TRUE(iface->state().collapsed);
    }
    // The calendar line is a dimmed item, read as dimmed.
    QQuickItem *calendar = ui().item(QStringLiteral("meetings.menu.calendar"));
    ASSERT_NE(calendar, nullptr);
    // A hidden line is recorded as a failure without ending the test, so the checks after it still
    // run.
    if (calendar->isVisible()) {
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(calendar);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->state().disabled) << line->text(QAccessible::Name).toStdString();
        // The menu is as wide as its widest item: the line is not cut at its edge.
        EXPECT_GE(calendar->width(), calendar->implicitWidth());
        const QQuickItem *popup = calendar->window()->contentItem();
        // Width alone would miss a line that is wide enough but runs past the window, so its right
        // edge is also mapped into the window's content and compared with that width.
        const QRectF inWindow = calendar->mapRectToItem(popup, QRectF(0, 0, calendar->width(), calendar->height()));
        EXPECT_LE(inWindow.right(), popup->width());
    } else {
        ADD_FAILURE() << "the calendar line is not shown";
    }
    // The state follows the setting it shows.
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.menu.keepRecordings")));
    ui().settle();
    // Keeping audio was set to false at the start, so one click turns it on, and the check mark
    // must now say the same.
    EXPECT_TRUE(recorder->keepRecordings());
    QAccessibleInterface *keep = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("meetings.menu.keepRecordings")));
    ASSERT_TRUE(keep);
    EXPECT_TRUE(keep->state().checked);
    // The accessibility switch belongs to the whole process, so it is put back for the tests that
    // run after this one.
    QAccessible::setActive(false);
}

TEST_F(MeetingsPageTest, TheSidebarGroupsSearchesAndCounts)
{
    // Three meetings on three separate days, today, yesterday and five days ago, give three groups
    // of one row each.
    store(QStringLiteral("a"), at(0, 9), QStringLiteral("Design review"), [](Meeting &m) {
        m.accountSync = Meeting::AccountSync::pending;
        m.app = QStringLiteral("Zoom");
    });
    store(QStringLiteral("b"), at(1, 15), QStringLiteral("Résumé talk"), [](Meeting &m) {
        m.failedParts = {MeetingPartRef{MeetingTrack::me, 0, 0}};
    });
    store(QStringLiteral("c"), at(5, 11), QStringLiteral("Imported call"), [](Meeting &m) {
        m.source = Meeting::Source::imported;
        m.notes = MeetingNotes{QStringLiteral("Short."), {}, {QStringLiteral("Ship it")}, {}};
    });
    // No upload: the pending mark stays.
    defaults.setValue(MeetingRecorder::syncKey(QStringLiteral("user-1")), false);
    // The sync setting is written before this, so the recorder finds it off when it signs in and
    // meeting "a" keeps its pending state.
    open();
    EXPECT_EQ(page().layout(), QStringLiteral("list"));
    EXPECT_EQ(text(QStringLiteral("meetings.count")), QStringLiteral("3 meetings"));
    const QVariantList groups = page().groups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].toMap().value("title").toString(), QStringLiteral("Today"));
    EXPECT_EQ(groups[1].toMap().value("title").toString(), QStringLiteral("Yesterday"));
    // Meeting "a" is the only one of today, so it is the first row of the first group. Its
    // subtitle ends with the duration, 1830 s as 30:30, and then the app.
    const QVariantMap first = groups[0].toMap().value("rows").toList().value(0).toMap();
    EXPECT_EQ(first.value("status").toString(), QStringLiteral("waitingToSync"));
    EXPECT_TRUE(first.value("subtitle").toString().endsWith(QStringLiteral(" \u00B7 30:30 \u00B7 Zoom")));
    EXPECT_TRUE(visible(QStringLiteral("meetings.placeholder")));
    EXPECT_TRUE(visible(QStringLiteral("meetings.record")));
    shoot(QStringLiteral("list-idle"));

    // Search: one match, the count stays; nothing matching says so.
    ASSERT_TRUE(ui().type(QStringLiteral("meetings.search"), QStringLiteral("decisions")));
    ui().settle();
    EXPECT_EQ(page().groups().size(), 1);
    EXPECT_EQ(text(QStringLiteral("meetings.count")), QStringLiteral("3 meetings"));
    EXPECT_TRUE(visible(QStringLiteral("meetings.clearSearch")));
    // "Résumé talk" is in the library, but the search does not treat e and é as the same letter,
    // so nothing matches.
    page().setQuery(QStringLiteral("resume"));
    ui().settle();
    EXPECT_TRUE(visible(QStringLiteral("meetings.noMatch")));
    shoot(QStringLiteral("list-no-match"));
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.clearSearch")));
    EXPECT_EQ(page().query(), QString());
    // Spaces alone filter nothing, so all three groups stay. The query is still not empty, so the
    // clear button shows.
    page().setQuery(QStringLiteral("   "));
    EXPECT_EQ(page().groups().size(), 3);
    EXPECT_TRUE(visible(QStringLiteral("meetings.clearSearch")));

    // Another account empties the search.
    model->setUserId(QStringLiteral("user-2"));
    // Only the model's user id changed. The recorder was not signed in again and still lists the
    // meetings of user-1, which is why row "b" can be clicked next.
    EXPECT_EQ(page().query(), QString());

    // Selecting a row shows its detail; deleting it leaves the placeholder.
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.row.b")));
    ui().settle();
    EXPECT_EQ(page().detailKind(), QStringLiteral("detail"));
    ASSERT_NE(detail(), nullptr);
    EXPECT_EQ(detail()->meetingId(), QStringLiteral("b"));
    recorder->deleteMeeting(QStringLiteral("b"));
    // The deletion may finish later than the call, so the list is polled until two meetings are
    // left.
    ASSERT_TRUE(ui().waitFor([&] { return recorder->meetings().size() == 2; }));
    ui().settle();
    EXPECT_TRUE(visible(QStringLiteral("meetings.placeholder")));
    EXPECT_EQ(text(QStringLiteral("meetings.count")), QStringLiteral("2 meetings"));
}

TEST_F(MeetingsPageTest, TheRecordingViewFollowsTheRecorder)
{
    store(QStringLiteral("old"), at(2, 10), QStringLiteral("Earlier meeting"));
    // The scripted capture starts without call audio; the check of the call meter further down
    // depends on it. It is set before the recording starts.
    script->result = MeetingCaptureStart{true, false};
    open();
    script->levels = {0.6f, 0.3f};
    startRecording();
    ui().settle();
    // The id is empty when nothing is recorded, so this may only follow a started recording.
    const QString id = *recorder->recordingID();
    EXPECT_EQ(page().detailKind(), QStringLiteral("recording"));
    EXPECT_FALSE(page().showsRecordControl());
    // The meeting being recorded is listed already: it is today's only row, above the one from two
    // days ago, and carries its own status and subtitle.
    const QVariantMap row = page().groups().value(0).toMap().value("rows").toList().value(0).toMap();
    EXPECT_EQ(page().groups().value(0).toMap().value("title").toString(), QStringLiteral("Today"));
    EXPECT_EQ(row.value("id").toString(), id);
    EXPECT_TRUE(row.value("subtitle").toString().endsWith(QStringLiteral(" \u00B7 recording")));
    EXPECT_EQ(row.value("status").toString(), QStringLiteral("recording"));
    EXPECT_EQ(text(QStringLiteral("meetings.recording.status")), QStringLiteral("Recording"));
    EXPECT_TRUE(ui().property(QStringLiteral("meetings.stopRecording"), "enabled").toBool());
    EXPECT_EQ(text(QStringLiteral("meetings.transcript.empty")),
              QStringLiteral("Listening for speech. Words appear after each short phrase."));

    // The clock runs on the view clock.
    clock.advance(std::chrono::seconds(65));
    ui().settle();
    // 65 seconds on the virtual clock read as 1:05; no real time has to pass.
    EXPECT_EQ(text(QStringLiteral("meetings.recording.clock")), QStringLiteral("1:05"));
    // Kept made while another page shows, the page follows neither the clock nor the levels (each
    // change would be a frame of the window), and reads both again as it shows.
    {
        auto *pageItem = qobject_cast<QQuickItem *>(ui().root());
        ASSERT_NE(pageItem, nullptr);
        pageItem->setVisible(false);
        // The spies are made after the page is hidden, so signals sent by the hiding itself are
        // not counted.
        QSignalSpy clockChanges(&page(), &MeetingsPageModel::clockChanged);
        QSignalSpy levelChanges(&page(), &MeetingsPageModel::levelsChanged);
        QSignalSpy changes(&page(), &MeetingsPageModel::changed);
        script->levels = {0.2f, 0.1f};
        clock.advance(std::chrono::seconds(3));
        ui().settle();
        // Three seconds and a change of level passed, and none of the three signals came.
        EXPECT_EQ(clockChanges.count(), 0);
        EXPECT_EQ(levelChanges.count(), 0);
        EXPECT_EQ(changes.count(), 0);
        pageItem->setVisible(true);
        ui().settle();
        // 65 + 3 = 68 seconds: the time spent hidden is not lost, as the clock is read anew when
        // the page shows. Two more seconds then give 1:10.
        EXPECT_EQ(text(QStringLiteral("meetings.recording.clock")), QStringLiteral("1:08"));
        // At least one, since a visible page may report levels more than once while it settles.
        EXPECT_GE(levelChanges.count(), 1);
        script->levels = {0.6f, 0.3f};
        clock.advance(std::chrono::seconds(2));
        ui().settle();
        EXPECT_EQ(text(QStringLiteral("meetings.recording.clock")), QStringLiteral("1:10"));
    }

    // No call audio: the call meter is off whatever its level.
    const QVariantList meters = page().meters();
    // The first meter is the user's own, the second the call's, and the checks here and after
    // muting rely on that order.
    ASSERT_EQ(meters.size(), 2);
    EXPECT_FALSE(meters[0].toMap().value("off").toBool());
    EXPECT_EQ(meters[1].toMap().value("accessibleName").toString(), QStringLiteral("Call not recorded"));
    shoot(QStringLiteral("recording-no-call-audio"));

    ASSERT_TRUE(ui().click(QStringLiteral("meetings.mic")));
    ui().settle();
    EXPECT_TRUE(recorder->micMuted());
    EXPECT_EQ(ui().property(QStringLiteral("meetings.mic"), "symbol").toString(), QStringLiteral("mic.slash"));
    // Muting changes the name of the first meter the way missing call audio changed the second.
    EXPECT_EQ(page().meters()[0].toMap().value("accessibleName").toString(), QStringLiteral("You not recorded"));
    shoot(QStringLiteral("recording-muted"));
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.pause")));
    ui().settle();
    EXPECT_TRUE(recorder->paused());
    EXPECT_EQ(text(QStringLiteral("meetings.recording.status")), QStringLiteral("Paused"));
    EXPECT_FALSE(page().pulsing());
    recorder->setWarning(QStringLiteral("Marl could not save part of this meeting. Check the available space on this computer."));
    ui().settle();
    EXPECT_TRUE(visible(QStringLiteral("meetings.recording.warning")));
    // A screen reader announces the warning as an alert, in full.
    {
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(ui().item(QStringLiteral("meetings.recording.warning")));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        EXPECT_EQ(alert->text(QAccessible::Name),
                  QStringLiteral("Marl could not save part of this meeting. Check the available space on this computer."));
    }
    shoot(QStringLiteral("recording-paused"));
    // Both are undone before leaving the view, since the record panel checked next has to read
    // "Recording" and not "Paused".
    recorder->setPaused(false);
    recorder->setMicMuted(false);

    // Another meeting selected: the panel comes back and leads to the recording again.
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.row.old")));
    ui().settle();
    EXPECT_TRUE(visible(QStringLiteral("meetings.recordPanel")));
    EXPECT_EQ(text(QStringLiteral("meetings.recordPanel.state")), QStringLiteral("Recording"));
    EXPECT_TRUE(ui().property(QStringLiteral("meetings.stop"), "enabled").toBool());
    shoot(QStringLiteral("list-record-panel"));
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.showRecording")));
    // Read from the model right after the click: what the page shows is decided at once, without
    // waiting for a frame.
    EXPECT_EQ(page().detailKind(), QStringLiteral("recording"));
    // The recording is ended and the service's outstanding requests are answered, so no work is
    // left running into TearDown.
    stopRecording();
    answerAll();
}

TEST_F(MeetingsPageTest, TheDetailShowsBannersActionsAndNotes)
{
    const MeetingPartRef part{MeetingTrack::me, 0, 0};
    store(QStringLiteral("m"), at(0, 9), QStringLiteral("Budget review"), [&](Meeting &m) {
        // The same part three times: the banner counts the entries of this list, so its text
        // starts with "3 parts".
        m.failedParts = {part, part, part};
        m.archiveParts = {part};
        m.archiveWarning = QStringLiteral("Some audio sections are damaged.");
        m.interrupted = true;
        m.capturedCall = false;
        m.attendees = {QStringLiteral("Ada"), QStringLiteral("Grace")};
        m.lines = {line(QStringLiteral("Let us start."), 2), line(QStringLiteral("Numbers look fine."), 65.9, MeetingTrack::them)};
        m.notesState = Meeting::NotesState::none;
    });
    store(QStringLiteral("n"), at(1, 9), QStringLiteral("Planning"), [&](Meeting &m) {
        m.lines = {line(QStringLiteral("Hello."), 1)};
        m.notesState = Meeting::NotesState::ready;
        m.cloudNotes = true;
        // The summary gets no section of its own and the empty list gets none, so two sections
        // remain. The repeated "Send notes" is kept twice.
        m.notes = MeetingNotes{QStringLiteral("We planned the quarter."), {QStringLiteral("Hiring")}, {},
                               {QStringLiteral("Send notes"), QStringLiteral("Send notes")}};
    });
    open();
    // Set on the recorder and not on the meeting, yet it takes part in the banners of whichever
    // meeting is open, so it is cleared again before the next one is selected.
    recorder->setWarning(QStringLiteral("Marl could not delete this meeting."));
    page().select(QStringLiteral("m"));
    ui().settle();
    ASSERT_NE(detail(), nullptr);
    // The tab a detail opens on follows its meeting: this one has no notes and starts on the
    // transcript, while "n" below has them ready and starts on the notes.
    EXPECT_EQ(ui().property(QStringLiteral("meetings.detail"), "tab").toString(), QStringLiteral("transcript"));
    const QVariantList banners = detail()->banners();
    ASSERT_EQ(banners.size(), 5);
    EXPECT_TRUE(banners[1].toMap().value("text").toString().startsWith(QStringLiteral("3 parts")));
    EXPECT_EQ(text(QStringLiteral("meetings.attendees")), QStringLiteral("Ada, Grace"));
    EXPECT_FALSE(detail()->copyNotesEnabled());
    EXPECT_TRUE(detail()->copyTranscriptEnabled());
    EXPECT_TRUE(detail()->askEnabled());
    // Only the meeting's data was stored, with no audio beside it, so there is no file to reveal
    // and no player.
    EXPECT_FALSE(detail()->showsReveal());
    // Without a player the times are plain text.
    EXPECT_FALSE(visible(QStringLiteral("meetings.transcript.play")));
    shoot(QStringLiteral("detail-banners-transcript"));

    // Banner buttons act on the recorder: "Try Again" queues the failed parts.
    detail()->bannerAction(1);
    EXPECT_TRUE(briefs().contains(QStringLiteral("retry/started")));
    answerAll();

    // Signed out, "Ask Marl" is off.
    model->setHasUser(false);
    // "Ask Marl" follows the model's user, not the recorder's sign-in, which stays as it was.
    EXPECT_FALSE(detail()->askEnabled());
    model->setHasUser(true);

    recorder->setWarning(std::nullopt);
    page().select(QStringLiteral("n"));
    ui().settle();
    ASSERT_NE(detail(), nullptr);
    EXPECT_EQ(ui().property(QStringLiteral("meetings.detail"), "tab").toString(), QStringLiteral("notes"));
    EXPECT_EQ(detail()->notesKind(), QStringLiteral("content"));
    EXPECT_EQ(detail()->sections().size(), 2);
    EXPECT_EQ(detail()->sections()[1].toMap().value("items").toStringList().size(), 2);
    EXPECT_EQ(text(QStringLiteral("meetings.notes.footer")), QStringLiteral("Written by Marl AI. Check important details in the transcript."));
    EXPECT_TRUE(detail()->copyNotesEnabled());
    shoot(QStringLiteral("detail-notes-ready"));

    // The title: blank restores, unchanged renames nothing, a new one renames.
    const qsizetype events = captured.size();
    // saveTitle returns the title the field should show: two spaces come back as "Planning".
    EXPECT_EQ(detail()->saveTitle(QStringLiteral("  ")), QStringLiteral("Planning"));
    EXPECT_EQ(detail()->saveTitle(QStringLiteral("Planning")), QStringLiteral("Planning"));
    // Neither the blank title nor the unchanged one was counted, so the number of events is the
    // same as before both calls. The real rename below has to raise it.
    EXPECT_EQ(captured.size(), events);
    detail()->saveTitle(QStringLiteral("Quarter plan"));
    EXPECT_EQ(recorder->meeting(QStringLiteral("n"))->title, QStringLiteral("Quarter plan"));
    EXPECT_GT(captured.size(), events);
}

TEST_F(MeetingsPageTest, EachNotesStateHasItsLook)
{
    // Each row pairs a state with the text it must show and says whether the button appears; only
    // the failed state offers it.
    struct Case {
        const char *name;
        Meeting::NotesState state;
        std::optional<QString> error;
        const char *text;
        bool button;
    } cases[] = {
        {"notes-writing", Meeting::NotesState::writing, {}, "Writing meeting notes\u2026", false},
        {"notes-failed", Meeting::NotesState::failed, {}, "Marl could not write notes for this meeting.", true},
        {"notes-unavailable", Meeting::NotesState::unavailable, {}, "Turn on meeting sync to use Marl AI for notes.", false},
        {"notes-too-short", Meeting::NotesState::none, {}, "This meeting is too short for notes. Its transcript is in the Transcript tab.", false},
    };
    int i = 0;
    for (const Case &c : cases) {
        // The ids run from m0 to m3, at 9:00 down to 6:00 of the same day. The later loops count i
        // from 0 in the same order, so each id meets its own case again.
        store(QStringLiteral("m%1").arg(i), at(0, 9 - i), QString::fromLatin1(c.name), [&](Meeting &m) {
            m.lines = {line(QStringLiteral("Hello."), 1)};
        });
        ++i;
    }
    open();
    // With sync off the text of the unavailable state, which asks the user to turn it on, fits the
    // settings.
    recorder->setSyncMeetings(false);
    // Set after loading: a stored "writing" is read back as interrupted.
    i = 0;
    for (const Case &c : cases) {
        // Goes through the recorder, so the page sees the state change as it would in use.
        recorder->update(QStringLiteral("m%1").arg(i++), recorder->library(), MeetingRecorder::SaveTiming::now, [&](Meeting &m) {
            m.notesState = c.state;
            m.notesError = c.error;
        });
    }
    i = 0;
    for (const Case &c : cases) {
        page().select(QStringLiteral("m%1").arg(i++));
        ui().settle();
        ASSERT_NE(detail(), nullptr) << c.name;
        // These meetings have a transcript but no notes, so the notes tab is opened explicitly
        // instead of relying on the tab the detail starts with.
        ASSERT_TRUE(ui().click(QStringLiteral("meetings.tab.notes"))) << c.name;
        // The writing state has an item of its own for its text; the other three share one.
        const QString shown = c.state == Meeting::NotesState::writing ? text(QStringLiteral("meetings.notes.writing"))
                                                                       : text(QStringLiteral("meetings.notes.text"));
        EXPECT_EQ(shown, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(visible(QStringLiteral("meetings.notes.button")), c.button) << c.name;
        shoot(QString::fromLatin1(c.name));
    }
    EXPECT_EQ(text(QStringLiteral("meetings.notes.button")), QStringLiteral("Try again"));
}

TEST_F(MeetingsPageTest, AnImportedMeetingPlaysFromATurn)
{
    QTemporaryDir sources;
    const QString path = sources.filePath(QStringLiteral("Interview.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wave(12 * 16000));
    // Closed before the import, so that no part of the sound is still in the buffer when the file
    // is read.
    file.close();
    open();
    // Set before the import, because the player checked below needs the audio to be kept.
    recorder->setKeepRecordings(true);
    page().importFile(QUrl::fromLocalFile(path));
    // The meeting must be listed and selected: the detail is built for the selection, and a listed
    // meeting alone would not show one.
    ASSERT_TRUE(spinUntil([&] { return recorder->meetings().size() == 1 && recorder->selectedID(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(answerAll());
    ui().settle();
    EXPECT_EQ(model->pageName(), QStringLiteral("meetings"));
    ASSERT_NE(detail(), nullptr);
    // The player is not there at once; the detail first shows without it, so its arrival is waited
    // for.
    ASSERT_TRUE(ui().waitFor([&] { return detail()->playback()->player() != nullptr; }, std::chrono::seconds(20)));
    ui().settle();
    EXPECT_TRUE(detail()->showsReveal());
    // A finished import must not carry the " · recording" ending that a running recording has in
    // the same place.
    EXPECT_FALSE(page().groups().value(0).toMap().value("rows").toList().value(0).toMap().value("subtitle").toString().contains(
        QStringLiteral("recording")));
    // Turns are made from the words of the answered requests, so there is nothing to click or play
    // before they are in.
    ASSERT_TRUE(ui().waitFor([&] { return !detail()->turns().isEmpty(); }));
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.tab.transcript")));
    ui().settle();
    QQuickItem *play = ui().item(QStringLiteral("meetings.transcript.play"));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->isVisible());
    shoot(QStringLiteral("detail-transcript-player"));

    // A turn's time seeks there; not finite: nothing; negative: from 0.
    MeetingPlayer *player = detail()->playback()->player();
    // Traced: 3 moves the position to 3, NaN leaves it at 3, and -5 is raised to 0. The NaN check
    // needs the position from the step before to tell "ignored" from "moved to 0".
    detail()->playFrom(3);
    EXPECT_DOUBLE_EQ(player->position(), 3);
    detail()->playFrom(std::nan(""));
    EXPECT_DOUBLE_EQ(player->position(), 3);
    detail()->playFrom(-5);
    EXPECT_DOUBLE_EQ(player->position(), 0);
    // Playing from a turn may leave the sound running, so it is stopped before the page is taken
    // down.
    player->pause();
}

TEST_F(MeetingsPageTest, ARecordingWalksToCopyAndExport)
{
    open();
    startRecording();
    // The fed speech gives the recorder something to send, and so the transcript that is copied
    // and exported later.
    feed(MeetingTrack::me, 2);
    ui().settle();
    EXPECT_EQ(page().groups().value(0).toMap().value("title").toString(), QStringLiteral("Today"));
    EXPECT_TRUE(page().groups().value(0).toMap().value("rows").toList().value(0).toMap().value("subtitle").toString().endsWith(
        QStringLiteral(" \u00B7 recording")));
    ASSERT_TRUE(ui().click(QStringLiteral("meetings.stopRecording")));
    // Stopping finishes after the click. The recorder has to be idle before the requests are
    // answered and the detail is looked at.
    ASSERT_TRUE(spinUntil([&] { return recorder->phase() == MeetingRecorder::Phase::idle; }));
    ASSERT_TRUE(answerAll());
    ui().settle();
    ASSERT_EQ(page().detailKind(), QStringLiteral("detail"));
    ASSERT_NE(detail(), nullptr);
    // Open afresh now that the words are in: the detail starts on the transcript.
    const QString id = detail()->meetingId();
    // Selecting the empty id closes the detail, so selecting the meeting again builds a new one
    // instead of keeping the tab of the old.
    page().select(QString());
    ui().settle();
    page().select(id);
    ui().settle();
    ASSERT_NE(detail(), nullptr);
    EXPECT_EQ(ui().property(QStringLiteral("meetings.detail"), "tab").toString(), QStringLiteral("transcript"));

    detail()->copyTranscript();
    // A line of the user's own track is copied with "You" as its speaker.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("You: hello")));
    EXPECT_EQ(model->noticeText(), QStringLiteral("Copied."));

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("meeting.md"));
    EXPECT_TRUE(detail()->exportTo(QUrl::fromLocalFile(target)));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(markdown.startsWith(QStringLiteral("# ")));
    EXPECT_TRUE(markdown.contains(QStringLiteral("## Transcript")));

    // A file that cannot be written: the notice and the failed outcome.
    EXPECT_FALSE(detail()->exportTo(QUrl::fromLocalFile(out.filePath(QStringLiteral("missing/folder/meeting.md")))));
    EXPECT_EQ(model->noticeText(), QStringLiteral("Marl could not save the file."));
    // The whole list is compared in order, so a missing, doubled or extra event fails as well. A
    // failed export is counted as an outcome of its own, after the successful one.
    EXPECT_EQ(model->events, (QStringList{"mac_meeting_action/copy_transcript/completed", "mac_meeting_action/export/completed",
                                          "mac_meeting_action/export/failed"}));
}

TEST_F(MeetingsPageTest, ACallIsOfferedAndItsEndAsked)
{
    const MeetingCallApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), false};
    const MeetingCallApp webex{QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex"), false};
    open();
    // The watcher is cancelled right after the start, so that no reading of the real machine gets
    // in between those handed to handle().
    recorder->start();
    recorder->watcher().cancel(); // readings come from the test
    // With this off, the end of a call leaves the recording running and asks the user, which is
    // what the second half of the test looks at.
    recorder->setStopWhenCallEnds(false);
    clock.advance(3s);
    recorder->handle(callOn(zoom));
    ui().settle();
    ASSERT_TRUE(page().offered());
    EXPECT_EQ(page().offerTitle(), QStringLiteral("Zoom call detected"));
    // An offer does not change the layout: with no meetings in the library the welcome card stays
    // and carries it.
    EXPECT_EQ(page().layout(), QStringLiteral("welcome"));
    shoot(QStringLiteral("welcome-offer"));
    page().dismissOffer();
    // The page's dismissal reaches the recorder, which holds the offer.
    EXPECT_FALSE(recorder->offer().has_value());

    // Recording while the call runs, then the call ends: the question with its two buttons.
    startRecording();
    clock.advance(1500ms);
    // The recorder has to see the call during the recording first; only then does the empty
    // reading a minute later mean that this call has ended.
    recorder->handle(callOn(zoom));
    clock.advance(60s);
    recorder->handle(MeetingCallWatcher::Reading{});
    ui().settle();
    ASSERT_TRUE(recorder->callEnded());
    EXPECT_TRUE(visible(QStringLiteral("meetings.callEnded")));
    shoot(QStringLiteral("recording-call-ended"));
    // Answers the question without stopping: the recording goes on until stopRecording() below.
    page().keepRecording();
    ui().settle();
    EXPECT_FALSE(recorder->callEnded());
    EXPECT_FALSE(visible(QStringLiteral("meetings.callEnded")));
    stopRecording();
    ASSERT_TRUE(answerAll());

    // With meetings listed, an offer takes the record control's place in the sidebar.
    clock.advance(3s);
    recorder->handle(callOn(webex));
    ui().settle();
    ASSERT_TRUE(page().offered());
    // The recording just made is now in the library, so the same kind of offer meets the list
    // layout. It comes from another app than the one whose offer was dismissed.
    EXPECT_EQ(page().layout(), QStringLiteral("list"));
    EXPECT_FALSE(page().showsRecordControl());
    shoot(QStringLiteral("list-offer"));
}

// The title typed while recording, never confirmed with Return, survives a Marl that is killed.
TEST_F(MeetingsPageTest, ATitleTypedDuringTheRecordingIsKeptWithoutReturn)
{
    store(QStringLiteral("old"), at(2, 10), QStringLiteral("Earlier meeting"));
    script->result = MeetingCaptureStart{true, false};
    open();
    startRecording();
    ui().settle();
    const QString id = *recorder->recordingID();
    // Typing adds to what the field holds, so it is emptied first; otherwise the title would be
    // the old text followed by "Budget review".
    ASSERT_TRUE(ui().setProperty(QStringLiteral("meetings.title"), "text", QString()));
    ASSERT_TRUE(ui().type(QStringLiteral("meetings.title"), QStringLiteral("Budget review")));
    ui().settle();
    // A typed title is not written at once but after saveDelay, so the clock is moved by exactly
    // that much.
    clock.advance(MeetingRecorder::saveDelay);
    settle();
    // A second library object reads the file from disk, so the check does not rest on what the
    // recorder has in memory.
    const auto library = MeetingLibrary::make(root.path(), QStringLiteral("user-1"));
    ASSERT_TRUE(library);
    const auto saved = library->load(id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, QStringLiteral("Budget review"));
    // The title counts as chosen by the user although Return was never pressed.
    EXPECT_TRUE(saved->named);
    // Nothing counted as a rename yet: that is Return or leaving the field.
    EXPECT_FALSE(briefs().contains(QStringLiteral("rename/completed")));

    // The next start finds it under that title.
    harness.reset();
    // The recording was never stopped, as when the process is killed. After signing in again the
    // list holds the earlier meeting and this one, marked as interrupted.
    make();
    signIn();
    ASSERT_EQ(recorder->meetings().size(), 2);
    const auto listed = recorder->meeting(id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->title, QStringLiteral("Budget review"));
    EXPECT_TRUE(listed->interrupted);
}

// Return after typing renames once, counted; a field emptied and left puts the earlier title back.
TEST_F(MeetingsPageTest, TheTitleFieldRenamesOnReturnAndRestoresWhenEmptied)
{
    store(QStringLiteral("m1"), at(0, 9), QStringLiteral("Standup"));
    open();
    page().select(QStringLiteral("m1"));
    ui().settle();
    ASSERT_TRUE(ui().setProperty(QStringLiteral("meetings.title"), "text", QString()));
    ASSERT_TRUE(ui().type(QStringLiteral("meetings.title"), QStringLiteral("Planning")));
    ui().keyClick(Qt::Key_Return);
    ui().settle();
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("Planning"));
    // Exactly one: the letters typed before Return were not counted one by one.
    EXPECT_EQ(briefs().count(QStringLiteral("rename/completed")), 1);

    ASSERT_TRUE(ui().type(QStringLiteral("meetings.title"), QStringLiteral(" x")));
    // No Return yet, but the recorder already has the new text: the title follows the typing.
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("Planning x"));
    // "Planning x" has ten characters, so twelve presses surely empty the field; the extra ones
    // find nothing to delete.
    for (int i = 0; i < 12; ++i)
        ui().keyClick(Qt::Key_Backspace);
    ui().keyClick(Qt::Key_Return);
    ui().settle();
    // What comes back is "Planning", the last title confirmed with Return, and not "Planning x",
    // which was only typed.
    EXPECT_EQ(text(QStringLiteral("meetings.title")), QStringLiteral("Planning"));
    EXPECT_EQ(recorder->meeting(QStringLiteral("m1"))->title, QStringLiteral("Planning"));
}
