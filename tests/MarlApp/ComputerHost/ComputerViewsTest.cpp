// The computer-control views: the permission rows and Continue's rule, the status line and dot,
// the message line and the recent actions as tables over the model; the polling on the virtual
// clock; and screenshots of the onboarding step and the settings section, light and dark.
#include "ComputerHost/ComputerControlModel.h"
#include "ComputerHost/ComputerService.h"

#include "Adapters/Fakes/FakeAdapters.h"
#include "Appearance/FakeAppearance.h"
#include "ComputerHostTestSupport.h"
#include "ComputerHost/MarlCursor.h"
#include "Defaults/MemoryUserDefaults.h"
#include "AccessibleTree.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Components/Theme.h"
#include "Components/ViewClock.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace marl;
using namespace std::chrono_literals;
using Status = ComputerPermissions::Status;

namespace {

// Checks computer control first as plain data, by comparing the model's rows, texts and messages
// for given flags and leases, and then as rendered QML. Host wraps a real ComputerService whose
// hooks read Host's fields: a test changes a field, calls refreshPermissions() or applies a broker
// event, and reads the outcome. The QML fixture installs its clock, theme and service as the
// current ones before loading a view, and takes them away after the view is gone. After a change
// to a loaded view, settle() comes before its properties are read.
class NoGuard final : public ComputerInputGuard {
public:
    void start() override {}
    void stop() override {}
};

// A service on fakes whose observable state the test sets.
struct Host {
    // The hooks hold this object's address and the options point at its members, so a Host must
    // stay where it was built. Making it reads no permissions; reads is still 0 afterwards.
    Host()
    {
        ComputerService::Options o;
        o.adapters = [this](std::shared_ptr<PostedInputClock>) { return fakes.adapters(); };
        o.installOperations = false;
        o.makeGuard = [](auto, auto) { return std::make_unique<NoGuard>(); };
        o.readPermissions = [this] {
            // Lets the polling test count how often the permissions are read.
            ++reads;
            return flags;
        };
        o.requestPermission = [](PermissionKind) { return false; };
        o.readFileManager = [this] { return fileManager; };
        o.capture = [this](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) {
            // Other events, such as those about leases, come through the same hook. They are
            // filtered out first because at() needs the outcome property to be there.
            if (event == MacAnalyticsEvent::settingChanged)
                captured << properties.at(MacAnalyticsProperty::outcome).rawValue();
        };
        o.observePermissions = [](const Status &) {};
        o.defaults = &defaults;
        o.cursor = &cursor;
        service = std::make_unique<ComputerService>(o);
    }
    // Reports nothing itself, so a caller that needs the server checks running() afterwards.
    void startRunning()
    {
        ConnectorPaths paths;
        paths.home = home.path();
        service->start(paths);
    }
    // Puts a regular file where a folder is needed, so the same start ends in a server error,
    // "lstat failed: Not a directory".
    void startFailing()
    {
        QDir(home.path()).mkdir(".local");
        QFile(home.filePath(".local/share")).open(QIODevice::WriteOnly);
        startRunning();
    }

    QTemporaryDir home{QStringLiteral("/tmp/mcw-XXXXXX")};
    FakeComputer fakes;
    MemoryUserDefaults defaults;
    test::QuietCursor cursor;
    Status flags;
    ComputerPermissions::FileManager fileManager;
    int reads = 0;
    QStringList captured;
    // Declared last and so destroyed first, while the defaults and the cursor it points to still
    // exist.
    std::unique_ptr<ComputerService> service;
};

// The task id "T" is the one the LeaseEnded events in these tests name.
LeaseSummary lease(LeaseState state, std::optional<QString> app = std::nullopt)
{
    return LeaseSummary{QStringLiteral("L"), QStringLiteral("T"), state, std::move(app)};
}

// The number shows up in the id, the minute and the summary: entry(3) has id "3", time 09:03 and
// "summary 3". The remainder keeps the minute valid, so 61 would give 09:01.
ComputerAuditLog::Entry entry(int n, QString op = QStringLiteral("cu_click"), QString outcome = QStringLiteral("done"),
                              std::optional<QString> app = std::nullopt)
{
    return ComputerAuditLog::Entry::make(QString::number(n), QDateTime(QDate(2026, 3, 1), QTime(9, n % 60)), op,
                                         QStringLiteral("T"), app, outcome, 12, QStringLiteral("summary %1").arg(n));
}

} // namespace

TEST(ComputerRows, StatesButtonsHintAndContinue)
{
    const QString name = QStringLiteral("Marl");
    struct Case {
        const char *name;
        Status status;
        QStringList buttons; // per row, in row order
        bool hint;
        bool continueEnabled;
    } cases[] = {
        {"nothing", {false, false, false}, {"Turn On", "", ""}, true, false},
        {"accessibility only", {true, false, false}, {"", "", ""}, true, false},
        {"all but screenshots", {true, false, true}, {"", "", ""}, true, true},
        {"all", {true, true, true}, {"", "", ""}, false, true},
    };
    // Accessibility alone does not enable Continue; event posting is needed too. Screen Recording
    // is not, yet its absence keeps the hint: {true, false, true} gives both a hint and an enabled
    // Continue.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = ComputerControlModel::rowsFor(c.status, name);
        // Fatal, because the rows are indexed right below.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].title, "Accessibility");
        EXPECT_EQ(rows[1].title, "Keyboard and mouse control");
        EXPECT_EQ(rows[2].title, "Screen Recording");
        QStringList buttons;
        for (const auto &row : rows)
            buttons << row.button;
        // Only the accessibility row ever has a button here, and only while it is off. The other
        // two kinds cannot be requested, so their rows stay without one even when missing.
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(!ComputerControlModel::hintFor(c.status, name, true).isEmpty(), c.hint);
        EXPECT_EQ(ComputerControlModel::continueAllowed(c.status, false), c.continueEnabled);
        // With the second argument true, Continue is allowed whatever the flags are, even with
        // none granted.
        EXPECT_TRUE(ComputerControlModel::continueAllowed(c.status, true)) << "preview mode";
    }
    // Status fields are {accessibility, screenRecording, postEvents}: "all but screenshots" above
    // has event posting on and screen capture off.
}

TEST(ComputerRows, DetailSentences)
{
    const QString name = QStringLiteral("Marl Beta");
    const auto detail = [&](PermissionKind kind, Status s) { return ComputerPermissions::detail(kind, s, name); };
    // All off and all on give the same sentence, so this row's detail does not depend on the
    // flags.
    for (const Status s : {Status{false, false, false}, Status{true, true, true}})
        EXPECT_EQ(detail(PermissionKind::accessibility, s), "Read the controls of an app and press them.");
    EXPECT_EQ(detail(PermissionKind::screenRecording, {true, true, true}), "See the app window so the phone can show a screenshot.");
    // Screen Recording is the one whose sentence changes with its flag.
    EXPECT_EQ(detail(PermissionKind::screenRecording, {}), "Window screenshots need an X11 session.");
    // The name used here differs from the plain "Marl" elsewhere, which shows that the sentence
    // takes the name it is given.
    EXPECT_TRUE(detail(PermissionKind::postEvents, {true, false, false}).contains(name));
    EXPECT_EQ(detail(PermissionKind::postEvents, {}), detail(PermissionKind::postEvents, {true, true, true}));
    // A false last argument brings the session sentence in place of the hint about permissions.
    EXPECT_EQ(ComputerControlModel::hintFor({}, name, false), "Computer control needs an X11 session. Choose one when you sign in.");
    EXPECT_FALSE(ComputerPermissions::canRequest(PermissionKind::postEvents));
    EXPECT_FALSE(ComputerPermissions::canRequest(PermissionKind::screenRecording));
}

TEST(ComputerSettings, StatusLineDotAndMessage)
{
    Host host;
    // Both helpers compute from the service on each call, so an applied event shows in the next
    // comparison without any waiting.
    const auto text = [&] { return ComputerControlModel::statusTextFor(*host.service, QStringLiteral("Marl")); };
    const auto tone = [&] { return ComputerControlModel::statusToneFor(*host.service); };
    ComputerControlModel model(host.service.get(), ViewClock::current(), false, true);

    // Not running: a lease still shows Stop.
    EXPECT_EQ(text(), "Not available");
    EXPECT_EQ(tone(), "tertiary");
    EXPECT_FALSE(model.canStop());
    // Applied before any start: whether Stop is offered follows the lease, while the status text
    // follows the server first.
    host.service->apply(BrokerEvent::LeaseChanged{lease(LeaseState::active)});
    EXPECT_EQ(text(), "Not available");
    EXPECT_TRUE(model.canStop());
    host.service->apply(BrokerEvent::LeaseChanged{std::nullopt});

    host.startRunning();
    ASSERT_TRUE(host.service->running());
    struct Case {
        const char *name;
        Status flags;
        std::optional<LeaseSummary> lease;
        const char *text;
        const char *tone;
    } cases[] = {
        {"active, unknown app", {}, lease(LeaseState::active, "org.example.Unknown"), "In use by a task · org.example.Unknown", "warning"},
        {"paused, no app", {}, lease(LeaseState::paused), "Paused, waiting for you", "success"},
        {"no XTEST", {true, true, false}, std::nullopt, "Keyboard and mouse control is missing in this session.", "success"},
        {"ready", {true, true, true}, std::nullopt, "Ready. Not in use.", "success"},
        {"no screenshots", {true, false, true}, std::nullopt, "Keyboard and mouse control is ready. Screen Recording is off.", "success"},
        {"no accessibility", {false, true, true}, std::nullopt, "Permissions needed. Not in use.", "success"},
    };
    // Each round sets both the flags and the lease, so nothing carries over from the round before.
    // The first two cases have every flag off and still show the lease's text, so a lease takes
    // precedence over missing permissions. Only an active lease gives the warning tone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.flags = c.flags;
        host.service->refreshPermissions();
        host.service->apply(BrokerEvent::LeaseChanged{c.lease});
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(tone(), c.tone);
    }

    // The last end shows only without a lease; a server error wins over it.
    host.service->apply(BrokerEvent::LeaseChanged{lease(LeaseState::active)});
    // The end alone does not clear the lease, so the message stays empty until the event with no
    // lease arrives.
    host.service->apply(BrokerEvent::LeaseEnded{"T", StopReason::leaseEnd});
    EXPECT_EQ(model.message(), QString());
    host.service->apply(BrokerEvent::LeaseChanged{std::nullopt});
    EXPECT_EQ(model.message(), "The task finished.");
    EXPECT_FALSE(model.messageIsError());

    Host failing;
    failing.startFailing();
    // Gives this host a last end as well, so that the error and the sentence compete for the same
    // line.
    failing.service->apply(BrokerEvent::LeaseEnded{"T", StopReason::leaseEnd});
    ComputerControlModel failed(failing.service.get(), ViewClock::current(), false, true);
    EXPECT_TRUE(failed.messageIsError());
    EXPECT_EQ(failed.message(), "lstat failed: Not a directory");
    auto stopping = host.service->stop();
    // The stop finishes through the main loop, so events must be processed until its task is
    // ready.
    while (!stopping.isReady())
        QCoreApplication::processEvents();
}

TEST(ComputerSettings, RecentRowsNewestFirstAtMostEight)
{
    std::vector<ComputerAuditLog::Entry> entries;
    for (int i = 1; i <= 20; ++i)
        entries.push_back(entry(i));
    // Entries go in oldest first and rows come out newest first: of 1 to 20, the rows are 20 down
    // to 13.
    auto rows = ComputerControlModel::recentRows(entries);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front().id, "20");
    EXPECT_EQ(rows.back().id, "13");
    // The "cu_" prefix of the operation is dropped for display.
    EXPECT_EQ(rows.front().op, "click");
    EXPECT_TRUE(rows.front().done);

    rows = ComputerControlModel::recentRows(
        {entry(1, "cu_type", "permission_denied", "org.example.NotInCatalog"), entry(2, "cu_key", "done"), entry(3)});
    ASSERT_EQ(rows.size(), 3u);
    // The order is reversed, so the last row is the first entry passed in.
    EXPECT_EQ(rows[2].op, "type");
    // Underscores in an outcome become spaces, and an outcome other than "done" leaves the done
    // mark off.
    EXPECT_EQ(rows[2].outcome, "permission denied");
    EXPECT_FALSE(rows[2].done);
    // An app without a catalog name is shown by its id; an entry without an app gives an empty
    // string.
    EXPECT_EQ(rows[2].app, "org.example.NotInCatalog");
    EXPECT_EQ(rows[1].app, QString());
    EXPECT_EQ(rows[1].summary, "summary 2");
}

TEST(ComputerSettings, CursorSwitchCapturesEachChangeAfterWriting)
{
    Host host;
    ComputerControlModel model(host.service.get(), ViewClock::current(), false, true);
    model.setShowCursor(false);
    EXPECT_EQ(host.defaults.boolean(ComputerService::showCursorKey), false);
    model.setShowCursor(true);
    // One capture per switch, in the order they were made.
    EXPECT_EQ(host.captured, (QStringList{"disabled", "enabled"}));
}

TEST(ComputerSettings, PollsEveryTwoSecondsWhileShown)
{
    Host host;
    VirtualClock clock;
    // Takes the virtual clock directly, so the polls come only when the test advances it. It is
    // held by pointer so that the test can end it midway.
    auto model = std::make_unique<ComputerControlModel>(host.service.get(), clock, false, true);
    EXPECT_EQ(host.reads, 1) << "at once";
    // Stops 1 ms short of the interval, so the next millisecond shows that the poll comes at
    // exactly 2000 ms.
    clock.advance(1999ms);
    EXPECT_EQ(host.reads, 1);
    clock.advance(1ms);
    EXPECT_EQ(host.reads, 2);
    // A permission granted meanwhile shows up at the next poll.
    host.flags.accessibility = true;
    clock.advance(2s);
    // The first row is Accessibility, the flag just turned on; this was the third read.
    EXPECT_TRUE(model->rows().front().toMap().value("granted").toBool());
    model.reset();
    // Ten seconds would have brought five more polls, so an unchanged count shows that polling
    // ended with the model.
    clock.advance(10s);
    EXPECT_EQ(host.reads, 3) << "no poll after the view went";
}

// ---- screenshots ----

class ComputerViews : public ::testing::Test {
protected:
    // Installed before any QML is loaded, so that a view finds this clock, theme and service when
    // it is created.
    ComputerViews()
    {
        ViewClock::use(&clock);
        Theme::use(&appearance);
        ComputerService::setCurrent(host.service.get());
    }
    ~ComputerViews() override
    {
        // The view goes first, since its objects may still use the service, theme and clock. The
        // current pointers are then cleared, because the members they point to are destroyed right
        // after this body.
        harness.reset();
        ComputerService::setCurrent(nullptr);
        Theme::use(nullptr);
        ViewClock::use(nullptr);
    }
    // The view on the panel colour, as its page shows it.
    void shoot(const QString &type, const QString &name, QSize size)
    {
        harness = std::make_unique<test::QmlHarness>();
        // A margin of 24 on each side leaves a view 512 wide in a window of 560.
        const QByteArray qml = "import QtQuick\nimport Marl\nRectangle {\n color: Theme.panel\n"
                               " property alias view: view\n"
                               " " + type.toUtf8() + " { id: view; x: 24; y: 24; width: parent.width - 48 }\n}\n";
        ASSERT_TRUE(harness->loadData(qml, {}, size));
        appearance.set(Appearance::light);
        EXPECT_FALSE(harness->grab(name).isEmpty());
        appearance.set(Appearance::dark);
        EXPECT_FALSE(harness->grab(name + "-dark").isEmpty());
        appearance.set(Appearance::light);
    }

    VirtualClock clock;
    FakeAppearance appearance;
    Host host;
    std::unique_ptr<test::QmlHarness> harness;
};

TEST_F(ComputerViews, OnboardingStep)
{
    shoot("ComputerStep", "computer-step-nothing", QSize(560, 560));
    EXPECT_FALSE(harness->property("computer.continue", "enabled").toBool());
    EXPECT_TRUE(harness->property("computer.hint", "visible").toBool());

    // Return acts only while Continue is enabled.
    QSignalSpy nexts(harness->object("computer"), SIGNAL(next()));
    harness->keyClick(Qt::Key_Return);
    EXPECT_EQ(nexts.count(), 0);

    // Everything but Screen Recording: enough for Continue, while the hint stays until the last
    // flag is granted below.
    host.flags = {true, false, true};
    host.fileManager = {QStringLiteral("Files"), true};
    host.service->refreshPermissions();
    harness->settle();
    EXPECT_TRUE(harness->property("computer.continue", "enabled").toBool());
    EXPECT_FALSE(harness->grab("computer-step-ready").isEmpty());
    harness->keyClick(Qt::Key_Return);
    // The spy keeps counting from its creation, so 1 also confirms that the earlier key press
    // added nothing.
    EXPECT_EQ(nexts.count(), 1);

    host.flags = {true, true, true};
    host.service->refreshPermissions();
    harness->settle();
    EXPECT_FALSE(harness->property("computer.hint", "visible").toBool());
}

TEST_F(ComputerViews, SettingsSectionStates)
{
    // Without a running server the section would only say "Not available", whatever the lease and
    // flags are.
    host.startRunning();
    host.flags = {true, false, true};
    host.service->refreshPermissions();
    host.service->apply(BrokerEvent::LeaseChanged{lease(LeaseState::active, "org.example.Editor")});
    std::vector<ComputerAuditLog::Entry> entries{entry(1, "cu_observe", "done", "org.example.Editor"),
                                                 entry(2, "cu_type", "permission_denied", "org.example.Editor"),
                                                 entry(3, "cu_click", "done")};
    // Set before the view is loaded, so the first pictures already show the lease and the three
    // actions.
    host.service->setRecent(entries);
    shoot("ComputerSettingsSection", "computer-settings-in-use", QSize(560, 640));
    EXPECT_TRUE(harness->property("computer.stop", "visible").toBool());
    // While a lease is held the message line stays hidden.
    EXPECT_FALSE(harness->property("computer.message", "visible").toBool());

    // The end supplies the sentence, and clearing the lease is what lets it show and takes Stop
    // away.
    host.service->apply(BrokerEvent::LeaseEnded{"T", StopReason::idle});
    host.service->apply(BrokerEvent::LeaseChanged{std::nullopt});
    host.flags = {true, true, true};
    host.service->refreshPermissions();
    harness->settle();
    EXPECT_FALSE(harness->property("computer.stop", "visible").toBool());
    EXPECT_EQ(harness->property("computer.message", "text").toString(),
              "The task sent no step for 120 s, so Marl ended its lease.");
    EXPECT_FALSE(harness->grab("computer-settings-ready").isEmpty());
    auto stopping = host.service->stop();
    while (!stopping.isReady())
        QCoreApplication::processEvents();
}

TEST_F(ComputerViews, SettingsSectionServerError)
{
    // The start fails before the view is loaded, so the section has to pick up an error that
    // already exists.
    host.startFailing();
    shoot("ComputerSettingsSection", "computer-settings-error", QSize(560, 560));
    EXPECT_EQ(harness->property("computer.status", "text").toString(), "Not available");
    EXPECT_TRUE(harness->property("computer.message", "visible").toBool());
}

// A screen reader hears each permission row's state with its title, and a row that needs nothing
// offers no button (no hidden, unnamed one either).
TEST_F(ComputerViews, PermissionRowsReadTheirStateAndOfferOnlyTheirAction)
{
    // Loaded with every flag off and changed afterwards, so the accessible names have to follow
    // the change in a live view.
    shoot("ComputerStep", "computer-step-mixed", QSize(560, 560));
    host.flags = {true, false, true};
    host.fileManager = {QStringLiteral("Files"), true};
    host.service->refreshPermissions();
    harness->settle();
    QStringList titles;
    int buttons = 0;
    for (const test::AccessibleNode &node : test::accessibleTree(harness->window(), true)) {
        if (node.role == QAccessible::Button) {
            ++buttons;
            EXPECT_FALSE(node.name.isEmpty()) << "an unnamed button";
        }
        // An accessible node need not have a QObject behind it, so the pointer is tested before
        // its name is read.
        if (node.iface->object() && node.iface->object()->objectName() == QLatin1String("computer.row.title"))
            titles.append(node.name);
        if (node.iface->object() && node.iface->object()->objectName() == QLatin1String("computer.row.fileManager.title")) {
            EXPECT_EQ(node.name, QStringLiteral("Files, ready"));
        }
    }
    // Fatal, with the whole tree printed, since without any titles the counts below would say
    // little.
    ASSERT_FALSE(titles.isEmpty()) << test::dumpAccessibleTree(harness->window()).toStdString();
    // The pattern wants the comma right before "allowed", so a title ending in ", not allowed"
    // does not match. Accessibility and event posting make the 2, Screen Recording the 1 below.
    EXPECT_EQ(titles.filter(QRegularExpression(QStringLiteral(", allowed$"))).size(), 2) << titles.join(u'|').toStdString();
    EXPECT_EQ(titles.filter(QRegularExpression(QStringLiteral(", not allowed$"))).size(), 1) << titles.join(u'|').toStdString();
    // Only the actions shown, "Not Now" and "Continue".
    int shown = 0;
    // Hidden row buttons are left out of the count, so one that still appears in the accessible
    // tree makes the totals below differ.
    for (QObject *button : harness->objects(QStringLiteral("computer.row.button")))
        shown += qobject_cast<QQuickItem *>(button)->isVisible() ? 1 : 0;
    EXPECT_EQ(buttons, shown + 2) << test::dumpAccessibleTree(harness->window()).toStdString();
}
