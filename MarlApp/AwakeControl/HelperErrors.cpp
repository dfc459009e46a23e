/*
 * Turns a failed helper operation into the sentence shown to the user. HelperFailure::text()
 * visits the stored variant and hands connection errors to the free text(), which has one fixed
 * sentence per enumerator; the other kinds bring their own sentence or none.
 */
#include "AwakeControl/HelperErrors.h"

namespace marl {

QString text(HelperConnectionError error)
{
    // Without a default label a compiler can warn when a new enumerator has no case.
    switch (error) {
    case HelperConnectionError::notResponding:
        return QStringLiteral("The Marl helper is not responding. Try again to repair its registration.");
    case HelperConnectionError::holdReplyLost:
        return QStringLiteral("The helper did not confirm the requested hold. Try again.");
    case HelperConnectionError::outdated:
        return QStringLiteral("Your system is still running the previous Marl helper. Try again to finish updating it.");
    case HelperConnectionError::localBuildUnreachable:
        return QStringLiteral("Remove the Marl helper and allow it again, then try again. If the helper still won’t "
                              "start, install a released build of Marl.");
    }
    return {};
}

QString HelperFailure::text() const
{
    // marl::text is qualified because a plain text would find this member first. A kind added
    // without its own branch reads as an empty sentence, like a cancellation.
    return std::visit(
        [](const auto &e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, UserFacingError>)
                return e.message;
            else if constexpr (std::is_same_v<E, HelperConnectionError>)
                return marl::text(e);
            else if constexpr (std::is_same_v<E, HelperCommandRejection>)
                return e.message;
            else
                return QString();
        },
        m_kind);
}

} // namespace marl
