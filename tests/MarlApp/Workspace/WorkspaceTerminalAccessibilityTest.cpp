// The terminal drawer as a screen reader reads it: over the accessibility bus of a private
// desktop, the element the drawer's terminal view is, its text, and the changes it announces.
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiRoles.h"
#include "Defaults/MemoryUserDefaults.h"
#include "QmlHarness.h"
#include "Runtime/VirtualClock.h"
#include "Terminal/FakePseudoTerminal.h"
#include "TestDesktop.h"
#include "Workspace/WorkspaceTerminalSession.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <future>

using namespace std::chrono_literals;

namespace marl {

// Collects the text-changed events the accessibility bus carries.
class TextChangeListener : public QObject {
    Q_OBJECT
public:
    // One event as received; the path is the object path of the element that sent it, which tells
    // the terminal's changes from those of other elements.
    struct Change {
        QString path;
        QString kind; // "insert" or "delete"
        QString text;
    };
    // Grows while the event loop runs, since that is when the signals are delivered; the test
    // clears it between phases.
    std::vector<Change> changes;

public slots:
    // Connected by its name and signature as a string, so a change to either must be made in the
    // SLOT() below too. The kind is the first argument and the text the fourth, wrapped in a
    // variant; a shorter message is dropped before at(3) could run past its end.
    void textChanged(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 4)
            return;
        changes.push_back({message.path(), args.at(0).toString(), AtspiValue::unwrap(args.at(3)).toString()});
    }
};

namespace {

// Calls to the accessibility bus answered by this very process: made on another thread while
// this one goes on serving them.
template <typename F>
auto offMainThread(F call)
{
    // The async policy is required. A deferred call would run only inside get(), so wait_for would
    // never say ready and the loop below would not end.
    auto future = std::async(std::launch::async, std::move(call));
    // Waiting in get() straight away would block the thread that has to answer the call. Captures
    // by reference are fine, as this function does not return before the call has finished.
    while (future.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}

// The condition is tested before any event is processed, so one that already holds returns at
// once. With a condition that stays false this is a plain wait of `limit` during which events are
// still served.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");

// The element with this name below the application's root, found as a screen reader walks it.
std::optional<AtspiRef> findByName(AtspiBus &bus, const AtspiRef &root, const QString &name)
{
    // A breadth-first walk: children are appended while the index moves forward, and the index
    // stays valid when the vector reallocates. The cap of 2000 elements ends the walk even if the
    // tree is huge or loops back on itself.
    std::vector<AtspiRef> queue{root};
    for (std::size_t i = 0; i < queue.size() && i < 2000; ++i) {
        // An element that does not answer is no error; its name counts as no match and its
        // children are still asked for.
        const AtspiReply label = bus.property(queue[i], accessible, QStringLiteral("Name"), 1000);
        if (label.ok() && !label.arguments.isEmpty() && AtspiValue::unwrap(label.arguments.constFirst()).toString() == name)
            return queue[i];
        const AtspiReply children = bus.call(queue[i], accessible, QStringLiteral("GetChildren"), {}, 1000);
        if (children.ok() && !children.arguments.isEmpty()) {
            for (const AtspiRef &child : AtspiValue::refs(children.arguments.constFirst()))
                queue.push_back(child);
        }
    }
    return std::nullopt;
}

// The range 0 to -1 asks for the whole text. A failed call gives "<no text>", so it cannot pass
// for an element whose text is empty, which the last check of the test depends on.
QString textOf(AtspiBus &bus, const AtspiRef &element)
{
    const AtspiReply reply = bus.call(element, textInterface, QStringLiteral("GetText"), {0, -1}, 1000);
    return reply.ok() && !reply.arguments.isEmpty() ? reply.arguments.constFirst().toString() : QStringLiteral("<no text>");
}

TEST(WorkspaceTerminalAccessibility, AScreenReaderReadsTheRowsAndHearsWhatChanged)
{
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();
    MemoryUserDefaults defaults;
    // Set before the session and the drawer exist and reset after the inner block has destroyed
    // them, so neither outlives the store.
    UserDefaults::setStandard(&defaults);
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("app-1"));
        VirtualClock clock;
        std::shared_ptr<FakePseudoTerminal> fake;
        // The factory also hands the test its own pointer to the terminal. It stays null until
        // open() asks for one, hence the assertion on `fake` below.
        WorkspaceTerminalSession session(clock, [&] { return fake = std::make_shared<FakePseudoTerminal>(); },
                                         [] { return std::optional(QStringLiteral("/bin/sh")); });
        const WorkspaceTerminalTarget target{{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")},
                                             QStringLiteral("mac-1"),
                                             {QStringLiteral("codex"), QStringLiteral("cx-1")},
                                             QStringLiteral("/home/ada/code/app"),
                                             dir.path() + QStringLiteral("/app-1")};
        session.open(target, std::nullopt, [] { return true; });
        ASSERT_TRUE(fake);
        fake->emitOutput("ada@laptop:~/app-1$ ls\r\nREADME.md  src\r\nada@laptop:~/app-1$ ");

        test::QmlHarness ui;
        ui.setContextObject(QStringLiteral("terminalSession"), &session);
        ASSERT_TRUE(ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    width: 640
    height: 420
    WorkspaceTerminalDrawer {
        anchors.bottom: parent.bottom
        width: parent.width
        session: terminalSession
        folder: "app-1"
        availableHeight: parent.height
    }
}
)"),
                                {}, QSize(640, 420)));
        ui.settle();

        const std::shared_ptr<AtspiBus> bus = AtspiBus::shared();
        ASSERT_TRUE(bus) << "the accessibility bus is reachable";
        const qint64 pid = QCoreApplication::applicationPid();
        std::optional<AtspiRef> terminal;
        // The application may not be on the bus yet, or not with the drawer in its tree, so the
        // lookup and the whole walk are repeated until the name turns up or ten seconds pass.
        ASSERT_TRUE(spinUntil([&] {
            terminal = offMainThread([&]() -> std::optional<AtspiRef> {
                const auto root = bus->application(pid);
                return root ? findByName(*bus, *root, QStringLiteral("Local workspace terminal")) : std::nullopt;
            });
            return terminal.has_value();
        })) << "the terminal is on the accessibility bus by its name";

        const AtspiReply role = offMainThread([&] { return bus->call(*terminal, accessible, QStringLiteral("GetRole"), {}, 1000); });
        ASSERT_TRUE(role.ok() && !role.arguments.isEmpty());
        EXPECT_EQ(role.arguments.constFirst().toUInt(), quint32(AtspiRole::text));
        const QString shown = offMainThread([&] { return textOf(*bus, *terminal); });
        // The output ended in "$ " but the text ends in "$": blanks at the end of a row are not
        // read out, and the CR LF pairs have become single line feeds.
        EXPECT_EQ(shown, QStringLiteral("ada@laptop:~/app-1$ ls\nREADME.md  src\nada@laptop:~/app-1$"));
        const AtspiReply count =
            offMainThread([&] { return bus->property(*terminal, textInterface, QStringLiteral("CharacterCount"), 1000); });
        ASSERT_TRUE(count.ok() && !count.arguments.isEmpty());
        // The text is plain ASCII, so the character count and QString's count of UTF-16 units are
        // the same number.
        EXPECT_EQ(AtspiValue::unwrap(count.arguments.constFirst()).toInt(), shown.size());

        // New output is announced as the text it added.
        TextChangeListener listener;
        // Connected before the output is emitted, so that its event cannot be missed. The empty
        // service and path accept any sender; heard() later picks out the terminal's own path.
        ASSERT_TRUE(bus->connection().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                              QStringLiteral("TextChanged"), &listener, SLOT(textChanged(QDBusMessage))));
        // Connecting only receives signals; registering makes it known on the bus that somebody
        // wants this event.
        offMainThread([&] {
            bus->registerEvent(QStringLiteral("object:text-changed"));
            return true;
        });
        ui.settle();
        fake->emitOutput("git log --oneline\r\n");
        const auto heard = [&](const QString &part) {
            return std::ranges::any_of(listener.changes, [&](const TextChangeListener::Change &c) {
                return c.path == terminal->path && c.kind.startsWith(QStringLiteral("insert")) && c.text.contains(part);
            });
        };
        EXPECT_TRUE(spinUntil([&] { return heard(QStringLiteral("git log --oneline")); }))
            << "the typed command was announced; heard " << listener.changes.size() << " changes";
        // The blank after the last prompt is back, because the command now follows it and it no
        // longer ends the row.
        EXPECT_EQ(offMainThread([&] { return textOf(*bus, *terminal); }),
                  QStringLiteral("ada@laptop:~/app-1$ ls\nREADME.md  src\nada@laptop:~/app-1$ git log --oneline"));

        // Many writes within one interval are heard as one change.
        spinUntil([] { return false; }, 2 * WorkspacePTYView::announceInterval);
        listener.changes.clear();
        for (int i = 0; i < 20; ++i)
            fake->emitOutput(QByteArray::number(i) + ' ');
        spinUntil([] { return false; }, 3 * WorkspacePTYView::announceInterval);
        EXPECT_LE(listener.changes.size(), 4u) << "output is announced a few times a second at most";
        // Merging must not lose the end of the burst: the last number written has to be among the
        // announced text.
        EXPECT_TRUE(heard(QStringLiteral("19")));

        // Hidden, the terminal gives no text.
        session.hide();
        // An empty string and not "<no text>": the element is still on the bus and answers, it
        // just has nothing to read.
        EXPECT_EQ(offMainThread([&] { return textOf(*bus, *terminal); }), QString());
    }
    UserDefaults::setStandard(nullptr);
}

} // namespace
} // namespace marl

#include "WorkspaceTerminalAccessibilityTest.moc"
