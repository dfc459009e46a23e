#include "BrokerFixture.h"

#include "Broker/ComputerCoding.h"

using namespace marl;
using namespace marl::testing;

namespace {

qsizetype measured(const ComputerJSON::Object &result)
{
    return BrokerProtocol::responseLine(QString(128, u'0'), BrokerResponse::ok(result)).size();
}

// A result whose measured line is exactly `size` bytes, padded in member "pad".
ComputerJSON::Object sized(qsizetype size, ComputerJSON::Object result = {})
{
    result[QStringLiteral("pad")] = QString();
    const qsizetype base = measured(result);
    result[QStringLiteral("pad")] = QString(size - base, u'p');
    return result;
}

ComputerJSON::Array elements(int n, int bytes)
{
    ComputerJSON::Array out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(QString(bytes, u'e'));
    return out;
}

} // namespace

TEST(BrokerFit, SizeLimitAndTrimming)
{
    const auto exact = sized(BrokerProtocol::maxResultBytes);
    ASSERT_EQ(measured(exact), BrokerProtocol::maxResultBytes);
    EXPECT_EQ(ComputerBroker::fit(BrokerResponse::ok(exact)), BrokerResponse::ok(exact));

    // Over, with nothing to cut: internal at once, no truncated member.
    const auto over = sized(BrokerProtocol::maxResultBytes + 1);
    const auto tooLarge = ComputerBroker::fit(BrokerResponse::ok(over));
    EXPECT_EQ(tooLarge, BrokerResponse::error(BrokerErrorCode::internal, QStringLiteral("The result was too large.")));

    // The screenshot goes first.
    ComputerJSON::Object withShot{{QStringLiteral("screenshot"), QString(BrokerProtocol::maxResultBytes, u's')}, {QStringLiteral("status"), "done"}};
    const auto noShot = ComputerBroker::fit(BrokerResponse::ok(withShot));
    ASSERT_TRUE(noShot.result());
    EXPECT_FALSE(noShot.result()->contains(QStringLiteral("screenshot")));
    EXPECT_EQ(noShot.result()->at(QStringLiteral("screenshotError")), ComputerJSON("The screenshot did not fit in the result."));
    EXPECT_FALSE(noShot.result()->contains(QStringLiteral("truncated")));

    // Then elements, a quarter at a time: 100 -> 75 -> 57 -> 43.
    ComputerJSON::Object many{{QStringLiteral("elements"), elements(100, 7100)}};
    const auto cut = ComputerBroker::fit(BrokerResponse::ok(many));
    ASSERT_TRUE(cut.result());
    EXPECT_EQ(cut.result()->at(QStringLiteral("elements")).arrayValue()->size(), 43u);
    EXPECT_EQ(cut.result()->at(QStringLiteral("truncated")), ComputerJSON(true));

    // Errors pass unchanged.
    const auto busy = BrokerResponse::from(ComputerError::busy());
    EXPECT_EQ(ComputerBroker::fit(busy), busy);
}

TEST(BrokerFit, FewElementsGoOneByOne)
{
    ComputerJSON::Object four{{QStringLiteral("elements"), elements(4, 150000)}};
    const auto cut = ComputerBroker::fit(BrokerResponse::ok(four));
    ASSERT_TRUE(cut.result());
    EXPECT_EQ(cut.result()->at(QStringLiteral("elements")).arrayValue()->size(), 2u);

    ComputerJSON::Object huge{{QStringLiteral("elements"), elements(1, 500000)}};
    EXPECT_EQ(ComputerBroker::fit(BrokerResponse::ok(huge)).result()->at(QStringLiteral("elements")).arrayValue()->size(), 0u);
}

TEST(BrokerFit, AnInputResultKeepsItsStatusWhenItsObservationIsCut)
{
    // An action that happened must not be reported as a failure because its observation is big:
    // the nested screenshot goes, then the nested elements by quarters.
    ComputerJSON::Object observation{{QStringLiteral("snapshotId"), "s"},
                                     {QStringLiteral("elements"), elements(100, 7100)},
                                     {QStringLiteral("screenshot"), QString(300000, u's')},
                                     {QStringLiteral("truncated"), false}};
    const ComputerJSON::Object pressed{{QStringLiteral("status"), "done"}, {QStringLiteral("observation"), observation}};
    const auto cut = ComputerBroker::fit(BrokerResponse::ok(pressed));
    ASSERT_TRUE(cut.result()) << ComputerCoding::line(cut.json(QStringLiteral("r"))).left(200).constData();
    EXPECT_EQ(cut.result()->at(QStringLiteral("status")), ComputerJSON("done"));
    const ComputerJSON &nested = cut.result()->at(QStringLiteral("observation"));
    EXPECT_FALSE(nested[QStringLiteral("screenshot")]);
    EXPECT_EQ(*nested[QStringLiteral("screenshotError")], ComputerJSON("The screenshot did not fit in the result."));
    EXPECT_EQ(nested[QStringLiteral("elements")]->arrayValue()->size(), 43u);
    EXPECT_EQ(*nested[QStringLiteral("truncated")], ComputerJSON(true));
    EXPECT_FALSE(cut.result()->contains(QStringLiteral("truncated")));

    // Too large even without elements: the observation goes, as when it fails.
    observation[QStringLiteral("elements")] = ComputerJSON::Array{};
    observation[QStringLiteral("windows")] = QString(500000, u'w');
    const auto dropped = ComputerBroker::fit(BrokerResponse::ok(
        ComputerJSON::Object{{QStringLiteral("status"), "uncertain"}, {QStringLiteral("message"), "m"}, {QStringLiteral("observation"), observation}}));
    ASSERT_TRUE(dropped.result());
    EXPECT_EQ(*dropped.result(),
              (ComputerJSON::Object{{QStringLiteral("status"), "uncertain"}, {QStringLiteral("message"), "m"}}));

    // An observation's own elements still go first, and a plain oversized result still fails.
    ComputerJSON::Object both{{QStringLiteral("elements"), elements(4, 150000)},
                              {QStringLiteral("observation"), ComputerJSON::object({{QStringLiteral("elements"), elements(2, 10)}})}};
    EXPECT_EQ(ComputerBroker::fit(BrokerResponse::ok(both)).result()->at(QStringLiteral("elements")).arrayValue()->size(), 2u);
}

TEST_F(BrokerTest, AuditSummaries)
{
    ControlledOps ops;
    ops.result = {{QStringLiteral("status"), "done"}, {QStringLiteral("message"), "Typed it.\t"}};
    broker->setOperation(ComputerOp::type, ops.operation());
    broker->setOperation(ComputerOp::key, ops.operation());
    broker->setOperation(ComputerOp::act, ops.operation());
    ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
    broker->leases().setCurrentApp(editor);

    const auto run = [&](const char *op, ComputerJSON params) {
        auto task = start(QString::fromLatin1(op), std::move(params));
        settle();
        ops.runs.back().finish->fire(1);
        settle();
        result(task);
        return audit->entries().back();
    };
    auto typed = run("cu_type", ComputerJSON::object({{QStringLiteral("taskId"), "task-1"},
                                                      {QStringLiteral("text"), QString::fromUtf8("secret \U0001F1E9\U0001F1EA!")}}));
    EXPECT_EQ(typed.summary, QStringLiteral("9 characters. Typed it."));
    EXPECT_EQ(typed.taskId, QStringLiteral("task-1"));
    EXPECT_EQ(typed.app, editor);
    EXPECT_EQ(typed.outcome, QStringLiteral("done"));
    EXPECT_FALSE(typed.encode().contains("secret"));

    // Keys are recorded in their canonical form; keys that do not parse may be typed text, and are
    // not recorded at all.
    auto keyed = run("cu_key", ComputerJSON::object({{QStringLiteral("keys"), QStringLiteral("Shift + CMD + T")}, {QStringLiteral("app"), mail}}));
    EXPECT_EQ(keyed.summary, QStringLiteral("cmd+shift+t. Typed it."));
    EXPECT_EQ(keyed.app, mail);
    EXPECT_FALSE(keyed.taskId.has_value());
    auto unparsed = run("cu_key", ComputerJSON::object({{QStringLiteral("keys"), QStringLiteral("hunter2 and more")}}));
    EXPECT_EQ(unparsed.summary, QStringLiteral("keys did not parse. Typed it."));
    EXPECT_FALSE(unparsed.encode().contains("hunter2"));

    ops.result = {{QStringLiteral("message"), QString(250, u'm')}};
    auto acted = run("cu_act", ComputerJSON::object({{QStringLiteral("action"), QStringLiteral("  press_the_button_now")}}));
    EXPECT_EQ(acted.outcome, QStringLiteral("unknown"));
    // Trimmed after the prefix, then cut: the leading spaces do not count.
    EXPECT_EQ(acted.summary, QStringLiteral("press_the_butt. ") + QString(184, u'm'));
    EXPECT_EQ(acted.id.size(), 36);
    EXPECT_EQ(acted.id, acted.id.toUpper());

    // Duration on the broker's clock, received to answered.
    auto task = start(QStringLiteral("cu_act"));
    settle();
    advance(1234);
    ops.runs.back().finish->fire(1);
    settle();
    result(task);
    EXPECT_EQ(audit->entries().back().durationMs, 1234);
}

TEST_F(BrokerTest, IssueApprovalAndAccessibilityResults)
{
    const RunningAppInfo app{mail, 7, QStringLiteral("Mail")};
    const auto issued = broker->issueApproval(
        ApprovalTarget::make(QStringLiteral("task-1"), mail, 7, QStringLiteral("Inbox"), QRectF(0, 0, 100, 100),
                             QStringLiteral("AXButton"), QStringLiteral("Send"), QStringLiteral("press"), std::nullopt),
        ApprovalPayload::Element{ElementAction::press, std::nullopt}, QStringLiteral("Press Send"), app);
    EXPECT_EQ(issued.at(QStringLiteral("status")), ComputerJSON("needs_approval"));
    EXPECT_EQ(issued.at(QStringLiteral("message")), ComputerJSON("This action needs the user's approval. Nothing was done."));
    const QString id = *issued.at(QStringLiteral("approval"))[QStringLiteral("approvalId")]->string();
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(*issued.at(QStringLiteral("approval"))[QStringLiteral("expiresAt")],
              ComputerJSON::milliseconds(fake.clock->now().addSecs(300)));
    EXPECT_TRUE(broker->approvals().take(id, QStringLiteral("task-1"), fake.clock->now()).has_value());

    EXPECT_TRUE(ComputerBroker::check(AXCallResult::success, app).has_value());
    EXPECT_EQ(ComputerBroker::check(AXCallResult::timeout, app).error(),
              ComputerError::uncertain(QStringLiteral("Mail did not answer in time. The action may have run. Observe before the next action.")));
    EXPECT_EQ(ComputerBroker::check(AXCallResult::unsupported, app).error(),
              ComputerError::stale(QStringLiteral("Mail did not accept that action. Observe again.")));
    EXPECT_EQ(ComputerBroker::check(AXCallResult::failure, app).error(),
              ComputerError::uncertain(QStringLiteral("Mail did not confirm the action. Observe before the next action.")));
}

TEST(BrokerRoutines, CursorPoints)
{
    EXPECT_FALSE(ComputerBroker::cursorPoint(ElementAction::press, std::nullopt).has_value());
    EXPECT_EQ(ComputerBroker::cursorPoint(ElementAction::focus, QRectF(10, 20, 20, 10)), QPointF(15, 25));
    EXPECT_EQ(ComputerBroker::cursorPoint(ElementAction::setValue, QRectF(10, 20, 200, 10)), QPointF(22, 25));
    EXPECT_EQ(ComputerBroker::cursorPoint(ElementAction::press, QRectF(10, 20, 200, 10)), QPointF(110, 25));
    EXPECT_FALSE(fromRaw<ScrollDirection>(QStringLiteral("Up")).has_value());
    EXPECT_EQ(fromRaw<ScrollDirection>(QStringLiteral("left")), ScrollDirection::left);
}

TEST(BrokerParams, Readers)
{
    const Params p({{QStringLiteral("s"), "abc"}, {QStringLiteral("e"), ""}, {QStringLiteral("n"), nullptr},
                    {QStringLiteral("i"), 3}, {QStringLiteral("d"), ComputerJSON::number(2.5)}, {QStringLiteral("b"), true}});
    const QString s = QStringLiteral("s"), e = QStringLiteral("e"), n = QStringLiteral("n"), i = QStringLiteral("i"),
                  d = QStringLiteral("d"), b = QStringLiteral("b"), missing = QStringLiteral("m");
    EXPECT_EQ(*p.optionalString(s, 3), QStringLiteral("abc"));
    EXPECT_EQ(p.optionalString(s, 2).error().message, QStringLiteral("s is too long."));
    EXPECT_EQ(p.optionalString(i, 2).error().message, QStringLiteral("i must be a string."));
    EXPECT_FALSE(p.optionalString(n, 2)->has_value());
    EXPECT_EQ(*p.optionalString(e, 2), QString());
    EXPECT_EQ(p.string(e, 5).error().message, QStringLiteral("e is required."));
    EXPECT_EQ(*p.string(e, 5, true), QString());
    EXPECT_EQ(p.string(missing, 5).error().message, QStringLiteral("m is required."));
    EXPECT_EQ(**p.boolean(b), true);
    EXPECT_EQ(p.boolean(i).error().message, QStringLiteral("i must be true or false."));
    EXPECT_FALSE(p.boolean(n)->has_value());
    EXPECT_EQ(**p.integer(i), 3);
    EXPECT_EQ(p.integer(d).error().message, QStringLiteral("d must be a whole number."));
    EXPECT_EQ(**p.number(i), 3.0);
    EXPECT_EQ(p.number(s).error().message, QStringLiteral("s must be a number."));
    EXPECT_EQ(p.number(s).error().code(), BrokerErrorCode::badRequest);
}

TEST(ComputerPolicy, NormalizedOrigins)
{
    using ComputerPolicy::normalizedOrigin;
    const struct {
        const char *in;
        std::optional<QString> out;
    } cases[] = {
        {"HTTPS://Example.COM:443/path?q#f", QStringLiteral("https://example.com")},
        {" \thttp://example.com:80\t", QStringLiteral("http://example.com")},
        {"http://example.com:8080", QStringLiteral("http://example.com:8080")},
        {"https://example.com:80", QStringLiteral("https://example.com:80")},
        {"https://[::1]:8443", QStringLiteral("https://[::1]:8443")},
        {"ftp://example.com", std::nullopt},
        {"https://", std::nullopt},
        {"https://user@example.com", std::nullopt},
        {"https://user:pw@example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizedOrigin(QString::fromLatin1(c.in)), c.out) << c.in;
}

TEST(ComputerPolicy, CheckAppAndCatalog)
{
    installCatalog();
    using ComputerPolicy::checkApp;
    const std::set<QString> allowed{mail, editor};
    EXPECT_TRUE(checkApp(mail, allowed, {mail}).has_value());
    EXPECT_EQ(checkApp(QStringLiteral("COM.MARLWORKS.other"), allowed, {}).error(),
              ComputerError::blocked(BlockReason::appBlocked, QStringLiteral("Marl never controls COM.MARLWORKS.other.")));
    EXPECT_EQ(checkApp(editor, allowed, {mail}).error(),
              ComputerError::blocked(BlockReason::appNotAllowed, QStringLiteral("This task did not ask to use Editor.")));
    EXPECT_EQ(checkApp(QStringLiteral("org.unknown"), allowed, {QStringLiteral("org.unknown")}).error().message,
              QStringLiteral("org.unknown is not available for computer control on this computer."));
    EXPECT_EQ(checkApp(browser, allowed, {browser}).error().message,
              QStringLiteral("Browser is not available for computer control on this computer."));

    const auto catalog = ComputerPolicy::catalog();
    EXPECT_EQ(catalog->ids, (std::vector<QString>{own, browser, editor, mail}));
    EXPECT_TRUE(catalog->matches({QStringLiteral("web")}, browser));
    EXPECT_TRUE(catalog->matches({QStringLiteral("editor")}, editor));
    EXPECT_FALSE(catalog->matches({QStringLiteral("edit")}, editor));
    EXPECT_TRUE(WindowMatch::close(QRectF(0, 0, 10, 10), QRectF(2, -2, 12, 8)));
    EXPECT_FALSE(WindowMatch::close(QRectF(0, 0, 10, 10), QRectF(2.5, 0, 10, 10)));
    ComputerPolicy::setEnvironment({});
    EXPECT_TRUE(ComputerPolicy::catalog()->ids.empty());
}
