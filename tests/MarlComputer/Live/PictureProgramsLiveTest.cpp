// Requests through the broker against Debian programs that show nothing to accessibility and are
// driven by picture: xman (Xaw, its buttons inner X11 windows of its own), xterm (its text area
// an inner window) and xfig (a messages window before its main one); and a dialog a helper
// process of xterm or xfce4-terminal shows (zenity, GTK 3, attached to the terminal's window).
// Each test needs its program's package (tools/debian-packages.txt); only where it is absent is
// it skipped, and never in CI.
#include "LiveBroker.h"

#include "Adapters/Linux/X11Windows.h"
#include "Windows/X11Desktop.h"

#include <QDir>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

// Named, not anonymous: the live sources are compiled together.
namespace picture_programs {

// x11-apps ships no desktop entry for xman: the case writes one.
const LiveProgram xman{"x11-apps", "/usr/bin/xman", "org.marl.Xman", {}, "Xman"};
const LiveProgram pictureXterm{"xterm", "/usr/bin/xterm", "debian-xterm"};
const LiveProgram xfig{"xfig", "/usr/bin/xfig", "xfig"};
const LiveProgram zenity{"zenity", "/usr/bin/zenity", "zenity"};
const LiveProgram accessibleTerminal{"xfce4-terminal", "/usr/bin/xfce4-terminal", "xfce4-terminal"};

struct PicturePrograms : LiveBroker {
    PicturePrograms() { task = QStringLiteral("picture-task"); }

    // Opens the program through the broker and ends it with the case.
    BrokerResponse open(const LiveProgram &program)
    {
        const auto opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(program.desktopId)}});
        adopt(program.desktopId);
        return opened;
    }
    static QString titleOf(const BrokerResponse &seen) { return text(member(seen, "window")[QStringLiteral("title")]); }

    // The terminal, running a helper that asks a question in a dialog attached to the terminal's
    // window (as a plug-in's dialog is to its program's), with the dialog in front; its answer
    // goes to `answer`.
    QProcess &startAsking(const LiveProgram &program, QStringList arguments, const QString &answer)
    {
        arguments << QStringLiteral("sh") << QStringLiteral("-c")
                  << QStringLiteral("zenity --question --title='Replace file' --text='Replace it?' --attach=$WINDOWID; echo $? > '")
                + answer + QStringLiteral("'; exec sleep 600");
        QProcess &terminal = start(QString::fromLatin1(program.executable), arguments);
        EXPECT_TRUE(activeTitled(QStringLiteral("Replace file")));
        return terminal;
    }
    // The look answers with the helper's dialog, read through its own process's accessibility,
    // and its "Yes" is answered (a terminal's input asks first) by a key or a press.
    enum class Answer { key, press };
    void helperDialogIsAnswered(const LiveProgram &program, const QString &answer, Answer how)
    {
        ASSERT_TRUE(lease(program.desktopId));
        const auto shown = [](const BrokerResponse &r) { return !refOf(r, "AXButton", QStringLiteral("Yes")).isEmpty(); };
        if (how == Answer::press) {
            // The dialog is what is at its own middle, not the program's window under it.
            const auto first = observeUntil(program.desktopId, shown);
            const auto scrolled = approved(call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(first, "snapshotId")},
                                                                             {QStringLiteral("direction"), "down"},
                                                                             {QStringLiteral("amount"), 1}}));
            EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();
        }
        const auto seen = observeUntil(program.desktopId, shown);
        ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
        EXPECT_EQ(titleOf(seen), QStringLiteral("Replace file")) << line(seen).toStdString();
        const QString yes = refOf(seen, "AXButton", QStringLiteral("Yes"));
        ASSERT_FALSE(yes.isEmpty()) << line(seen).toStdString();
        const auto done = approved(how == Answer::key ? call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}})
                                                      : act(seen, yes, "press"));
        EXPECT_EQ(statusOf(done), QStringLiteral("done")) << line(done).toStdString();
        const auto answered = [&] {
            QFile file(answer);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answered().isEmpty(); }, 15000)) << "the dialog was not answered";
        if (how == Answer::press) {
            EXPECT_EQ(answered(), QByteArray("0")) << "not its Yes";
        }
    }

    // A process of the case's, ended with it.
    QProcess &start(const QString &program, const QStringList &arguments)
    {
        auto *process = new QProcess;
        processes.push_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return *process;
    }
    // The window the window manager has active once one titled so is, else nothing.
    static std::optional<quint32> activeTitled(const QString &title)
    {
        const auto x11 = X11Windows::desktop();
        std::optional<quint32> found;
        (void)QTest::qWaitFor(
            [&] {
                const auto active = x11 ? x11->activeWindow() : std::nullopt;
                if (active && x11->title(*active) == title)
                    found = active;
                return found.has_value();
            },
            30000);
        return found;
    }
};

} // namespace picture_programs

using picture_programs::PicturePrograms;
using namespace picture_programs;

TEST_F(PicturePrograms, XmanScrollsOverItsOwnInnerWindowsAndItsNewWindowIsFollowed)
{
    NEEDS_PACKAGE(xman);
    entryOf(xman);
    startBroker();
    ASSERT_TRUE(lease(xman.desktopId));
    const auto opened = open(xman);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    EXPECT_EQ(member(opened, "accessible"), ComputerJSON(false)) << line(opened).toStdString();

    const auto seen = observe(xman.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    ASSERT_EQ(titleOf(seen), QStringLiteral("xman")) << line(seen).toStdString();
    // Its buttons are X11 windows inside its window: they are the window, not something over it.
    const auto scrolled = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                            {QStringLiteral("direction"), "down"},
                                                            {QStringLiteral("amount"), 1}});
    EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();

    // Its "Manual Page" button (the lowest of three rows) opens a window of its own.
    const auto pictured = observe(xman.desktopId, {{QStringLiteral("screenshot"), true}});
    const ComputerJSON image = member(pictured, "screenshot");
    ASSERT_TRUE(image.objectValue()) << line(pictured).toStdString();
    const auto clicked = call(QStringLiteral("cu_click_point"), {{QStringLiteral("screenshotId"), *image[QStringLiteral("id")]},
                                                                {QStringLiteral("x"), ComputerJSON::number(0.5)},
                                                                {QStringLiteral("y"), ComputerJSON::number(0.8)}});
    ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
    const auto followed = observeUntil(xman.desktopId, [](const BrokerResponse &r) { return titleOf(r) != u"xman"; });
    ASSERT_EQ(statusOf(followed), QStringLiteral("done")) << line(followed).toStdString();
    EXPECT_EQ(titleOf(followed), QStringLiteral("Manual Page")) << line(followed).toStdString();
    EXPECT_EQ(member(followed, "accessible"), ComputerJSON(false)) << line(followed).toStdString();

    // The first window, chosen by its id, under the new one moved over it: a scroll there is
    // refused, since the new window is a top-level of its own.
    QString firstId;
    const ComputerJSON listed = member(followed, "windows");
    ASSERT_TRUE(listed.arrayValue()) << line(followed).toStdString();
    for (const ComputerJSON &w : *listed.arrayValue()) {
        if (text(w[QStringLiteral("title")]) == u"xman")
            firstId = text(w[QStringLiteral("id")]);
    }
    ASSERT_FALSE(firstId.isEmpty()) << line(followed).toStdString();
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    const qint64 process = adapters.apps->running(QString::fromLatin1(xman.desktopId))->pid;
    const auto frames = [&] {
        std::optional<X11Windows::Window> first;
        std::optional<X11Windows::Window> second;
        for (const X11Windows::Window &w : X11Windows::of(*x11, process))
            (w.title == u"xman" ? first : second) = w;
        return std::pair(first, second);
    };
    const auto [first, second] = frames();
    ASSERT_TRUE(first && second);
    const quint32 place[] = {quint32(first->frame.x()), quint32(first->frame.y())};
    xcb_configure_window(x11->connection(), second->id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    x11->sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto [a, b] = frames();
            return a && b && b->frame.contains(a->frame.center());
        },
        10000));
    const auto under = observe(xman.desktopId, {{QStringLiteral("windowId"), firstId}});
    ASSERT_EQ(statusOf(under), QStringLiteral("done")) << line(under).toStdString();
    ASSERT_EQ(titleOf(under), QStringLiteral("xman")) << line(under).toStdString();
    const auto refused = call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(under, "snapshotId")},
                                                           {QStringLiteral("direction"), "down"},
                                                           {QStringLiteral("amount"), 1}});
    EXPECT_EQ(statusOf(refused), QStringLiteral("stale")) << line(refused).toStdString();
    EXPECT_TRUE(messageOf(refused).contains(QStringLiteral("covers"))) << line(refused).toStdString();
}

TEST_F(PicturePrograms, XtermScrollsOverItsTextArea)
{
    NEEDS_PACKAGE(pictureXterm);
    startBroker();
    ASSERT_TRUE(lease(pictureXterm.desktopId));
    const auto opened = open(pictureXterm);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    const auto seen = observe(pictureXterm.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(member(seen, "accessible"), ComputerJSON(false)) << line(seen).toStdString();
    // A terminal asks before every input; the approved scroll is done over its text area.
    const auto scrolled = approved(call(QStringLiteral("cu_scroll"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                                     {QStringLiteral("direction"), "up"},
                                                                     {QStringLiteral("amount"), 2}}));
    EXPECT_EQ(statusOf(scrolled), QStringLiteral("done")) << line(scrolled).toStdString();
}

TEST_F(PicturePrograms, ADialogItsHelperProcessShowsIsFollowedAndTakesTheKeysButAnotherProgramsIsNot)
{
    NEEDS_PACKAGE(pictureXterm);
    NEEDS_PACKAGE(zenity);
    startBroker();
    const QString answer = QDir::homePath() + QStringLiteral("/answer.txt");
    QProcess &terminal = startAsking(pictureXterm, {QStringLiteral("-e")}, answer);
    helperDialogIsAnswered(pictureXterm, answer, Answer::key);

    // A dialog of a process xterm did not start, attached to xterm's window all the same, is
    // another program's: the look stays with xterm and nothing reaches the dialog.
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    std::optional<quint32> own;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const X11Windows::Window &w : X11Windows::of(*x11, terminal.processId()))
                own = w.pid == terminal.processId() ? std::optional(w.id) : own;
            return own.has_value();
        },
        10000));
    QProcess &stranger = start(QString::fromLatin1(zenity.executable),
                               {QStringLiteral("--question"), QStringLiteral("--title=Stranger"), QStringLiteral("--text=Delete it?"),
                                QStringLiteral("--attach=") + QString::number(*own)});
    ASSERT_TRUE(activeTitled(QStringLiteral("Stranger")));
    const auto after = observe(pictureXterm.desktopId);
    ASSERT_EQ(statusOf(after), QStringLiteral("done")) << line(after).toStdString();
    EXPECT_NE(titleOf(after), QStringLiteral("Stranger")) << line(after).toStdString();
    const ComputerJSON windows = member(after, "windows");
    ASSERT_TRUE(windows.arrayValue()) << line(after).toStdString();
    for (const ComputerJSON &w : *windows.arrayValue())
        EXPECT_NE(text(w[QStringLiteral("title")]), QStringLiteral("Stranger")) << line(after).toStdString();
    // A key goes to xterm's own window, brought forward, never to the dialog.
    const auto key = approved(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}}));
    EXPECT_NE(statusOf(key), QStringLiteral("error")) << line(key).toStdString();
    EXPECT_FALSE(stranger.waitForFinished(2000)) << "the other program's dialog took the key";
}

TEST_F(PicturePrograms, ADialogTheHelperOfAnAccessibleProgramShowsIsFollowedAndItsButtonPressed)
{
    NEEDS_PACKAGE(accessibleTerminal);
    NEEDS_PACKAGE(zenity);
    startBroker();
    const QString answer = QDir::homePath() + QStringLiteral("/answer.txt");
    (void)startAsking(accessibleTerminal, {QStringLiteral("--disable-server"), QStringLiteral("-x")}, answer);
    helperDialogIsAnswered(accessibleTerminal, answer, Answer::press);
}

TEST_F(PicturePrograms, XfigIsOpenedWithItsMainWindowNotTheMessagesItShowsAsItStarts)
{
    NEEDS_PACKAGE(xfig);
    startBroker();
    ASSERT_TRUE(lease(xfig.desktopId));
    const auto opened = open(xfig);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    EXPECT_TRUE(text(member(opened, "window")[QStringLiteral("title")]).startsWith(u"Xfig 3")) << line(opened).toStdString();
    const auto seen = observe(xfig.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_TRUE(titleOf(seen).startsWith(u"Xfig 3")) << line(seen).toStdString();
}
