/*
 * Builds a simulated desktop and a broker that acts on it, so a test can send requests and check
 * both the answers and the input they caused. SetUp installs an application catalogue and makes
 * the broker; the test then adds applications, windows and elements to the fakes, and sends
 * requests through run, lease or observe. Each request is a coroutine driven to its end by turning
 * the Qt event loop and moving a virtual clock, so no test sleeps. Broker events collect in one
 * list for later counting, and static helpers read fields out of responses.
 */
#pragma once

#include "Adapters/ComputerPolicy.h"
#include "Adapters/Fakes/FakeAdapters.h"
#include "Broker/ComputerBroker.h"
#include "Broker/ComputerCoding.h"
#include "Operations/ComputerOperations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>

namespace marl::testing {

inline const QString editor = QStringLiteral("org.example.Editor");
inline const QString files = QStringLiteral("org.example.Files");
inline const QString browser = QStringLiteral("org.example.Browser");
inline const QString mail = QStringLiteral("org.example.Mail");
inline const QString terminal = QStringLiteral("org.example.Terminal");
// Two applications of one office process.
inline const QString sheets = QStringLiteral("org.example.Sheets");
inline const QString words = QStringLiteral("org.example.Words");
inline const QString own = QStringLiteral("com.marlworks.marl.mac");
inline const QString taskId = QStringLiteral("task-1");

inline constexpr qint32 editorPid = 101;
inline constexpr qint32 filesPid = 202;
inline constexpr qint32 browserPid = 303;
inline constexpr qint32 mailPid = 404;
inline constexpr qint32 terminalPid = 505;
// One process id serves two bundle ids. Running applications are keyed by bundle id, but windows
// and trees by pid, so what is added for either application lands in the same lists.
inline constexpr qint32 officePid = 606;

inline void settle()
{
    // A resumed coroutine can post further events, so one pass may not reach the end of a chain.
    // The fixed count also ends when handlers keep posting.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

inline AXElementInfo control(const char *role, const char *label, QRectF frame, std::vector<QString> actions = {})
{
    AXElementInfo info;
    info.role = QString::fromLatin1(role);
    info.label = QString::fromUtf8(label);
    info.enabled = true;
    info.frame = frame;
    info.actions = std::move(actions);
    return info;
}

inline AXElementInfo textField(const char *label, QRectF frame, const char *value = "")
{
    // No actions are passed, so the field offers no AXPress; it can only be focused or given a
    // value.
    AXElementInfo info = control("AXTextField", label, frame);
    info.value = QString::fromUtf8(value);
    info.focusSettable = true;
    info.valueSettable = true;
    return info;
}

// A broker with every operation installed, over fakes arranged as a desktop: applications with
// windows, each window's elements in a tree the walk reports.
class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using ComputerPolicy::AppRole;
        ComputerPolicy::setEnvironment({[](const auto &, const auto &) {
                                            // Both arguments are ignored, so the catalogue is the
                                            // same whatever is installed on the machine running
                                            // the tests.
                                            return std::vector<ComputerPolicy::CatalogApp>{
                                                {files, QStringLiteral("Files"), {}, {}, false, {AppRole::fileManager}},
                                                {browser, QStringLiteral("Browser"), {}, {}, true, {AppRole::defaultBrowser}},
                                                {editor, QStringLiteral("Editor"), {}, {}, false, {}},
                                                {mail, QStringLiteral("Mail"), {}, {}, false, {AppRole::mail}},
                                                {terminal, QStringLiteral("Terminal"), {}, {}, false, {AppRole::terminal}},
                                                {sheets, QStringLiteral("Sheets"), {}, {}, false, {}},
                                                {words, QStringLiteral("Words"), {}, {}, false, {}},
                                                {own, QStringLiteral("Marl"), {}, {}, false, {}},
                                            };
                                        },
                                        {}});
        makeBroker();
    }
    void TearDown() override
    {
        // The broker goes first, while the event list its handler writes to still exists: events
        // is declared after broker, so plain member destruction would remove the list before the
        // broker.
        broker.reset();
        settle();
        // The environment is not part of the fixture and would outlive it, carrying this catalogue
        // into the next test.
        ComputerPolicy::setEnvironment({});
    }

    // A test may call this again after changing approvals or finder, which are read only here. The
    // fakes, the audit log and the collected events carry over to the new broker.
    void makeBroker()
    {
        // The allowed set is read through the fixture at each call, so a test can change it after
        // the broker is built. The same goes for lead, but not for approvals, which is copied.
        BrokerConfiguration configuration(QStringLiteral("1.4.0"), [this] { return allowed; });
        configuration.requiresActionApproval = approvals;
        configuration.cursorLeadMilliseconds = [this] { return lead; };
        ComputerAdapters adapters = fake.adapters();
        if (finder)
            adapters.finder = finder;
        broker = std::make_unique<ComputerBroker>(adapters, configuration, audit);
        installComputerOperations(*broker);
        broker->setEventHandler([this](const BrokerEvent::Value &event) { events.push_back(event); });
    }

    // The desktop.
    void addApp(const QString &bundleId, qint32 pid, const char *name)
    {
        fake.apps->runningApps[bundleId] = RunningAppInfo{bundleId, pid, QString::fromUtf8(name)};
    }
    RunningAppInfo app(const QString &bundleId) { return fake.apps->runningApps.at(bundleId); }
    // Windows and elements share one id space, since both are stored in infos: a repeated id
    // overwrites the earlier entry. The first window of a pid becomes its target window and later
    // ones do not replace it. That entry is a separate copy, so a test that changes a window's
    // properties has to change both windowInfos and targetWindows.
    void addWindow(qint32 pid, int id, const char *title, QRectF frame)
    {
        const AXWindowInfo window{FakeAccessibility::handle(id), QString::fromUtf8(title), frame, false};
        fake.ax->windowInfos[id] = window;
        fake.ax->infos[id] = control("AXWindow", title, frame);
        fake.ax->owners[id] = pid;
        fake.ax->windowLists[pid].push_back(id);
        if (!fake.ax->targetWindows.contains(pid))
            fake.ax->targetWindows[pid] = window;
    }
    // An element of a window (or of another element), listed by the walk when actionable.
    AXElementInfo &addElement(qint32 pid, int parent, int id, AXElementInfo info, bool listed = true)
    {
        fake.ax->infos[id] = std::move(info);
        fake.ax->parents[id] = parent;
        fake.ax->owners[id] = pid;
        if (listed)
            fake.ax->trees[pid].items.push_back(AXTreeItem{FakeAccessibility::handle(id), fake.ax->infos[id], true});
        return fake.ax->infos[id];
    }
    // The hit test finds the element over its frame.
    void hittable(qint32 pid, int id) { fake.ax->hits.push_back({*fake.ax->infos[id].frame, id, pid}); }
    void focus(qint32 pid, int id)
    {
        // There is one focused element per pid. The focused flag of an element focused earlier is
        // left as it was.
        fake.ax->focusedElements[pid] = id;
        fake.ax->infos[id].focused = true;
    }

    // The editor: a form window (1) with a name field (10), a Save button (11) holding its label
    // (12), a Send button (13) and a password field (14).
    void editorForm()
    {
        addApp(editor, editorPid, "Editor");
        addWindow(editorPid, 1, "Draft", QRectF(100, 100, 800, 600));
        addElement(editorPid, 1, 10, textField("Name", QRectF(150, 150, 200, 24)));
        addElement(editorPid, 1, 11, control("AXButton", "Save", QRectF(150, 200, 80, 30), {QStringLiteral("AXPress")}));
        // Kept out of the walk, so it takes no ref: the listed elements 10, 11, 13 and 14 are e1
        // to e4, and the next one a test lists is e5.
        addElement(editorPid, 11, 12, control("AXStaticText", "Save", QRectF(160, 205, 60, 20)), false);
        addElement(editorPid, 1, 13, control("AXButton", "Send", QRectF(250, 200, 80, 30), {QStringLiteral("AXPress")}));
        AXElementInfo password = textField("Password", QRectF(150, 250, 200, 24));
        password.secure = true;
        // textField stores an empty string, which still counts as a value; the reset leaves none
        // at all.
        password.value.reset();
        addElement(editorPid, 1, 14, password);
        // The order matters, as later entries lie over earlier ones: 12 follows 11, so the point
        // 190,215, inside both frames, finds the label and not the button.
        for (const int id : {10, 11, 12, 13, 14})
            hittable(editorPid, id);
    }

    // Requests.
    QCoro::Task<BrokerResponse> start(const QString &op, ComputerJSON::Object params = {})
    {
        // Filled in only when absent, so a test can act as another task by passing its own taskId.
        if (!params.contains(QStringLiteral("taskId")))
            params.emplace(QStringLiteral("taskId"), taskId);
        return broker->handle(BrokerRequest{QStringLiteral("r1"), op, ComputerJSON(std::move(params))});
    }
    // Runs a request to its end, moving the virtual clock in small steps.
    BrokerResponse run(const QString &op, ComputerJSON::Object params = {}, int limitMs = 60000)
    {
        auto task = start(op, std::move(params));
        return finish(task, limitMs);
    }
    BrokerResponse finish(QCoro::Task<BrokerResponse> &task, int limitMs = 60000)
    {
        // Lets a request that needs no timer finish before the clock moves at all.
        settle();
        // Small steps let the code woken by one timer set its next one before more time passes. An
        // effect due after 300 ms arrives on the 60th step; the limit counts virtual milliseconds.
        for (int waited = 0; !task.isReady() && waited < limitMs; waited += 5)
            advance(5);
        EXPECT_TRUE(task.isReady());
        return QCoro::waitFor(std::move(task));
    }
    void advance(int ms)
    {
        fake.clock->virtualClock.advance(std::chrono::milliseconds(ms));
        settle();
    }
    BrokerResponse lease(ComputerJSON::Array apps, ComputerJSON::Array origins = {}, const QString &task = taskId)
    {
        ComputerJSON::Object params{{QStringLiteral("apps"), std::move(apps)}, {QStringLiteral("taskId"), task}};
        if (!origins.empty())
            params.emplace(QStringLiteral("origins"), std::move(origins));
        auto r = run(QStringLiteral("cu_lease_start"), std::move(params));
        // On failure the whole response is printed, as the status alone would not say why the
        // lease was refused.
        EXPECT_EQ(statusOf(r), QStringLiteral("done")) << line(r).constData();
        return r;
    }
    BrokerResponse observe(const QString &bundleId, ComputerJSON::Object extra = {})
    {
        extra.emplace(QStringLiteral("app"), bundleId);
        return run(QStringLiteral("cu_observe"), std::move(extra));
    }

    static QString statusOf(const BrokerResponse &r) { return r.status() ? rawValue(*r.status()) : QString(); }
    static QString messageOf(const BrokerResponse &r)
    {
        if (const auto *f = r.failure())
            return f->message;
        const auto it = r.result()->find(QStringLiteral("message"));
        return it == r.result()->end() || !it->second.string() ? QString() : *it->second.string();
    }
    // A missing result and a missing name both give a default value, so callers can test its type
    // without checking first. The value is a copy: name it before keeping a pointer into it beyond
    // the statement.
    static ComputerJSON member(const BrokerResponse &r, const char *name)
    {
        if (!r.result())
            return {};
        const auto it = r.result()->find(QString::fromLatin1(name));
        return it == r.result()->end() ? ComputerJSON() : it->second;
    }
    static QString text(const ComputerJSON &value) { return value.string() ? *value.string() : QString(); }
    static QByteArray line(const BrokerResponse &r) { return ComputerCoding::line(r.json(QStringLiteral("r"))); }
    static std::vector<QString> refs(const ComputerJSON &elements)
    {
        std::vector<QString> out;
        // Anything but an array gives an empty list; each entry of an array must have a ref,
        // because it is dereferenced unchecked.
        if (elements.arrayValue()) {
            for (const ComputerJSON &e : *elements.arrayValue())
                out.push_back(text(*e[QStringLiteral("ref")]));
        }
        return out;
    }
    // Counts the cursor events whose cue is of the given type, from the start of the test and
    // across every broker it made.
    template<typename Cue>
    int cues() const
    {
        int n = 0;
        for (const auto &event : events) {
            if (const auto *cursor = std::get_if<BrokerEvent::Cursor>(&event); cursor && std::holds_alternative<Cue>(cursor->cue))
                ++n;
        }
        return n;
    }

    FakeComputer fake;
    // In place of fake.finder when set (before makeBroker).
    std::shared_ptr<FinderFileAccess> finder;
    std::shared_ptr<ComputerAuditLog> audit = std::make_shared<ComputerAuditLog>();
    // Every catalogue application except own.
    std::set<QString> allowed{editor, files, browser, mail, terminal, sheets, words};
    bool approvals = false;
    int lead = 0;
    std::unique_ptr<ComputerBroker> broker;
    std::vector<BrokerEvent::Value> events;
};

} // namespace marl::testing
