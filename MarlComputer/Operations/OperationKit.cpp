/*
 * Supplies the steps the operations share: waits that notice cancellation, settings read from the
 * broker's configuration, and checks that turn bad parameters into errors. The parameter checks
 * build on each other, from optional string to required string to task id, and hand the first
 * failure back to the caller. Waits report cancellation as false, which the sleep macro turns into
 * the end of the coroutine.
 */
#include "Operations/OperationKit.h"

#include "Adapters/ComputerPolicy.h"
#include "Broker/BrokerProtocol.h"
#include "Runtime/Text.h"

namespace marl::operations {

QCoro::Task<bool> Op::sleep(qint64 milliseconds) const
{
    // The clock is held by this frame, not the broker's.
    const std::shared_ptr<ComputerClock> clock = adapters.clock;
    // A copy in this frame, like the clock, so nothing after the wait reads from the Op.
    const CancelToken t = token;
    if (t.isCancelled())
        co_return false;
    const bool slept = co_await clock->sleep(milliseconds, t);
    // A sleep that ran its full time still counts as cancelled if the token was cancelled by the
    // moment it resumes.
    co_return slept && !t.isCancelled();
}

std::set<QString> Op::allowedApps() const
{
    const auto &allowed = broker.configuration().allowedApps;
    // With no callback set the answer is an empty set, not a null one.
    return allowed ? allowed() : std::set<QString>{};
}

bool Op::asksApproval(const QString &bundleId) const
{
    return broker.configuration().requiresActionApproval || ComputerPolicy::requiresInputApproval(bundleId);
}

QCoro::Task<bool> Op::cursorLead() const
{
    const auto &lead = broker.configuration().cursorLeadMilliseconds;
    const int milliseconds = lead ? lead() : 0;
    // With no lead to wait for, the result still reports cancellation. Otherwise 250 waits 250 ms
    // and 5000 is cut to 1000.
    if (milliseconds < 1)
        co_return !token.isCancelled();
    co_return co_await sleep(std::min(milliseconds, 1000));
}

Result resultOf(const Outcome &outcome)
{
    Result result{{QStringLiteral("status"), rawValue(outcome.status)}};
    if (outcome.message)
        result.insert_or_assign(QStringLiteral("message"), *outcome.message);
    return result;
}

QString firstCharacters(const QString &text, qsizetype n)
{
    // size() counts UTF-16 units, which are never fewer than the clusters, so a short text needs
    // no splitting. An e with a combining accent has size 2; with n = 1 it goes to graphemePrefix,
    // which keeps the pair whole.
    return text.size() <= n ? text : text::graphemePrefix(text, n);
}

ComputerResult<QString> requiredString(const Params &params, const QString &key, qsizetype max)
{
    MARL_TRY(value, params.optionalString(key, max));
    // The outer value has already passed MARL_TRY; the inner one is empty when the key is missing.
    if (!*value || (*value)->isEmpty())
        return fail(ComputerError::badRequest(key + QStringLiteral(" is required.")));
    return **value;
}

ComputerResult<QString> readTaskId(const Params &params)
{
    MARL_TRY(taskId, requiredString(params, QStringLiteral("taskId"), BrokerProtocol::maxRequestIdLength));
    if (!BrokerProtocol::isRequestId(*taskId))
        return fail(ComputerError::badRequest(QStringLiteral("taskId is not valid.")));
    return *taskId;
}

bool hasReason(const ComputerError &error, BlockReason reason)
{
    const auto it = error.fields.find(QStringLiteral("reason"));
    // A reason field that does not hold a string counts as no match.
    return it != error.fields.end() && it->second.string() && *it->second.string() == rawValue(reason);
}

ComputerStatus statusOf(const ComputerError &error)
{
    return error.status().value_or(ComputerStatus::stale);
}

const std::set<QString> &controlRoles()
{
    // Built once on first use, so the returned reference stays valid for later callers.
    static const std::set<QString> roles{
        QStringLiteral("AXButton"),     QStringLiteral("AXLink"),          QStringLiteral("AXTextField"),
        QStringLiteral("AXTextArea"),   QStringLiteral("AXComboBox"),      QStringLiteral("AXCheckBox"),
        QStringLiteral("AXRadioButton"), QStringLiteral("AXPopUpButton"),  QStringLiteral("AXMenuItem"),
        QStringLiteral("AXMenuButton"), QStringLiteral("AXTab"),           QStringLiteral("AXSlider"),
        QStringLiteral("AXIncrementor"), QStringLiteral("AXDisclosureTriangle"), QStringLiteral("AXSearchField"),
    };
    return roles;
}

ComputerResult<void> checkPointer(const RunningAppInfo &app, const AXWindowInfo &window)
{
    if (window.placed)
        return {};
    return fail(ComputerError::stale(app.name + QStringLiteral(" does not tell where this window is on the screen, so pointer "
                                                               "input is not possible in it. No mouse event was sent. Use "
                                                               "cu_act on its elements or cu_key instead.")));
}

} // namespace marl::operations
