// Requests through the broker that must stay inside what the task names and say what a program
// does not show: LibreOffice Calc beside Writer in one process, a PDF in atril (with its page
// entry's widget name), gnumeric's sheet and a GTK 3 dialog's unnamed field. Each test needs its program's package
// (tools/debian-packages.txt); only where it is absent is it skipped, and never in CI. After every
// action the program is checked to answer its user's own key.
#include "LiveBroker.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

using namespace marl;
using namespace marl::testing;
using namespace std::chrono_literals;

// Named, not anonymous: the live sources are compiled together.
namespace program_scope {

const LiveProgram writer{"libreoffice-writer", "/usr/lib/libreoffice/program/soffice.bin", "libreoffice-writer"};
const LiveProgram calc{"libreoffice-calc", "/usr/lib/libreoffice/program/libsclo.so", "libreoffice-calc"};
const LiveProgram atril{"atril", "/usr/bin/atril", "atril"};
const LiveProgram gnumeric{"gnumeric", "/usr/bin/gnumeric", "gnumeric"};
const LiveProgram mousepadSettings{"mousepad", "/usr/bin/mousepad", "org.xfce.mousepad-settings", {QStringLiteral("--preferences")}};
const LiveProgram terminalSettings{"xfce4-terminal", "/usr/bin/xfce4-terminal", "xfce4-terminal-settings",
                                   {QStringLiteral("--disable-server"), QStringLiteral("--preferences")}};
const char *const officeStarter = "/usr/lib/libreoffice/program/soffice";
const char *const gtk3Integration = "/usr/lib/libreoffice/program/libvclplug_gtk3lo.so";

// The memory a LibreOffice under test may take: a reader that makes it build without bound ends
// it here, not the machine.
constexpr rlim_t officeMemory = rlim_t(3) << 30;

struct ProgramScope : LiveBroker {
    static QString titleOf(const BrokerResponse &seen) { return text(member(seen, "window")[QStringLiteral("title")]); }

    // A LibreOffice profile of the test's own, without its first-start tip.
    static bool officeProfile(const QTemporaryDir &folder)
    {
        QDir().mkpath(folder.filePath(QStringLiteral("user")));
        QFile settings(folder.filePath(QStringLiteral("user/registrymodifications.xcu")));
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
        return true;
    }
};

// A PDF of two pages of plain text, each line its own text, in the standard Helvetica.
QByteArray twoPagePdf()
{
    const std::vector<QStringList> pages{
        {QStringLiteral("Quarterly report"), QStringLiteral("Revenue grew by nine percent."), QStringLiteral("Page one ends here.")},
        {QStringLiteral("Second page heading"), QStringLiteral("The second page has its own text.")},
    };
    std::vector<QByteArray> objects{"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {}};
    QByteArray kids;
    for (const QStringList &lines : pages) {
        QByteArray content = "BT /F1 18 Tf 72 720 Td";
        for (const QString &l : lines)
            content += " (" + l.toLatin1() + ") Tj 0 -28 Td";
        content += " ET";
        objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
        const QByteArray contentId = QByteArray::number(objects.size());
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contentId
                          + " 0 R /Resources << /Font << /F1 1 0 R >> >> >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pages.size()) + " >>";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root " + QByteArray::number(objects.size())
           + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace program_scope

using program_scope::ProgramScope;
namespace sc = program_scope;

TEST_F(ProgramScope, CalcsLeaseNeitherListsNorTypesIntoTheWriterWindowOfItsProcess)
{
    NEEDS_PACKAGE(sc::writer);
    NEEDS_PACKAGE(sc::calc);
    if (!QFile::exists(QString::fromLatin1(sc::gtk3Integration))) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the Debian package libreoffice-gtk3 is missing";
        GTEST_SKIP() << "needs the Debian package libreoffice-gtk3";
    }
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid() && officeProfile(profile));
    const QString installation = QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString();
    startBroker();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its GTK 3 integration is what exposes it to accessibility here.
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    const auto writerWindow = launch(sc::writer, {QStringLiteral("--writer"), QStringLiteral("--norestore"), QStringLiteral("--nologo"), installation},
                                     environment, sc::officeMemory);
    ASSERT_TRUE(writerWindow.has_value());
    const qint64 office = pid;

    // Calc opened from the menu of the desktop: a second start hands it to the running process.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    second.start(QString::fromLatin1(sc::officeStarter), {QStringLiteral("--calc"), QStringLiteral("--nologo"), installation});
    ASSERT_TRUE(second.waitForStarted(5000));
    std::optional<AXWindowInfo> calcWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const AXWindowInfo &w : ax->windows(qint32(office))) {
                if (w.title.contains(QStringLiteral("Calc")))
                    calcWindow = w;
            }
            return calcWindow.has_value();
        },
        60000));
    second.waitForFinished(30000);
    const auto sheets = adapters.apps->running(QString::fromLatin1(sc::calc.desktopId));
    ASSERT_TRUE(sheets.has_value());
    ASSERT_EQ(sheets->pid, office);

    // Writer is brought in front, its document holding the keyboard focus.
    const auto x11 = X11Windows::desktop();
    ASSERT_TRUE(x11);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            (void)ax->raise(writerWindow->handle);
            const auto active = x11->activeWindow();
            return active && x11->title(*active).contains(QStringLiteral("Writer"));
        },
        30000));
    const auto writerText = [&] {
        const auto focused = ax->focusedElement(qint32(office));
        return focused ? ax->stringValue(*focused).value_or(QString()) : QString();
    };
    ASSERT_TRUE(lease(sc::calc.desktopId));

    // The look is of Calc's window; Writer's is neither shown nor listed.
    const auto seen = observeUntil(sc::calc.desktopId, [&](const BrokerResponse &r) { return !refOf(r, "AXCell", QStringLiteral("A1")).isEmpty(); });
    ASSERT_EQ(statusOf(seen), QStringLiteral("done")) << line(seen).toStdString();
    EXPECT_TRUE(titleOf(seen).contains(QStringLiteral("Calc"))) << line(seen).toStdString();
    const ComputerJSON windows = member(seen, "windows");
    ASSERT_TRUE(windows.arrayValue());
    for (const ComputerJSON &w : *windows.arrayValue())
        EXPECT_FALSE(text(w[QStringLiteral("title")]).contains(QStringLiteral("Writer"))) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys(office));

    // With Writer's document focused, typing and keys are refused, saying Writer is in front.
    const auto refused = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "4242"}});
    EXPECT_EQ(statusOf(refused), QStringLiteral("stale")) << line(refused).toStdString();
    EXPECT_TRUE(messageOf(refused).startsWith(QStringLiteral("LibreOffice Writer is in front"))) << line(refused).toStdString();
    const auto key = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    EXPECT_EQ(statusOf(key), QStringLiteral("stale")) << line(key).toStdString();
    EXPECT_FALSE(writerText().contains(QStringLiteral("4242")));
    EXPECT_TRUE(answersUserKeys(office));

    // Calc's cell focused through the look takes the number; Writer's document still has none of it.
    const auto again = observeUntil(sc::calc.desktopId, [&](const BrokerResponse &r) { return !refOf(r, "AXCell", QStringLiteral("A1")).isEmpty(); });
    const auto focused = act(again, refOf(again, "AXCell", QStringLiteral("A1")), "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    BrokerResponse typed;
    // Calc takes a moment to come forward on a busy machine: until then the answer is the refusal.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "4242"}});
            return statusOf(typed) == u"done" || statusOf(typed) == u"uncertain";
        },
        20000))
        << line(typed).toStdString();
    const auto entered = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    EXPECT_EQ(statusOf(entered), QStringLiteral("done")) << line(entered).toStdString();
    const auto cellShows = [&](const BrokerResponse &r) {
        for (const ComputerJSON &cell : elementsOf(r, "AXCell", QStringLiteral("A1"))) {
            if (text(cell[QStringLiteral("value")]).contains(QStringLiteral("4242")))
                return true;
        }
        return false;
    };
    const auto read = observeUntil(sc::calc.desktopId, cellShows);
    EXPECT_TRUE(cellShows(read)) << line(read).toStdString();
    EXPECT_TRUE(answersUserKeys(office));

    // A lease for Writer sees Writer's window, without the number.
    call(QStringLiteral("cu_lease_end"));
    task = QStringLiteral("writer-task");
    ASSERT_TRUE(lease(sc::writer.desktopId));
    const auto words = observe(sc::writer.desktopId);
    EXPECT_TRUE(titleOf(words).contains(QStringLiteral("Writer"))) << line(words).toStdString();
    EXPECT_FALSE(line(words).contains(QStringLiteral("4242"))) << line(words).toStdString();
    EXPECT_TRUE(answersUserKeys(office));
}

TEST_F(ProgramScope, AtrilShowsTheTextOfThePagesOnTheScreenAndNoWidgetNamesAsLabels)
{
    NEEDS_PACKAGE(sc::atril);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sc::twoPagePdf());
    file.close();
    startBroker();
    const auto window = launch(sc::atril, {pdf});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(sc::atril.desktopId));
    const auto pageShows = [&](const BrokerResponse &r, const char *number, const char *line) {
        for (const ComputerJSON &page : elementsOf(r, "AXStaticText", QString::fromLatin1(number))) {
            if (text(page[QStringLiteral("value")]).contains(QString::fromLatin1(line)))
                return true;
        }
        return false;
    };

    // The first page is on the screen: its text is listed, the second page's is not.
    const auto seen = observeUntil(sc::atril.desktopId, [&](const BrokerResponse &r) { return pageShows(r, "Page 1", "Revenue grew by nine percent."); });
    EXPECT_TRUE(pageShows(seen, "Page 1", "Revenue grew by nine percent.")) << line(seen).toStdString();
    EXPECT_FALSE(line(seen).contains(QStringLiteral("The second page has its own text."))) << line(seen).toStdString();
    // Its page entry is not labelled by its widget's name.
    EXPECT_FALSE(line(seen).contains(QStringLiteral("page-label-entry"))) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // Its next page, pressed through the look, shows the second page's text.
    const QString next = refOf(seen, "AXButton", QStringLiteral("Next"));
    ASSERT_FALSE(next.isEmpty()) << line(seen).toStdString();
    const auto pressed = act(seen, next, "press");
    EXPECT_EQ(statusOf(pressed), QStringLiteral("done")) << line(pressed).toStdString();
    const auto turned = observeUntil(sc::atril.desktopId, [&](const BrokerResponse &r) { return pageShows(r, "Page 2", "The second page has its own text."); });
    EXPECT_TRUE(pageShows(turned, "Page 2", "The second page has its own text.")) << line(turned).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(ProgramScope, GnumericSaysItsCellsAreNotReadableAndTakesTextInItsFormulaBar)
{
    NEEDS_PACKAGE(sc::gnumeric);
    startBroker();
    const auto window = launch(sc::gnumeric, {});
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    ASSERT_TRUE(lease(sc::gnumeric.desktopId));

    // The sheet has the focus and shows nothing to accessibility: the look says so.
    const auto opaque = [](const BrokerResponse &r) { return messageOf(r).contains(QStringLiteral("exposes none of its content")); };
    const auto seen = observeUntil(sc::gnumeric.desktopId, opaque);
    EXPECT_TRUE(opaque(seen)) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // Typing into the sheet is refused, naming the fields there are: the name box and the formula bar.
    const auto refused = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    EXPECT_EQ(statusOf(refused), QStringLiteral("stale")) << line(refused).toStdString();
    EXPECT_TRUE(messageOf(refused).contains(QStringLiteral("a field showing \"A1\""))) << line(refused).toStdString();
    EXPECT_TRUE(messageOf(refused).contains(QStringLiteral("an empty field"))) << line(refused).toStdString();
    EXPECT_TRUE(answersUserKeys());

    // The formula bar takes the number and Return enters it: the name box moves on to A2.
    const auto fields = elementsOf(seen, "AXTextField");
    QString formula;
    for (const ComputerJSON &f : fields) {
        if (text(f[QStringLiteral("value")]).isEmpty())
            formula = text(f[QStringLiteral("ref")]);
    }
    ASSERT_FALSE(formula.isEmpty()) << line(seen).toStdString();
    const auto focused = act(seen, formula, "focus");
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto typed = call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "42"}});
    EXPECT_TRUE(statusOf(typed) == u"done" || statusOf(typed) == u"uncertain") << line(typed).toStdString();
    const auto entered = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}});
    EXPECT_EQ(statusOf(entered), QStringLiteral("done")) << line(entered).toStdString();
    const auto moved = [](const BrokerResponse &r) {
        for (const ComputerJSON &f : elementsOf(r, "AXTextField")) {
            if (text(f[QStringLiteral("value")]) == u"A2")
                return true;
        }
        return false;
    };
    const auto after = observeUntil(sc::gnumeric.desktopId, moved);
    EXPECT_TRUE(moved(after)) << line(after).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(ProgramScope, MousepadsPreferencesNameTheirNumberFieldByTheCheckBoxBesideIt)
{
    NEEDS_PACKAGE(sc::mousepadSettings);
    startBroker();
    const auto window = launch(sc::mousepadSettings);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(sc::mousepadSettings.desktopId));
    // The margin's column is an unnamed spin button after its check box: it reads as a person
    // reads it, and the check box stays listed for itself.
    const auto labelled = [](const BrokerResponse &r) {
        return !elementsOf(r, "AXIncrementor", QStringLiteral("Long line margin at column:")).empty();
    };
    const auto seen = observeUntil(sc::mousepadSettings.desktopId, labelled);
    EXPECT_TRUE(labelled(seen)) << line(seen).toStdString();
    EXPECT_FALSE(elementsOf(seen, "AXCheckBox", QStringLiteral("Long line margin at column:")).empty()) << line(seen).toStdString();
    EXPECT_FALSE(elementsOf(seen, "AXStaticText", QStringLiteral("Display")).empty()) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(ProgramScope, TheTerminalsPreferencesListEachFieldWithTheLabelOnItsLeft)
{
    NEEDS_PACKAGE(sc::terminalSettings);
    startBroker();
    const auto window = launch(sc::terminalSettings);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(sc::terminalSettings.desktopId));
    // Its fields come before their labels in its tree, and its combo boxes are named by the item
    // they show: each is read with the label a person reads on its left, once.
    const auto field = [](const BrokerResponse &r, const char *role, const char *label, const char *value) {
        for (const ComputerJSON &e : elementsOf(r, role, QString::fromUtf8(label))) {
            if (text(e[QStringLiteral("value")]) == QString::fromUtf8(value))
                return true;
        }
        return false;
    };
    // A loaded machine may cut a walk short of a label: the look is asked until it reads whole.
    const auto whole = [&](const BrokerResponse &r) {
        return field(r, "AXTextField", "Initial title:", "Terminal") && field(r, "AXTextField", "Custom command:", "")
            && field(r, "AXTextField", "Working directory:", "") && member(r, "truncated") != ComputerJSON(true);
    };
    const auto seen = observeUntil(sc::terminalSettings.desktopId, whole, 60000);
    EXPECT_TRUE(field(seen, "AXTextField", "Initial title:", "Terminal")) << line(seen).toStdString();
    EXPECT_TRUE(field(seen, "AXPopUpButton", "Dynamically-set title:", "Goes after initial title")) << line(seen).toStdString();
    EXPECT_TRUE(field(seen, "AXTextField", "Custom command:", "")) << line(seen).toStdString();
    // The check box that turns its directory on names that field and stays itself.
    EXPECT_TRUE(field(seen, "AXTextField", "Working directory:", "")) << line(seen).toStdString();
    EXPECT_FALSE(elementsOf(seen, "AXCheckBox", QStringLiteral("Working directory:")).empty()) << line(seen).toStdString();
    EXPECT_TRUE(elementsOf(seen, "AXStaticText", QStringLiteral("Initial title:")).empty()) << line(seen).toStdString();
    EXPECT_FALSE(elementsOf(seen, "AXStaticText", QStringLiteral("Title")).empty()) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(ProgramScope, MousepadsMarginSpinButtonTakesTypedTextAndASetValue)
{
    NEEDS_PACKAGE(sc::mousepadSettings);
    startBroker();
    const auto window = launch(sc::mousepadSettings);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(lease(sc::mousepadSettings.desktopId));
    const char *app = sc::mousepadSettings.desktopId;
    const QString label = QStringLiteral("Long line margin at column:");
    const auto spinOf = [&](const BrokerResponse &r) {
        const auto found = elementsOf(r, "AXIncrementor", label);
        return found.empty() ? std::optional<ComputerJSON>() : std::optional(found.front());
    };
    auto seen = observeUntil(app, [&](const BrokerResponse &r) { return spinOf(r).has_value(); });
    ASSERT_TRUE(spinOf(seen)) << line(seen).toStdString();
    // The spin button counts only while its check box is on.
    const auto enabled = [&](const BrokerResponse &r) {
        const auto spin = spinOf(r);
        const ComputerJSON *on = spin ? (*spin)[QStringLiteral("enabled")] : nullptr;
        return on && *on == ComputerJSON(true);
    };
    if (!enabled(seen)) {
        const auto checked = approved(act(seen, refOf(seen, "AXCheckBox", label), "press"));
        ASSERT_EQ(statusOf(checked), QStringLiteral("done")) << line(checked).toStdString();
        EXPECT_TRUE(answersUserKeys());
        seen = observeUntil(app, enabled);
        ASSERT_TRUE(enabled(seen)) << line(seen).toStdString();
    }
    const auto valueOf = [&](const BrokerResponse &r) {
        const auto spin = spinOf(r);
        return spin ? text((*spin)[QStringLiteral("value")]) : QString();
    };

    // Its value is set, and the program keeps it.
    // Settings ask the user before every input; the test says yes.
    const auto set = approved(call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                                     {QStringLiteral("ref"), text((*spinOf(seen))[QStringLiteral("ref")])},
                                                     {QStringLiteral("action"), QStringLiteral("set_value")},
                                                     {QStringLiteral("text"), QStringLiteral("90")}}));
    ASSERT_EQ(statusOf(set), QStringLiteral("done")) << line(set).toStdString();
    EXPECT_TRUE(answersUserKeys());
    seen = observeUntil(app, [&](const BrokerResponse &r) { return valueOf(r).toDouble() == 90; });
    EXPECT_EQ(valueOf(seen).toDouble(), 90) << line(seen).toStdString();

    // Focused, it takes typed text as a field does, and Return enters it.
    const auto focused = approved(act(seen, text((*spinOf(seen))[QStringLiteral("ref")]), "focus"));
    ASSERT_EQ(statusOf(focused), QStringLiteral("done")) << line(focused).toStdString();
    const auto all = approved(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+a"}}));
    ASSERT_EQ(statusOf(all), QStringLiteral("done")) << line(all).toStdString();
    const auto typed = approved(call(QStringLiteral("cu_type"), {{QStringLiteral("text"), "72"}}));
    ASSERT_TRUE(statusOf(typed) == u"done" || statusOf(typed) == u"uncertain") << line(typed).toStdString();
    EXPECT_FALSE(messageOf(typed).contains(QStringLiteral("not a text field"))) << line(typed).toStdString();
    EXPECT_TRUE(answersUserKeys());
    const auto entered = approved(call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "return"}}));
    EXPECT_EQ(statusOf(entered), QStringLiteral("done")) << line(entered).toStdString();
    seen = observeUntil(app, [&](const BrokerResponse &r) { return valueOf(r).toDouble() == 72; });
    EXPECT_EQ(valueOf(seen).toDouble(), 72) << line(seen).toStdString();
    EXPECT_TRUE(answersUserKeys());
}
