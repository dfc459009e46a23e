/*
 * Reads this process's own accessibility tree through AtspiBus and records where keyboard focus
 * went. ready() finds the application's root and subscribes to focus changes; walk(), find() and
 * focused() call it first, while read(), children() and description() rely on the caller having
 * done so. Questions about elements go through offMainThread(), because the answers come from the
 * thread that asks: blocking it would leave each question unanswered until its timeout.
 * stateChanged() only stores references, and focusEvents() and focusEventName() ask for the names
 * later.
 */
#include "BusReader.h"

#include "Adapters/Linux/AtspiRoles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <future>

using namespace std::chrono_literals;

namespace marl::test {

namespace {

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
constexpr int timeoutMs = 2000;

// A question to the bus that this very process answers: asked on another thread while this one
// goes on serving it.
template <typename F>
auto offMainThread(F call)
{
    // The async policy is required: a deferred future never reports ready from wait_for, so the
    // loop below would not end.
    auto future = std::async(std::launch::async, std::move(call));
    // Serving events here can run slots of this object, stateChanged() among them, while the
    // worker is still busy.
    while (future.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}

BusReader::Node readNode(AtspiBus &bus, const AtspiRef &ref)
{
    // Each question that fails leaves its field at the default, so an element that has gone reads
    // as an empty name, role 0, no states and no text.
    BusReader::Node node;
    node.ref = ref;
    if (const AtspiReply name = bus.property(ref, accessible, QStringLiteral("Name"), timeoutMs); name.ok() && !name.arguments.isEmpty())
        node.name = AtspiValue::unwrap(name.arguments.constFirst()).toString();
    if (const AtspiReply role = bus.call(ref, accessible, QStringLiteral("GetRole"), {}, timeoutMs); role.ok() && !role.arguments.isEmpty())
        node.role = role.arguments.constFirst().toUInt();
    if (const AtspiReply state = bus.call(ref, accessible, QStringLiteral("GetState"), {}, timeoutMs); state.ok() && !state.arguments.isEmpty())
        node.states = AtspiValue::states(state.arguments.constFirst()).value_or(0);
    const AtspiReply interfaces = bus.call(ref, accessible, QStringLiteral("GetInterfaces"), {}, timeoutMs);
    // Asking for the interfaces first keeps "no Text interface" (text unset) apart from "empty
    // text" (an empty string).
    if (interfaces.ok() && !interfaces.arguments.isEmpty() && AtspiValue::strings(interfaces.arguments.constFirst()).contains(textInterface)) {
        // An end offset of -1 means up to the end of the text.
        const AtspiReply text = bus.call(ref, textInterface, QStringLiteral("GetText"), {0, -1}, timeoutMs);
        if (text.ok() && !text.arguments.isEmpty())
            node.text = text.arguments.constFirst().toString();
    }
    return node;
}

std::vector<AtspiRef> childrenOf(AtspiBus &bus, const AtspiRef &ref)
{
    const AtspiReply children = bus.call(ref, accessible, QStringLiteral("GetChildren"), {}, timeoutMs);
    return children.ok() && !children.arguments.isEmpty() ? AtspiValue::refs(children.arguments.constFirst()) : std::vector<AtspiRef>{};
}

// Depth first, as a reader reads: each element before its children, showing ones only.
void walkFrom(AtspiBus &bus, const AtspiRef &ref, int depth, std::vector<std::pair<int, BusReader::Node>> &out)
{
    // Bounds a huge or endless tree. The check comes before the append, so the list can reach 4001
    // entries; after that, remaining siblings return at once.
    if (out.size() > 4000)
        return;
    BusReader::Node node = readNode(bus, ref);
    // The root (depth 0) and its direct children (depth 1) are kept whether showing or not. From
    // depth 2 on, an element that isn't showing is dropped together with its whole subtree.
    if (depth > 1 && !node.has(AtspiState::showing))
        return;
    out.emplace_back(depth, node);
    for (const AtspiRef &child : childrenOf(bus, ref))
        walkFrom(bus, child, depth + 1, out);
}

} // namespace

BusReader::BusReader() : m_bus(AtspiBus::shared()) {}

bool BusReader::ready()
{
    if (m_root)
        return true;
    if (!m_bus) {
        m_problem = QStringLiteral("the accessibility bus cannot be reached");
        return false;
    }
    const qint64 pid = QCoreApplication::applicationPid();
    // The application may register on the bus some time after it starts, so the lookup repeats
    // until it succeeds or spinUntil's default limit of ten seconds runs out. On failure m_root
    // stays empty and a later ready() tries again.
    spinUntil([&] {
        m_root = offMainThread([&] { return m_bus->application(pid); });
        return m_root.has_value();
    });
    if (!m_root) {
        m_problem = QStringLiteral("this application is not on the accessibility bus");
        return false;
    }
    // The empty service and path match any sender, so stateChanged() has to filter by the root's
    // service. Focus changes before this point are not recorded.
    m_bus->connection().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                                this, SLOT(stateChanged(QDBusMessage)));
    offMainThread([&] {
        m_bus->registerEvent(QStringLiteral("object:state-changed:focused"));
        m_bus->registerEvent(QStringLiteral("focus:"));
        return true;
    });
    return true;
}

BusReader::Node BusReader::read(const AtspiRef &ref)
{
    return offMainThread([&] { return readNode(*m_bus, ref); });
}

std::vector<BusReader::Node> BusReader::children(const AtspiRef &ref)
{
    // Direct children only, and unlike walk() it includes those that aren't showing.
    return offMainThread([&] {
        std::vector<Node> nodes;
        for (const AtspiRef &child : childrenOf(*m_bus, ref))
            nodes.push_back(readNode(*m_bus, child));
        return nodes;
    });
}

QString BusReader::description(const AtspiRef &ref)
{
    return offMainThread([&] {
        const AtspiReply reply = m_bus->property(ref, accessible, QStringLiteral("Description"), timeoutMs);
        return reply.ok() && !reply.arguments.isEmpty() ? AtspiValue::unwrap(reply.arguments.constFirst()).toString() : QString();
    });
}

std::vector<BusReader::Node> BusReader::walk()
{
    if (!ready())
        return {};
    std::vector<std::pair<int, Node>> all;
    // The worker writes to a local by reference, which holds because offMainThread() doesn't
    // return before the worker is done.
    offMainThread([&] {
        walkFrom(*m_bus, *m_root, 0, all);
        return true;
    });
    std::vector<Node> nodes;
    for (auto &[depth, node] : all)
        nodes.push_back(std::move(node));
    return nodes;
}

std::optional<BusReader::Node> BusReader::find(const QString &name, std::optional<quint32> role)
{
    // The whole tree is read before the first comparison, so each find() costs a full walk.
    for (Node &node : walk())
        if (node.name == name && (!role || node.role == *role))
            return node;
    return std::nullopt;
}

std::optional<BusReader::Node> BusReader::focused()
{
    if (!ready())
        return std::nullopt;
    std::vector<std::pair<int, Node>> all;
    offMainThread([&] {
        walkFrom(*m_bus, *m_root, 0, all);
        return true;
    });
    std::optional<std::pair<int, Node>> deepest;
    // Depth 0 is left out, and the strict comparison keeps the earlier of two equals: with focused
    // elements at depths 3, 5 and 5, the first one at 5 wins.
    for (auto &entry : all)
        if (entry.first > 0 && entry.second.has(AtspiState::focused) && (!deepest || entry.first > deepest->first))
            deepest = entry;
    return deepest ? std::optional(deepest->second) : std::nullopt;
}

std::vector<QString> BusReader::focusEvents()
{
    // A copy, since stateChanged() may append to m_focusPaths on this thread while the worker
    // iterates.
    const std::vector<AtspiRef> paths = m_focusPaths;
    return offMainThread([&] {
        std::vector<QString> names;
        // An element that no longer answers adds an empty name, so positions still match the
        // events.
        for (const AtspiRef &ref : paths)
            names.push_back(readNode(*m_bus, ref).name);
        return names;
    });
}

QString BusReader::focusEventName(std::size_t event)
{
    if (event >= m_focusPaths.size())
        return {};
    const AtspiRef ref = m_focusPaths.at(event);
    return offMainThread([&] { return readNode(*m_bus, ref).name; });
}

bool BusReader::spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    // The condition is tested before the deadline, so it gets one try even with a zero limit. The
    // deadline isn't looked at while done() runs, so a slow condition can overrun it.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void BusReader::stateChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    // The first argument names the state and the second is 1 when it was gained, 0 when lost; only
    // gains within this application count.
    if (m_root && message.service() == m_root->service && args.size() >= 2 && args.at(0).toString() == u"focused" && args.at(1).toInt() == 1)
        m_focusPaths.push_back({message.service(), message.path()});
}

} // namespace marl::test
