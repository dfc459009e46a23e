#pragma once

#include "Broker/RawEnum.h"

#include <QRectF>
#include <QString>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace marl {

// One live accessibility element, kept alive while a handle holds it. Implementations subclass
// it; whether two handles denote one element is asked through AXAccess::same.
class AXElementRef {
public:
    virtual ~AXElementRef() = default;
};

struct AXHandle {
    std::shared_ptr<const AXElementRef> ref;
};

// The outcome of one accessibility call that changes something.
enum class AXCallResult { success, timeout, unsupported, failure };

enum class ElementAction { press, focus, select, setValue, showMenu, performAction };
inline constexpr std::array allElementActions{ElementAction::press, ElementAction::focus, ElementAction::select,
                                              ElementAction::setValue, ElementAction::showMenu,
                                              ElementAction::performAction};
QString rawValue(ElementAction action);
template<>
std::optional<ElementAction> fromRaw<ElementAction>(const QString &raw);

// What one element shows.
struct AXElementInfo {
    QString role;
    std::optional<QString> subrole;
    QString label;
    std::optional<QString> value;
    bool enabled = false;
    bool focused = false;
    bool secure = false;
    std::optional<QRectF> frame;
    std::vector<QString> actions;
    std::map<QString, QString> actionDescriptions;
    std::optional<bool> selected;
    std::optional<QString> url;
    bool valueSettable = false;
    bool selectedSettable = false;
    bool focusSettable = false;

    static const std::set<QString> &textRoles();
    bool isTextInput() const;

    bool operator==(const AXElementInfo &) const = default;
};

struct AXTreeItem {
    AXHandle handle;
    AXElementInfo info;
    bool actionable = false;
};

struct AXTreeRead {
    std::vector<AXTreeItem> items;
    bool truncated = false;
    bool timedOut = false;
    std::optional<AXHandle> focused;
    // The window's program cannot be read through accessibility at all.
    bool inaccessible = false;
    // It is on the bus, but tells no place for its windows (a Java frame without a root pane):
    // its X11 window stands in.
    bool unplaced = false;
    // A document page on the screen whose text could not be read: its content is not listed.
    bool unlistedContent = false;
    // The focused element is an area that exposes none of its content (gnumeric's sheet: no
    // children, no name, no text), so what it shows cannot be read.
    bool focusedOpaque = false;
    // The largest area the window shows is one that exposes none of its content (a Qt 5 document
    // viewer's page, an empty container it draws itself), so what it shows is not listed.
    bool largestOpaque = false;
};

// Whether the largest of what a window shows is one of its silent areas (no children, no name, no
// text): larger than every listed element and at least a quarter of the window.
bool largestIsSilent(const QRectF &window, const std::vector<QRectF> &silent, const std::vector<QRectF> &listed);

// Bounds of one walk of a window's elements.
struct AXTreeLimits {
    int nodes = 1200;
    int elements = 100;
    int depth = 64;
    std::chrono::milliseconds budget{2000};
    bool operator==(const AXTreeLimits &) const = default;
};

struct AXWindowInfo {
    AXHandle handle;
    QString title;
    QRectF frame;
    bool minimized = false;
    // False when the window's place on the screen cannot be told: no pointer input goes to it.
    bool placed = true;
    // False for a program that shows nothing to the accessibility bus: its X11 window stands in,
    // with no elements, for screenshots and point clicks.
    bool accessible = true;
};

struct CapturedImage {
    QByteArray jpeg;
    int width = 0;
    int height = 0;
    QRectF rect;
    bool operator==(const CapturedImage &) const = default;
};

struct RunningAppInfo {
    QString bundleId;
    qint32 pid = 0;
    QString name;
    bool operator==(const RunningAppInfo &) const = default;
};

// A selected range of text, in UTF-16 units.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange &) const = default;
};

} // namespace marl
