/*
 * Translates AT-SPI roles, states, action names and labels into the AX vocabulary the broker uses.
 * The functions keep no state between calls apart from constant tables and patterns built on first
 * use, so each answer depends on its arguments alone. A role is translated together with its state
 * bits, and a separate test tells for which roles those bits change the answer. Action names and
 * labels that are not wanted come back as empty strings, which callers have to expect.
 */
#include "Adapters/Linux/AtspiRoles.h"

#include <QRegularExpression>

#include <map>

namespace marl::AtspiRoles {

namespace {

AXRole plain(const char *role)
{
    return {QString::fromLatin1(role), std::nullopt};
}

// The subrole refines a role that several kinds of object share: a toggle button and a check box
// are both AXCheckBox, and only the toggle carries AXToggle.
AXRole with(const char *role, const char *subrole)
{
    return {QString::fromLatin1(role), QString::fromLatin1(subrole)};
}

} // namespace

// Looks at the role alone, so a frame nested inside a window passes too; AtspiReader::isWindow has
// to look at the parent. A tool tip does not count, although axRole gives it AXWindow.
bool isWindow(quint32 role)
{
    return role == AtspiRole::frame || role == AtspiRole::dialog || role == AtspiRole::alert || role == AtspiRole::window;
}

// Must list exactly the roles whose case in axRole reads `editable` or `multiLine`. If one were
// left out, a caller relying on this could pass 0 as states, and an editable combo box would turn
// into AXPopUpButton.
bool roleNeedsStates(quint32 role)
{
    using namespace AtspiRole;
    switch (role) {
    case entry:
    case autocomplete:
    case editbar:
    case text:
    case documentText:
    case paragraph:
    case comboBox: return true;
    default: return false;
    }
}

AXRole axRole(quint32 role, quint64 states)
{
    using namespace AtspiRole;
    const bool editable = AtspiState::has(states, AtspiState::editable);
    const bool multiLine = AtspiState::has(states, AtspiState::multiLine);
    switch (role) {
    case pushButton: return plain("AXButton");
    case pushButtonMenu: return plain("AXMenuButton");
    case toggleButton: return with("AXCheckBox", "AXToggle");
    case checkBox: return plain("AXCheckBox");
    case radioButton: return plain("AXRadioButton");
    case link: return plain("AXLink");
    case passwordText: return with("AXTextField", "AXSecureTextField");
    case entry:
    case autocomplete:
    case editbar: return plain(multiLine ? "AXTextArea" : "AXTextField");
    case text:
    case documentText:
        // An editable documentText is a text area even without the multiLine state; editable plain
        // text needs that state, else it is a single-line field.
        if (editable)
            return plain(multiLine || role == documentText ? "AXTextArea" : "AXTextField");
        return plain(role == text ? "AXStaticText" : "AXGroup");
    case terminal: return with("AXTextArea", "AXTerminal");
    case comboBox: return plain(editable ? "AXComboBox" : "AXPopUpButton");
    // A `menu` is treated as the entry that opens it, like any other item; only popupMenu becomes
    // AXMenu.
    case menuItem:
    case checkMenuItem:
    case radioMenuItem:
    case tearoffMenuItem:
    case menu: return plain("AXMenuItem");
    case menuBar: return plain("AXMenuBar");
    case popupMenu: return plain("AXMenu");
    case pageTab: return plain("AXTab");
    case pageTabList: return plain("AXTabGroup");
    case slider:
    case dial: return plain("AXSlider");
    case spinButton: return plain("AXIncrementor");
    case label:
    case staticText:
    case caption:
    case acceleratorLabel: return plain("AXStaticText");
    // LibreOffice's document is editable paragraphs; the focused one takes the typing.
    case paragraph: return plain(editable ? "AXTextArea" : "AXStaticText");
    case heading: return plain("AXHeading");
    case listItem:
    case treeItem:
    case tableRow: return plain("AXRow");
    case tableCell:
    case columnHeader:
    case rowHeader:
    case tableColumnHeader:
    case tableRowHeader: return plain("AXCell");
    case table:
    case treeTable: return plain("AXTable");
    case tree: return plain("AXOutline");
    case list:
    case listBox: return plain("AXList");
    case icon:
    case image:
    case desktopIcon: return plain("AXImage");
    case scrollPane:
    case viewport: return plain("AXScrollArea");
    case scrollBar: return plain("AXScrollBar");
    case toolBar: return plain("AXToolbar");
    case progressBar:
    case levelBar: return plain("AXProgressIndicator");
    case separator: return plain("AXSplitter");
    case documentWeb:
    case documentFrame:
    case documentEmail: return plain("AXWebArea");
    case frame: return with("AXWindow", "AXStandardWindow");
    case dialog:
    case alert: return with("AXWindow", "AXDialog");
    case window:
    case toolTip: return with("AXWindow", "AXFloatingWindow");
    case application: return plain("AXApplication");
    case invalid:
    case unknown: return plain("AXUnknown");
    // A valid role without a case of its own becomes a group, kept apart from AXUnknown for
    // invalid and unknown roles.
    default: return plain("AXGroup");
    }
}

// Several toolkit names share one result ("click" and "jump" both give AXPress), so an object's
// actions can translate to duplicates. An unlisted name gives an empty string.
QString axAction(const QString &atspiAction)
{
    // Keys must be lower case, because the lookup uses the lowered name: "ShowMenu" is found as
    // "showmenu".
    static const std::map<QString, QString> names{
        {QStringLiteral("press"), QStringLiteral("AXPress")},       {QStringLiteral("click"), QStringLiteral("AXPress")},
        {QStringLiteral("activate"), QStringLiteral("AXPress")},    {QStringLiteral("toggle"), QStringLiteral("AXPress")},
        {QStringLiteral("jump"), QStringLiteral("AXPress")},        {QStringLiteral("open"), QStringLiteral("AXPress")},
        {QStringLiteral("expand or contract"), QStringLiteral("AXPress")},
        {QStringLiteral("showmenu"), QStringLiteral("AXShowMenu")}, {QStringLiteral("show menu"), QStringLiteral("AXShowMenu")},
        {QStringLiteral("menu"), QStringLiteral("AXShowMenu")},     {QStringLiteral("popup"), QStringLiteral("AXShowMenu")},
        {QStringLiteral("increase"), QStringLiteral("AXIncrement")}, {QStringLiteral("increment"), QStringLiteral("AXIncrement")},
        {QStringLiteral("decrease"), QStringLiteral("AXDecrement")}, {QStringLiteral("decrement"), QStringLiteral("AXDecrement")},
        {QStringLiteral("cancel"), QStringLiteral("AXCancel")},     {QStringLiteral("confirm"), QStringLiteral("AXConfirm")},
    };
    const QString lower = atspiAction.toLower();
    // Focus is the AXFocused attribute, not an action.
    if (lower == u"setfocus" || lower == u"set focus")
        return {};
    const auto it = names.find(lower);
    return it == names.end() ? QString() : it->second;
}

// Gives the trimmed label, or an empty string when it looks like an identifier from the program.
QString readable(const QString &text, bool gtk4)
{
    static const QRegularExpression className(QStringLiteral("^(Gtk|Gdk|Adw|Gsk)[A-Z][A-Za-z0-9]*$"));
    // Needs a second capital, so "PageLabel" matches but "Save" does not. Tested for GTK 4 only,
    // since a real name such as "GitHub" has the same shape.
    static const QRegularExpression camelCase(QStringLiteral("^[A-Z][a-z0-9]+(?:[A-Z][a-z0-9]*)+$"));
    // A widget's or icon's identifier left as its name ("page-label-entry", "name_entry",
    // "edit-clear-symbolic"); two words with one dash ("e-mail", "go-jump") may be a person's.
    static const QRegularExpression identifier(
        QStringLiteral("^(?:[a-z][a-z0-9]*(?:-[a-z0-9]+){2,}|[a-z][a-z0-9]*(?:_[a-z0-9]+)+|[a-z][a-z0-9-]*-symbolic)$"));
    const QString trimmed = text.trimmed();
    if (className.match(trimmed).hasMatch() || identifier.match(trimmed).hasMatch() || (gtk4 && camelCase.match(trimmed).hasMatch()))
        return {};
    // GTK 4 joins a button's label with itself.
    if (trimmed.size() >= 3 && trimmed.size() % 2 == 1) {
        // A doubled label has the length n + 1 + n, hence the odd size. "Save Save" has 9
        // characters, so half is 4: index 4 is the space, both sides are "Save", and "Save" is
        // returned. This runs whatever `gtk4` says, so "Bye Bye" is shortened as well.
        const qsizetype half = trimmed.size() / 2;
        if (trimmed[half] == u' ' && QStringView(trimmed).left(half) == QStringView(trimmed).mid(half + 1))
            return trimmed.left(half);
    }
    return trimmed;
}

} // namespace marl::AtspiRoles
