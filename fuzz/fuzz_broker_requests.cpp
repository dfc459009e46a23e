// fuzz-libs: MarlComputer
// The socket's frames as a connected connector sends them: the first line is its hello, checked
// against the server's token as the socket does; every later line is handed, as the socket would
// after an accepted hello, to a broker over a fake desktop (an editor with a form), so the
// operations' parameter rules, leases and approvals are reached and not only the gate. Every
// request gets one answer, and what goes back stays one line.
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Fakes/FakeAdapters.h"
#include "Broker/BrokerProtocol.h"
#include "Broker/BrokerToken.h"
#include "Broker/ComputerBroker.h"
#include "Broker/LineFramer.h"
#include "Operations/ComputerOperations.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace marl;

const QString editor = QStringLiteral("org.example.Editor");
const QString mail = QStringLiteral("org.example.Mail");
constexpr qint32 editorPid = 4100;

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

AXElementInfo control(const char *role, const char *label, QRectF frame, std::vector<QString> actions = {})
{
    AXElementInfo info;
    info.role = QString::fromLatin1(role);
    info.label = QString::fromUtf8(label);
    info.enabled = true;
    info.frame = frame;
    info.actions = std::move(actions);
    return info;
}

void addElement(FakeComputer &fake, int parent, int id, AXElementInfo info)
{
    fake.ax->infos[id] = info;
    fake.ax->parents[id] = parent;
    fake.ax->owners[id] = editorPid;
    fake.ax->trees[editorPid].items.push_back(AXTreeItem{FakeAccessibility::handle(id), info, true});
    if (info.frame)
        fake.ax->hits.push_back({*info.frame, id, editorPid});
}

// The editor's window (1) with a name field (10), a Save button (11) and a password field (12).
void arrangeDesktop(FakeComputer &fake)
{
    fake.apps->runningApps[editor] = RunningAppInfo{editor, editorPid, QStringLiteral("Editor")};
    fake.apps->front = fake.apps->runningApps[editor];
    const AXWindowInfo window{FakeAccessibility::handle(1), QStringLiteral("Draft"), QRectF(100, 100, 800, 600), false};
    fake.ax->windowInfos[1] = window;
    fake.ax->infos[1] = control("AXWindow", "Draft", window.frame);
    fake.ax->owners[1] = editorPid;
    fake.ax->windowLists[editorPid].push_back(1);
    fake.ax->targetWindows[editorPid] = window;
    fake.ax->mainWindows[editorPid] = 1;
    fake.ax->focusedWindows[editorPid] = 1;
    AXElementInfo name = control("AXTextField", "Name", QRectF(150, 150, 200, 24));
    name.value = QString();
    name.focusSettable = name.valueSettable = true;
    addElement(fake, 1, 10, name);
    addElement(fake, 1, 11, control("AXButton", "Save", QRectF(150, 200, 80, 30), {QStringLiteral("AXPress")}));
    AXElementInfo password = control("AXTextField", "Password", QRectF(150, 250, 200, 24));
    password.secure = true;
    password.valueSettable = true;
    addElement(fake, 1, 12, password);
    fake.ax->focusedElements[editorPid] = 10;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_broker_requests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    static const bool catalog = [] {
        ComputerPolicy::setEnvironment({[](const auto &, const auto &) {
                                            return std::vector<ComputerPolicy::CatalogApp>{
                                                {editor, QStringLiteral("Editor"), {}, {}, false},
                                                {mail, QStringLiteral("Mail"), {QStringLiteral("Post")}, {}, false},
                                            };
                                        },
                                        [] { return std::optional<QString>(); }});
        return true;
    }();
    (void)catalog;

    FakeComputer fake;
    arrangeDesktop(fake);
    BrokerConfiguration configuration(QStringLiteral("1.4.0"), [] { return std::set<QString>{editor, mail}; });
    configuration.requiresActionApproval = size > 0 && (data[0] & 1);
    auto broker = std::make_unique<ComputerBroker>(fake.adapters(), configuration);
    installComputerOperations(*broker);
    broker->setEventHandler([](const BrokerEvent::Value &) {});

    LineFramer framer(BrokerProtocol::maxLineBytes);
    const auto lines = framer.append(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!lines)
        return 0;
    std::vector<QCoro::Task<BrokerResponse>> running;
    bool first = true;
    for (const QByteArray &line : *lines) {
        const auto frame = BrokerProtocol::parse(line);
        if (!frame)
            continue;
        if (std::exchange(first, false)) {
            // The gate, fuzzed as it stands: whatever it says, the rest goes behind it.
            if (const auto *hello = std::get_if<HelloFrame>(&*frame)) {
                const auto refusal = BrokerProtocol::checkHello(hello->version, hello->token, token, true);
                if (!refusal != (hello->version == BrokerProtocol::version && BrokerToken::matches(hello->token, token)))
                    __builtin_trap();
                continue;
            }
        }
        if (const auto *request = std::get_if<BrokerRequest>(&*frame)) {
            running.push_back(broker->handle(*request));
            settle();
            fake.clock->virtualClock.advance(std::chrono::milliseconds(700));
            settle();
        }
    }
    // Time passes for what still waits, then the broker goes: every request is answered.
    fake.clock->virtualClock.advance(std::chrono::seconds(60));
    settle();
    broker.reset();
    settle();
    for (auto &task : running) {
        if (!task.isReady())
            __builtin_trap();
        const BrokerResponse response = QCoro::waitFor(std::move(task));
        const QByteArray out = BrokerProtocol::responseLine(QStringLiteral("r"), response);
        if (out.indexOf('\n') != out.size() - 1)
            __builtin_trap();
    }
    return 0;
}
