// Shared routines of the request path and the operations: result fitting, audit entries,
// approvals, accessibility results and cursor points.
#include "Broker/ComputerBroker.h"

#include "Adapters/Keystroke.h"

#include "Broker/ComputerCoding.h"
#include "Runtime/Text.h"

#include <QUuid>

namespace marl {

namespace {

// The bytes of the response line that would carry the result, with the longest request id.
qsizetype lineSize(const ComputerJSON::Object &result)
{
    // Everything but the result itself: the same for every result (an empty one encodes as "{}").
    static const qsizetype frame =
        BrokerProtocol::responseLine(QString(BrokerProtocol::maxRequestIdLength, u'0'), BrokerResponse::ok({})).size() - 2;
    QByteArray encoded;
    ComputerJSON::encodeObject(encoded, result);
    return frame + encoded.size();
}

// The first n characters; texts of at most n code units are returned as they are, without a
// grapheme walk.
QString prefix(const QString &text, qsizetype n)
{
    return text.size() <= n ? text : text::graphemePrefix(text, n);
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

BrokerResponse ComputerBroker::fit(BrokerResponse response)
{
    const ComputerJSON::Object *original = response.result();
    if (!original || lineSize(*original) <= BrokerProtocol::maxResultBytes)
        return response;
    ComputerJSON::Object result = *original;
    const auto dropScreenshot = [](ComputerJSON::Object &holder) {
        if (holder.erase(QStringLiteral("screenshot")) > 0)
            holder.insert_or_assign(QStringLiteral("screenshotError"), "The screenshot did not fit in the result.");
    };
    const auto observation = [&result]() -> ComputerJSON::Object * {
        const auto it = result.find(QStringLiteral("observation"));
        return it == result.end() ? nullptr : it->second.objectValue();
    };
    const auto elementsOf = [](ComputerJSON::Object &holder) -> ComputerJSON * {
        const auto it = holder.find(QStringLiteral("elements"));
        if (it == holder.end() || !it->second.arrayValue() || it->second.arrayValue()->empty())
            return nullptr;
        return &it->second;
    };
    dropScreenshot(result);
    if (ComputerJSON::Object *nested = observation())
        dropScreenshot(*nested);
    while (lineSize(result) > BrokerProtocol::maxResultBytes) {
        // An observation's own elements, else those of the observation an input result carries.
        ComputerJSON::Object *holder = &result;
        ComputerJSON *list = elementsOf(result);
        if (!list && observation()) {
            holder = observation();
            list = elementsOf(*holder);
        }
        if (!list)
            break;
        ComputerJSON::Array elements = *list->arrayValue();
        const std::size_t n = elements.size();
        elements.resize(n - (n <= 4 ? 1 : n / 4));
        *list = std::move(elements);
        holder->insert_or_assign(QStringLiteral("truncated"), true);
    }
    // An input that happened is reported even when its observation cannot be: it goes, as when
    // the observation fails.
    if (lineSize(result) > BrokerProtocol::maxResultBytes)
        result.erase(QStringLiteral("observation"));
    if (lineSize(result) <= BrokerProtocol::maxResultBytes)
        return BrokerResponse::ok(std::move(result));
    return BrokerResponse::error(BrokerErrorCode::internal, QStringLiteral("The result was too large."));
}

void ComputerBroker::record(const BrokerRequest &request, const BrokerResponse &response, const QDateTime &started)
{
    if (!m_audit)
        return;
    const ComputerJSON::Object *params = request.params.objectValue();
    const auto stringParam = [params](const char *name) -> const QString * {
        if (!params)
            return nullptr;
        const auto it = params->find(QString::fromLatin1(name));
        return it == params->end() ? nullptr : it->second.string();
    };

    std::optional<QString> app;
    if (const QString *given = stringParam("app"))
        app = *given;
    else if (const auto &lease = m_leases.current())
        app = lease->currentApp;

    QString outcome = QStringLiteral("unknown");
    QString message;
    if (const auto *failure = response.failure()) {
        outcome = rawValue(failure->code);
        message = failure->message;
    } else {
        if (const auto status = response.status())
            outcome = rawValue(*status);
        const auto it = response.result()->find(QStringLiteral("message"));
        if (it != response.result()->end() && it->second.string())
            message = *it->second.string();
    }

    QString summary = message;
    const auto op = fromRaw<ComputerOp>(request.op);
    if (op == ComputerOp::act) {
        if (const QString *action = stringParam("action"))
            summary = prefix(*action, 16) + QStringLiteral(". ") + message;
    } else if (op == ComputerOp::key) {
        if (const QString *keys = stringParam("keys")) {
            // Keys that do not parse may be typed text: neither they nor the parser's sentence that
            // quotes them reach the log.
            const auto parsed = Keystroke::parse(*keys);
            if (parsed)
                summary = parsed->canonical + QStringLiteral(". ") + message;
            else if (response.failure() && message == parsed.error().message)
                summary = QStringLiteral("keys did not parse.");
            else
                summary = QStringLiteral("keys did not parse. ") + message;
        }
    } else if (op == ComputerOp::type) {
        // The typed text itself never reaches the log.
        if (const QString *typed = stringParam("text"))
            summary = QString::number(text::graphemeCount(*typed)) + QStringLiteral(" characters. ") + message;
    }

    const QString *taskId = stringParam("taskId");
    const qint64 duration = std::max<qint64>(0, started.msecsTo(m_adapters.clock->now()));
    m_audit->record(ComputerAuditLog::Entry::make(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), started,
                                                  prefix(request.op, 40),
                                                  taskId ? std::optional<QString>(*taskId) : std::nullopt, app, outcome,
                                                  duration, trimSpacesAndTabs(summary)));
}

ComputerBroker::Result ComputerBroker::issueApproval(ApprovalTarget target, ApprovalPayload::Value payload, QString summary,
                                                     const RunningAppInfo &app)
{
    const ApprovalRecord record = m_approvals.issue(std::move(target), std::move(payload), std::move(summary), app.name,
                                                    m_adapters.clock->now(), &newLowerUUID);
    return Result{{QStringLiteral("status"), rawValue(ComputerStatus::needsApproval)},
                  {QStringLiteral("approval"), record.json()},
                  {QStringLiteral("message"), "This action needs the user's approval. Nothing was done."}};
}

ComputerResult<void> ComputerBroker::check(AXCallResult result, const RunningAppInfo &app)
{
    switch (result) {
    case AXCallResult::success:
        return {};
    case AXCallResult::timeout:
        return fail(ComputerError::uncertain(
            app.name + QStringLiteral(" did not answer in time. The action may have run. Observe before the next action.")));
    case AXCallResult::unsupported:
        return fail(ComputerError::stale(app.name + QStringLiteral(" did not accept that action. Observe again.")));
    case AXCallResult::failure:
        break;
    }
    return fail(ComputerError::uncertain(app.name + QStringLiteral(" did not confirm the action. Observe before the next action.")));
}

std::optional<QPointF> ComputerBroker::cursorPoint(ElementAction action, const std::optional<QRectF> &frame)
{
    if (!frame)
        return std::nullopt;
    const QRectF r = frame->normalized();
    if (action == ElementAction::focus || action == ElementAction::setValue)
        return QPointF(r.left() + std::min(r.width() / 4, 12.0), r.center().y());
    return r.center();
}

} // namespace marl
