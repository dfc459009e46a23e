#include "Broker/ComputerError.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

template<typename E, std::size_t N>
void expectRawValues(const std::array<E, N> &cases, const std::array<const char *, N> &raws)
{
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(rawValue(cases[i]), QString::fromUtf8(raws[i]));
        EXPECT_EQ(fromRaw<E>(QString::fromUtf8(raws[i])), cases[i]);
    }
    EXPECT_FALSE(fromRaw<E>(QString()).has_value());
}

} // namespace

TEST(ComputerVocabulary, RawValuesInDeclarationOrder)
{
    expectRawValues(allBrokerErrorCodes, {"bad_request", "unknown_op", "no_lease", "lease_mismatch", "busy",
                                          "lease_paused", "internal"});
    expectRawValues(allComputerStatuses, {"done", "uncertain", "stale", "blocked", "stopped", "unavailable",
                                          "needs_approval", "needs_local_permission"});
    expectRawValues(allBlockReasons, {"app_blocked", "app_not_allowed", "origin_blocked", "key_not_allowed",
                                      "secure_field", "text_too_long", "newline_in_compose"});
    expectRawValues(allStopReasons, {"user_input", "user_stop", "secure_input", "permission_lost", "app_quit",
                                     "lease_end", "idle"});
    expectRawValues(allDesktopConditions, {"available", "locked", "display_asleep", "lid_closed", "not_on_console"});
    expectRawValues(allPermissionKinds, {"accessibility", "screen_recording", "post_events"});
}

TEST(ComputerVocabulary, ParsingIsExact)
{
    EXPECT_FALSE(fromRaw<ComputerStatus>(QStringLiteral("Stale")).has_value());
    EXPECT_FALSE(fromRaw<ComputerStatus>(QStringLiteral("needs-approval")).has_value());
    EXPECT_FALSE(fromRaw<StopReason>(QStringLiteral(" idle")).has_value());
}

TEST(ComputerVocabulary, ExplanationsAreDistinctSentences)
{
    EXPECT_EQ(explanation(StopReason::idle), QStringLiteral("The task sent no step for 120 s, so Marl ended its lease."));
    EXPECT_EQ(explanation(DesktopCondition::available), QStringLiteral("This computer is ready."));
    EXPECT_NE(explanation(PermissionKind::accessibility), explanation(PermissionKind::postEvents));
    for (const auto r : allStopReasons)
        EXPECT_TRUE(explanation(r).endsWith(u'.'));
    for (const auto c : allDesktopConditions)
        EXPECT_TRUE(explanation(c).endsWith(u'.'));
}

TEST(ComputerError, FactoriesFixKindMessageAndFields)
{
    const QString longOp = QString(100, u'x');
    const auto unknown = ComputerError::unknownOp(longOp);
    EXPECT_EQ(unknown.code(), BrokerErrorCode::unknownOp);
    EXPECT_EQ(unknown.message, QStringLiteral("Marl does not know the op ") + QString(40, u'x') + u'.');
    EXPECT_EQ(ComputerError::unknownOp(QString()).message, QStringLiteral("Marl does not know the op ."));
    // Cut at user-perceived characters, never inside one.
    const QString flags = QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(41);
    EXPECT_EQ(ComputerError::unknownOp(flags).message,
              QStringLiteral("Marl does not know the op ") + QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(40) + u'.');

    const auto idle = ComputerError::stopped(StopReason::idle);
    EXPECT_EQ(idle.status(), ComputerStatus::stopped);
    EXPECT_FALSE(idle.code().has_value());
    EXPECT_EQ(idle.fields, (ComputerJSON::Object{{QStringLiteral("reason"), "idle"}}));

    const auto lid = ComputerError::unavailable(DesktopCondition::lidClosed);
    EXPECT_EQ(lid.fields.at(QStringLiteral("desktop")), ComputerJSON("lid_closed"));
    EXPECT_EQ(ComputerError::unavailable(DesktopCondition::available).message, QStringLiteral("This computer is ready."));

    const auto post = ComputerError::needsPermission(PermissionKind::postEvents);
    EXPECT_EQ(post.status(), ComputerStatus::needsLocalPermission);
    EXPECT_EQ(post.fields.at(QStringLiteral("permission")), ComputerJSON("post_events"));
    EXPECT_EQ(post.message, QStringLiteral("Sign in to an X11 session so Marl can control this computer."));

    const auto blocked = ComputerError::blocked(BlockReason::secureField, QStringLiteral("No."));
    EXPECT_EQ(blocked.fields.at(QStringLiteral("reason")), ComputerJSON("secure_field"));

    EXPECT_EQ(ComputerError::leasePaused().code(), BrokerErrorCode::leasePaused);
    EXPECT_EQ(ComputerError::busy().message, QStringLiteral("Another task is using this computer."));
    EXPECT_EQ(ComputerError::leaseMismatch().message, QStringLiteral("Another task owns the lease."));
}

TEST(ComputerError, EqualityComparesFields)
{
    ComputerError a(ComputerStatus::stale, QStringLiteral("Observe again."));
    ComputerError b = a;
    EXPECT_EQ(a, b);
    b.fields[QStringLiteral("x")] = 1;
    EXPECT_NE(a, b);
    EXPECT_NE(ComputerError(BrokerErrorCode::busy, QStringLiteral("m")), ComputerError(ComputerStatus::done, QStringLiteral("m")));
}
