/*
 * Checks the JSON exchanged about imported sessions: requests are encoded and compared as bytes,
 * and replies are decoded from literal text or fixture files. The decoders give optionals, so a
 * test asserts that a value came back before it reads the fields, and a malformed reply must give
 * nothing at all, not a partial record. The last test builds snapshots of sessions and devices in
 * memory and checks which live session an imported entry is matched to. The helpers ahead of the
 * tests supply one shared id, one complete entry and a default session that already matches it, so
 * a case can change just what it is about.
 */
#include "History/HistoryCatalog.h"
#include "History/HistoryPreview.h"
#include "History/HistoryRequest.h"
#include "History/HistoryScan.h"
#include "History/ImportedSession.h"
#include "History/Location.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

using namespace marl;

namespace {

// The folder comes from the macro MARL_HISTORY_FIXTURES, which has to be a string literal because
// it is joined to "/" at compile time. A file that cannot be opened gives empty bytes and raises
// no test failure here.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(MARL_HISTORY_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Kept in lower case: the tests derive the upper-case form with toUpper() and expect both to name
// the same session.
const QString someId = QStringLiteral("3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b");

// A complete entry with the same UUID as someId. The refused catalogs below repeat it with one key
// removed or altered, so a refusal can be put down to that one change.
const QByteArray goodEntry =
    R"({"provider":"claude","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":"/p","title":"T","modified":5})";

// The defaults describe a session that liveSession accepts for someId on mac1: Claude, ready and
// connected. Because defaults fill from the right, a case that changes the state also has to spell
// out device and provider.
MacSession session(const QString &id, const QString &device = QStringLiteral("mac1"),
                   AssistantProvider provider = AssistantProvider::claude, MacSessionState state = MacSessionState::ready,
                   bool connected = true)
{
    return MacSession(id, device, provider, QStringLiteral("t"), QStringLiteral("/p"), state, connected, std::nullopt,
                      std::nullopt, false, false, false);
}

// Only the id and the connection are set, the two things the live-session cases vary; other fields
// keep the defaults of MacDevice.
MacDevice device(const QString &id, bool connected)
{
    MacDevice d;
    d.id = id;
    d.connected = connected;
    return d;
}

} // namespace

TEST(HistoryRequestTest, WritesOnlyTheKeysThatAreSet)
{
    // Scan and list: exactly action and owner, nothing written as null.
    for (const auto &request : {HistoryRequest::scan(QStringLiteral("u1")), HistoryRequest::list(QStringLiteral("u1"))}) {
        // keys() lists a key even when its value is null, and gives the names sorted, so equality
        // with these two rules out any extra key.
        const QJsonObject o = QJsonDocument::fromJson(request.encoded()).object();
        EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("action"), QStringLiteral("owner")}));
        EXPECT_EQ(o.value(QStringLiteral("owner")), QJsonValue(QStringLiteral("u1")));
    }
    // The bytes themselves are compared, so key order and the absence of spaces are part of what
    // is expected.
    EXPECT_EQ(HistoryRequest::scan(QStringLiteral("u1")).encoded(), R"({"action":"scan","owner":"u1"})");

    // A session id read in lower case goes back in upper case; the entry's id shows it in lower case.
    const auto session = ImportedSession::fromJson(QJsonDocument::fromJson(goodEntry).object());
    // The next statement reads through the optional, so the test has to stop here if the entry was
    // refused.
    ASSERT_TRUE(session);
    const auto read = HistoryRequest::about(HistoryRequest::Action::read, QStringLiteral("u1"), session->provider, session->sessionID);
    EXPECT_EQ(read.encoded(),
              R"({"action":"read","owner":"u1","provider":"claude","sessionID":"3F2B8C1E-9A4D-4E6B-8F00-1C2D3E4F5A6B"})");
    EXPECT_EQ(session->id(), "claude/" + someId);

    // The path "/b " ends in a space that must survive, since a trimmed path would name another
    // folder. The two empty braces at the end leave provider and session id unset, and neither key
    // appears in the output.
    HistoryRequest remove{HistoryRequest::Action::remove, QStringLiteral("u1"), QStringList{QStringLiteral("/a"), QStringLiteral("/b ")}, {}, {}};
    EXPECT_EQ(remove.encoded(), R"({"action":"remove","owner":"u1","projects":["/a","/b "]})");
    // Listed in the numeric order of the Action enum, because the loop casts each index to an
    // Action: 0 is scan and 5 is locate. An enumerator inserted in the middle shifts every later
    // pair, so the list must change with the enum.
    const QStringList raw = {"scan", "list", "import", "read", "remove", "locate"};
    for (int i = 0; i < raw.size(); ++i)
        EXPECT_EQ(rawValue(HistoryRequest::Action(i)), raw[i]);
}

// The accepted catalogs come first and settle what may be missing or null (the counts) and what is
// kept unchanged. The table after them holds the refusals, and two more accepted forms close the
// test.
TEST(HistoryCatalogTest, DecodesWholeOrNotAtAll)
{
    const auto catalog = HistoryCatalog::decode(fixture("catalog.json"));
    // ASSERT and not EXPECT: reading through an empty optional in the lines below would be
    // undefined behaviour.
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->entries.size(), 2);
    EXPECT_EQ(catalog->imported, 2);
    EXPECT_FALSE(catalog->skipped); // null reads as none
    const ImportedSession &first = catalog->entries[0];
    EXPECT_EQ(first.project, "/home/ada/code/web/"); // kept as reported
    // The time is a double number of milliseconds, so the half millisecond has to survive
    // decoding; an integer field would lose it.
    EXPECT_DOUBLE_EQ(first.modified, 1717000000123.5);
    // Upper-case ids read, and are shown in lower case.
    EXPECT_EQ(catalog->entries[1].id(), "codex/a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");
    // One day in milliseconds is 2 January 1970, 00:00 UTC.
    EXPECT_EQ(catalog->entries[1].modifiedDate(), QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC));

    // Only entries: the counts are absent.
    const auto bare = HistoryCatalog::decode(R"({"entries":[]})");
    ASSERT_TRUE(bare);
    // A missing count stays an empty optional and does not become 0, which keeps "not reported"
    // apart from a reported zero.
    EXPECT_FALSE(bare->imported);
    EXPECT_FALSE(bare->skipped);

    // One bad element fails the whole catalog.
    EXPECT_FALSE(HistoryCatalog::decode(fixture("catalog-one-bad-element.json")));

    struct Case {
        const char *what;
        QByteArray json;
    };
    // Values are not converted to fit: true is no count, "5" is no time and null is no project.
    // The three id rows leave only the hyphenated form without braces or spaces. QUuid::fromString
    // accepts braces, so a plain call to it would let one of these rows through. The row that
    // starts with goodEntry shows that a valid neighbour does not save the catalog.
    const Case bad[] = {
        {"not JSON", "{"},
        {"an array", "[]"},
        {"no entries", R"({"imported":1})"},
        {"entries null", R"({"entries":null})"},
        {"imported 3.5", R"({"entries":[],"imported":3.5})"},
        {"skipped a text", R"({"entries":[],"skipped":"1"})"},
        {"imported true", R"({"entries":[],"imported":true})"},
        {"element not an object", R"({"entries":[1]})"},
        {"a good entry and one of another assistant", R"({"entries":[)" + goodEntry
             + R"(,{"provider":"cursor","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":"/p","title":"T","modified":5}]})"},
        {"braced id", R"({"entries":[{"provider":"claude","sessionID":"{3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b}","project":"/p","title":"T","modified":5}]})"},
        {"id without hyphens", R"({"entries":[{"provider":"claude","sessionID":"3f2b8c1e9a4d4e6b8f001c2d3e4f5a6b","project":"/p","title":"T","modified":5}]})"},
        {"id with trailing space", R"({"entries":[{"provider":"claude","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b ","project":"/p","title":"T","modified":5}]})"},
        {"no title", R"({"entries":[{"provider":"claude","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":"/p","modified":5}]})"},
        {"project null", R"({"entries":[{"provider":"claude","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":null,"title":"T","modified":5}]})"},
        {"modified a text", R"({"entries":[{"provider":"claude","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":"/p","title":"T","modified":"5"}]})"},
        {"modified true", R"({"entries":[{"provider":"claude","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":"/p","title":"T","modified":true}]})"},
    };
    // One EXPECT serves the whole table, so the label is what tells which row failed.
    for (const Case &c : bad)
        EXPECT_FALSE(HistoryCatalog::decode(c.json)) << c.what;
    // The Revudad assistant's raw value is one of the three.
    EXPECT_TRUE(HistoryCatalog::decode(R"({"entries":[{"provider":"grok","sessionID":"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b","project":"/p","title":"T","modified":5}]})"));
    // A whole count written with a fraction of zero is a count.
    EXPECT_EQ(HistoryCatalog::decode(R"({"entries":[],"imported":3.0})")->imported, 3);
}

// Unlike the catalog's counts, skipped may not be left out here. An unknown key such as "extra" is
// ignored, and a folder's count follows the whole-number rule of the catalog: 3.0 is read as 3,
// while 3.5 is refused.
TEST(HistoryScanTest, RequiresBothKeys)
{
    const auto scan = HistoryScan::decode(R"({"folders":[{"path":"/home/ada/web","count":3},{"path":"/srv/x","count":1,"extra":0}],"skipped":2})");
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->folders, (QList<HistoryFolder>{{QStringLiteral("/home/ada/web"), 3}, {QStringLiteral("/srv/x"), 1}}));
    EXPECT_EQ(scan->skipped, 2);
    // The JSON carries no separate id for a folder; its path serves as one.
    EXPECT_EQ(scan->folders[0].id(), "/home/ada/web");
    // Finding nothing is a valid result and differs from a failed decode: an empty optional would
    // not equal this HistoryScan.
    EXPECT_EQ(HistoryScan::decode(R"({"folders":[],"skipped":0})"), (HistoryScan{{}, 0}));
    EXPECT_EQ(HistoryScan::decode(R"({"folders":[{"path":"/a","count":3.0}],"skipped":0})")->folders[0].count, 3);

    // In the row that ends with null, a valid folder comes first, so one bad element refuses the
    // whole scan. The last row has its list under another key, which counts as folders being
    // absent.
    for (const QByteArray &bad : {
             QByteArray(R"({"folders":[]})"),                                  // no skipped
             QByteArray(R"({"skipped":0})"),                                   // no folders
             QByteArray(R"({"folders":[],"skipped":1.5})"),                    // a fraction
             QByteArray(R"({"folders":[{"path":"/a","count":3.5}],"skipped":0})"),
             QByteArray(R"({"folders":[{"path":"/a"}],"skipped":0})"),
             QByteArray(R"({"folders":[{"path":1,"count":1}],"skipped":0})"),
             QByteArray(R"({"folders":[{"path":"/a","count":1},null],"skipped":0})"),
             QByteArray(R"({"projects":[],"skipped":0})"),
         })
        EXPECT_FALSE(HistoryScan::decode(bad)) << bad.toStdString();
}

// Both decoders want the exact JSON type: 0 does not pass for false, nor 1 or "yes" for true. The
// extra key "more" beside a valid one does no harm.
TEST(HistoryPreviewAndLocationTest, Decode)
{
    const auto preview = HistoryPreview::decode(
        R"({"messages":[{"role":"user","text":"Hi"},{"role":"assistant","text":"**Hello**"},{"role":"tool","text":"ls"}],"shortened":true})");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->shortened);
    ASSERT_EQ(preview->messages.size(), 3);
    // The role is kept as the text received, and messages stay in the order of the JSON array, so
    // index 2 is the tool's.
    EXPECT_EQ(preview->messages[2], (HistoryPreview::Message{QStringLiteral("tool"), QStringLiteral("ls")}));
    EXPECT_EQ(HistoryPreview::decode(R"({"messages":[],"shortened":false})"), (HistoryPreview{{}, false}));
    for (const QByteArray &bad : {
             QByteArray(R"({"messages":[]})"),                                  // no shortened
             QByteArray(R"({"messages":[],"shortened":0})"),                    // not a Boolean
             QByteArray(R"({"messages":[{"role":"user"}],"shortened":false})"), // no text
             QByteArray(R"({"messages":[{"role":null,"text":"x"}],"shortened":false})"),
         })
        EXPECT_FALSE(HistoryPreview::decode(bad)) << bad.toStdString();

    // Compared with a whole Location because a bare truth test would look at the optional and not
    // at the flag: a decoded {false} is still a filled optional.
    EXPECT_EQ(Location::decode(R"({"available":true})"), Location{true});
    EXPECT_EQ(Location::decode(R"({"available":false,"more":1})"), Location{false});
    for (const QByteArray &bad : {QByteArray(R"({"available":"yes"})"), QByteArray(R"({"available":1})"), QByteArray("{}"),
                                  QByteArray("[true]"), QByteArray("")})
        EXPECT_FALSE(Location::decode(bad)) << bad.toStdString();
}

// Accepted text has 36 characters: hex digits of either case in groups of 8, 4, 4, 4 and 12,
// joined by hyphens. The rows with 35 and 37 characters fix the length, the g fixes the digits,
// and the trailing newline shows that nothing is trimmed first.
TEST(ImportedSessionTest, SessionIdForms)
{
    struct Case {
        const char *text;
        bool accepted;
    };
    const Case cases[] = {
        {"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b", true},
        {"3F2B8C1E-9A4D-4E6B-8F00-1C2D3E4F5A6B", true},
        {"3f2B8c1E-9a4d-4e6b-8f00-1c2d3e4f5a6b", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b}", false},
        {"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6", false},
        {"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6bb", false},
        {"3f2b8c1e_9a4d-4e6b-8f00-1c2d3e4f5a6b", false},
        {"3f2b8c1g-9a4d-4e6b-8f00-1c2d3e4f5a6b", false},
        {"3f2b8c1e-9a4d-4e6b-8f00-1c2d3e4f5a6b\n", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImportedSession::parseSessionID(QString::fromLatin1(c.text)).has_value(), c.accepted) << c.text;
    // Reading and writing back gives upper case, the form requests carry, whatever the case of the
    // input.
    EXPECT_EQ(ImportedSession::sessionIDText(*ImportedSession::parseSessionID(someId)), someId.toUpper());
}

// A live session must have the entry's provider and UUID, be on the device asked for, be connected
// and not be offline. The table breaks these conditions one at a time and mixes in variations that
// must still match.
TEST(ImportedSessionTest, LiveSession)
{
    ImportedSession entry;
    entry.provider = AssistantProvider::claude;
    entry.sessionID = *ImportedSession::parseSessionID(someId);
    const QString upper = someId.toUpper();
    const QString other = QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");

    struct Case {
        const char *what;
        QList<MacSession> sessions;
        QList<MacDevice> devices;
        // The device the lookup is for. Without one nothing is found, even when a session would
        // match otherwise.
        std::optional<QString> device;
        std::optional<QString> expected; // the session's device id, when one is found
    };
    // A device missing from the list does not count against its session, but a listed one that is
    // not connected does: compare the second row with the last. Ids are matched as UUIDs, so upper
    // case is found, while "s1" and the braced form match nothing.
    const Case cases[] = {
        {"no device given", {session(someId)}, {}, std::nullopt, std::nullopt},
        {"match, device not listed", {session(someId)}, {}, QStringLiteral("mac1"), QStringLiteral("mac1")},
        {"id in upper case", {session(upper)}, {device("mac1", true)}, QStringLiteral("mac1"), QStringLiteral("mac1")},
        {"another device", {session(someId, QStringLiteral("mac2"))}, {}, QStringLiteral("mac1"), std::nullopt},
        {"another provider", {session(someId, QStringLiteral("mac1"), AssistantProvider::codex)}, {}, QStringLiteral("mac1"), std::nullopt},
        {"another id", {session(other)}, {}, QStringLiteral("mac1"), std::nullopt},
        {"an id that is not a UUID", {session(QStringLiteral("s1"))}, {}, QStringLiteral("mac1"), std::nullopt},
        {"a braced id", {session(QLatin1Char('{') + someId + QLatin1Char('}'))}, {}, QStringLiteral("mac1"), std::nullopt},
        {"offline", {session(someId, QStringLiteral("mac1"), AssistantProvider::claude, MacSessionState::offline)}, {},
         QStringLiteral("mac1"), std::nullopt},
        {"setup", {session(someId, QStringLiteral("mac1"), AssistantProvider::claude, MacSessionState::setup, true)}, {},
         QStringLiteral("mac1"), QStringLiteral("mac1")}, // a connected Claude session in setup is held as viewOnly
        {"busy", {session(someId, QStringLiteral("mac1"), AssistantProvider::claude, MacSessionState::busy)}, {},
         QStringLiteral("mac1"), QStringLiteral("mac1")},
        {"not connected", {session(someId, QStringLiteral("mac1"), AssistantProvider::claude, MacSessionState::ready, false)}, {},
         QStringLiteral("mac1"), std::nullopt},
        {"its computer is not connected", {session(someId)}, {device("mac1", false)}, QStringLiteral("mac1"), std::nullopt},
    };
    for (const Case &c : cases) {
        MacSnapshot snapshot;
        snapshot.sessions = c.sessions;
        snapshot.devices = c.devices;
        const auto found = entry.liveSession(snapshot, c.device);
        // The explicit optional type is needed, as a plain QString and nullopt share no common
        // type in a conditional expression. It lets one comparison cover both a found session and
        // none.
        EXPECT_EQ(found ? std::optional<QString>(found->deviceId()) : std::nullopt, c.expected) << c.what;
    }

    // Codex in setup is not live; of two that qualify, the first listed is given.
    ImportedSession codex = entry;
    // The copy now agrees with the session below in provider, id and device, so the setup state
    // alone is left to rule it out; the table accepts that same state for Claude.
    codex.provider = AssistantProvider::codex;
    MacSnapshot snapshot;
    snapshot.sessions = {session(someId, QStringLiteral("mac1"), AssistantProvider::codex, MacSessionState::setup)};
    EXPECT_FALSE(codex.liveSession(snapshot, QStringLiteral("mac1")));
    // Its title differs from the "t" that the helper gives, which is how the last check tells the
    // two qualifying sessions apart.
    MacSession first(upper, QStringLiteral("mac1"), AssistantProvider::claude, QStringLiteral("first"), QStringLiteral("/p"),
                     MacSessionState::ready, true, std::nullopt, std::nullopt, false, false, false);
    // The list opens with a session of another id, so the one expected is the first that
    // qualifies, not the first element.
    snapshot.sessions = {session(other), first, session(someId)};
    ASSERT_TRUE(entry.liveSession(snapshot, QStringLiteral("mac1")));
    EXPECT_EQ(entry.liveSession(snapshot, QStringLiteral("mac1"))->title(), "first");
}
