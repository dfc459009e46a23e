#include "Meetings/MeetingLibrary.h"
#include "Meetings/MeetingRecordReader.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace marl {
namespace {

QByteArray record(const QByteArray &lines, const QByteArray &around = R"("id":"m-1","startedAt":"2026-02-03T10:00:00Z")")
{
    return "{" + around + ",\"lines\":[" + lines + "]}";
}

const QByteArray plainLine = R"({"id":"l1","track":"me","start":0,"end":1.5,"text":"hello"})";

} // namespace

// The quick road must give exactly what one document of the whole record gives, and leave every
// record it is not sure of to the document road.
TEST(MeetingRecordReader, AgreesWithTheDocumentReader)
{
    Meeting written = Meeting::create(QStringLiteral("m-9"), QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::UTC),
                                      QStringLiteral("Planning ] } [ { \"quoted\""));
    written.attendees = {QStringLiteral("Zoë"), QStringLiteral("a\\\"]")};
    for (int i = 0; i < 3; ++i) {
        MeetingLine line{QStringLiteral("l%1").arg(i), i % 2 ? MeetingTrack::them : MeetingTrack::me, i * 2.25, i * 2.25 + 2,
                         QStringLiteral("line %1: café — 東京 👍🏽 \"quoted\" back\\slash\nnew line\ttab").arg(i), {}, {}};
        if (i % 2) {
            line.speakerID = i;
            line.speakerPart = 7;
        }
        written.lines.append(line);
    }
    const struct {
        const char *name;
        QByteArray bytes;
        bool quick;
    } cases[] = {
        {"as the library writes it", MeetingLibrary::encode(written), true},
        {"compact", QJsonDocument(written.toJson()).toJson(QJsonDocument::Compact), true},
        {"no lines", R"({"id":"m-1","startedAt":"2026-02-03T10:00:00Z"})", true},
        {"lines null", R"({"id":"m-1","lines":null,"startedAt":"2026-02-03T10:00:00Z"})", true},
        {"empty lines, spaced", " \n{ \"lines\" : [ ] ,\t\"id\":\"m-1\",\"startedAt\":\"2026-02-03T10:00:00Z\" }\r\n", true},
        {"numbers", record(R"({"id":"a","track":"them","start":-0,"end":1e2,"text":"","speakerID":3,"speakerPart":null},)"
                           R"({"id":"b","track":"me","start":2.5E-3,"end":123456789012345678901234,"text":"x"})"), true},
        {"short escapes", record(R"({"id":"a\/b","track":"me","start":0,"end":1,"text":"\"q\" \\ \n \t \b \f \r"})"), true},
        {"unicode escape", record(R"({"id":"a","track":"me","start":0,"end":1,"text":"caf\u00e9"})"), false},
        {"invalid UTF-8", record("{\"id\":\"a\",\"track\":\"me\",\"start\":0,\"end\":1,\"text\":\"\xC3\x28\"}"), false},
        {"overlong UTF-8", record("{\"id\":\"a\",\"track\":\"me\",\"start\":0,\"end\":1,\"text\":\"\xC0\xAF\"}"), false},
        {"encoded surrogate", record("{\"id\":\"a\",\"track\":\"me\",\"start\":0,\"end\":1,\"text\":\"\xED\xA0\x80\"}"), false},
        {"raw tab in a string", record("{\"id\":\"a\",\"track\":\"me\",\"start\":0,\"end\":1,\"text\":\"a\tb\"}"), false},
        {"unknown key in a line", record(R"({"id":"a","track":"me","start":0,"end":1,"text":"t","mood":"calm"})"), false},
        {"repeated key in a line", record(R"({"id":"a","id":"b","track":"me","start":0,"end":1,"text":"t"})"), false},
        {"fractional speaker", record(plainLine + R"(,{"id":"a","track":"me","start":0,"end":1,"text":"t","speakerID":1.5})"), false},
        {"missing text", record(plainLine + R"(,{"id":"a","track":"me","start":0,"end":1})"), false},
        {"unknown track", record(R"({"id":"a","track":"both","start":0,"end":1,"text":"t"})"), false},
        {"text a number", record(R"({"id":"a","track":"me","start":0,"end":1,"text":5})"), false},
        {"number too large", record(R"({"id":"a","track":"me","start":1e400,"end":1,"text":"t"})"), false},
        {"leading zero", record(R"({"id":"a","track":"me","start":01,"end":1,"text":"t"})"), false},
        {"two lines arrays", R"({"id":"m-1","lines":[],"lines":[)" + plainLine + R"(],"startedAt":"2026-02-03T10:00:00Z"})", false},
        {"garbage after the record", record(plainLine) + "x", false},
        {"cut short", record(plainLine).chopped(3), false},
        {"not an object", "[" + plainLine + "]", false},
        {"bad value elsewhere", record(plainLine, R"("id":"m-1","startedAt":"2026-02-03T10:00:00Z","named":tru)"), true},
        {"no id", record(plainLine, R"("startedAt":"2026-02-03T10:00:00Z")"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingRecordReader::split(c.bytes).has_value(), c.quick);
        const Result<Meeting> quick = MeetingLibrary::decode(c.bytes);
        const Result<Meeting> document = MeetingLibrary::decodeDocument(c.bytes);
        ASSERT_EQ(quick.has_value(), document.has_value());
        if (quick)
            EXPECT_EQ(*quick, *document);
        else
            EXPECT_EQ(quick.error().message(), document.error().message());
    }
    EXPECT_EQ(MeetingLibrary::decode(MeetingLibrary::encode(written)).value(), written);
}

} // namespace marl
