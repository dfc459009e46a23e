#include "Adapters/Linux/AtspiReader.h"

#include "Adapters/FieldLabels.h"
#include "Adapters/Linux/X11Windows.h"
#include "Windows/X11Desktop.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>

namespace marl {

namespace {

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int relationLabelFor = 1;
constexpr int relationLabelledBy = 2;
// Calls in flight at once. The application answers them one after another, and each call's
// time-out runs from its sending, so a deeper queue would time out its last calls.
constexpr std::size_t maxInFlight = 512;

QString decimal(double value)
{
    if (std::isfinite(value) && std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString trimmedCut(const QString &text, qsizetype limit)
{
    return text.trimmed().left(limit);
}

const std::set<QString> &descendantLabelRoles()
{
    static const std::set<QString> roles{QStringLiteral("AXLink"), QStringLiteral("AXRow"), QStringLiteral("AXCell")};
    return roles;
}

const std::set<QString> &selectionRoles()
{
    static const std::set<QString> roles{QStringLiteral("AXRow"),         QStringLiteral("AXCell"),
                                         QStringLiteral("AXImage"),       QStringLiteral("AXTab"),
                                         QStringLiteral("AXRadioButton"), QStringLiteral("AXMenuItem")};
    return roles;
}

} // namespace

namespace AtspiText {

qint64 toUtf16(const QString &text, qint64 characters)
{
    qint64 units = 0;
    qint64 counted = 0;
    while (counted < characters && units < text.size()) {
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
        ++counted;
    }
    return units + (characters - counted);
}

qint64 toCharacters(const QString &text, qint64 utf16)
{
    qint64 characters = 0;
    qint64 units = 0;
    while (units < utf16 && units < text.size()) {
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
        ++characters;
    }
    return characters + std::max<qint64>(0, utf16 - units);
}

} // namespace AtspiText

AtspiReader::AtspiReader(std::shared_ptr<AtspiBus> bus) : m_bus(std::move(bus)) {}

void AtspiReader::store(Facts &f, unsigned fact, const AtspiReply &reply)
{
    f.read |= fact;
    if (reply.error == AtspiReply::Error::timeout)
        timedOut = true;
    if (!reply.ok() || reply.arguments.isEmpty())
        return;
    const QVariant &first = reply.arguments.constFirst();
    switch (fact) {
    case role:
        if (const auto r = AtspiValue::integer(first))
            f.role = quint32(*r);
        break;
    case states:
        if (const auto s = AtspiValue::states(first)) {
            f.states = *s;
            f.statesRead = true;
        }
        break;
    case name: f.name = AtspiValue::string(first).value_or(QString()).left(4096); break;
    case description: f.description = AtspiValue::string(first).value_or(QString()).left(4096); break;
    case children: {
        f.children = AtspiValue::refs(first);
        break;
    }
    case extents:
        if (const auto r = AtspiValue::rect(first))
            f.extents = QRectF(*r);
        break;
    case actions: f.actions = AtspiValue::actions(first); break;
    case attributes: f.attributes = AtspiValue::attributes(first); break;
    case interfaces: f.interfaces = AtspiValue::strings(first); break;
    case parent: f.parent = AtspiValue::ref(first); break;
    case relations:
        for (auto &[type, targets] : AtspiValue::relations(first)) {
            if (type == relationLabelledBy)
                f.labelledBy.insert(f.labelledBy.end(), targets.begin(), targets.end());
            else if (type == relationLabelFor)
                f.labelFor.insert(f.labelFor.end(), targets.begin(), targets.end());
        }
        break;
    case text:
        if (const auto t = AtspiValue::string(first))
            f.text = *t;
        break;
    case value: f.value = AtspiValue::number(first); break;
    default: break;
    }
}

void AtspiReader::fetch(const std::vector<AtspiRef> &objects, unsigned wanted)
{
    struct Pending {
        AtspiRef object;
        unsigned fact;
        QDBusPendingCall call;
    };
    // The oldest call is finished before the next is sent, so the queue stays full.
    std::deque<Pending> pending;
    // A call lost to its time-out (one of many on a loaded machine) is asked once more, so the
    // walk does not leave a part of the tree out unsaid.
    std::vector<AtspiRef> lost;
    unsigned lostFacts = 0;
    const bool firstTry = !m_retrying;
    const auto finishOldest = [&] {
        Pending &p = pending.front();
        const AtspiReply reply = AtspiBus::finish(p.call);
        if (reply.error == AtspiReply::Error::timeout)
            m_bus->noteTimeout(p.object.service);
        if (firstTry && reply.error == AtspiReply::Error::timeout) {
            if (lost.empty() || lost.back() != p.object)
                lost.push_back(p.object);
            lostFacts |= p.fact;
        } else {
            store(m_facts[p.object], p.fact, reply);
        }
        pending.pop_front();
    };
    // Children are asked for only once their count is known: see fetchChildren.
    if (wanted & children) {
        fetch(objects, wanted & ~children);
        fetchChildren(objects);
        return;
    }
    for (const AtspiRef &object : objects) {
        if (object.isNull())
            continue;
        Facts &f = m_facts[object];
        const unsigned missing = wanted & ~f.read;
        for (unsigned bit = 1; bit <= value; bit <<= 1) {
            if (!(missing & bit))
                continue;
            QDBusPendingCall call = [&]() -> QDBusPendingCall {
                switch (bit) {
                case role: return m_bus->send(object, accessible, QStringLiteral("GetRole"));
                case states: return m_bus->send(object, accessible, QStringLiteral("GetState"));
                case name: return m_bus->sendProperty(object, accessible, QStringLiteral("Name"));
                case description: return m_bus->sendProperty(object, accessible, QStringLiteral("Description"));
                case children: return m_bus->send(object, accessible, QStringLiteral("GetChildren"));
                case extents:
                    // A toolkit that only knows window coordinates is asked in them (it answers the
                    // same, without logging a complaint for every call).
                    return m_bus->send(object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                       {QVariant::fromValue(uint(m_bus->windowRelative(object.service) ? 1 : 0))});
                case actions: return m_bus->send(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
                case attributes: return m_bus->send(object, accessible, QStringLiteral("GetAttributes"));
                case interfaces: return m_bus->send(object, accessible, QStringLiteral("GetInterfaces"));
                case parent: return m_bus->sendProperty(object, accessible, QStringLiteral("Parent"));
                case relations: return m_bus->send(object, accessible, QStringLiteral("GetRelationSet"));
                case text:
                    return m_bus->send(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                       {QVariant::fromValue(0), QVariant::fromValue(-1)});
                default:
                    return m_bus->sendProperty(object, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"));
                }
            }();
            pending.push_back({object, bit, call});
            if (pending.size() >= maxInFlight)
                finishOldest();
        }
    }
    while (!pending.empty())
        finishOldest();
    if (!lost.empty()) {
        // Only the lost facts are still unread, so only they are asked again.
        m_retrying = true;
        fetch(lost, lostFacts);
        m_retrying = false;
    }
}

void AtspiReader::fetchChildren(const std::vector<AtspiRef> &objects)
{
    // First every count, in flight together; then all children of the objects that claim few, and
    // the first few by index of the others, so no application builds an object per cell of a
    // sheet (GetChildren of such a table allocates until the program is killed).
    std::vector<std::pair<AtspiRef, QDBusPendingCall>> counts;
    for (const AtspiRef &object : objects) {
        if (object.isNull())
            continue;
        const Facts &f = m_facts[object];
        if (!(f.read & children) && !f.childCountRead)
            counts.emplace_back(object, m_bus->sendProperty(object, accessible, QStringLiteral("ChildCount")));
    }
    // A count lost to its time-out is asked once more, as the other facts are.
    for (auto &[object, call] : counts) {
        if (AtspiBus::finish(call).error == AtspiReply::Error::timeout)
            call = m_bus->sendProperty(object, accessible, QStringLiteral("ChildCount"));
    }
    for (auto &[object, call] : counts) {
        Facts &f = m_facts[object];
        const AtspiReply reply = AtspiBus::finish(call);
        f.childCountRead = true;
        if (reply.error == AtspiReply::Error::timeout) {
            timedOut = true;
            m_bus->noteTimeout(object.service);
        }
        if (reply.ok() && !reply.arguments.isEmpty())
            f.childCount = AtspiValue::integer(AtspiValue::unwrap(reply.arguments.constFirst()));
        else if (reply.error != AtspiReply::Error::timeout)
            f.childCount = childBound; // no count offered: the whole list, as before
    }
    struct Pending {
        AtspiRef object;
        QDBusPendingCall call;
        bool whole;
    };
    std::deque<Pending> pending;
    const auto finishOldest = [&] {
        Pending &p = pending.front();
        Facts &f = m_facts[p.object];
        const AtspiReply reply = AtspiBus::finish(p.call);
        if (reply.error == AtspiReply::Error::timeout) {
            timedOut = true;
            m_bus->noteTimeout(p.object.service);
        }
        if (p.whole) {
            if (reply.ok() && !reply.arguments.isEmpty())
                f.children = AtspiValue::refs(reply.arguments.constFirst());
        } else if (reply.ok() && !reply.arguments.isEmpty()) {
            if (const auto child = AtspiValue::ref(reply.arguments.constFirst()); child && !child->isNull())
                f.children.push_back(*child);
        }
        pending.pop_front();
    };
    for (const AtspiRef &object : objects) {
        if (object.isNull())
            continue;
        Facts &f = m_facts[object];
        if (f.read & children)
            continue;
        f.read |= children;
        // A count that could not be read (the program is slow) asks for nothing.
        if (!f.childCount || *f.childCount <= 0)
            continue;
        if (*f.childCount <= childBound) {
            pending.push_back({object, m_bus->send(object, accessible, QStringLiteral("GetChildren")), true});
        } else {
            f.childrenPartial = true;
            f.children = shownChildren(object);
            if (!f.children.empty())
                continue;
            for (int i = 0; i < partialChildren; ++i) {
                pending.push_back({object, m_bus->send(object, accessible, QStringLiteral("GetChildAtIndex"), {QVariant::fromValue(i)}),
                                   false});
                if (pending.size() >= maxInFlight)
                    finishOldest();
            }
        }
        if (pending.size() >= maxInFlight)
            finishOldest();
    }
    while (!pending.empty())
        finishOldest();
}

std::vector<AtspiRef> AtspiReader::shownChildren(const AtspiRef &object)
{
    // The children at the points of a grid over the object's extents, spaced by the size of the
    // one at its top left: the cells a person sees, at most `partialChildren` of them, each found
    // by a hit test alone.
    const QString component = QStringLiteral("org.a11y.atspi.Component");
    const uint coordinates = m_bus->windowRelative(object.service) ? 1 : 0;
    const auto at = [&](QPointF point) {
        return m_bus->send(object, component, QStringLiteral("GetAccessibleAtPoint"),
                           {QVariant::fromValue(int(point.x())), QVariant::fromValue(int(point.y())), QVariant::fromValue(coordinates)},
                           AtspiTimeout::hitTest);
    };
    // Each call lost to its time-out (a few of many on a loaded machine) is asked once more, all
    // of them in flight together, as the walk's other reads are; one lost again marks the read.
    const auto finishAll = [&](std::vector<QDBusPendingCall> &calls, const std::function<QDBusPendingCall(std::size_t)> &again) {
        std::vector<AtspiReply> replies;
        std::vector<std::size_t> lost;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            replies.push_back(AtspiBus::finish(calls[i]));
            if (replies.back().error == AtspiReply::Error::timeout)
                lost.push_back(i);
        }
        std::vector<std::pair<std::size_t, QDBusPendingCall>> retried;
        for (const std::size_t i : lost)
            retried.emplace_back(i, again(i));
        for (auto &[i, call] : retried) {
            replies[i] = AtspiBus::finish(call);
            if (replies[i].error == AtspiReply::Error::timeout)
                timedOut = true;
        }
        return replies;
    };
    const auto refOf = [](const AtspiReply &reply) -> std::optional<AtspiRef> {
        const auto ref = reply.ok() && !reply.arguments.isEmpty() ? AtspiValue::ref(reply.arguments.constFirst()) : std::nullopt;
        return ref && !ref->isNull() ? ref : std::nullopt;
    };
    const auto rectOf = [](const AtspiReply &reply) {
        return reply.ok() && !reply.arguments.isEmpty() ? AtspiValue::rect(reply.arguments.constFirst()) : std::nullopt;
    };
    const auto extentsOf = [&](const AtspiRef &of) {
        return m_bus->send(of, component, QStringLiteral("GetExtents"), {QVariant::fromValue(coordinates)});
    };
    std::vector<QDBusPendingCall> area{extentsOf(object)};
    const auto rect = rectOf(finishAll(area, [&](std::size_t) { return extentsOf(object); }).front());
    if (!rect || rect->isEmpty())
        return {};
    const QPointF cornerPoint(rect->x() + 1, rect->y() + 1);
    std::vector<QDBusPendingCall> corner{at(cornerPoint)};
    const auto first = refOf(finishAll(corner, [&](std::size_t) { return at(cornerPoint); }).front());
    if (!first)
        return {};
    std::vector<QDBusPendingCall> size{extentsOf(*first)};
    const auto one = rectOf(finishAll(size, [&](std::size_t) { return extentsOf(*first); }).front());
    if (!one || one->width() < 4 || one->height() < 4)
        return {*first};
    // As square as the bound allows: a few rows of a few columns, not the first row alone.
    const int columns = std::clamp(rect->width() / one->width(), 1, 8);
    const int rows = std::clamp(rect->height() / one->height(), 1, std::max(1, partialChildren / columns));
    std::vector<QPointF> points;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns && int(points.size()) < partialChildren; ++column)
            points.emplace_back(one->x() + one->width() * (column + 0.5), one->y() + one->height() * (row + 0.5));
    }
    std::vector<QDBusPendingCall> grid;
    for (const QPointF &point : points)
        grid.push_back(at(point));
    std::vector<AtspiRef> out;
    for (const AtspiReply &reply : finishAll(grid, [&](std::size_t i) { return at(points[i]); })) {
        if (const auto child = refOf(reply); child && std::find(out.begin(), out.end(), *child) == out.end())
            out.push_back(*child);
    }
    return out;
}

AtspiReader::Facts &AtspiReader::facts(const AtspiRef &object, unsigned fact)
{
    Facts &f = m_facts[object];
    if (!(f.read & fact))
        fetch({object}, fact);
    return m_facts[object];
}

std::optional<quint32> AtspiReader::atspiRole(const AtspiRef &object) { return facts(object, role).role; }
quint64 AtspiReader::stateBits(const AtspiRef &object) { return facts(object, states).states; }
bool AtspiReader::statesRead(const AtspiRef &object) { return facts(object, states).statesRead; }
QString AtspiReader::nameOf(const AtspiRef &object) { return facts(object, name).name; }
QString AtspiReader::descriptionOf(const AtspiRef &object) { return facts(object, description).description; }
const std::vector<AtspiRef> &AtspiReader::childrenOf(const AtspiRef &object) { return facts(object, children).children; }
bool AtspiReader::childrenPartial(const AtspiRef &object) { return facts(object, children).childrenPartial; }
const std::vector<AtspiValue::Action> &AtspiReader::actionsOf(const AtspiRef &object) { return facts(object, actions).actions; }
const std::map<QString, QString> &AtspiReader::attributesOf(const AtspiRef &object) { return facts(object, attributes).attributes; }
const QStringList &AtspiReader::interfacesOf(const AtspiRef &object) { return facts(object, interfaces).interfaces; }
std::optional<AtspiRef> AtspiReader::parentOf(const AtspiRef &object) { return facts(object, parent).parent; }
std::vector<AtspiRef> AtspiReader::labelledBy(const AtspiRef &object) { return facts(object, relations).labelledBy; }
std::vector<AtspiRef> AtspiReader::labelFor(const AtspiRef &object) { return facts(object, relations).labelFor; }
std::optional<QString> AtspiReader::textOf(const AtspiRef &object)
{
    Facts &f = facts(object, text);
    if (f.text && f.text->isEmpty() && m_bus->isGtk4(object.service)) {
        // GTK 4's entries answer an empty text to "up to the end" (-1); their length is asked.
        const AtspiReply count = m_bus->property(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount"));
        const auto n = count.ok() && !count.arguments.isEmpty() ? AtspiValue::integer(count.arguments.constFirst()) : std::nullopt;
        if (n && *n > 0) {
            const AtspiReply read = m_bus->call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                                {QVariant::fromValue(0), QVariant::fromValue(int(std::min<qint64>(*n, 1 << 20)))});
            if (read.ok() && !read.arguments.isEmpty())
                f.text = AtspiValue::string(read.arguments.constFirst()).value_or(QString());
        }
    }
    return f.text;
}
std::optional<double> AtspiReader::currentValue(const AtspiRef &object) { return facts(object, value).value; }

std::optional<QRectF> AtspiReader::frameOf(const AtspiRef &object)
{
    const std::optional<QRectF> raw = facts(object, extents).extents;
    // A window that reports no extents (Java's) is where it can be placed; other such objects
    // (a hidden glass pane) are nowhere.
    if (raw && (WindowMatch::unreported(*raw) || m_bus->isJava(object.service))) {
        const auto r = atspiRole(object);
        if (!r || !AtspiRoles::isWindow(*r))
            return raw;
        if (!WindowMatch::unreported(*raw)) {
            // A Java dialog's own extents may be stale; only a top-level one is placed anew.
            const auto up = parentOf(object);
            if (!up || atspiRole(*up) != AtspiRole::application)
                return raw;
        }
        const WindowMatch::Placement &placed = placement(object);
        if (placed.kind == WindowMatch::Placement::Kind::unknown)
            return std::nullopt;
        return placed.frame;
    }
    if (!raw || !m_bus->windowRelative(object.service))
        return raw;
    const auto window = windowOf(object);
    if (!window)
        return raw;
    const WindowMatch::Placement &placed = placement(*window);
    if (placed.kind != WindowMatch::Placement::Kind::relative)
        return raw;
    if (*window == object)
        return placed.frame;
    return raw->translated(placed.origin);
}

WindowMatch::Placement AtspiReader::placement(const AtspiRef &window)
{
    if (const auto it = m_placements.find(window); it != m_placements.end())
        return it->second;
    const std::optional<QRectF> raw = facts(window, extents).extents;
    if (raw && WindowMatch::unreported(*raw)) {
        WindowMatch::Placement placed = unreportedPlacement(window);
        m_placements.emplace(window, placed);
        return placed;
    }
    if (raw && m_bus->isJava(window.service)) {
        // A Java dialog reads where it was before the window manager placed it, its root pane
        // where it is.
        WindowMatch::Placement placed{WindowMatch::Placement::Kind::screen, *raw, {}};
        if (const auto pane = rootPaneOf(window); pane && !WindowMatch::unreported(*pane) && !pane->isEmpty())
            placed.frame = *pane;
        m_placements.emplace(window, placed);
        return placed;
    }
    WindowMatch::Placement placed{WindowMatch::Placement::Kind::screen, raw.value_or(QRectF()), {}};
    // Only a window at (or a frame's width from) the origin may be one whose extents are
    // relative to itself.
    if (raw && raw->left() > -0.5 && raw->top() > -0.5 && raw->left() <= WindowMatch::maxFrameOffset
        && raw->top() <= WindowMatch::maxFrameOffset) {
        const auto pid = m_bus->pidOf(window.service);
        if (const auto x11 = X11Windows::desktop(); x11 && pid) {
            std::vector<WindowMatch::X11Candidate> candidates;
            for (const X11Windows::Window &w : X11Windows::of(*x11, *pid)) {
                if (w.viewable && !w.hidden && w.pid == *pid)
                    candidates.push_back({w.frame, w.title, x11->cardinals(w.id, "_GTK_FRAME_EXTENTS"), w.outer});
            }
            placed = WindowMatch::place(*raw, nameOf(window).left(300), candidates);
            if (placed.kind == WindowMatch::Placement::Kind::relative)
                m_bus->markWindowRelative(window.service);
        }
    }
    m_placements.emplace(window, placed);
    return placed;
}

std::optional<QRectF> AtspiReader::rootPaneOf(const AtspiRef &window)
{
    const std::vector<AtspiRef> &children = childrenOf(window);
    fetch(children, role | extents);
    for (const AtspiRef &child : children) {
        if (atspiRole(child) == AtspiRole::rootPane)
            return facts(child, extents).extents;
    }
    return std::nullopt;
}

bool AtspiReader::unplaceable(const AtspiRef &window)
{
    const std::optional<QRectF> raw = facts(window, extents).extents;
    return raw && WindowMatch::unreported(*raw) && placement(window).kind == WindowMatch::Placement::Kind::unknown;
}

WindowMatch::Placement AtspiReader::unreportedPlacement(const AtspiRef &window)
{
    // Java's frames read -1 while their root pane has the real extents, on the screen.
    const std::optional<QRectF> rootPane = rootPaneOf(window);
    std::vector<WindowMatch::X11Candidate> candidates;
    if (!rootPane || WindowMatch::unreported(*rootPane) || rootPane->isEmpty()) {
        const auto pid = m_bus->pidOf(window.service);
        if (const auto x11 = X11Windows::desktop(); x11 && pid) {
            for (const X11Windows::Window &w : X11Windows::of(*x11, *pid)) {
                if (w.viewable && !w.hidden)
                    candidates.push_back({w.frame, w.title, {}, w.outer});
            }
        }
    }
    return WindowMatch::placeUnreported(rootPane, nameOf(window).left(300), candidates);
}

std::optional<QPointF> AtspiReader::originOf(const AtspiRef &object)
{
    if (!m_bus->windowRelative(object.service))
        return QPointF();
    const auto window = windowOf(object);
    if (!window)
        return std::nullopt;
    const WindowMatch::Placement placed = placement(*window);
    switch (placed.kind) {
    case WindowMatch::Placement::Kind::screen: return QPointF();
    case WindowMatch::Placement::Kind::relative: return placed.origin;
    case WindowMatch::Placement::Kind::unknown: break;
    }
    return std::nullopt;
}

std::optional<AtspiRef> AtspiReader::windowOf(const AtspiRef &object)
{
    if (m_within && m_within->service == object.service)
        return m_within;
    std::optional<AtspiRef> current = object;
    for (int step = 0; step < 64 && current; ++step) {
        if (isWindow(*current))
            return current;
        current = parentOf(*current);
    }
    return std::nullopt;
}

bool AtspiReader::nestedFrame(const AtspiRef &object)
{
    if (atspiRole(object) != AtspiRole::frame)
        return false;
    const auto up = parentOf(object);
    return up && !up->isNull() && atspiRole(*up) != AtspiRole::application;
}

bool AtspiReader::isWindow(const AtspiRef &object)
{
    const auto r = atspiRole(object);
    if (r && AtspiRoles::isWindow(*r) && !nestedFrame(object))
        return true;
    const auto up = parentOf(object);
    return up && atspiRole(*up) == AtspiRole::application;
}

AtspiRoles::AXRole AtspiReader::axRole(const AtspiRef &object)
{
    const auto r = atspiRole(object);
    if (!r)
        return {};
    // A frame inside a window is a part of it (Qt 5 draws a display so), not a window.
    if (nestedFrame(object))
        return {QStringLiteral("AXGroup"), std::nullopt};
    // Most roles map alone: their states are not read for it.
    return AtspiRoles::axRole(*r, AtspiRoles::roleNeedsStates(*r) ? stateBits(object) : 0);
}

std::vector<std::pair<QString, int>> AtspiReader::axActions(const AtspiRef &object)
{
    std::vector<std::pair<QString, int>> out;
    actionsOf(object);
    // Gecko lists every action as ";;" in GetActions and answers its name only one by one.
    auto &list = m_facts[object].actions;
    for (int i = 0; i < int(list.size()) && i < 8; ++i) {
        QString &name = list[std::size_t(i)].name;
        if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetter(); })) {
            const AtspiReply reply = m_bus->call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetName"),
                                                 {QVariant::fromValue(i)});
            name = reply.ok() && !reply.arguments.isEmpty() ? AtspiValue::string(reply.arguments.constFirst()).value_or(QString()) : QString();
        }
    }
    for (int i = 0; i < int(list.size()); ++i) {
        const QString mapped = AtspiRoles::axAction(list[std::size_t(i)].name);
        if (mapped.isEmpty())
            continue;
        if (std::none_of(out.begin(), out.end(), [&](const auto &a) { return a.first == mapped; }))
            out.emplace_back(mapped, i);
    }
    return out;
}

QString AtspiReader::descendantLabel(const AtspiRef &object, Clock::time_point deadline)
{
    struct Entry {
        AtspiRef object;
        int depth;
    };
    std::deque<Entry> queue{{object, 0}};
    QStringList texts;
    int examined = 0;
    while (!queue.empty() && examined < 24) {
        if (texts.size() >= 3 || Clock::now() >= deadline)
            break;
        const Entry entry = queue.front();
        queue.pop_front();
        ++examined;
        if (axRole(entry.object).role == u"AXStaticText") {
            QString text = AtspiRoles::readable(nameOf(entry.object), m_bus->isGtk4(entry.object.service));
            if (text.isEmpty())
                text = textOf(entry.object).value_or(QString()).trimmed();
            text = text.left(160);
            if (!text.isEmpty() && !texts.contains(text))
                texts.append(text);
        }
        if (entry.depth <= 3) {
            const auto &kids = childrenOf(entry.object);
            fetch(std::vector<AtspiRef>(kids.begin(), kids.begin() + std::min<std::size_t>(kids.size(), 12)), role | states | name);
            for (std::size_t i = 0; i < kids.size() && i < 12; ++i)
                queue.push_back({kids[i], entry.depth + 1});
        }
    }
    return texts.join(QStringLiteral(" \u00B7 "));
}

QString AtspiReader::labelledByText(const AtspiRef &object, bool gtk4)
{
    for (const AtspiRef &label : labelledBy(object)) {
        if (label == object)
            continue;
        QString found = AtspiRoles::readable(nameOf(label), gtk4);
        if (found.isEmpty())
            found = textOf(label).value_or(QString()).left(160);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString AtspiReader::label(const AtspiRef &object, const QString &axRoleName, Clock::time_point deadline)
{
    // Name, the label it is labelled by, description, placeholder: the first that is not empty,
    // each read only when needed. A visible label says more than a tooltip.
    const bool gtk4 = m_bus->isGtk4(object.service);
    QString found = AtspiRoles::readable(nameOf(object), gtk4);
    if (found.isEmpty())
        found = labelledByText(object, gtk4);
    if (found.isEmpty())
        found = AtspiRoles::readable(descriptionOf(object), gtk4);
    if (found.isEmpty()) {
        const auto &attributes = attributesOf(object);
        if (const auto it = attributes.find(QStringLiteral("placeholder-text")); it != attributes.end())
            found = it->second;
    }
    if (found.isEmpty() && descendantLabelRoles().contains(axRoleName))
        found = descendantLabel(object, deadline);
    // A cell without a name shows its text (a spreadsheet's, a tree view's).
    if (found.isEmpty() && (axRoleName == u"AXCell" || axRoleName == u"AXRow"))
        found = textOf(object).value_or(QString()).left(160);
    found.remove(u'&'); // a mnemonic marker that some toolkits leave in the name
    return trimmedCut(found, 160);
}

std::optional<AXElementInfo> AtspiReader::info(const AtspiRef &object, const std::optional<AtspiRef> &focused,
                                               Clock::time_point deadline)
{
    fetch({object}, role | states | name | extents | actions);
    const AtspiRoles::AXRole mapped = axRole(object);
    if (mapped.role.isEmpty())
        return std::nullopt;
    const quint64 bits = stateBits(object);
    const bool known = statesRead(object);
    AXElementInfo info;
    info.role = mapped.role;
    info.subrole = mapped.subrole;
    info.secure = mapped.subrole == u"AXSecureTextField";
    info.label = label(object, info.role, deadline);
    info.enabled = !known || AtspiState::has(bits, AtspiState::enabled) || AtspiState::has(bits, AtspiState::sensitive);
    info.frame = frameOf(object);
    if (AtspiState::has(bits, AtspiState::selectable))
        info.selected = AtspiState::has(bits, AtspiState::selected);
    if (!info.secure && info.role == u"AXLink" && interfacesOf(object).contains(QStringLiteral("org.a11y.atspi.Hyperlink"))) {
        const AtspiReply uri = m_bus->call(object, QStringLiteral("org.a11y.atspi.Hyperlink"), QStringLiteral("GetURI"),
                                           {QVariant::fromValue(0)});
        if (uri.ok() && !uri.arguments.isEmpty()) {
            const QString text = AtspiValue::string(uri.arguments.constFirst()).value_or(QString());
            if (!text.isEmpty())
                info.url = text.left(2048);
        }
    }
    if (!info.secure && !info.url && info.role == u"AXLink") {
        if (const auto it = attributesOf(object).find(QStringLiteral("href")); it != attributesOf(object).end())
            info.url = it->second.left(2048);
    }
    info.focused = focused ? *focused == object : AtspiState::has(bits, AtspiState::focused);
    const auto &list = actionsOf(object);
    for (const auto &[name, index] : axActions(object)) {
        info.actions.push_back(name);
        const QString description = list[std::size_t(index)].description;
        if (std::any_of(description.begin(), description.end(), [](QChar c) { return c.isLetter(); }))
            info.actionDescriptions.emplace(name, description.left(300));
    }
    const bool isText = AXElementInfo::textRoles().contains(info.role);
    if (isText && !info.secure)
        info.valueSettable = AtspiState::has(bits, AtspiState::editable) && !AtspiState::has(bits, AtspiState::readOnly);
    if (isText || info.secure)
        info.focusSettable = AtspiState::has(bits, AtspiState::focusable);
    // A spin button whose number can be typed (GTK's, Qt's) is a text input: its text takes typed
    // keys and its value can be set.
    if (info.role == u"AXIncrementor" && AtspiState::has(bits, AtspiState::editable) && !AtspiState::has(bits, AtspiState::readOnly)
        && interfacesOf(object).contains(QStringLiteral("org.a11y.atspi.EditableText"))) {
        info.valueSettable = true;
        info.focusSettable = AtspiState::has(bits, AtspiState::focusable);
    }
    // An editable cell (a spreadsheet's) takes typed text, as keys where it has no editable text.
    if (info.role == u"AXCell" && AtspiState::has(bits, AtspiState::editable) && !AtspiState::has(bits, AtspiState::readOnly))
        info.valueSettable = true;
    if (selectionRoles().contains(info.role))
        info.selectedSettable = AtspiState::has(bits, AtspiState::selectable);
    if (!info.secure) {
        if (isText) {
            if (const auto t = textOf(object))
                info.value = t->left(300);
        } else if (info.role == u"AXCheckBox" || info.role == u"AXRadioButton") {
            info.value = AtspiState::has(bits, AtspiState::checked) ? QStringLiteral("1") : QStringLiteral("0");
        } else if (info.role == u"AXCell" && info.label != textOf(object).value_or(info.label)) {
            // A spreadsheet's cell is named by its place ("A1") and holds its content as text.
            info.value = textOf(object)->left(300);
        } else if (info.role == u"AXSlider" || info.role == u"AXIncrementor" || info.role == u"AXProgressIndicator") {
            if (const auto v = currentValue(object))
                info.value = decimal(*v);
        }
    }
    return info;
}

AXTreeRead AtspiTreeWalker::walk()
{
    using Clock = AtspiReader::Clock;
    static const std::set<QString> controlRoles{
        QStringLiteral("AXButton"),     QStringLiteral("AXLink"),        QStringLiteral("AXTextField"),
        QStringLiteral("AXTextArea"),   QStringLiteral("AXComboBox"),    QStringLiteral("AXCheckBox"),
        QStringLiteral("AXRadioButton"), QStringLiteral("AXPopUpButton"), QStringLiteral("AXMenuItem"),
        QStringLiteral("AXMenuButton"), QStringLiteral("AXTab"),         QStringLiteral("AXSlider"),
        QStringLiteral("AXIncrementor"), QStringLiteral("AXDisclosureTriangle"), QStringLiteral("AXSearchField")};
    static const std::set<QString> pressableRoles{QStringLiteral("AXStaticText"), QStringLiteral("AXRow"),
                                                  QStringLiteral("AXCell"), QStringLiteral("AXImage"),
                                                  QStringLiteral("AXGroup")};
    static const std::set<QString> selectableRoles{QStringLiteral("AXRow"), QStringLiteral("AXCell"), QStringLiteral("AXImage")};
    static const std::set<QString> textRoles{QStringLiteral("AXStaticText"), QStringLiteral("AXHeading")};

    struct Entry {
        AtspiRef object;
        int depth = 0;
        bool inWeb = false;
        bool inMenuBar = false; // a child of the menu bar: its titles show while their menus are closed
    };
    struct Record {
        qint64 order = 0;
        AXTreeItem item;
        bool inWeb = false;
        bool inMenu = false; // an item of an open menu
    };
    struct Tab {
        qint64 order = 0;
        AtspiRef object;
    };

    const auto deadline = Clock::now() + limits.budget;
    reader.within(root);
    reader.placement(root);
    const std::optional<QRectF> rootFrame = reader.frameOf(root);
    std::vector<Entry> queue{{root, 0, false}};
    bool focusedHere = false;
    if (focused) {
        reader.fetch({*focused}, AtspiReader::extents | AtspiReader::parent);
        const auto frame = reader.frameOf(*focused);
        if (frame && !frame->isEmpty() && rootFrame && rootFrame->contains(*frame)) {
            // The focused element's window: the nearest window among its ancestors.
            std::optional<AtspiRef> current = focused;
            std::optional<AtspiRef> window;
            for (int step = 0; step < 64 && current; ++step) {
                if (reader.isWindow(*current)) {
                    window = current;
                    break;
                }
                current = reader.parentOf(*current);
            }
            if (window == root) {
                queue.push_back({*focused, 0, false});
                focusedHere = true;
            }
        }
    }
    // A button without actions around a pressable button (GTK 4's menu button) is listed once, as
    // the inner button that takes the press; the inner one takes the outer's label when it has none.
    std::map<AtspiRef, AtspiRef> wrappers;
    const auto wrapsButton = [&](const AtspiRef &object) {
        if (reader.atspiRole(object) != AtspiRole::pushButton || !reader.axActions(object).empty())
            return false;
        const std::vector<AtspiRef> &kids = reader.childrenOf(object);
        reader.fetch(kids, AtspiReader::role | AtspiReader::actions);
        for (const AtspiRef &kid : kids) {
            if (reader.atspiRole(kid) == AtspiRole::pushButton || reader.atspiRole(kid) == AtspiRole::toggleButton) {
                const auto list = reader.axActions(kid);
                if (std::any_of(list.begin(), list.end(), [](const auto &a) { return a.first == u"AXPress"; })) {
                    wrappers.emplace(kid, object);
                    return true;
                }
            }
        }
        return false;
    };
    // An area that holds nothing a reader can have: no children, no name, no text (a sheet or a
    // canvas its program draws itself).
    const auto silentArea = [&](const AtspiRef &object) {
        const QString r = reader.axRole(object).role;
        if ((r != u"AXGroup" && r != u"AXScrollArea") || !reader.childrenOf(object).empty() || reader.childrenPartial(object))
            return false;
        if (!AtspiRoles::readable(reader.nameOf(object)).isEmpty() || !AtspiRoles::readable(reader.descriptionOf(object)).isEmpty())
            return false;
        if (!reader.interfacesOf(object).contains(QStringLiteral("org.a11y.atspi.Text")))
            return true;
        const AtspiReply start = reader.bus().call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                                   {QVariant::fromValue(0), QVariant::fromValue(64)});
        return start.ok() && !start.arguments.isEmpty()
            && AtspiValue::string(start.arguments.constFirst()).value_or(QString()).trimmed().isEmpty();
    };
    const auto opaqueArea = [&](const AtspiRef &object) {
        return focusedHere && reader.axRole(object).role == u"AXGroup" && silentArea(object);
    };
    // GTK 2 never sets showing on the items of an open menu: an item whose extents lie in a popup
    // window the process shows is in its open menu. The popups are asked for once, only then.
    std::optional<std::vector<QRectF>> popups;
    const auto inOpenPopup = [&](const AtspiRef &object) {
        if (!reader.bus().isGail(object.service))
            return false;
        if (!popups) {
            popups.emplace();
            const auto x11 = X11Windows::desktop();
            if (const auto owner = reader.bus().pidOf(object.service); x11 && owner)
                *popups = X11Windows::popups(*x11, *owner);
        }
        if (popups->empty())
            return false;
        const auto frame = reader.frameOf(object);
        return frame && !frame->isEmpty() && frame->x() >= 0 && frame->y() >= 0
            && std::any_of(popups->begin(), popups->end(), [&](const QRectF &p) { return p.contains(frame->center()); });
    };
    AXTreeRead read;
    // The text of the pages a document viewer shows, each cut (the whole of a long document is
    // not read), as a text of its own with the page's number.
    constexpr int maxPages = 3;
    constexpr int pageCharacters = 3000;
    int pagesRead = 0;
    const auto pageItem = [&](const AtspiRef &object) -> std::optional<AXTreeItem> {
        if (!reader.interfacesOf(object).contains(QStringLiteral("org.a11y.atspi.Text")))
            return std::nullopt;
        const AtspiReply reply = reader.bus().call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                                   {QVariant::fromValue(0), QVariant::fromValue(pageCharacters + 1)});
        QString content = reply.ok() && !reply.arguments.isEmpty() ? AtspiValue::string(reply.arguments.constFirst()).value_or(QString())
                                                                   : QString();
        if (reply.error == AtspiReply::Error::timeout)
            reader.timedOut = true;
        content = content.trimmed();
        if (content.isEmpty())
            return std::nullopt;
        if (content.size() > pageCharacters)
            content = content.left(pageCharacters) + QStringLiteral("\u2026");
        AXElementInfo info;
        info.role = QStringLiteral("AXStaticText");
        const auto up = reader.parentOf(object);
        const int index = up ? int(std::find(reader.childrenOf(*up).begin(), reader.childrenOf(*up).end(), object) - reader.childrenOf(*up).begin()) : 0;
        const QString name = AtspiRoles::readable(reader.nameOf(object));
        info.label = name.isEmpty() ? QStringLiteral("Page ") + QString::number(index + 1) : name;
        info.value = content;
        info.enabled = true;
        info.frame = reader.frameOf(object);
        info.focused = focused ? *focused == object : AtspiState::has(reader.stateBits(object), AtspiState::focused);
        return AXTreeItem{handleOf(object), std::move(info), false};
    };
    std::set<AtspiRef> visited;
    std::vector<Record> controls;
    std::vector<Record> texts;
    std::vector<Tab> tabs;
    bool truncated = false;
    std::size_t index = 0;
    std::size_t fetchedUpTo = 0;
    const std::size_t nodeLimit = std::size_t(std::max(limits.nodes, 0));
    const std::size_t queueCap = 2 * nodeLimit;
    std::size_t counted[2] = {0, 0};

    while (index < queue.size() && index < nodeLimit && Clock::now() < deadline) {
        if (index >= fetchedUpTo) {
            // Everything queued up to the node limit, read together: roles, states, children,
            // then the facts the likely candidates need.
            const std::size_t end = std::min(queue.size(), nodeLimit);
            std::vector<AtspiRef> batch;
            for (std::size_t i = index; i < end; ++i) {
                if (!visited.contains(queue[i].object))
                    batch.push_back(queue[i].object);
            }
            reader.fetch(batch, AtspiReader::role | AtspiReader::children);
            // States only where the walk looks at them before describing: roles whose mapping
            // depends on them, menus (closed ones are skipped), selectable rows, cells and images,
            // tabs. The candidates' states come with their other facts.
            std::vector<AtspiRef> stated;
            for (const AtspiRef &object : batch) {
                const auto r = reader.atspiRole(object);
                if (!r)
                    continue;
                const QString mapped = AtspiRoles::axRole(*r, 0).role;
                if (AtspiRoles::roleNeedsStates(*r) || selectableRoles.contains(mapped) || mapped == u"AXMenuItem"
                    || mapped == u"AXMenu" || *r == AtspiRole::pageTab || *r == AtspiRole::page
                    || (isBrowser && mapped == u"AXWebArea"))
                    stated.push_back(object);
            }
            reader.fetch(stated, AtspiReader::states);
            // The facts of the likely candidates, as many as the caps can still take: controls and
            // texts counted apart. Elements that may turn out pressable need their actions.
            std::vector<AtspiRef> likely;
            std::vector<AtspiRef> pressable;
            const std::size_t cap = std::size_t(std::max(limits.elements, 0));
            std::size_t controlsAhead = counted[0] + counted[1];
            std::size_t textsAhead = texts.size();
            for (const AtspiRef &object : batch) {
                const QString r = reader.axRole(object).role;
                const bool control = controlRoles.contains(r) || (pressableRoles.contains(r) && r != u"AXStaticText");
                const bool text = textRoles.contains(r);
                if (pressableRoles.contains(r) && controlsAhead < cap + cap / 2)
                    pressable.push_back(object);
                if (control && controlsAhead < cap + cap / 2) {
                    likely.push_back(object);
                    ++controlsAhead;
                } else if ((text || r == u"AXStaticText") && textsAhead < cap + cap / 2) {
                    likely.push_back(object);
                    ++textsAhead;
                }
            }
            // Describing a candidate reads its actions whatever its kind, so they come here too.
            reader.fetch(pressable, AtspiReader::actions);
            reader.fetch(likely, AtspiReader::states | AtspiReader::extents | AtspiReader::name | AtspiReader::actions);
            fetchedUpTo = end;
        }
        const Entry entry = queue[index++];
        const qint64 order = qint64(index);
        if (!visited.insert(entry.object).second)
            continue;
        const AtspiRoles::AXRole mapped = reader.axRole(entry.object);
        const QString &role = mapped.role;
        // A browser keeps every tab's page in the tree, and a preloaded New Tab page: only the page
        // shown is the user's, the one whose address is checked. Nothing in another is read.
        if (isBrowser && role == u"AXWebArea") {
            const bool hidden = page ? !entry.inWeb && entry.object != *page
                                     : reader.statesRead(entry.object) && !AtspiState::has(reader.stateBits(entry.object), AtspiState::showing);
            if (hidden)
                continue;
        }
        const bool inWeb = entry.inWeb || role == u"AXWebArea";
        const bool useVisible = inWeb || !isBrowser;
        bool isTab = false;
        if (isBrowser && !inWeb) {
            const auto r = reader.atspiRole(entry.object);
            isTab = r && *r == AtspiRole::pageTab;
        }

        enum class Kind { none, control, text, tab, page } kind = Kind::none;
        const bool capped = counted[inWeb ? 1 : 0] >= std::size_t(std::max(limits.elements, 0));
        // Past the cap, once the cut is known, only tabs and children still matter: nothing more
        // is read for the element itself.
        const bool settled = capped && truncated && !isTab;
        const auto actionsOtherThanRaise = [&] {
            const auto list = reader.axActions(entry.object);
            return std::any_of(list.begin(), list.end(), [](const auto &a) { return a.first != u"AXRaise"; });
        };
        // An item of a menu that is not open is no control on the screen, nor is anything in it.
        // GTK 4 sets showing on the window alone; its closed menus are not in the tree at all, so
        // there a visible menu is an open one.
        const auto atspi = reader.atspiRole(entry.object);
        const bool menuPart = atspi && (*atspi == AtspiRole::menu || *atspi == AtspiRole::popupMenu || *atspi == AtspiRole::menuItem
                                        || *atspi == AtspiRole::checkMenuItem || *atspi == AtspiRole::radioMenuItem);
        const auto openState = [&] { return reader.bus().isGtk4(entry.object.service) ? AtspiState::visible : AtspiState::showing; };
        const bool closedMenu = menuPart && !entry.inMenuBar && reader.statesRead(entry.object)
                             && !AtspiState::has(reader.stateBits(entry.object), openState()) && !inOpenPopup(entry.object);
        // A document viewer's page (atril's) is an unnamed group holding the page's text.
        const bool documentPage = atspi == AtspiRole::page && AtspiState::has(reader.stateBits(entry.object), AtspiState::showing)
                               && pagesRead < maxPages;
        if (settled || closedMenu || wrapsButton(entry.object))
            kind = Kind::none;
        else if (documentPage)
            kind = Kind::page;
        else if (controlRoles.contains(role))
            kind = isTab ? Kind::tab : Kind::control;
        else if (pressableRoles.contains(role) && actionsOtherThanRaise())
            kind = isTab ? Kind::tab : Kind::control;
        else if (selectableRoles.contains(role) && AtspiState::has(reader.stateBits(entry.object), AtspiState::selectable))
            kind = isTab ? Kind::tab : Kind::control;
        else if (isTab)
            kind = Kind::tab;
        else if (textRoles.contains(role) || (reader.nestedFrame(entry.object) && !reader.nameOf(entry.object).isEmpty()))
            kind = Kind::text;

        if (kind == Kind::tab) {
            tabs.push_back({order, entry.object});
        } else if (kind == Kind::page) {
            ++pagesRead;
            if (auto page = pageItem(entry.object))
                controls.push_back({order, std::move(*page), inWeb});
            else
                read.unlistedContent = true;
        } else if (kind != Kind::none && entry.object != root && capped) {
            // A control or text the cap keeps out is something the walk did not report.
            const auto frame = reader.frameOf(entry.object);
            if (frame && !frame->isEmpty() && (!rootFrame || rootFrame->intersects(*frame)))
                truncated = true;
        } else if (kind != Kind::none && entry.object != root) {
            const auto frame = reader.frameOf(entry.object);
            const bool inside = frame && !frame->isEmpty() && (!rootFrame || rootFrame->intersects(*frame));
            if (inside) {
                if (kind == Kind::text && texts.size() >= std::size_t(limits.elements)) {
                    truncated = true;
                } else if (auto info = reader.info(entry.object, focused, deadline)) {
                    if (kind == Kind::text) {
                        QString text = info->label.isEmpty() ? reader.textOf(entry.object).value_or(QString()) : info->label;
                        text = text.trimmed().left(200);
                        if (!text.isEmpty()) {
                            info->label = text;
                            info->value.reset();
                            texts.push_back({order, {handleOf(entry.object), *info, false}, inWeb});
                        }
                    } else {
                        // The button a menu button wraps speaks for it.
                        if (const auto outer = wrappers.find(entry.object); info->label.isEmpty() && outer != wrappers.end())
                            info->label = reader.label(outer->second, role, deadline);
                        // A cell that says nothing (a tree view's icon or spacer column) is not
                        // listed: its row is reached through the cell that names it.
                        const bool silentCell = role == u"AXCell" && info->label.isEmpty() && info->value.value_or(QString()).isEmpty()
                                             && !info->focused;
                        if (!silentCell) {
                            controls.push_back({order, {handleOf(entry.object), *info, true}, inWeb, menuPart && !entry.inMenuBar});
                            ++counted[inWeb ? 1 : 0];
                        }
                    }
                }
            }
        }

        const std::vector<AtspiRef> &children = reader.childrenOf(entry.object);
        if (reader.childrenPartial(entry.object))
            truncated = true;
        (void)useVisible; // AT-SPI lists every child; hidden ones answer an empty frame
        if (closedMenu) {
            // Its items are not read.
        } else if (entry.depth < limits.depth) {
            const std::size_t room = queue.size() < queueCap ? queueCap - queue.size() : 0;
            if (children.size() > room)
                truncated = true;
            const bool menuBar = atspi == AtspiRole::menuBar;
            for (std::size_t i = 0; i < children.size() && i < room; ++i)
                queue.push_back({children[i], entry.depth + 1, inWeb, menuBar});
        } else if (!children.empty()) {
            truncated = true;
        }
    }
    const bool stoppedEarly = index < queue.size();

    bool tabsTruncated = false;
    if (!tabs.empty()) {
        std::vector<std::size_t> chosen;
        const auto choose = [&chosen](std::size_t i) {
            if (std::find(chosen.begin(), chosen.end(), i) == chosen.end())
                chosen.push_back(i);
        };
        std::vector<std::size_t> selected;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (AtspiState::has(reader.stateBits(tabs[i].object), AtspiState::selected))
                selected.push_back(i);
        }
        for (const std::size_t s : selected)
            choose(s);
        for (const std::size_t s : selected) {
            for (std::size_t i = s >= 4 ? s - 4 : 0; i < std::min(s + 5, tabs.size()); ++i)
                choose(i);
        }
        for (std::size_t i = tabs.size() > 6 ? tabs.size() - 6 : 0; i < tabs.size(); ++i)
            choose(i);
        for (const std::size_t i : chosen) {
            if (Clock::now() >= deadline)
                break;
            if (auto info = reader.info(tabs[i].object, focused, deadline))
                controls.push_back({tabs[i].order, {handleOf(tabs[i].object), *info, true}, false});
        }
        tabsTruncated = chosen.size() < tabs.size();
    }

    // A text that only repeats the label of the control it lies in (GTK 4 lists a button's label
    // as a text of its own) is said once, by the control.
    std::erase_if(texts, [&controls](const Record &t) {
        const std::optional<QRectF> &f = t.item.info.frame;
        return f && std::any_of(controls.begin(), controls.end(), [&](const Record &c) {
                   return c.item.info.label == t.item.info.label && c.item.info.frame && c.item.info.frame->contains(*f);
               });
    });
    // A dialog's unnamed field takes the text beside it as its label, and a label a field already
    // carries is not listed again on its own (the field's value came before it).
    {
        std::vector<std::size_t> fieldAt;
        std::vector<FieldLabels::Field> fields;
        // A GTK combo box is named by the item it shows: beside its label, that name is its value.
        std::vector<bool> namedByValue;
        std::vector<QString> toggles;
        std::vector<std::optional<QRectF>> toggleFrames;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const AXElementInfo &c = controls[i].item.info;
            if (controls[i].inWeb)
                continue;
            // Not a document's text area (Writer's paragraphs lie one below another).
            if ((c.isTextInput() && c.role != u"AXTextArea") || (c.role == u"AXIncrementor" && c.label.isEmpty())) {
                fieldAt.push_back(i);
                fields.push_back({c.label, c.frame});
                namedByValue.push_back(false);
            } else if (c.role == u"AXPopUpButton" && !c.value) {
                fieldAt.push_back(i);
                fields.push_back({QString(), c.frame});
                namedByValue.push_back(true);
            } else if ((c.role == u"AXCheckBox" || c.role == u"AXRadioButton") && c.label.trimmed().endsWith(u':')) {
                // Only one that reads as a label ("Working directory:"), not a toggle button ("Menu").
                toggles.push_back(c.label);
                toggleFrames.push_back(c.frame);
            }
        }
        std::vector<FieldLabels::Text> beside;
        for (const Record &t : texts)
            beside.push_back({t.inWeb ? QString() : t.item.info.label, t.item.info.frame});
        for (std::size_t i = 0; i < toggles.size(); ++i)
            beside.push_back({toggles[i], toggleFrames[i], true});
        const FieldLabels::Plan plan = FieldLabels::plan(fields, beside);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!plan.labels[f])
                continue;
            AXElementInfo &c = controls[fieldAt[f]].item.info;
            if (namedByValue[f] && !c.label.isEmpty())
                c.value = c.label;
            c.label = beside[*plan.labels[f]].label;
        }
        std::vector<Record> kept;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            if (!plan.dropped[t])
                kept.push_back(std::move(texts[t]));
        }
        texts = std::move(kept);
    }
    std::vector<Record> ordered;
    for (const Record &r : controls) {
        if (r.item.info.focused)
            ordered.push_back(r);
    }
    // An open menu is over everything else: the cap never cuts it.
    for (const Record &r : controls) {
        if (!r.item.info.focused && r.inMenu)
            ordered.push_back(r);
    }
    for (const Record &r : controls) {
        if (!r.item.info.focused && !r.inMenu && r.inWeb)
            ordered.push_back(r);
    }
    for (const Record &r : controls) {
        if (!r.item.info.focused && !r.inMenu && !r.inWeb)
            ordered.push_back(r);
    }
    const std::size_t elementCap = std::size_t(std::max(limits.elements, 0));
    const bool tooManyControls = ordered.size() > elementCap;
    if (ordered.size() > elementCap)
        ordered.resize(elementCap);
    const std::size_t room = elementCap > ordered.size() ? elementCap - ordered.size() : 0;
    for (std::size_t i = 0; i < texts.size() && i < room; ++i)
        ordered.push_back(texts[i]);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Record &a, const Record &b) { return a.order < b.order; });

    for (Record &r : ordered)
        read.items.push_back(std::move(r.item));
    read.truncated = room < texts.size() || tooManyControls || truncated || tabsTruncated || reader.timedOut
                  || stoppedEarly || nodeLimit == 0;
    read.timedOut = reader.timedOut;
    if (focused) {
        read.focused = handleOf(*focused);
        const bool listed = std::any_of(read.items.begin(), read.items.end(), [&](const AXTreeItem &item) {
            return refOf(item.handle) == focused;
        });
        read.focusedOpaque = !listed && opaqueArea(*focused);
    }
    // The largest area shown may be a silent container (a Qt 5 viewer's page): the look then says
    // that its content is not exposed, instead of listing the controls around it as if that were all.
    if (!read.focusedOpaque && !read.unlistedContent && rootFrame && !rootFrame->isEmpty() && Clock::now() < deadline) {
        std::vector<AtspiRef> empty;
        for (const AtspiRef &object : visited) {
            const QString r = reader.axRole(object).role;
            if (object != root && (r == u"AXGroup" || r == u"AXScrollArea") && reader.childrenOf(object).empty()
                && !reader.childrenPartial(object))
                empty.push_back(object);
            if (empty.size() == 64)
                break;
        }
        reader.fetch(empty, AtspiReader::extents | AtspiReader::states);
        std::vector<QRectF> silent;
        std::vector<AtspiRef> shown;
        for (const AtspiRef &object : empty) {
            const auto frame = reader.frameOf(object);
            if (frame && !frame->isEmpty() && AtspiState::has(reader.stateBits(object), AtspiState::showing)) {
                silent.push_back(*frame);
                shown.push_back(object);
            }
        }
        std::vector<QRectF> listed;
        for (const AXTreeItem &item : read.items) {
            if (item.info.frame)
                listed.push_back(*item.info.frame);
        }
        if (largestIsSilent(*rootFrame, silent, listed)) {
            // The largest one decides; it must say nothing of itself either.
            std::size_t largest = 0;
            for (std::size_t i = 1; i < silent.size(); ++i) {
                const QRectF a = silent[i].intersected(*rootFrame), b = silent[largest].intersected(*rootFrame);
                if (a.width() * a.height() > b.width() * b.height())
                    largest = i;
            }
            read.largestOpaque = silentArea(shown[largest]);
        }
    }
    return read;
}

} // namespace marl
