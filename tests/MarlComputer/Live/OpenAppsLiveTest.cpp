// cu_open_app on real programs: LibreOffice's Writer opened while its Calc runs, both shown by
// one process. Each case needs its program's packages (tools/debian-packages.txt); only where
// they are absent is it skipped, and never in CI.
#include "LiveBroker.h"

#include <QDir>

using namespace marl;
using namespace marl::testing;

// Named, not anonymous: the live sources are compiled together.
namespace open_apps {

const LiveProgram calc{"libreoffice-calc", "/usr/lib/libreoffice/program/soffice.bin", "libreoffice-calc",
                      {QStringLiteral("--calc"), QStringLiteral("--norestore"), QStringLiteral("--nologo")}};
const LiveProgram writer{"libreoffice-writer", "/usr/lib/libreoffice/program/libswlo.so", "libreoffice-writer"};
const LiveProgram gtk3{"libreoffice-gtk3", "/usr/lib/libreoffice/program/libvclplug_gtk3lo.so", "libreoffice-writer"};

struct OpenApps : LiveBroker {
    OpenApps() { task = QStringLiteral("open-task"); }
    void TearDown() override
    {
        LiveBroker::TearDown();
        qunsetenv("SAL_USE_VCLPLUGIN");
    }

    // LibreOffice with its GTK 3 integration (what exposes it to accessibility here) and a
    // profile in the case's own folders that shows no tip at the start.
    static bool prepareOffice()
    {
        qputenv("SAL_USE_VCLPLUGIN", "gtk3");
        const QString profile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/libreoffice/4/user");
        QFile settings(profile + QStringLiteral("/registrymodifications.xcu"));
        return QDir().mkpath(profile) && settings.open(QIODevice::WriteOnly)
            && settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)") > 0;
    }

    // cu_open_app until it answers with a window, not that the window is still to come (a
    // loaded machine's LibreOffice takes many seconds to show one). Each try opens no more.
    BrokerResponse open(const char *app)
    {
        BrokerResponse opened;
        (void)QTest::qWaitFor(
            [&] {
                opened = call(QStringLiteral("cu_open_app"), {{QStringLiteral("app"), QString::fromLatin1(app)}});
                adopt(app);
                return statusOf(opened) != u"uncertain" || !messageOf(opened).contains(QStringLiteral("has not shown its window yet"));
            },
            90000);
        return opened;
    }
    static QString windowTitleOf(const BrokerResponse &r) { return text(member(r, "window")[QStringLiteral("title")]); }
};

} // namespace open_apps

using open_apps::OpenApps;

TEST_F(OpenApps, WriterOpenedWhileCalcRunsAnswersWithWritersWindow)
{
    for (const LiveProgram *program : {&open_apps::calc, &open_apps::writer, &open_apps::gtk3}) {
        SCOPED_TRACE(program->package);
        NEEDS_PACKAGE(*program);
    }
    ASSERT_TRUE(prepareOffice());
    startBroker();
    ASSERT_TRUE(lease(QStringList{QString::fromLatin1(open_apps::calc.desktopId), QString::fromLatin1(open_apps::writer.desktopId)}));

    // Calc started as its entry starts it, in the profile of the case's folders.
    const auto sheets = launch(open_apps::calc);
    ASSERT_TRUE(sheets.has_value());
    EXPECT_TRUE(sheets->title.contains(QStringLiteral("Calc"))) << sheets->title.toStdString();
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    const auto office = adapters.apps->running(QString::fromLatin1(open_apps::calc.desktopId));
    ASSERT_TRUE(office.has_value());
    EXPECT_TRUE(answersUserKeys());

    // Writer comes from Calc's process; the answer is its own window, never Calc's in front.
    const auto words = open(open_apps::writer.desktopId);
    ASSERT_EQ(statusOf(words), QStringLiteral("done")) << line(words).toStdString();
    EXPECT_TRUE(windowTitleOf(words).contains(QStringLiteral("Writer"))) << line(words).toStdString();
    const auto wordsProcess = adapters.apps->running(QString::fromLatin1(open_apps::writer.desktopId));
    ASSERT_TRUE(wordsProcess.has_value());
    EXPECT_EQ(wordsProcess->pid, office->pid);
    EXPECT_TRUE(answersUserKeys());
}

TEST_F(OpenApps, WriterAskedForWhileOnlyCalcShowsInItsProcessIsLaunched)
{
    for (const LiveProgram *program : {&open_apps::calc, &open_apps::writer, &open_apps::gtk3}) {
        SCOPED_TRACE(program->package);
        NEEDS_PACKAGE(*program);
    }
    ASSERT_TRUE(prepareOffice());
    startBroker();
    const QString calcId = QString::fromLatin1(open_apps::calc.desktopId), writerId = QString::fromLatin1(open_apps::writer.desktopId);
    ASSERT_TRUE(lease(QStringList{calcId, writerId}));

    // LibreOffice started from Writer's entry, Calc then opened in its process, and Writer's
    // window closed: the process still runs "Writer" yet shows only Calc's window.
    const LiveProgram writerFirst{"libreoffice-writer", "/usr/lib/libreoffice/program/soffice.bin", "libreoffice-writer",
                                  {QStringLiteral("--writer"), QStringLiteral("--norestore"), QStringLiteral("--nologo")}};
    const auto words = launch(writerFirst);
    ASSERT_TRUE(words.has_value());
    ASSERT_TRUE(raiseUntilFocused(*ax, pid));
    const auto sheets = open(open_apps::calc.desktopId);
    ASSERT_EQ(statusOf(sheets), QStringLiteral("done")) << line(sheets).toStdString();
    EXPECT_TRUE(windowTitleOf(sheets).contains(QStringLiteral("Calc"))) << line(sheets).toStdString();
    EXPECT_TRUE(answersUserKeys());
    // A loaded machine's LibreOffice answers a look late at times: looked at until it answers.
    const auto words2 = observeUntil(writerId, [](const BrokerResponse &r) { return statusOf(r) == u"done" && messageOf(r).isEmpty(); });
    ASSERT_EQ(statusOf(words2), QStringLiteral("done")) << line(words2).toStdString();
    ASSERT_TRUE(text(member(words2, "window")[QStringLiteral("title")]).contains(QStringLiteral("Writer"))) << line(words2).toStdString();
    // Calc is in front: Writer's document takes the keyboard first, as a person clicks into it.
    const QString page = refOf(words2, "AXTextArea");
    ASSERT_FALSE(page.isEmpty()) << line(words2).toStdString();
    const auto typing = act(words2, page, "focus");
    ASSERT_EQ(statusOf(typing), QStringLiteral("done")) << line(typing).toStdString();
    const auto closed = call(QStringLiteral("cu_key"), {{QStringLiteral("keys"), "cmd+w"}});
    EXPECT_EQ(statusOf(closed), QStringLiteral("done")) << line(closed).toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto windows = ax->windows(qint32(pid));
            return std::none_of(windows.begin(), windows.end(), [](const AXWindowInfo &w) { return w.title.contains(u"Writer"); });
        },
        60000));
    const auto stillRunning = adapters.apps->running(writerId);
    ASSERT_TRUE(stillRunning.has_value());
    EXPECT_TRUE(answersUserKeys());

    // Asked for again, Writer is started and answers with its own window, not Calc's.
    const auto reopened = open(open_apps::writer.desktopId);
    ASSERT_EQ(statusOf(reopened), QStringLiteral("done")) << line(reopened).toStdString();
    EXPECT_TRUE(windowTitleOf(reopened).contains(QStringLiteral("Writer"))) << line(reopened).toStdString();
    EXPECT_TRUE(answersUserKeys());
}
