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
    return textRoles().contains(role) || subrole == QStringLiteral("AXSearchField") || secure;
}

} // namespace marl
