#include "BrokerFixture.h"

using namespace marl;
using namespace marl::testing;

namespace {

ComputerJSON taskParams(const char *taskId)
{
    return ComputerJSON::object({{QStringLiteral("taskId"), taskId}});
}

} // namespace

TEST_F(BrokerTest, StatusReportsTheDesktop)
{
    fake.capture->permission = false;
    auto status = call(QStringLiteral("cu_status"));
    EXPECT_EQ(ComputerCoding::line(ComputerJSON(*status.result())),
              QByteArray(R"({"allowedApps":["org.example.Browser","org.example.Editor","org.example.Mail"],)"
                         R"("appVersion":"1.4.0","availableApps":[{"browser":true,"id":"org.example.Browser","name":"Browser"},)"
                         R"({"browser":false,"id":"org.example.Editor","name":"Editor"},{"browser":false,"id":"org.example.Mail","name":"Mail"}],)"
                         R"("defaultBrowser":"org.example.Browser","desktop":"available",)"
                         R"("permissions":{"accessibility":true,"postEvents":true,"screenRecording":false},"ready":true,"status":"done"})"
                         "\n"));

    fake.system->condition = DesktopCondition::locked;
    status = call(QStringLiteral("cu_status"));
    EXPECT_EQ(member(status, "ready"), ComputerJSON(false));
    EXPECT_EQ(member(status, "desktop"), ComputerJSON("locked"));

    // Queries narrow the list and show aliases.
    status = call(QStringLiteral("cu_status"),
                  ComputerJSON::object({{QStringLiteral("appQueries"), ComputerJSON::array({"post", "ORG.EXAMPLE.EDITOR"})}}));
    EXPECT_EQ(member(status, "allowedApps"), ComputerJSON::array({editor, mail}));
    EXPECT_EQ(member(status, "availableApps"),
              ComputerJSON::array({ComputerJSON::object({{QStringLiteral("browser"), false}, {QStringLiteral("id"), editor}, {QStringLiteral("name"), "Editor"}}),
                                   ComputerJSON::object({{QStringLiteral("aliases"), ComputerJSON::array({"Post"})}, {QStringLiteral("browser"), false},
                                                         {QStringLiteral("id"), mail}, {QStringLiteral("name"), "Mail"}})}));
    EXPECT_EQ(member(status, "defaultBrowser"), ComputerJSON());
}

TEST_F(BrokerTest, StatusRefusesBadQueries)
{
    const QString lookup = QStringLiteral("App lookup needs one to six app names or bundle IDs.");
    const QString name = QStringLiteral("Use an app name or bundle ID.");
    const QString q = QStringLiteral("appQueries");
    const struct {
        ComputerJSON params;
        QString message;
    } cases[] = {
        {ComputerJSON::object({{q, ComputerJSON::array({"Mail"})}, {QStringLiteral("taskId"), "t"}}), lookup},
        {ComputerJSON::object({{q, ComputerJSON::Array{}}}), lookup},
        {ComputerJSON::object({{q, ComputerJSON::array({"a", "b", "c", "d", "e", "f", "g"})}}), lookup},
        {ComputerJSON::object({{q, "Mail"}}), lookup},
        {ComputerJSON::object({{q, ComputerJSON::array({".."})}}), name},
        {ComputerJSON::object({{q, ComputerJSON::array({"a/b"})}}), name},
        {ComputerJSON::object({{q, ComputerJSON::array({"a\\b"})}}), name},
        {ComputerJSON::object({{q, ComputerJSON::array({"a\nb"})}}), name},
        {ComputerJSON::object({{q, ComputerJSON::array({""})}}), name},
        {ComputerJSON::object({{q, ComputerJSON::array({QString(156, u'a')})}}), name},
        {ComputerJSON::object({{q, ComputerJSON::array({1})}}), name},
    };
    for (const auto &c : cases) {
        const auto refused = call(QStringLiteral("cu_status"), c.params);
        EXPECT_EQ(refused.errorCode(), BrokerErrorCode::badRequest);
        EXPECT_EQ(messageOf(refused), c.message);
    }
    EXPECT_EQ(statusOf(call(QStringLiteral("cu_status"), ComputerJSON::object({{q, ComputerJSON::array({QString(155, u'a')})}}))),
              QStringLiteral("done"));
    // Characters are counted, not UTF-16 units: 78 emoji pass, 156 do not.
    const QString grin = QString::fromUtf8("\U0001F600");
    EXPECT_EQ(statusOf(call(QStringLiteral("cu_status"), ComputerJSON::object({{q, ComputerJSON::array({grin.repeated(78)})}}))),
              QStringLiteral("done"));
    const auto tooMany = call(QStringLiteral("cu_status"), ComputerJSON::object({{q, ComputerJSON::array({grin.repeated(156)})}}));
    EXPECT_EQ(messageOf(tooMany), name);
}

TEST_F(BrokerTest, LeaseLifecycle)
{
    auto started = call(QStringLiteral("cu_lease_start"),
                        ComputerJSON::object({{QStringLiteral("taskId"), "task-1"},
                                              {QStringLiteral("apps"), ComputerJSON::array({mail, editor, mail})},
                                              {QStringLiteral("origins"), ComputerJSON::array({"HTTPS://Example.ORG:443/x", "https://example.org", "http://a.test:8080"})}}));
    ASSERT_EQ(statusOf(started), QStringLiteral("done"));
    EXPECT_EQ(member(started, "state"), ComputerJSON("active"));
    const QString leaseId = *member(started, "leaseId").string();
    EXPECT_EQ(broker->leases().current()->apps, (std::vector<QString>{editor, mail}));
    EXPECT_EQ(broker->leases().current()->origins,
              (std::vector<QString>{QStringLiteral("https://example.org"), QStringLiteral("http://a.test:8080")}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), BrokerEvent::Value(BrokerEvent::LeaseChanged{LeaseSummary{leaseId, QStringLiteral("task-1"), LeaseState::active, std::nullopt}}));

    // Renewal keeps the id; another task is busy once its own parameters are valid.
    EXPECT_EQ(member(startLease(), "leaseId"), ComputerJSON(leaseId));
    EXPECT_EQ(startLease(QStringLiteral("task-2"), {QStringLiteral("bad id!")}).errorCode(), BrokerErrorCode::badRequest);
    EXPECT_EQ(startLease(QStringLiteral("task-2"), {own}).errorCode(), BrokerErrorCode::busy);

    EXPECT_EQ(member(call(QStringLiteral("cu_lease_pause"), taskParams("task-1")), "state"), ComputerJSON("paused"));
    EXPECT_EQ(call(QStringLiteral("cu_lease_pause"), taskParams("task-1")).errorCode(), BrokerErrorCode::leasePaused);
    EXPECT_EQ(startLease().errorCode(), BrokerErrorCode::leasePaused);
    EXPECT_EQ(member(call(QStringLiteral("cu_status")), "lease"),
              ComputerJSON::object({{QStringLiteral("taskId"), "task-1"}, {QStringLiteral("state"), "paused"}}));
    EXPECT_EQ(call(QStringLiteral("cu_lease_resume"), taskParams("task-2")).errorCode(), BrokerErrorCode::leaseMismatch);

    fake.system->condition = DesktopCondition::displayAsleep;
    EXPECT_EQ(statusOf(call(QStringLiteral("cu_lease_resume"), taskParams("task-1"))), QStringLiteral("unavailable"));
    fake.system->condition = DesktopCondition::available;
    EXPECT_EQ(member(call(QStringLiteral("cu_lease_resume"), taskParams("task-1")), "state"), ComputerJSON("active"));
    EXPECT_EQ(member(call(QStringLiteral("cu_lease_resume"), taskParams("task-1")), "state"), ComputerJSON("active"));

    const auto tooLong = call(QStringLiteral("cu_lease_end"),
                              ComputerJSON::object({{QStringLiteral("taskId"), "task-1"}, {QStringLiteral("reason"), QString(201, u'r')}}));
    EXPECT_EQ(messageOf(tooLong), QStringLiteral("reason is too long."));
    EXPECT_TRUE(broker->lease().has_value());

    events.clear();
    EXPECT_EQ(member(call(QStringLiteral("cu_lease_end"), taskParams("task-1")), "state"), ComputerJSON("ended"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], BrokerEvent::Value(BrokerEvent::LeaseEnded{QStringLiteral("task-1"), StopReason::leaseEnd}));

    // The ended task is told why, with the state.
    const auto again = call(QStringLiteral("cu_lease_end"), taskParams("task-1"));
    EXPECT_EQ(ComputerCoding::line(ComputerJSON(*again.result())),
              QByteArray(R"({"message":"The task ended its lease.","reason":"lease_end","state":"ended","status":"stopped"})" "\n"));
    EXPECT_EQ(call(QStringLiteral("cu_lease_pause"), taskParams("task-9")).errorCode(), BrokerErrorCode::noLease);
}

TEST_F(BrokerTest, LeaseStartRefusals)
{
    const auto refuse = [&](ComputerJSON params) { return call(QStringLiteral("cu_lease_start"), std::move(params)); };
    const QString t = QStringLiteral("taskId");
    const QString a = QStringLiteral("apps");
    EXPECT_EQ(messageOf(refuse(ComputerJSON::Object{})), QStringLiteral("taskId is required."));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "a b"}}))), QStringLiteral("taskId is not valid."));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, 5}}))), QStringLiteral("taskId must be a string."));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}}))), QStringLiteral("apps must list 1 to 4 bundle ids."));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({"a", "b", "c", "d", "e"})}}))),
              QStringLiteral("apps must list 1 to 4 bundle ids."));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({"-x"})}}))), QStringLiteral("apps must be bundle ids."));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({"a.b\n"})}}))), QStringLiteral("apps must be bundle ids."));

    const QString o = QStringLiteral("origins");
    ComputerJSON::Array seventeen(17, ComputerJSON("https://a.test"));
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail})}, {o, seventeen}}))),
              QStringLiteral("origins must be a list of at most 16 origins."));
    for (const char *bad : {"ftp://a.test", "https://", "https://user@a.test", "a.test"})
        EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail})}, {o, ComputerJSON::array({bad})}}))),
                  QStringLiteral("Each origin must look like https://example.com.")) << bad;

    const auto blocked = refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail, own})}}));
    EXPECT_EQ(statusOf(blocked), QStringLiteral("blocked"));
    EXPECT_EQ(messageOf(blocked), QStringLiteral("Marl never controls Marl."));
    EXPECT_EQ(member(blocked, "reason"), ComputerJSON("app_blocked"));
    allowed.erase(mail);
    EXPECT_EQ(messageOf(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail})}}))),
              QStringLiteral("Mail is not available for computer control on this computer."));
    allowed.insert(mail);

    fake.system->condition = DesktopCondition::lidClosed;
    EXPECT_EQ(member(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail})}})), "desktop"), ComputerJSON("lid_closed"));
    fake.system->condition = DesktopCondition::available;
    fake.ax->trusted = false;
    EXPECT_EQ(member(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail})}})), "permission"), ComputerJSON("accessibility"));
    fake.ax->trusted = true;
    fake.input->allowed = false;
    EXPECT_EQ(member(refuse(ComputerJSON::object({{t, "t"}, {a, ComputerJSON::array({mail})}})), "permission"), ComputerJSON("post_events"));
    EXPECT_FALSE(broker->lease().has_value());
}

TEST_F(BrokerTest, StatusOfARecentlyStoppedTask)
{
    ASSERT_EQ(statusOf(startLease()), QStringLiteral("done"));
    advance(120000);
    broker->tick();
    advance(180000);
    const auto status = call(QStringLiteral("cu_status"), taskParams("task-1"));
    EXPECT_EQ(statusOf(status), QStringLiteral("stopped"));
    EXPECT_EQ(member(status, "reason"), ComputerJSON("idle"));
    EXPECT_EQ(messageOf(status), explanation(StopReason::idle));
    EXPECT_EQ(member(status, "appVersion"), ComputerJSON("1.4.0"));
    EXPECT_EQ(statusOf(startLease()), QStringLiteral("stopped"));
}
