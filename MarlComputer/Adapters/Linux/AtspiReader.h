#pragma once

#include "Adapters/AXTypes.h"
#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiRoles.h"
#include "Adapters/WindowMatch.h"

#include <chrono>
#include <functional>

namespace marl {

// Reads accessible objects for one unit of work (a walk, one adapter call): each fact is read at
// most once and kept, and facts of many objects can be asked for at once, so their calls are in
// flight together instead of one round trip each. Every read is bounded by its time-out; a read
// the application did not answer in time sets `timedOut`. Not shared between threads.
class AtspiReader {
public:
    using Clock = std::chrono::steady_clock;
    enum Fact : unsigned {
        role = 1u << 0,
        states = 1u << 1,
        name = 1u << 2,
        description = 1u << 3,
        children = 1u << 4,
        extents = 1u << 5,
        actions = 1u << 6,
        attributes = 1u << 7,
        interfaces = 1u << 8,
        parent = 1u << 9,
        relations = 1u << 10,
        text = 1u << 11,
        value = 1u << 12,
    };

    explicit AtspiReader(std::shared_ptr<AtspiBus> bus);

    // Reads the facts not read yet of every object, all calls in flight together.
    void fetch(const std::vector<AtspiRef> &objects, unsigned facts);

    // Each reads its fact first when needed. A failed read gives the empty answer.
    std::optional<quint32> atspiRole(const AtspiRef &object);
    quint64 stateBits(const AtspiRef &object);
    bool statesRead(const AtspiRef &object);
    QString nameOf(const AtspiRef &object);
    QString descriptionOf(const AtspiRef &object);
    // The children, or only `partialChildren` of an object that claims more than `childBound` (a
    // spreadsheet claims 2^31-1 and builds an object for each one asked for): those shown in its
    // extents, else the first by index.
    const std::vector<AtspiRef> &childrenOf(const AtspiRef &object);
    // Whether childrenOf holds only part of the object's children.
    bool childrenPartial(const AtspiRef &object);
    static constexpr qint64 childBound = 512;
    static constexpr int partialChildren = 64;
    // The object's extents on the screen (a toolkit that reports them relative to its window has
    // the window's place added; a window of such a toolkit reads as its X11 window).
    std::optional<QRectF> frameOf(const AtspiRef &object);
    // Where a window is on the screen and how its elements' extents are turned into screen
    // coordinates; read once per window.
    WindowMatch::Placement placement(const AtspiRef &window);
    // A window that reports no extents and that neither its root pane nor an X11 window places.
    bool unplaceable(const AtspiRef &window);
    // The offset added to the object's extents: nothing when its window cannot be placed.
    std::optional<QPointF> originOf(const AtspiRef &object);
    // The objects read from here on belong to this window (a walk), so no ancestor is climbed.
    void within(const AtspiRef &window) { m_within = window; }
    const std::vector<AtspiValue::Action> &actionsOf(const AtspiRef &object);
    const std::map<QString, QString> &attributesOf(const AtspiRef &object);
    const QStringList &interfacesOf(const AtspiRef &object);
    std::optional<AtspiRef> parentOf(const AtspiRef &object);
    std::vector<AtspiRef> labelledBy(const AtspiRef &object);
    // What the object labels (a browser's tab labels the panel of its page).
    std::vector<AtspiRef> labelFor(const AtspiRef &object);
    // The whole text of the Text interface (unbounded; callers cut it).
    std::optional<QString> textOf(const AtspiRef &object);
    std::optional<double> currentValue(const AtspiRef &object);

    // Whether the object is a window of its application: a window role (a frame only at the top),
    // or any object right below the application.
    bool isWindow(const AtspiRef &object);
    // A frame below another object than the application (a part of a window drawn as a frame).
    bool nestedFrame(const AtspiRef &object);
    // The designed accessibility role of the object (empty when its role cannot be read).
    AtspiRoles::AXRole axRole(const AtspiRef &object);
    // Action names as the broker knows them (AXPress, AXShowMenu, ...), each once, with the
    // AT-SPI index that performs it.
    std::vector<std::pair<QString, int>> axActions(const AtspiRef &object);

    // The label a person would read, cut to 160 characters.
    QString label(const AtspiRef &object, const QString &role, Clock::time_point deadline);
    QString descendantLabel(const AtspiRef &object, Clock::time_point deadline);
    // The text of the label the object says it is labelled by.
    QString labelledByText(const AtspiRef &object, bool gtk4);
    // The element's description; nothing when its role cannot be read.
    std::optional<AXElementInfo> info(const AtspiRef &object, const std::optional<AtspiRef> &focused,
                                      Clock::time_point deadline);

    bool timedOut = false;
    AtspiBus &bus() { return *m_bus; }

private:
    WindowMatch::Placement unreportedPlacement(const AtspiRef &window);
    // The extents of the window's root pane (Java's), when it has one.
    std::optional<QRectF> rootPaneOf(const AtspiRef &window);
    struct Facts {
        unsigned read = 0;
        std::optional<quint32> role;
        quint64 states = 0;
        bool statesRead = false;
        QString name;
        QString description;
        std::vector<AtspiRef> children;
        std::optional<qint64> childCount;
        bool childCountRead = false;
        bool childrenPartial = false;
        std::optional<QRectF> extents;
        std::vector<AtspiValue::Action> actions;
        std::map<QString, QString> attributes;
        QStringList interfaces;
        std::optional<AtspiRef> parent;
        std::vector<AtspiRef> labelledBy;
        std::vector<AtspiRef> labelFor;
        std::optional<QString> text;
        std::optional<double> value;
    };
    Facts &facts(const AtspiRef &object, unsigned fact);
    void store(Facts &f, unsigned fact, const AtspiReply &reply);
    void fetchChildren(const std::vector<AtspiRef> &objects);
    std::vector<AtspiRef> shownChildren(const AtspiRef &object);
    bool m_retrying = false;

    std::optional<AtspiRef> windowOf(const AtspiRef &object);

    std::shared_ptr<AtspiBus> m_bus;
    std::map<AtspiRef, Facts> m_facts;
    std::map<AtspiRef, WindowMatch::Placement> m_placements;
    std::optional<AtspiRef> m_within;
};

// One bounded breadth-first walk of a window (the controls and texts worth showing, the focused
// element first in the order it is reached, web content and application chrome capped apart).
struct AtspiTreeWalker {
    AtspiReader &reader;
    AtspiRef root;
    qint32 pid = 0;
    AXTreeLimits limits;
    std::optional<AtspiRef> focused;
    bool isBrowser = false;
    // A browser's page the user sees: no other top document is read. Unknown, a page that does not
    // read showing is not read.
    std::optional<AtspiRef> page;

    AXTreeRead walk();
};

// Text offsets: AT-SPI counts characters (code points), the broker UTF-16 units.
namespace AtspiText {
qint64 toUtf16(const QString &text, qint64 characters);
qint64 toCharacters(const QString &text, qint64 utf16);
} // namespace AtspiText

} // namespace marl
