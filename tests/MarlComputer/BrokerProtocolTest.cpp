#include "Broker/BrokerProtocol.h"
#include "Broker/ComputerCoding.h"
#include "Broker/LineFramer.h"

#include <gtest/gtest.h>

using namespace marl;

namespace {

QString violationOf(const QByteArray &line)
{
    const auto frame = BrokerProtocol::parse(line);
    return frame ? QString() : frame.error().reason;
}

} // namespace

TEST(LineFramer, CutsLinesAcrossChunks)
{
    LineFramer framer(BrokerProtocol::maxLineBytes);
    auto lines = framer.append("{\"a\":1}\n{\"b\":2}");
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, std::vector<QByteArray>{"{\"a\":1}"});
    EXPECT_EQ(framer.buffer(), QByteArray("{\"b\":2}"));
    lines = framer.append("\n");
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, std::vector<QByteArray>{"{\"b\":2}"});

    // One byte at a time gives the same lines.
    const QByteArray stream = "x\r\n\n\nyz\n";
    std::vector<QByteArray> all;
    for (const char c : stream) {
        auto got = framer.append(QByteArrayView(&c, 1));
        ASSERT_TRUE(got.has_value());
        all.insert(all.end(), got->begin(), got->end());
    }
    EXPECT_EQ(all, (std::vector<QByteArray>{"x\r", "", "", "yz"}));
    EXPECT_TRUE(framer.buffer().isEmpty());
}

TEST(LineFramer, Limits)
{
    const qsizetype limit = BrokerProtocol::maxLineBytes;
    {
        LineFramer framer(limit);
        auto lines = framer.append(QByteArray(limit, 'a'));
        ASSERT_TRUE(lines.has_value());
        EXPECT_TRUE(lines->empty());
        EXPECT_EQ(framer.buffer().size(), limit);
        lines = framer.append("\n");
        ASSERT_TRUE(lines.has_value());
        ASSERT_EQ(lines->size(), 1u);
        EXPECT_EQ(lines->front().size(), limit);
    }
    {
        LineFramer framer(limit);
        const auto lines = framer.append(QByteArray(limit + 1, 'a'));
        ASSERT_FALSE(lines.has_value());
        EXPECT_EQ(lines.error().reason, QStringLiteral("line too long"));
    }
    {
        // A too-long complete line fails the call even after good lines in the same call.
        LineFramer framer(10);
        const auto lines = framer.append("ok\n" + QByteArray(11, 'b') + "\n");
        ASSERT_FALSE(lines.has_value());
    }
    {
        LineFramer framer(10);
        ASSERT_TRUE(framer.append(QByteArray(6, 'c')).has_value());
        EXPECT_FALSE(framer.append(QByteArray(5, 'c')).has_value());
    }
}

TEST(BrokerProtocol, ParseFailures)
{
    const struct {
        QByteArray line;
        const char *reason;
    } cases[] = {
        {"", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {"\"hello\"", "not a JSON object"},
        {"42", "not a JSON object"},
        {"{\"type\":", "not a JSON object"},
        {"{}", "unknown frame type"},
        {"{\"type\":\"Hello\"}", "unknown frame type"},
        {"{\"type\":5}", "unknown frame type"},
        {"{\"type\":\"hello\"}", "hello without a version"},
        {"{\"type\":\"hello\",\"version\":\"1\"}", "hello without a version"},
        {"{\"type\":\"hello\",\"version\":1.5}", "hello without a version"},
        {"{\"type\":\"request\"}", "request without a valid id"},
        {"{\"type\":\"request\",\"id\":7}", "request without a valid id"},
        {"{\"type\":\"request\",\"id\":\"\"}", "request without a valid id"},
        {"{\"type\":\"request\",\"id\":\"a b\"}", "request without a valid id"},
        {"{\"type\":\"request\",\"id\":\"a\\tb\"}", "request without a valid id"},
        {"{\"type\":\"request\",\"id\":\"\xc3\xa9\"}", "request without a valid id"},
        {"{\"type\":\"request\",\"id\":\"" + QByteArray(129, 'a') + "\"}", "request without a valid id"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(violationOf(c.line), QString::fromLatin1(c.reason)) << c.line.constData();

    // The length limit comes before decoding; exactly the limit reaches the decoder.
    const QByteArray padded = "{\"type\":\"hello\",\"version\":1}";
    QByteArray atLimit = padded + QByteArray(BrokerProtocol::maxLineBytes - padded.size(), ' ');
    EXPECT_TRUE(BrokerProtocol::parse(atLimit).has_value());
    EXPECT_EQ(violationOf(atLimit + ' '), QStringLiteral("line too long"));
}

TEST(BrokerProtocol, ParsesFrames)
{
    auto frame = BrokerProtocol::parse("{\"type\":\"hello\",\"version\":1}");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::get<HelloFrame>(*frame), (HelloFrame{1, QString()}));
    frame = BrokerProtocol::parse("{\"type\":\"hello\",\"version\":1.0,\"token\":\"t\"}\r");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::get<HelloFrame>(*frame), (HelloFrame{1, QStringLiteral("t")}));
    frame = BrokerProtocol::parse("{\"type\":\"hello\",\"version\":2,\"token\":\"x\"}");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::get<HelloFrame>(*frame).version, 2);

    frame = BrokerProtocol::parse("{\"type\":\"request\",\"id\":\"r1\",\"op\":\"cu_status\",\"extra\":1}");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::get<BrokerRequest>(*frame),
              (BrokerRequest{QStringLiteral("r1"), QStringLiteral("cu_status"), ComputerJSON(ComputerJSON::Object{})}));
    frame = BrokerProtocol::parse("{\"type\":\"request\",\"id\":\"r1\",\"op\":7,\"params\":null}");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::get<BrokerRequest>(*frame).op, QString());
    EXPECT_TRUE(std::get<BrokerRequest>(*frame).params.isNull());
    frame = BrokerProtocol::parse("{\"type\":\"request\",\"id\":\"" + QByteArray(128, 'z') + "\",\"op\":\"" +
                                  QByteArray(100, 'o') + "\"}");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::get<BrokerRequest>(*frame).op, QString(64, u'o'));
}

TEST(BrokerProtocol, HelloChecksInOrder)
{
    const QString token(64, u'a');
    EXPECT_EQ(BrokerProtocol::checkHello(2, QStringLiteral("x"), token, false), HelloError::badVersion);
    EXPECT_EQ(BrokerProtocol::checkHello(1, QStringLiteral("x"), token, false), HelloError::badPeer);
    EXPECT_EQ(BrokerProtocol::checkHello(1, QStringLiteral("x"), token, true), HelloError::badToken);
    EXPECT_EQ(BrokerProtocol::checkHello(1, token, token, true), std::nullopt);
    EXPECT_EQ(BrokerProtocol::helloOK(QStringLiteral("1.4.0")),
              QByteArray("{\"appVersion\":\"1.4.0\",\"type\":\"hello_ok\",\"version\":1}\n"));
    EXPECT_EQ(BrokerProtocol::helloError(HelloError::badPeer), QByteArray("{\"code\":\"bad_peer\",\"type\":\"hello_error\"}\n"));
}

TEST(BrokerProtocol, OperationsAndLimits)
{
    ASSERT_EQ(allComputerOps.size(), 16u);
    EXPECT_EQ(fromRaw<ComputerOp>(QStringLiteral("cu_open_url")), ComputerOp::openURL);
    EXPECT_FALSE(fromRaw<ComputerOp>(QStringLiteral("CU_STATUS")).has_value());
    for (const ComputerOp op : allComputerOps) {
        EXPECT_EQ(fromRaw<ComputerOp>(rawValue(op)), op);
        EXPECT_EQ(needsTaskId(op), op != ComputerOp::status);
        EXPECT_EQ(runsOutOfOrder(op), op == ComputerOp::status || op == ComputerOp::leaseEnd);
    }
    EXPECT_TRUE(postsInput(ComputerOp::openApp));
    EXPECT_FALSE(postsInput(ComputerOp::observe));
    EXPECT_EQ(timeout(ComputerOp::type, {}), std::chrono::seconds(20));
    EXPECT_EQ(timeout(ComputerOp::leaseResume, {}), std::chrono::seconds(3));

    const QString ms = QStringLiteral("ms");
    const struct {
        ComputerJSON params;
        qint64 millis;
    } waits[] = {
        {ComputerJSON::Object{}, 1000}, {ComputerJSON::object({{ms, 0}}), 1000}, {ComputerJSON::object({{ms, -5}}), 1000},
        {ComputerJSON::object({{ms, 500}}), 1500}, {ComputerJSON::object({{ms, ComputerJSON::number(500.0)}}), 1500},
        {ComputerJSON::object({{ms, 2500}}), 3500}, {ComputerJSON::object({{ms, 10000}}), 4000},
        {ComputerJSON::object({{ms, "500"}}), 1000}, {ComputerJSON::array({1}), 1000},
    };
    for (const auto &w : waits)
        EXPECT_EQ(timeout(ComputerOp::wait, w.params).count(), w.millis);
}

TEST(BrokerResponse, FramesAndConversions)
{
    const auto busy = BrokerResponse::from(ComputerError::busy());
    EXPECT_EQ(busy.errorCode(), BrokerErrorCode::busy);
    EXPECT_EQ(BrokerProtocol::responseLine(QStringLiteral("r1"), busy),
              QByteArray(R"({"error":{"code":"busy","message":"Another task is using this computer."},"id":"r1","ok":false,"type":"response"})"
                         "\n"));

    ComputerError stopped = ComputerError::stopped(StopReason::idle);
    stopped.fields[QStringLiteral("status")] = "ignored";
    const auto idle = BrokerResponse::from(stopped);
    EXPECT_EQ(idle.status(), ComputerStatus::stopped);
    EXPECT_EQ(ComputerCoding::line(ComputerJSON(*idle.result())),
              QByteArray(R"({"message":"The task sent no step for 120 s, so Marl ended its lease.","reason":"idle","status":"stopped"})"
                         "\n"));
    EXPECT_EQ(BrokerProtocol::responseLine(QStringLiteral("a/b"), BrokerResponse::ok({})),
              QByteArray(R"({"id":"a/b","ok":true,"result":{},"type":"response"})" "\n"));

    const auto paused = BrokerResponse::from(ComputerError::leasePaused());
    EXPECT_FALSE(paused.result());
    EXPECT_FALSE(paused.status().has_value());
    EXPECT_FALSE(BrokerResponse::ok({{QStringLiteral("status"), "Done"}}).status().has_value());
    EXPECT_FALSE(BrokerResponse::ok({{QStringLiteral("status"), 1}}).status().has_value());
}
