/*
 * Gives element actions their text form and back, and judges elements by role and by area: which
 * ones take text, and whether a window mostly shows something that tells nothing about itself.
 */
#include "Adapters/AXTypes.h"

namespace marl {

QString rawValue(ElementAction action)
{
    switch (action) {
    case ElementAction::press: return QStringLiteral("press");
    case ElementAction::focus: return QStringLiteral("focus");
    case ElementAction::select: return QStringLiteral("select");
    case ElementAction::setValue: return QStringLiteral("set_value");
    case ElementAction::showMenu: return QStringLiteral("show_menu");
    case ElementAction::performAction: return QStringLiteral("perform_action");
    }
    return {};
}

template<>
std::optional<ElementAction> fromRaw<ElementAction>(const QString &raw)
{
    // Searches by the names above, so a new action needs both a case there and an entry in
    // allElementActions to be found.
    return findRaw<ElementAction>(allElementActions, raw, [](ElementAction a) { return rawValue(a); });
}

const std::set<QString> &AXElementInfo::textRoles()
{
    static const std::set<QString> roles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"),
                                         QStringLiteral("AXComboBox"), QStringLiteral("AXSearchField")};
    return roles;
}

bool AXElementInfo::isTextInput() const
{
    // A spin button whose number is typed takes text as a field does.
    return textRoles().contains(role) || subrole == QStringLiteral("AXSearchField") || secure
           || (role == QStringLiteral("AXIncrementor") && valueSettable);
}

bool largestIsSilent(const QRectF &window, const std::vector<QRectF> &silent, const std::vector<QRectF> &listed)
{
    // Only the part inside the window counts, so a long scrolled page isn't measured by its full
    // height.
    const auto area = [&window](const QRectF &r) {
        const QRectF shown = r.intersected(window);
        return shown.isEmpty() ? 0.0 : shown.width() * shown.height();
    };
    double largest = 0;
    for (const QRectF &r : silent)
        largest = std::max(largest, area(r));
    // An 800 by 600 window has an area of 480000, so a silent area must show at least 120000, such
    // as 400 by 300. With no silent areas the largest stays 0 and the answer is false.
    if (window.isEmpty() || largest < window.width() * window.height() / 4)
        return false;
    // A tie goes to the listed element: an equal area is enough to answer false.
    return std::none_of(listed.begin(), listed.end(), [&](const QRectF &r) { return area(r) >= largest; });
}

} // namespace marl
