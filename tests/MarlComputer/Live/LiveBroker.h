#pragma once
// The base of the live cases that drive programs through the broker: the broker over the live
// adapters, the programs a case starts (ended by the tear-down), requests with the case's task,
// and the check that a program still answers its user.
#include "BrokerReplies.h"
#include "LiveFixture.h"

#include "Adapters/ComputerPolicy.h"
#include "Broker/ComputerBroker.h"
#include "Broker/ComputerCoding.h"
#include "Operations/ComputerOperations.h"

#include "FakeLogind.h"

#include <QFile>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace marl::testing {

// A Debian program a live case drives.
struct LiveProgram {
    const char *package;    // its package, listed in tools/debian-packages.txt
    const char *executable; // what launch() runs; where it is missing the case is skipped
    const char *desktopId;  // its id in the catalog
    QStringList arguments{}; // what launch(program) starts it with
    // Where the package ships no desktop entry, the name of the one the case writes for it.
    const char *entryName = nullptr;
};

struct LiveBroker : ::testing::Test {
    void TearDown() override
    {
        broker.reset();
        adapters = {};
        for (const qint64 p : started) {
            if (p > 1)
                ::kill(pid_t(p), SIGTERM);
        }
        for (QProcess *p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
            }
            p->waitForFinished(2000);
            delete p;
        }
        processes.clear();
        started.clear();
        logind.reset();
        ComputerPolicy::setEnvironment({});
    }

    // Whether the program can run here; a case that cannot is skipped (never in CI, which
    // installs every package of the list).
    static bool available(const LiveProgram &program) { return QFile::exists(QString::fromLatin1(program.executable)); }

    // The live adapters (logind on the case's bus), the catalog from the desktop entries, and a
    // broker over them with the operations.
    void startBroker()
    {
        logind = std::make_unique<FakeLogind>();
        adapters = ComputerAdapters::live(std::make_shared<PostedInputClock>(), QDBusConnection::sessionBus());
        ComputerPolicy::refreshCatalog({});
        ax = dynamic_cast<LiveAccessibility *>(adapters.ax.get());
        BrokerConfiguration configuration(QStringLiteral("test"), [] { return ComputerAppSettings().allowed(); });
        broker = std::make_unique<ComputerBroker>(adapters, configuration);
        installComputerOperations(*broker);
    }

    // The program's desktop entry: its package's, else one the case writes (`entryName`).
    static QString entryOf(const LiveProgram &program)
    {
        const QString shipped = QStringLiteral("/usr/share/applications/") + QString::fromLatin1(program.desktopId) + QStringLiteral(".desktop");
        if (QFile::exists(shipped) || !program.entryName)
            return shipped;
        const QString name = QString::fromUtf8(program.entryName);
        const QString entry = TestDesktop::writeEntry(QString::fromLatin1(program.desktopId), name, {});
        QFile file(entry);
        if (file.open(QIODevice::WriteOnly))
            file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + QByteArray(program.executable)
                       + "\nCategories=Qt;Development;\n");
        return entry;
    }

    // Starts the program as its desktop entry would (in `environment`, the case's own when
    // empty; its address space bounded to `memory` bytes when given) and waits for its accessible
    // window; `pid` is its process. A large program's first start on a loaded machine takes
    // longer than one wait, and LibreOffice ends with 81 once it has made a new profile, asking
    // to be started again.
    std::optional<AXWindowInfo> launch(const LiveProgram &program, const QStringList &arguments,
                                       QProcessEnvironment environment = {}, rlim_t memory = 0)
    {
        auto *process = new QProcess;
        processes.push_back(process);
        if (environment.isEmpty())
            environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entryOf(program));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        process->setProcessEnvironment(environment);
        if (memory > 0) {
            process->setChildProcessModifier([memory] {
                const rlimit limit{memory, memory};
                ::setrlimit(RLIMIT_AS, &limit);
            });
        }
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        for (int start = 0; start < 2; ++start) {
            process->start(QString::fromLatin1(program.executable), arguments);
            if (!process->waitForStarted(5000))
                return std::nullopt;
            pid = process->processId();
            for (int i = 0; i < 6 && process->state() != QProcess::NotRunning; ++i) {
                if (auto window = waitForWindow(*ax, pid, {}, [process] { return process->state() == QProcess::NotRunning; }))
                    return window;
            }
            if (process->state() != QProcess::NotRunning || process->exitCode() != 81)
                break;
        }
        return std::nullopt;
    }
    std::optional<AXWindowInfo> launch(const LiveProgram &program) { return launch(program, program.arguments); }

    // The program `cu_open_app` started, ended with the case.
    void adopt(const char *desktopId)
    {
        if (const auto running = adapters.apps->running(QString::fromLatin1(desktopId)))
            started.push_back(running->pid);
    }

    // A request of the case's task.
    BrokerResponse call(const QString &op, ComputerJSON::Object params = {})
    {
        params.emplace(QStringLiteral("taskId"), task);
        return run(broker->handle(BrokerRequest{QStringLiteral("r"), op, ComputerJSON(std::move(params))}));
    }
    bool lease(const QStringList &apps, const QStringList &origins = {})
    {
        ComputerJSON::Array appList;
        for (const QString &a : apps)
            appList.push_back(a);
        ComputerJSON::Object params{{QStringLiteral("apps"), std::move(appList)}};
        if (!origins.isEmpty()) {
            ComputerJSON::Array list;
            for (const QString &o : origins)
                list.push_back(o);
            params.emplace(QStringLiteral("origins"), std::move(list));
        }
        const auto leased = call(QStringLiteral("cu_lease_start"), std::move(params));
        EXPECT_EQ(statusOf(leased), QStringLiteral("done")) << line(leased).toStdString();
        return statusOf(leased) == u"done";
    }
    bool lease(const char *app, const QStringList &origins = {}) { return lease(QStringList{QString::fromLatin1(app)}, origins); }
    BrokerResponse observe(const QString &app, ComputerJSON::Object extra = {})
    {
        extra.emplace(QStringLiteral("app"), app);
        return call(QStringLiteral("cu_observe"), std::move(extra));
    }
    BrokerResponse observe(const char *app, ComputerJSON::Object extra = {}) { return observe(QString::fromLatin1(app), std::move(extra)); }
    BrokerResponse act(const BrokerResponse &seen, const QString &ref, const char *action)
    {
        return call(QStringLiteral("cu_act"), {{QStringLiteral("snapshotId"), member(seen, "snapshotId")},
                                               {QStringLiteral("ref"), ref},
                                               {QStringLiteral("action"), QString::fromLatin1(action)}});
    }
    // The user's yes to an answer that asks for it.
    BrokerResponse approve(const BrokerResponse &asked)
    {
        const ComputerJSON approval = member(asked, "approval");
        const ComputerJSON *id = approval[QStringLiteral("approvalId")];
        return call(QStringLiteral("cu_approve"), {{QStringLiteral("approvalId"), id ? *id : ComputerJSON()}});
    }
    // The answer, approved first where the program asks before every input (a terminal).
    BrokerResponse approved(BrokerResponse asked) { return statusOf(asked) == u"needs_approval" ? approve(asked) : asked; }

    // Observes until `shown` holds (a menu opening, a dialog mapping), at most `ms`; the last look.
    BrokerResponse observeUntil(const QString &app, const std::function<bool(const BrokerResponse &)> &shown, int ms = 30000)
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
    BrokerResponse observeUntil(const char *app, const std::function<bool(const BrokerResponse &)> &shown, int ms = 30000)
    {
        return observeUntil(QString::fromLatin1(app), shown, ms);
    }

    // Presses a menu bar's item by its label once a look shows it, looking again while the answer
    // is stale, as an agent does: a program still laying out its menu bar on a loaded machine
    // moves the item between the look and the press.
    BrokerResponse pressMenu(const char *app, const QString &label, int tries = 5)
    {
        BrokerResponse pressed;
        for (int i = 0; i < tries; ++i) {
            const auto seen = observeUntil(app, [&](const BrokerResponse &r) { return !refOf(r, "AXMenuItem", label).isEmpty(); });
            pressed = act(seen, refOf(seen, "AXMenuItem", label), "press");
            if (statusOf(pressed) != u"stale")
                break;
        }
        return pressed;
    }

    static QString text(const ComputerJSON *value) { return value && value->string() ? *value->string() : QString(); }
    static ComputerJSON resultOf(const BrokerResponse &r) { return r.result() ? ComputerJSON(*r.result()) : ComputerJSON(); }
    // The elements of an observation with this role, and this label when one is given.
    static std::vector<ComputerJSON> elementsOf(const ComputerJSON &observation, const char *role, const QString &label = {})
    {
        std::vector<ComputerJSON> out;
        const ComputerJSON *elements = observation[QStringLiteral("elements")];
        if (!elements || !elements->arrayValue())
            return out;
        for (const ComputerJSON &e : *elements->arrayValue()) {
            if (text(e[QStringLiteral("role")]) == QString::fromLatin1(role) && (label.isEmpty() || text(e[QStringLiteral("label")]) == label))
                out.push_back(e);
        }
        return out;
    }
    static std::vector<ComputerJSON> elementsOf(const BrokerResponse &seen, const char *role, const QString &label = {})
    {
        return elementsOf(resultOf(seen), role, label);
    }
    static QString refOf(const ComputerJSON &observation, const char *role, const QString &label = {})
    {
        const auto found = elementsOf(observation, role, label);
        return found.empty() ? QString() : text(found.front()[QStringLiteral("ref")]);
    }
    static QString refOf(const BrokerResponse &seen, const char *role, const QString &label = {}) { return refOf(resultOf(seen), role, label); }

    // Whether the program (`pid` unless another is given) still answers its user: a key of the keyboard pressed and let go (by
    // another client's XTest, as a person's own key arrives) and then its accessible application
    // answering a question, within `ms`. A GTK 3 program held inside an action Marl ran stops
    // for good at such a key (its key listener waits on the bus it cannot read).
    bool answersUserKeys(qint64 process = 0, int ms = 30000) const
    {
        if (process == 0)
            process = pid;
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        constexpr quint8 shift = 50; // Shift_L on the test display's layout
        xcb_test_fake_input(c, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        const auto bus = AtspiBus::shared();
        const auto application = bus ? bus->application(process) : std::nullopt;
        return application && QTest::qWaitFor(
                   [&] { return bus->call(*application, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"), {}, 5000).ok(); },
                   ms);
    }

    TestDesktop desktop;
    std::unique_ptr<FakeLogind> logind;
    ComputerAdapters adapters;
    LiveAccessibility *ax = nullptr;
    std::unique_ptr<ComputerBroker> broker;
    std::vector<QProcess *> processes; // started by launch()
    std::vector<qint64> started;       // other processes the case ends (SIGTERM)
    qint64 pid = 0;                    // the process launch() started last
    QString task = QStringLiteral("live-task");
};

} // namespace marl::testing

// Skips a case whose program's package is not installed here (fails in CI, which has them all).
#define NEEDS_PACKAGE(program)                                                                                         \
    do {                                                                                                               \
        ASSERT_TRUE(desktop.ready()) << desktop.problem().toStdString();                                               \
        if (!available(program)) {                                                                                     \
            if (qEnvironmentVariableIsSet("CI"))                                                                       \
                FAIL() << "the Debian package " << (program).package << " is missing";                                \
            GTEST_SKIP() << "needs the Debian package " << (program).package;                                          \
        }                                                                                                              \
    } while (0)
