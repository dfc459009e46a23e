// Requests through the broker against more real Debian programs: Firefox ESR showing a page served
// here on 127.0.0.1, Kate, xterm and IDLE (Tk: no accessibility, no
// _NET_WM_PID). Each test needs its program's package (tools/debian-packages.txt); only where it
// is absent is it skipped, and never in CI.
#include "LiveBroker.h"
#include "LivePages.h"

#include "Adapters/Linux/AtspiBus.h"

#include <QDir>

#include <unistd.h>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

// Named, not anonymous: the live sources are compiled together.
namespace more_programs {

const LiveProgram firefoxEsr{"firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "firefox-esr"};
const LiveProgram plainXterm{"xterm", "/usr/bin/xterm", "debian-xterm"};
const LiveProgram idleShell{"idle-python3.11", "/usr/bin/idle-python3.11", "idle-python3.11"};
const LiveProgram kateEditor{"kate", "/usr/bin/kate", "org.kde.kate"};
const LiveProgram chromium{"chromium", "/usr/bin/chromium", "chromium"};
const LiveProgram writer{"libreoffice-writer", "/usr/lib/libreoffice/program/libswlo.so", "libreoffice-writer"};
const char *const gtk3Integration = "/usr/lib/libreoffice/program/libvclplug_gtk3lo.so";

struct MorePrograms : LiveBroker {
    MorePrograms() { task = QStringLiteral("more-task"); }
};

} // namespace more_programs

using more_programs::MorePrograms;
using namespace more_programs;

TEST_F(MorePrograms, FirefoxShowsAPageOfAnAllowedOriginAndTakesItsInput)
{
    NEEDS_PACKAGE(firefoxEsr);
    PageServer server(QByteArrayLiteral("<!doctype html><html><head><title>Loading</title></head><body><h1>Probe</h1>"
                                        "<script>document.title='Probe page'</script>"
                                        "<input id=\"name\" aria-label=\"Your name\" oninput=\"document.title='Typed '+this.value\">"
                                        "<button onclick=\"document.title='Pressed'\">Press me</button></body></html>"));
    // Gecko turns its accessibility on for the bus, and this one asks for it too.
    qputenv("GNOME_ACCESSIBILITY", "1");
    startBroker();
    firefoxProfile();
    const auto window = launch(firefoxEsr, {QStringLiteral("about:blank")});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(firefoxEsr.desktopId, {server.origin()}));
    // On a busy machine its window shows long before it takes an address from another start:
    // once its first page is on the bus it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ax->pageURL(window->handle).has_value(); }, 60000));
    // The task opens its page in the running browser, as an agent does.
    const auto opened = call(QStringLiteral("cu_open_url"), {{QStringLiteral("url"), server.origin() + QStringLiteral("/")},
                                                            {QStringLiteral("app"), QString::fromLatin1(firefoxEsr.desktopId)}});
    EXPECT_NE(statusOf(opened), QStringLiteral("error")) << line(opened).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.gets > 0; }, 60000)) << "Firefox did not load the page: " << line(opened).toStdString();

    // The page is read, not only the address field, once Gecko has it on the bus.
    BrokerResponse seen = observe(firefoxEsr.desktopId);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen = observe(firefoxEsr.desktopId);
            // The page opens in a tab of its own on a busy machine: until Firefox has moved its
            // selection there, the look's address is the blank tab's.
            return statusOf(seen) == u"done" && !refOf(seen, "AXButton", QStringLiteral("Press me")).isEmpty()
                   && member(seen, "url") == ComputerJSON(server.origin() + QStringLiteral("/"));
        },
        20000))
        << line(seen).toStdString();
    EXPECT_NE(member(seen, "nativeAddressOnly"), ComputerJSON(true)) << line(seen).toStdString();
    EXPECT_EQ(member(seen, "url"), ComputerJSON(server.origin() + QStringLiteral("/"))) << line(seen).toStdString();

    // Its controls take input: the field is focused and typed into, the button pressed.
    const QString field = refOf(seen, "AXTextField");
    ASSERT_FALSE(field.isEmpty()) << line(seen).toStdString();
    const auto focused = act(seen, field, "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "Ada"}});
    // Gecko takes a page's text as keys (its InsertText changes nothing there): the page saw it.
    EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    const auto titled = [&](const char *title) {
        return QTest::qWaitFor(
            [&] {
                const auto now = ax->windowInfo(window->handle);
                return now && now->title.startsWith(QString::fromUtf8(title));
            },
            30000);
    };
    EXPECT_TRUE(titled("Typed Ada"));
    const auto again = observe(firefoxEsr.desktopId);
    const auto pressed = act(again, refOf(again, "AXButton", QStringLiteral("Press me")), "press");
    EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    // Its button's action is found by name (Gecko lists none in bulk) and runs the page's script.
    EXPECT_TRUE(titled("Pressed"));

    // A task whose origins leave the page out sees only the address entry, and the sentence
    // names this browser.
    call(QStringLiteral("cu_lease_end"));
    task = QStringLiteral("other-task");
    ASSERT_TRUE(lease(firefoxEsr.desktopId, {QStringLiteral("https://example.org")}));
    const auto refused = observe(firefoxEsr.desktopId);
    EXPECT_TRUE(refOf(refused, "AXButton", QStringLiteral("Press me")).isEmpty()) << line(refused).toStdString();
    if (member(refused, "nativeAddressOnly") == ComputerJSON(true)) {
        EXPECT_TRUE(messageOf(refused).contains(QStringLiteral("After New Tab, Firefox"))) << line(refused).toStdString();
    }
}

TEST_F(MorePrograms, FirefoxShowsAndActsOnlyInTheTabItShows)
{
    NEEDS_PACKAGE(firefoxEsr);
    PageServer first(QByteArrayLiteral("<!doctype html><html><head><title>First</title></head><body>"
                                       "<button onclick=\"document.title='First pressed'\">First button</button></body></html>"));
    PageServer second(QByteArrayLiteral("<!doctype html><html><head><title>Second</title></head><body>"
                                        "<button onclick=\"document.title='Second pressed'\">Second button</button></body></html>"));
    qputenv("GNOME_ACCESSIBILITY", "1");
    startBroker();
    firefoxProfile();
    const auto window = launch(firefoxEsr, {first.origin() + QStringLiteral("/")});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(firefoxEsr.desktopId, {first.origin(), second.origin()}));
    const auto shows = [&](const char *label) {
        BrokerResponse seen = observe(firefoxEsr.desktopId);
        const bool found = QTest::qWaitFor(
            [&] {
                seen = observe(firefoxEsr.desktopId);
                return !refOf(seen, "AXButton", QString::fromLatin1(label)).isEmpty();
            },
            30000);
        EXPECT_TRUE(found) << label << line(seen).toStdString();
        return seen;
    };
    const auto onFirst = shows("First button");

    // The user opens a second tab: only its page is read, the first one's stays in the tree unseen.
    // The look before must stay among the last eight the broker keeps: the tab is awaited by the
    // window's title, and only then looked at, a few times at most (a quiet machine looked often
    // enough while the tab opened to push it out).
    ASSERT_TRUE(QProcess::startDetached(QString::fromLatin1(firefoxEsr.executable), {second.origin() + QStringLiteral("/")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto now = ax->windowInfo(window->handle);
            return now && now->title.startsWith(u"Second");
        },
        30000));
    BrokerResponse onSecond = observe(firefoxEsr.desktopId);
    for (int look = 1; look < 6 && refOf(onSecond, "AXButton", QStringLiteral("Second button")).isEmpty(); ++look) {
        QTest::qWait(1000);
        onSecond = observe(firefoxEsr.desktopId);
    }
    ASSERT_FALSE(refOf(onSecond, "AXButton", QStringLiteral("Second button")).isEmpty()) << line(onSecond).toStdString();
    EXPECT_TRUE(refOf(onSecond, "AXButton", QStringLiteral("First button")).isEmpty()) << line(onSecond).toStdString();

    // The first tab's button, from the look before, is refused now that its tab is not shown.
    const auto pressed = act(onFirst, refOf(onFirst, "AXButton", QStringLiteral("First button")), "press");
    EXPECT_EQ(statusOf(pressed), QStringLiteral("stale")) << line(pressed).toStdString();
    EXPECT_TRUE(messageOf(pressed).contains(QStringLiteral("another tab"))) << line(pressed).toStdString();
    EXPECT_FALSE(QTest::qWaitFor([&] { return ax->windowInfo(window->handle) && ax->windowInfo(window->handle)->title.startsWith(u"First pressed"); }, 1000));
}

TEST_F(MorePrograms, FirefoxCoveredByAnotherWindowStillShowsItsSelectedTabsAllowedPage)
{
    NEEDS_PACKAGE(firefoxEsr);
    NEEDS_PACKAGE(plainXterm);
    PageServer first(QByteArrayLiteral("<!doctype html><html><head><title>First</title></head><body>"
                                       "<button onclick=\"document.title='First pressed'\">First button</button></body></html>"));
    PageServer second(QByteArrayLiteral("<!doctype html><html><head><title>Second</title></head><body>"
                                        "<input aria-label=\"Your name\">"
                                        "<button onclick=\"document.title='Second pressed'\">Second button</button></body></html>"));
    qputenv("GNOME_ACCESSIBILITY", "1");
    startBroker();
    firefoxProfile();
    const auto window = launch(firefoxEsr, {first.origin() + QStringLiteral("/")});
    ASSERT_TRUE(window.has_value());
    const qint64 browser = pid;
    ASSERT_TRUE(lease(firefoxEsr.desktopId, {first.origin(), second.origin()}));
    const auto shows = [&](const char *label) {
        BrokerResponse seen = observe(firefoxEsr.desktopId);
        const bool found = QTest::qWaitFor(
            [&] {
                seen = observe(firefoxEsr.desktopId);
                return !refOf(seen, "AXButton", QString::fromLatin1(label)).isEmpty();
            },
            30000);
        EXPECT_TRUE(found) << label << line(seen).toStdString();
        return seen;
    };
    (void)shows("First button");
    // The user's second tab is the selected one; the name typed into its form is theirs.
    ASSERT_TRUE(QProcess::startDetached(QString::fromLatin1(firefoxEsr.executable), {second.origin() + QStringLiteral("/")}));
    const auto onSecond = shows("Second button");
    const auto focused = act(onSecond, refOf(onSecond, "AXTextField"), "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "Ada"}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();

    // Another window over the whole browser, in front with the focus.
    auto *cover = new QProcess;
    processes.push_back(cover);
    cover->setStandardOutputFile(QProcess::nullDevice());
    cover->setStandardErrorFile(QProcess::nullDevice());
    cover->start(QString::fromLatin1(plainXterm.executable), {QStringLiteral("-geometry"), QStringLiteral("400x150+0+0")});
    ASSERT_TRUE(cover->waitForStarted(5000));
    started.push_back(cover->processId());
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto active = x11->activeWindow();
            return active && x11->pid(*active) == cover->processId();
        },
        30000));

    // The look still reads the selected tab's page, at its allowed address, with what was typed.
    const auto covered = shows("Second button");
    EXPECT_NE(member(covered, "nativeAddressOnly"), ComputerJSON(true)) << line(covered).toStdString();
    EXPECT_FALSE(messageOf(covered).contains(QStringLiteral("outside this task"))) << line(covered).toStdString();
    EXPECT_EQ(member(covered, "url"), ComputerJSON(second.origin() + QStringLiteral("/"))) << line(covered).toStdString();
    EXPECT_TRUE(refOf(covered, "AXButton", QStringLiteral("First button")).isEmpty()) << line(covered).toStdString();
    bool kept = false;
    for (const ComputerJSON &field : elementsOf(covered, "AXTextField"))
        kept = kept || text(field[QStringLiteral("value")]) == u"Ada";
    EXPECT_TRUE(kept) << line(covered).toStdString();
    EXPECT_EQ(second.gets, 1) << "the page was loaded again";

    // Its button is pressed there, without the page loaded again.
    const auto pressed = act(covered, refOf(covered, "AXButton", QStringLiteral("Second button")), "press");
    EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ax->windowInfo(window->handle) && ax->windowInfo(window->handle)->title.startsWith(u"Second pressed"); },
                                30000));
    EXPECT_EQ(second.gets, 1);
    EXPECT_TRUE(answersUserKeys(browser));
}

TEST_F(MorePrograms, ChromiumPageIsReadOrSaidToBeUnexposed)
{
    NEEDS_PACKAGE(chromium);
    PageServer server(QByteArrayLiteral("<!doctype html><html><head><title>Probe page</title></head><body><h1>Probe</h1>"
                                        "<button onclick=\"document.title='Pressed'\">Press me</button></body></html>"));
    startBroker();
    QStringList arguments{QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + QDir::homePath() + QStringLiteral("/chromium")};
    // Its sandbox refuses to start for root.
    if (::geteuid() == 0)
        arguments.append(QStringLiteral("--no-sandbox"));
    arguments.append(server.origin() + QStringLiteral("/"));
    const auto window = launch(chromium, arguments);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.gets > 0; }, 30000));
    ASSERT_TRUE(lease(chromium.desktopId, {server.origin()}));
    // Where it builds its tree for the bus the page is read at its address; where it builds none
    // (Debian's 156 does not take the bus's screen reader flag), the answer says so, without
    // sending the agent to open the address again.
    BrokerResponse seen = observe(chromium.desktopId);
    const bool read = QTest::qWaitFor(
        [&] {
            seen = observe(chromium.desktopId);
            return statusOf(seen) == u"done" && !refOf(seen, "AXButton", QStringLiteral("Press me")).isEmpty();
        },
        15000);
    if (read) {
        EXPECT_EQ(member(seen, "url"), ComputerJSON(server.origin() + QStringLiteral("/"))) << line(seen).toStdString();
    } else {
        EXPECT_TRUE(messageOf(seen).contains(QStringLiteral("shows no web page to accessibility"))) << line(seen).toStdString();
        EXPECT_FALSE(messageOf(seen).contains(QStringLiteral("open_url"))) << line(seen).toStdString();
    }
}

TEST_F(MorePrograms, WriterWithItsGtk3IntegrationTakesTypedTextInItsDocument)
{
    NEEDS_PACKAGE(writer);
    if (!QFile::exists(QString::fromLatin1(gtk3Integration))) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the Debian package libreoffice-gtk3 is missing";
        GTEST_SKIP() << "needs the Debian package libreoffice-gtk3";
    }
    qputenv("SAL_USE_VCLPLUGIN", "gtk3");
    startBroker();
    // The profile (in the test's own folders) shows no tip at the start.
    const QString profile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/libreoffice/4/user");
    ASSERT_TRUE(QDir().mkpath(profile));
    QFile settings(profile + QStringLiteral("/registrymodifications.xcu"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
    settings.close();
    ASSERT_TRUE(lease(writer.desktopId));
    // Opened as the agent opens it, through its desktop entry; its splash is not its window.
    const auto opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(writer.desktopId)}});
    if (const auto running = adapters.apps->running(QString::fromLatin1(writer.desktopId)))
        started.push_back(running->pid);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    BrokerResponse seen = observe(writer.desktopId);
    EXPECT_NE(member(seen, "accessible"), ComputerJSON(false)) << line(seen).toStdString();
    // The paragraph the caret is in is the document's text area, focused.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen = observe(writer.desktopId);
            for (const ComputerJSON &e : elementsOf(seen, "AXTextArea")) {
                if (e[QStringLiteral("focused")] && *e[QStringLiteral("focused")] == ComputerJSON(true))
                    return true;
            }
            return false;
        },
        30000))
        << line(seen).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "Dear reader"}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    EXPECT_EQ(member(typed, "verified"), ComputerJSON(true)) << line(typed).toStdString();

    // Calc opened meanwhile shows its window from Writer's process: it is running, known by its
    // window's class. (Its sheet is not observed here.)
    const auto writerProcess = adapters.apps->running(QString::fromLatin1(writer.desktopId));
    ASSERT_TRUE(writerProcess.has_value());
    if (!QFile::exists(QStringLiteral("/usr/lib/libreoffice/program/libsclo.so"))) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the Debian package libreoffice-calc is missing";
        GTEST_SKIP() << "needs the Debian package libreoffice-calc for its Calc part";
    }
    QProcess calc;
    calc.setStandardOutputFile(QProcess::nullDevice());
    calc.setStandardErrorFile(QProcess::nullDevice());
    calc.start(QStringLiteral("libreoffice"), {QStringLiteral("--calc")});
    ASSERT_TRUE(calc.waitForStarted(5000));
    std::optional<RunningAppInfo> sheets;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            sheets = adapters.apps->running(QStringLiteral("libreoffice-calc"));
            return sheets.has_value();
        },
        30000));
    if (sheets) {
        EXPECT_EQ(sheets->pid, writerProcess->pid);
    }
    calc.waitForFinished(10000);
}

TEST_F(MorePrograms, XtermTakesTypedTextAsKeysAfterApprovalWithCharactersItsLayoutLacks)
{
    NEEDS_PACKAGE(plainXterm);
    // xterm reads UTF-8 in a UTF-8 locale; the test display's keyboard is the US layout.
    qputenv("LC_ALL", "C.UTF-8");
    startBroker();
    ASSERT_TRUE(lease(plainXterm.desktopId));
    const auto opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(plainXterm.desktopId)}});
    if (const auto running = adapters.apps->running(QString::fromLatin1(plainXterm.desktopId)))
        started.push_back(running->pid);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    const auto seen = observe(plainXterm.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();

    // No element, no focus to find: the text goes as keys to the window once the user approves.
    const QString out = QDir::homePath() + QStringLiteral("/typed.txt");
    const auto asked = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), QStringLiteral("echo typed-by-marl > '") + out + "'\n"}});
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).toStdString();
    const auto typed = approve(asked);
    EXPECT_EQ(statusOf(typed), QStringLiteral("uncertain")) << line(typed).toStdString();
    EXPECT_TRUE(messageOf(typed).contains(QStringLiteral("as keys"))) << line(typed).toStdString();
    const auto written = [&](const QByteArray &wanted) {
        return QTest::qWaitFor(
            [&] {
                QFile file(out);
                return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == wanted;
            },
            15000);
    };
    EXPECT_TRUE(written("typed-by-marl"));

    // Characters the US layout has no key for go through a key lent to each, then given back.
    const QString words = QStringLiteral("ÄÖÜ 日本");
    const auto askedAgain = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), QStringLiteral("echo '") + words + "' > '" + out + "'\n"}});
    ASSERT_EQ(statusOf(askedAgain), QStringLiteral("needs_approval")) << line(askedAgain).toStdString();
    const auto typedAgain = approve(askedAgain);
    EXPECT_EQ(statusOf(typedAgain), QStringLiteral("uncertain")) << line(typedAgain).toStdString();
    EXPECT_FALSE(messageOf(typedAgain).contains(QStringLiteral("no key for a character"))) << line(typedAgain).toStdString();
    EXPECT_TRUE(written(words.toUtf8()));
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    const auto lentKeys = [&] {
        xcb_connection_t *c = x11->connection();
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr);
        int found = 0;
        if (reply) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply); ++i)
                found += syms[i] == 0x00c4 || syms[i] == 0x010065e5; // Ä, 日
            std::free(reply);
        }
        return found;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return lentKeys() == 0; }, 10000));
    qunsetenv("LC_ALL");
}

TEST_F(MorePrograms, IdleOnTkIsOpenedSeenWithoutAProcessHintAndAsksBeforeItRunsCode)
{
    NEEDS_PACKAGE(idleShell);
    startBroker();
    ASSERT_TRUE(lease(idleShell.desktopId));
    const auto opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(idleShell.desktopId)}});
    if (const auto running = adapters.apps->running(QString::fromLatin1(idleShell.desktopId)))
        started.push_back(running->pid);
    ASSERT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
    const auto seen = observe(idleShell.desktopId);
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_EQ(member(seen, "accessible"), ComputerJSON(false)) << line(seen).toStdString();
    const ComputerJSON shown = member(seen, "window");
    EXPECT_TRUE(text(shown[QStringLiteral("title")]).contains(QStringLiteral("Shell"))) << line(seen).toStdString();

    // Its shell runs what it is given: every input waits for the user, as a terminal's does.
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "print(6*7)"}});
    EXPECT_EQ(statusOf(typed), QStringLiteral("needs_approval")) << line(typed).toStdString();
    const auto entered = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    EXPECT_EQ(statusOf(entered), QStringLiteral("needs_approval")) << line(entered).toStdString();
}

TEST_F(MorePrograms, KateTakesTypedTextInItsEditor)
{
    NEEDS_PACKAGE(kateEditor);
    startBroker();
    const QString file = QDir::homePath() + QStringLiteral("/notes.txt");
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("first line\n");
    notes.close();
    const auto window = launch(kateEditor, {QStringLiteral("-n"), file});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(kateEditor.desktopId));
    BrokerResponse seen = observe(kateEditor.desktopId);
    QString editor;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen = observe(kateEditor.desktopId);
            editor = refOf(seen, "AXTextArea");
            return !editor.isEmpty();
        },
        20000))
        << line(seen).toStdString();
    ASSERT_FALSE(editor.isEmpty());
    // A code editor asks before every input, as a terminal does. Its documents panel keeps a
    // hidden cell that still reads focused; the editor, showing and focused after the click, is
    // the one that takes the keys.
    const auto asked = act(seen, editor, "focus");
    ASSERT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).toStdString();
    const auto focused = approve(asked);
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto askedToType = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "typed "}});
    ASSERT_EQ(statusOf(askedToType), QStringLiteral("needs_approval")) << line(askedToType).toStdString();
    const auto typed = approve(askedToType);
    EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
    EXPECT_EQ(member(typed, "verified"), ComputerJSON(true)) << line(typed).toStdString();
}

TEST_F(MorePrograms, FirefoxPageButtonClickedByPointRightAfterTypingIsClicked)
{
    NEEDS_PACKAGE(firefoxEsr);
    PageServer server(QByteArrayLiteral("<!doctype html><html><head><title>Probe page</title></head><body><h1>Probe</h1>"
                                        "<input id=\"name\" aria-label=\"Your name\" oninput=\"document.title='Typed '+this.value\">"
                                        "<p><button onclick=\"document.title='Pressed '+(++window.presses)\">Press me</button></p>"
                                        "<script>window.presses=0</script></body></html>"));
    qputenv("GNOME_ACCESSIBILITY", "1");
    startBroker();
    firefoxProfile();
    const auto window = launch(firefoxEsr, {server.origin() + QStringLiteral("/")});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(firefoxEsr.desktopId, {server.origin()}));
    const auto pressMe = [](const BrokerResponse &r) { return !refOf(r, "AXButton", QStringLiteral("Press me")).isEmpty(); };
    const auto titled = [&](const QString &title) {
        return QTest::qWaitFor(
            [&] {
                const auto now = ax->windowInfo(window->handle);
                return now && now->title.startsWith(title);
            },
            30000);
    };
    // Gecko updating its page after the typed text answered its window at the button's centre
    // one time in five, and the button a moment later.
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const auto seen = observeUntil(firefoxEsr.desktopId, pressMe);
        ASSERT_TRUE(pressMe(seen)) << line(seen).toStdString();
        const auto focused = act(seen, refOf(seen, "AXTextField"), "focus");
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "ab"}});
        ASSERT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
        // The button's place, as the agent reads it off the screenshot.
        const auto shot = observe(firefoxEsr.desktopId, {{QStringLiteral("screenshot"), true}});
        ASSERT_EQ(statusOf(shot), QStringLiteral("done")) << line(shot).toStdString();
        const ComputerJSON image = member(shot, "screenshot");
        ASSERT_TRUE(image.objectValue()) << line(shot).toStdString();
        const auto frame = ax->windowInfo(window->handle);
        ASSERT_TRUE(frame.has_value());
        const AXTreeRead read = ax->readTree(window->handle, qint32(pid), {});
        const AXTreeItem *button = find(read, QStringLiteral("AXButton"), QStringLiteral("Press me"));
        ASSERT_TRUE(button && button->info.frame);
        const QPointF centre = button->info.frame->center();
        const auto clicked = call(QStringLiteral("cu_click_point"),
                                  {{QStringLiteral("screenshotId"), *image[QStringLiteral("id")]},
                                   {QStringLiteral("x"), ComputerJSON::number((centre.x() - frame->frame.left()) / frame->frame.width())},
                                   {QStringLiteral("y"), ComputerJSON::number((centre.y() - frame->frame.top()) / frame->frame.height())}});
        ASSERT_EQ(statusOf(clicked), QStringLiteral("done")) << line(clicked).toStdString();
        EXPECT_TRUE(titled(QStringLiteral("Pressed %1").arg(round)));
        EXPECT_TRUE(answersUserKeys());
    }
}

TEST_F(MorePrograms, KateTakesTypedTextRightAfterEachFocusOnABusyMachine)
{
    NEEDS_PACKAGE(kateEditor);
    // Kate answers late beside busy loops: the focus event of a click reaches Marl after the focus
    // is confirmed, and a search for the focus runs long.
    const BusyMachine busy;
    ASSERT_GT(busy.loops(), 0u);
    startBroker();
    const QString file = QDir::homePath() + QStringLiteral("/busy-notes.txt");
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("first line\n");
    notes.close();
    const auto window = launch(kateEditor, {QStringLiteral("-n"), file});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(kateEditor.desktopId));
    BrokerResponse seen;
    QString editor;
    const auto lookForEditor = [&] {
        return QTest::qWaitFor(
            [&] {
                seen = observe(kateEditor.desktopId);
                editor = refOf(seen, "AXTextArea");
                return !editor.isEmpty();
            },
            60000);
    };
    // A code editor asks before every input.
    const auto yes = [&](const BrokerResponse &asked) {
        EXPECT_EQ(statusOf(asked), QStringLiteral("needs_approval")) << line(asked).toStdString();
        return approve(asked);
    };
    // Typed right after each focus, the second time after the focus was in its search bar.
    for (const char *words : {"typed ", "again "}) {
        SCOPED_TRACE(words);
        // The search bar opening moves the editor while Kate lays itself out: the agent looks
        // again at a control that moved.
        BrokerResponse focused;
        (void)QTest::qWaitFor(
            [&] {
                if (!lookForEditor())
                    return true;
                focused = yes(act(seen, editor, "focus"));
                return !messageOf(focused).startsWith(QStringLiteral("The approved control changed or moved."));
            },
            60000);
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        const auto typed = yes(call(QStringLiteral("cu_type"), {{QStringLiteral("text"), words}}));
        EXPECT_EQ(statusOf(typed), QStringLiteral("done")) << line(typed).toStdString();
        EXPECT_EQ(member(typed, "verified"), ComputerJSON(true)) << line(typed).toStdString();
        if (QByteArray(words) == "again ")
            break;
        const auto find = yes(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+f"}}));
        ASSERT_EQ(statusOf(find), QStringLiteral("done")) << line(find).toStdString();
        // The bar has opened below the editor, which it made shorter, and its field has the focus.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                seen = observe(kateEditor.desktopId);
                const auto editors = elementsOf(seen, "AXTextArea");
                return !editors.empty() && editors.front()[QStringLiteral("focused")]
                       && *editors.front()[QStringLiteral("focused")] == ComputerJSON(false);
            },
            30000))
            << line(seen).toStdString();
    }
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("first line\n")) << "nothing is saved";
}
