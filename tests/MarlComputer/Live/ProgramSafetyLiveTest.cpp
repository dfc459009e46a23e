// Requests through the broker that must leave the real program they drive unharmed: GTK 3 menu
// items that open a modal dialog (mousepad, xfce4-terminal, thunar), and LibreOffice Calc's sheet,
// whose table claims 2^31-1 cells. Each test needs its program's package
// (tools/debian-packages.txt); only where it is absent is it skipped, and never in CI.
#include "LiveBroker.h"

#include <QDir>
#include <QTemporaryDir>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

// Named, not anonymous: the live sources are compiled together.
namespace program_safety {

const LiveProgram mousepadEditor{"mousepad", "/usr/bin/mousepad", "org.xfce.mousepad"};
const LiveProgram xfceTerminal{"xfce4-terminal", "/usr/bin/xfce4-terminal", "xfce4-terminal"};
const LiveProgram thunarFiles{"thunar", "/usr/bin/thunar", "thunar"};
const LiveProgram calc{"libreoffice-calc", "/usr/lib/libreoffice/program/soffice.bin", "libreoffice-calc"};

// The memory a LibreOffice under test may take: a reader that makes it build without bound ends
// it here, not the machine.
constexpr rlim_t officeMemory = rlim_t(3) << 30;

struct ProgramSafety : LiveBroker {
    ProgramSafety() { task = QStringLiteral("safety-task"); }

    // Here a press is approved where the program asks for it, and a label matches by its start.
    BrokerResponse act(const BrokerResponse &seen, const QString &ref, const char *action, std::optional<QString> text = {})
    {
        ComputerJSON::Object params{
            {QStringLiteral("snapshotId"), member(seen, "snapshotId")}, {QStringLiteral("ref"), ref}, {QStringLiteral("action"), action}};
        if (text)
            params.emplace(QStringLiteral("text"), *text);
        return approved(call(QStringLiteral("cu_act"), std::move(params)));
    }
    // The first element of the role whose label starts so.
    static std::optional<ComputerJSON> elementOf(const BrokerResponse &seen, const char *role, const QString &label = {})
    {
        const ComputerJSON elements = member(seen, "elements");
        if (!elements.arrayValue())
            return std::nullopt;
        for (const ComputerJSON &e : *elements.arrayValue()) {
            if (text(e[QStringLiteral("role")]) == QString::fromLatin1(role) && text(e[QStringLiteral("label")]).startsWith(label))
                return e;
        }
        return std::nullopt;
    }
    static QString refOf(const BrokerResponse &seen, const char *role, const QString &label = {})
    {
        const auto e = elementOf(seen, role, label);
        return e ? text((*e)[QStringLiteral("ref")]) : QString();
    }
    static QString titleOf(const BrokerResponse &seen) { return text(member(seen, "window")[QStringLiteral("title")]); }

    // Observes until the element shows (a menu opening, a dialog mapping), at most `ms`.
    BrokerResponse until(const char *app, const std::function<bool(const BrokerResponse &)> &shown, int ms = 20000)
    {
        BrokerResponse seen = observe(app);
        (void)QTest::qWaitFor(
            [&] {
                if (shown(seen))
                    return true;
                seen = observe(app);
                return shown(seen);
            },
            ms);
        return seen;
    }

    // Opens the menu of the menu bar and presses its item, then waits for the dialog the item
    // opens: observed, it is a window of its own.
    BrokerResponse openDialog(const LiveProgram &program, const char *menu, const char *item, const QString &mainTitle)
    {
        const BrokerResponse seen = until(program.desktopId, [&](const BrokerResponse &r) { return !refOf(r, "AXMenuItem", QString::fromUtf8(menu)).isEmpty(); });
        const auto opened = act(seen, refOf(seen, "AXMenuItem", QString::fromUtf8(menu)), "press");
        EXPECT_EQ(statusOf(opened), QStringLiteral("done")) << line(opened).toStdString();
        const BrokerResponse listed = until(program.desktopId, [&](const BrokerResponse &r) { return !refOf(r, "AXMenuItem", QString::fromUtf8(item)).isEmpty(); });
        const QString ref = refOf(listed, "AXMenuItem", QString::fromUtf8(item));
        EXPECT_FALSE(ref.isEmpty()) << line(listed).toStdString();
        const auto pressed = act(listed, ref, "press");
        EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
        qInfo().noquote() << "pressed" << line(pressed).left(600);
        return until(program.desktopId, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != mainTitle; });
    }

    // A file chooser the dialog is: a real key in its name field (the key that froze the program
    // when the dialog ran inside the press), the path typed, then its Save button. The chooser as
    // it was when Save was pressed is kept in `pressedOn`.
    void saveInChooser(const LiveProgram &program, const BrokerResponse &dialog, const QString &path)
    {
        const QString name = refOf(dialog, "AXTextField");
        ASSERT_FALSE(name.isEmpty()) << line(dialog).toStdString();
        const auto focused = act(dialog, name, "focus");
        ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
        const auto all = approved(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}}));
        ASSERT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
        const auto typed = approved(call(QStringLiteral("cu_type"), {{QStringLiteral("text"), path}}));
        // On a busy machine the read-back may miss the field's answer; the saved file says whether
        // the path arrived whole.
        ASSERT_TRUE(statusOf(typed) == u"done" || statusOf(typed) == u"uncertain") << line(typed).toStdString();
        // The chooser turns Save off for a moment while it looks the typed folder up.
        BrokerResponse saved = observe(program.desktopId);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto again = observe(program.desktopId);
                const auto save = elementOf(again, "AXButton", QStringLiteral("Save"));
                if (!save || (*save)[QStringLiteral("enabled")] == nullptr || *(*save)[QStringLiteral("enabled")] != ComputerJSON(true))
                    return false;
                pressedOn = line(again);
                saved = act(again, text((*save)[QStringLiteral("ref")]), "press");
                return statusOf(saved) == u"done";
            },
            10000))
            << line(saved).toStdString();
    }

    QString pressedOn;
};

} // namespace program_safety

using program_safety::ProgramSafety;
namespace ps = program_safety;

TEST_F(ProgramSafety, Gtk3MenuItemsThatOpenAModalDialogLeaveTheProgramAnswering)
{
    // Each program's dialog opened from its menu, filled in and confirmed; the program answers
    // after it, and what it was asked to keep is on disk.
    struct Case {
        const LiveProgram *program;
        QStringList arguments;
        const char *menu;
        const char *item;
        const char *file;
    };
    const Case cases[] = {
        {&ps::mousepadEditor, {}, "File", "Save As", "notes.txt"},
        {&ps::xfceTerminal, {QStringLiteral("--disable-server")}, "Terminal", "Save Contents", "shell.txt"},
    };
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program->package);
        NEEDS_PACKAGE(*c.program);
    }
    startBroker();
    const auto leased = call(QStringLiteral("cu_lease_start"),
                             {{QStringLiteral("apps"), ComputerJSON::array({QString::fromLatin1(ps::mousepadEditor.desktopId),
                                                                            QString::fromLatin1(ps::xfceTerminal.desktopId)})}});
    ASSERT_EQ(statusOf(leased), QStringLiteral("done")) << line(leased).toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program->package);
        const auto window = launch(*c.program, c.arguments);
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ax->raise(window->handle) == AXCallResult::success; }, 10000));

        const BrokerResponse dialog = openDialog(*c.program, c.menu, c.item, window->title);
        ASSERT_EQ(statusOf(dialog), QStringLiteral("done")) << line(dialog).toStdString();
        ASSERT_NE(titleOf(dialog), window->title) << line(dialog).toStdString();
        const QString path = scratch.filePath(QString::fromLatin1(c.file));
        saveInChooser(*c.program, dialog, path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 10000))
            << path.toStdString() << " was not saved from " << pressedOn.toStdString();

        // The program still answers: its own window is observed again.
        const auto after = until(c.program->desktopId, [&](const BrokerResponse &r) { return statusOf(r) == u"done" && titleOf(r) != titleOf(dialog); });
        EXPECT_EQ(statusOf(after), QStringLiteral("done")) << line(after).toStdString();
        EXPECT_NE(titleOf(after), titleOf(dialog)) << line(after).toStdString();
    }
}

TEST_F(ProgramSafety, CalcsSheetIsReadInPartWithoutGrowingTheProgram)
{
    NEEDS_PACKAGE(ps::calc);
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    // A profile of the test's own, without its first-start tip.
    QDir().mkpath(profile.filePath(QStringLiteral("user")));
    QFile settings(profile.filePath(QStringLiteral("user/registrymodifications.xcu")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
    settings.close();
    startBroker();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its GTK 3 integration is what exposes it to accessibility here.
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    const auto window = launch(ps::calc,
                               {QStringLiteral("--calc"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                                QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString()},
                               environment, ps::officeMemory);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ax->raise(window->handle) == AXCallResult::success; }, 10000));
    ASSERT_TRUE(lease(ps::calc.desktopId));
    const auto resident = [this] {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &row : status.readAll().split('\n')) {
            if (row.startsWith("VmRSS:"))
                return row.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
        }
        return qint64(-1);
    };

    // The first cell has the focus and is read; the sheet says it is listed in part. On a busy
    // machine a look may miss cells (it says so where reads went unanswered, or it is cut by its
    // time before it reaches the sheet): the agent looks again.
    const auto seen = until(
        ps::calc.desktopId,
        [&](const BrokerResponse &r) { return !refOf(r, "AXCell", QStringLiteral("A1")).isEmpty() && !refOf(r, "AXCell", QStringLiteral("B2")).isEmpty(); },
        60000);
    const qint64 before = resident();
    ASSERT_FALSE(refOf(seen, "AXCell", QStringLiteral("A1")).isEmpty()) << line(seen).toStdString();
    EXPECT_EQ(member(seen, "truncated"), ComputerJSON(true)) << line(seen).toStdString();
    // The cells read are those on the screen, rows below the first among them.
    const auto cells = [&] {
        QStringList out;
        const ComputerJSON elements = member(seen, "elements");
        if (elements.arrayValue()) {
            for (const ComputerJSON &e : *elements.arrayValue()) {
                if (text(e[QStringLiteral("role")]) == u"AXCell")
                    out.append(text(e[QStringLiteral("label")]));
            }
        }
        return out.join(u',').toStdString();
    };
    EXPECT_FALSE(refOf(seen, "AXCell", QStringLiteral("B2")).isEmpty()) << messageOf(seen).toStdString() << " cells: " << cells();

    // A number typed into it (as keys: a cell has no editable text), the entry confirmed, and read back.
    const auto focused = act(seen, refOf(seen, "AXCell", QStringLiteral("A1")), "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "4242"}});
    ASSERT_TRUE(statusOf(typed) == u"done" || statusOf(typed) == u"uncertain") << line(typed).toStdString();
    const auto entered = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    ASSERT_EQ(statusOf(entered), QStringLiteral("done")) << line(entered).toStdString();
    const auto cellShows = [&](const BrokerResponse &r) {
        const auto cell = elementOf(r, "AXCell", QStringLiteral("A1"));
        return cell && (text((*cell)[QStringLiteral("label")]).contains(QStringLiteral("4242"))
                        || text((*cell)[QStringLiteral("value")]).contains(QStringLiteral("4242")));
    };
    const auto read = until(ps::calc.desktopId, cellShows);
    EXPECT_TRUE(cellShows(read)) << line(read).toStdString();

    // Several looks later the program has not grown by more than a few cells' worth, and answers.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(observe(ps::calc.desktopId)), QStringLiteral("done"));
    const qint64 after = resident();
    ASSERT_GT(after, 0) << "LibreOffice ended";
    EXPECT_LT(after - before, qint64(200) << 20) << "grew from " << before << " to " << after;
}
