// A Java Swing program through the broker, with Debian's ATK wrapper turned on: the JDK's
// monitoring console, whose frames and dialogs report no extents while their root panes do. It is
// observed, typed into and read back, and its menu item pressed, at the toolkit's own scale and at
// twice it; the program must answer its user after each. A plain AWT program (no root pane, no
// name on the bus), run from a source file by the JDK, is placed by its only window, and seen by
// screenshot where it shows two; a Swing dialog, whose own extents are stale, is followed and
// pressed. Its packages are in
// tools/debian-packages.txt (the JDK for the program, the wrapper's jar and library); only where
// they are absent is a case skipped, and never in CI.
#include "LiveBroker.h"

#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;

// Named, not anonymous: the live sources are compiled together.
namespace swing {

const char *const wrapperJar = "/usr/share/java/java-atk-wrapper.jar";
const QString mainTitle = QStringLiteral("Java Monitoring & Management Console");

// The wrapper turned on as its own documentation says: the assistive technology class, its jar on
// the class path.
QStringList arguments(const QStringList &more = {})
{
    QStringList out{QStringLiteral("-J-cp"), QStringLiteral("-J") + QString::fromLatin1(wrapperJar),
                    QStringLiteral("-J-Djavax.accessibility.assistive_technologies=org.GNOME.Accessibility.AtkWrapper")};
    for (const QString &m : more)
        out << QStringLiteral("-J") + m;
    return out;
}

const LiveProgram console{"openjdk-17-jdk", "/usr/lib/jvm/java-17-openjdk-amd64/bin/jconsole", "jconsole", arguments(),
                          "JConsole"};

// A plain AWT frame (or two) with a text field and a button.
const char *const plainSource = R"(import java.awt.*;
public class Plain {
    public static void main(String[] args) {
        for (int i = 0; i < args.length + 1; ++i) {
            Frame f = new Frame("Plain AWT " + (i + 1));
            f.setLayout(new FlowLayout());
            f.add(new TextField("hello", 20));
            f.add(new Button("Go"));
            f.setBounds(40 + 450 * i, 60, 400, 200);
            f.setVisible(true);
        }
    }
}
)";

// A Swing frame whose button asks in a modal dialog of its own window.
const char *const asksSource = R"(import javax.swing.*;
public class Asks {
    public static void main(String[] args) {
        SwingUtilities.invokeLater(() -> {
            JFrame f = new JFrame("Asks");
            JButton b = new JButton("Ask");
            b.addActionListener(e -> JOptionPane.showMessageDialog(f, "Hello there", "A Question", JOptionPane.INFORMATION_MESSAGE));
            f.add(b);
            f.setBounds(100, 100, 300, 200);
            f.setVisible(true);
        });
    }
}
)";

const LiveProgram asks{"openjdk-17-jdk", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", "swing-asks", {}, "Asks"};
const LiveProgram plain{"openjdk-17-jdk", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", "plain-awt", {}, "Plain AWT"};

struct SwingProgram : LiveBroker {
    SwingProgram() { task = QStringLiteral("swing-task"); }

    static QString titleOf(const BrokerResponse &seen) { return text(member(seen, "window")[QStringLiteral("title")]); }
    static const inline QString address = QStringLiteral("Remote Process");
    static QString addressOf(const BrokerResponse &seen)
    {
        const auto fields = elementsOf(seen, "AXTextField", address);
        return fields.empty() ? QString() : text(fields.front()[QStringLiteral("value")]);
    }

    // Starts the console, leases it and waits for a look that lists its connection dialog's
    // controls (it lays them out after its window maps).
    BrokerResponse start(const QStringList &java = {})
    {
        startBroker();
        const auto window = launch(console, arguments(java));
        EXPECT_TRUE(window.has_value());
        if (!window)
            return {};
        EXPECT_EQ(window->title, mainTitle);
        EXPECT_TRUE(window->placed);
        EXPECT_TRUE(raiseUntilFocused(*ax, pid));
        if (!lease(swing::console.desktopId))
            return {};
        return observeUntil(swing::console.desktopId, [](const BrokerResponse &r) {
            return statusOf(r) == u"done" && !refOf(r, "AXButton", QStringLiteral("Cancel")).isEmpty()
                && !elementsOf(r, "AXTextField").empty();
        });
    }

    // The connection dialog's remote address takes typed text, which the next look reads back.
    void typesIntoTheAddress(const BrokerResponse &seen, const QString &typed)
    {
        const QString field = refOf(seen, "AXTextField", address);
        ASSERT_FALSE(field.isEmpty()) << line(seen).toStdString();
        const auto focused = act(seen, field, "focus");
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        const auto written = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), typed}});
        ASSERT_EQ(statusOf(written), QStringLiteral("done")) << line(written).toStdString();
        const auto back = observeUntil(swing::console.desktopId, [&](const BrokerResponse &r) { return addressOf(r) == typed; });
        EXPECT_EQ(addressOf(back), typed) << line(back).toStdString();
        EXPECT_TRUE(answersUserKeys());
    }

    // The arguments that run a program from its source with the wrapper turned on: the plain
    // AWT program opens one more frame per extra argument.
    QStringList plainArguments(const QTemporaryDir &folder, const QStringList &extra = {}, const char *name = "Plain",
                               const char *program = plainSource)
    {
        QFile source(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".java")));
        EXPECT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(program);
        source.close();
        return QStringList{QStringLiteral("-cp"), QString::fromLatin1(wrapperJar),
                           QStringLiteral("-Djavax.accessibility.assistive_technologies=org.GNOME.Accessibility.AtkWrapper"),
                           source.fileName()}
            + extra;
    }
};

} // namespace swing

using swing::SwingProgram;

TEST_F(SwingProgram, IsObservedTypedIntoAndItsMenuItemPressed)
{
    NEEDS_PACKAGE(swing::console);
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(swing::wrapperJar))) << "the Debian package libatk-wrapper-java is missing";
    const auto seen = start();
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    // Its frame reads no extents: the look is placed by the root pane, not "did not answer in time".
    EXPECT_EQ(titleOf(seen), swing::mainTitle) << line(seen).toStdString();
    EXPECT_EQ(messageOf(seen), QString()) << line(seen).toStdString();
    EXPECT_FALSE(refOf(seen, "AXRadioButton", QStringLiteral("Remote Process:")).isEmpty()) << line(seen).toStdString();

    typesIntoTheAddress(seen, QStringLiteral("localhost:9"));

    // Help → About opens its dialog (a window of its own, which reports no extents either).
    const auto help = pressMenu(swing::console.desktopId, QStringLiteral("Help"));
    ASSERT_TRUE(statusOf(help) == u"done" || statusOf(help) == u"uncertain") << line(help).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const QString about = QStringLiteral("About JConsole");
    const auto pressed = pressMenu(swing::console.desktopId, about);
    ASSERT_TRUE(statusOf(pressed) == u"done" || statusOf(pressed) == u"uncertain") << line(pressed).toStdString();
    EXPECT_TRUE(answersUserKeys());
    // Its about box (a frame inside the window) shows, and its Close button takes it away.
    const auto shown = [](const BrokerResponse &r) { return !refOf(r, "AXButton", QStringLiteral("Close")).isEmpty(); };
    const auto box = observeUntil(swing::console.desktopId, shown);
    ASSERT_TRUE(shown(box)) << line(box).toStdString();
    EXPECT_TRUE(refOf(box, "AXMenuItem", about).isEmpty()) << "the menu stayed open: " << line(box).toStdString();
    const auto close = act(box, refOf(box, "AXButton", QStringLiteral("Close")), "press");
    ASSERT_EQ(statusOf(close), QStringLiteral("done")) << line(close).toStdString();
    const auto gone = observeUntil(swing::console.desktopId, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && !shown(r); });
    EXPECT_FALSE(shown(gone)) << line(gone).toStdString();
    EXPECT_EQ(addressOf(gone), QStringLiteral("localhost:9")) << line(gone).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(SwingProgram, IsDrivenAtTwiceItsScale)
{
    NEEDS_PACKAGE(swing::console);
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(swing::wrapperJar))) << "the Debian package libatk-wrapper-java is missing";
    // Its elements read in its own points, its X11 window in twice as many pixels. The window
    // comes larger than the screen, so only a compositing manager's copy of it can be captured.
    ASSERT_TRUE(desktop.startCompositing());
    const auto seen = start({QStringLiteral("-Dsun.java2d.uiScale=2")});
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(titleOf(seen), swing::mainTitle) << line(seen).toStdString();
    typesIntoTheAddress(seen, QStringLiteral("localhost:8"));

    // A point click picked off a screenshot at the centre of its Cancel button lands on it: the
    // dialog goes.
    const auto shot = observe(swing::console.desktopId, {{QStringLiteral("screenshot"), true}});
    const ComputerJSON image = member(shot, "screenshot");
    ASSERT_TRUE(image.objectValue()) << line(shot).toStdString();
    const ComputerJSON window = member(shot, "window");
    const ComputerJSON *frame = window[QStringLiteral("frame")];
    ASSERT_TRUE(frame) << line(shot).toStdString();
    const auto n = [&](const char *key) {
        const ComputerJSON *v = (*frame)[QString::fromLatin1(key)];
        return v ? double(v->intValue().value_or(0)) : 0.0;
    };
    const QRectF whole(n("x"), n("y"), n("w"), n("h"));
    // Where the tree reads the button now, in the window's points.
    std::optional<QRectF> button;
    if (const auto target = adapters.ax->targetWindow(qint32(pid))) {
        for (const AXTreeItem &item : ax->readTree(target->handle, qint32(pid), {}).items) {
            if (item.info.role == u"AXButton" && item.info.label == u"Cancel")
                button = item.info.frame;
        }
    }
    ASSERT_TRUE(button && !whole.isEmpty()) << line(shot).toStdString();
    // The picture holds the window's own pixels (at most as many as a screenshot keeps), more than its points.
    EXPECT_GT(image[QStringLiteral("width")]->intValue().value_or(0), whole.width() * 1.2) << line(shot).toStdString();
    const auto clicked = call(QStringLiteral("cu_click_point"),
                              {{QStringLiteral("screenshotId"), *image[QStringLiteral("id")]},
                               {QStringLiteral("x"), ComputerJSON::number((button->center().x() - whole.left()) / whole.width())},
                               {QStringLiteral("y"), ComputerJSON::number((button->center().y() - whole.top()) / whole.height())}});
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
    const auto after = observeUntil(swing::console.desktopId, [](const BrokerResponse &r) {
        return statusOf(r) == u"done" && refOf(r, "AXButton", QStringLiteral("Cancel")).isEmpty();
    });
    EXPECT_TRUE(refOf(after, "AXButton", QStringLiteral("Cancel")).isEmpty()) << line(after).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(SwingProgram, APlainAwtFrameIsPlacedByItsOnlyWindowAndTypedInto)
{
    NEEDS_PACKAGE(swing::plain);
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(swing::wrapperJar))) << "the Debian package libatk-wrapper-java is missing";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    startBroker();
    // Unnamed on the bus, its frame reading no extents and holding no root pane.
    const auto window = launch(swing::plain, plainArguments(folder));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->title, QStringLiteral("Plain AWT 1"));
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(swing::plain.desktopId));
    const auto seen = observeUntil(swing::plain.desktopId, [](const BrokerResponse &r) { return !elementsOf(r, "AXTextField").empty(); });
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_FALSE(refOf(seen, "AXButton", QStringLiteral("Go")).isEmpty()) << line(seen).toStdString();
    const auto field = elementsOf(seen, "AXTextField");
    ASSERT_FALSE(field.empty()) << line(seen).toStdString();
    EXPECT_EQ(text(field.front()[QStringLiteral("value")]), QStringLiteral("hello")) << line(seen).toStdString();
    const auto focused = act(seen, text(field.front()[QStringLiteral("ref")]), "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto written = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    ASSERT_EQ(statusOf(written), QStringLiteral("done")) << line(written).toStdString();
    const auto typed = [](const BrokerResponse &r) {
        const auto fields = elementsOf(r, "AXTextField");
        return !fields.empty() && text(fields.front()[QStringLiteral("value")]).contains(QStringLiteral("42"));
    };
    const auto back = observeUntil(swing::plain.desktopId, typed);
    EXPECT_TRUE(typed(back)) << line(back).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(SwingProgram, WindowsThatNothingPlacesAreSeenByScreenshotAndSaySo)
{
    NEEDS_PACKAGE(swing::plain);
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(swing::wrapperJar))) << "the Debian package libatk-wrapper-java is missing";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    startBroker();
    // Two unnamed frames: neither a root pane, a title nor a single window tells which is where.
    QProcess *process = new QProcess;
    processes.push_back(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entryOf(swing::plain));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QString::fromLatin1(swing::plain.executable), plainArguments(folder, {QStringLiteral("second")}));
    ASSERT_TRUE(process->waitForStarted(5000));
    pid = process->processId();
    const auto bus = AtspiBus::shared();
    ASSERT_TRUE(bus);
    // On the bus, with both frames shown: its X11 windows stand in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!bus->application(pid))
                return false;
            const auto windows = ax->windows(qint32(pid));
            return windows.size() == 2 && !windows.front().accessible;
        },
        60000));
    ASSERT_TRUE(lease(swing::plain.desktopId));
    const auto seen = observe(swing::plain.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(member(seen, "accessible"), ComputerJSON(false)) << line(seen).toStdString();
    EXPECT_EQ(messageOf(seen), QStringLiteral("Plain AWT does not tell accessibility where its window is on the screen, so its "
                                              "elements cannot be used. Use the screenshot and cu_click_point."))
        << line(seen).toStdString();
    EXPECT_TRUE(member(seen, "screenshot").objectValue()) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(SwingProgram, ItsModalDialogIsFollowedAndPressed)
{
    NEEDS_PACKAGE(swing::asks);
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(swing::wrapperJar))) << "the Debian package libatk-wrapper-java is missing";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    startBroker();
    const auto window = launch(swing::asks, plainArguments(folder, {}, "Asks", swing::asksSource));
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(swing::asks.desktopId));
    const char *app = swing::asks.desktopId;
    const auto seen = observeUntil(app, [](const BrokerResponse &r) { return !refOf(r, "AXButton", QStringLiteral("Ask")).isEmpty(); });
    ASSERT_FALSE(refOf(seen, "AXButton", QStringLiteral("Ask")).isEmpty()) << line(seen).toStdString();
    // The press answers at once (the dialog runs outside the call), and the program answers.
    const auto asked = act(seen, refOf(seen, "AXButton", QStringLiteral("Ask")), "press");
    ASSERT_EQ(statusOf(asked), QStringLiteral("done")) << line(asked).toStdString();
    EXPECT_TRUE(answersUserKeys());
    // The dialog reads where it was before the window manager placed it; its root pane is where it is.
    const auto dialog = observeUntil(app, [](const BrokerResponse &r) {
        return statusOf(r) == u"done" && titleOf(r) == u"A Question" && !refOf(r, "AXButton", QStringLiteral("OK")).isEmpty();
    });
    ASSERT_EQ(titleOf(dialog), QStringLiteral("A Question")) << line(dialog).toStdString();
    EXPECT_FALSE(refOf(dialog, "AXStaticText", QStringLiteral("Hello there")).isEmpty()) << line(dialog).toStdString();
    const auto ok = act(dialog, refOf(dialog, "AXButton", QStringLiteral("OK")), "press");
    ASSERT_EQ(statusOf(ok), QStringLiteral("done")) << line(ok).toStdString();
    const auto back = observeUntil(app, [](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) == u"Asks"; });
    EXPECT_EQ(titleOf(back), QStringLiteral("Asks")) << line(back).toStdString();
    EXPECT_TRUE(answersUserKeys());
}
