#pragma once

#include <QString>

#include <optional>

namespace marl {

// AT-SPI's numbers for the roles and states the adapters read (the protocol's own values).
namespace AtspiRole {
enum : quint32 {
    invalid = 0, acceleratorLabel = 1, alert = 2, canvas = 6, checkBox = 7, checkMenuItem = 8, columnHeader = 10,
    comboBox = 11, dateEditor = 12, desktopIcon = 13, desktopFrame = 14, dial = 15, dialog = 16, directoryPane = 17,
    drawingArea = 18, filler = 20, frame = 23, htmlContainer = 25, icon = 26, image = 27, internalFrame = 28,
    label = 29, layeredPane = 30, list = 31, listItem = 32, menu = 33, menuBar = 34, menuItem = 35, optionPane = 36,
    pageTab = 37, pageTabList = 38, panel = 39, passwordText = 40, popupMenu = 41, progressBar = 42, pushButton = 43,
    radioButton = 44, radioMenuItem = 45, rootPane = 46, rowHeader = 47, scrollBar = 48, scrollPane = 49,
    separator = 50, slider = 51, spinButton = 52, splitPane = 53, statusBar = 54, table = 55, tableCell = 56,
    tableColumnHeader = 57, tableRowHeader = 58, tearoffMenuItem = 59, terminal = 60, text = 61, toggleButton = 62,
    toolBar = 63, toolTip = 64, tree = 65, treeTable = 66, unknown = 67, viewport = 68, window = 69, header = 71,
    footer = 72, paragraph = 73, application = 75, autocomplete = 76, editbar = 77, embedded = 78, entry = 79,
    caption = 81, documentFrame = 82, heading = 83, page = 84, section = 85, form = 87, link = 88, tableRow = 90,
    treeItem = 91, documentSpreadsheet = 92, documentPresentation = 93, documentText = 94, documentWeb = 95,
    documentEmail = 96, comment = 97, listBox = 98, grouping = 99, imageMap = 100, notification = 101, infoBar = 102,
    levelBar = 103, titleBar = 104, blockQuote = 105, article = 109, landmark = 110, staticText = 116,
    pushButtonMenu = 129,
};
} // namespace AtspiRole

namespace AtspiState {
enum : quint32 {
    active = 1, armed = 2, busy = 3, checked = 4, collapsed = 5, defunct = 6, editable = 7, enabled = 8,
    expandable = 9, expanded = 10, focusable = 11, focused = 12, iconified = 15, modal = 16, multiLine = 17,
    multiselectable = 18, pressed = 20, selectable = 22, selected = 23, sensitive = 24, showing = 25, singleLine = 26,
    visible = 30, managesDescendants = 31, indeterminate = 32, checkable = 41, readOnly = 43,
};
inline bool has(quint64 states, quint32 state)
{
    return (states >> state) & 1u;
}
} // namespace AtspiState

// The one table that names AT-SPI roles and actions the way the broker and its wire do (the
// accessibility names of the designed platform): password text is a text field whose subrole is
// AXSecureTextField, a frame is an AXWindow of subrole AXStandardWindow, and so on.
namespace AtspiRoles {

struct AXRole {
    QString role;
    std::optional<QString> subrole;
    bool operator==(const AXRole &) const = default;
};

AXRole axRole(quint32 role, quint64 states);
// Whether axRole of this role depends on its states (editable, multi-line).
bool roleNeedsStates(quint32 role);
// Whether the role is a window of an application (frame, dialog, alert, window).
bool isWindow(quint32 role);

// The accessibility action name for an AT-SPI action ("press", "click", "activate" are AXPress,
// "ShowMenu" is AXShowMenu, ...); names outside the table (a toolkit's internal actions such as
// "clipboard.copy") and "SetFocus" (the AXFocused attribute here) are none.
QString axAction(const QString &atspiAction);

// A name or description as a person would read it: empty for a toolkit's class name ("GtkButton")
// or a widget's identifier ("page-label-entry"), one copy of a text the toolkit doubled ("7 7"). GTK 4 names an unnamed widget after its class
// or its child's ("EditorSourceView", "GtkImage"), so there any one-word CamelCase name is none.
QString readable(const QString &text, bool gtk4 = false);

} // namespace AtspiRoles

} // namespace marl
