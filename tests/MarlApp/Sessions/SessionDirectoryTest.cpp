/*
 * Checks how SessionDirectory turns a snapshot, a search text and an optional provider into lists
 * by state and projects by folder. Each test builds a small snapshot with S and compares session
 * ids or project names in order, so both the choice and the sorting are covered. The directory is
 * built once from its inputs; a new query or filter means a new object.
 */
#include "SessionSamples.h"
#include "Sessions/SessionDirectory.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace marl;
using namespace sessions_test;

namespace {

// Reduces sessions to their ids in list order, so a failure prints short readable lists.
QStringList ids(const QList<MacSession> &sessions)
{
    QStringList out;
    for (const auto &s : sessions)
        out.append(s.id());
    return out;
}

// Writes each project as name@device, such as "b2@mac1", because two Macs can hold folders with
// the same name.
QStringList names(const SessionDirectory &dir)
{
    QStringList out;
    for (const auto &p : dir.projects)
        out.append(SessionDirectory::displayName(p.id) + u'@' + p.id.device);
    return out;
}

// With no devices given, the sessions' Macs have no record in the snapshot; such sessions are
// still listed.
MacSnapshot snapshotOf(QList<MacSession> sessions, QList<MacDevice> devices = {})
{
    MacSnapshot s;
    s.sessions = std::move(sessions);
    s.devices = std::move(devices);
    return s;
}

} // namespace

TEST(SessionDirectory, SearchMatchesEveryWordInsideOneOfFourTexts)
{
    const MacSnapshot snap = snapshotOf(
        {S{.id = "c1", .title = "Fix login"}.make(),
         S{.id = "x1", .provider = AssistantProvider::codex, .title = "Refactor", .cwd = "/work/api"}.make(),
         S{.id = "g1", .provider = AssistantProvider::grok, .title = "Write CODE docs", .cwd = "/tmp"}.make(),
         S{.id = "g2", .provider = AssistantProvider::grok, .title = "Plan", .cwd = "/tmp"}.make(),
         S{.id = "m1", .device = "mac2", .title = "Deploy", .cwd = "/srv/site"}.make(),
         S{.id = "e1", .title = "Caf\u00E9 menu", .cwd = "/x"}.make()},
        {mac("mac1", "Studio"), mac("mac2", "Laptop")});
    // Each row is one search and the ids it must keep, in snapshot order. All six sessions are
    // ready and connected, so the state lists add no reordering of their own.
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"", {"c1", "x1", "g1", "g2", "m1", "e1"}},
        {" \t\n ", {"c1", "x1", "g1", "g2", "m1", "e1"}},
        {"code", {"c1", "x1", "g1", "m1", "e1"}}, // both display names hold "code"; Revudad only by title
        {"LOGIN", {"c1"}},
        {"site laptop", {"m1"}},             // one word in the folder, the other in the Mac's name
        {"site studio", {}},                 // the second word is in no text of that session
        {"codex\u00A0", {"x1"}},             // a no-break space splits words too
        {"cafe", {}},                        // accents count
        {"CAF\u00C9", {"e1"}},               // case does not
        {"Cafe\u0301", {"e1"}},              // canonically equivalent forms match
        {"login fix", {"c1"}},
        {"inDeploy", {}},                    // a word spanning two texts does not match
    };
    for (const auto &c : cases) {
        const SessionDirectory dir(snap, QString::fromUtf8(c.query), std::nullopt);
        // Joins the four state lists, so a match would be seen whichever list it landed in.
        QStringList all = ids(dir.working) + ids(dir.ready) + ids(dir.viewOnly) + ids(dir.previous);
        EXPECT_EQ(all, c.expected) << c.query;
        // A query of white space alone lists everything and does not count as filtering.
        EXPECT_EQ(dir.filtering, !QString::fromUtf8(c.query).trimmed().isEmpty()) << c.query;
    }
}

TEST(SessionDirectory, ListsOnlyLiveAndPreviousSessionsOfConnectedMacs)
{
    // Each session differs from the listed "live" one in the fields written out; the rest are S's
    // defaults, ready and connected. Ids name the case under test.
    const MacSnapshot snap = snapshotOf(
        {S{.id = "live"}.make(),
         S{.id = "offCodex", .provider = AssistantProvider::codex, .state = MacSessionState::offline, .connected = false}.make(),
         S{.id = "offHistory", .state = MacSessionState::offline, .connected = false, .history = true}.make(),
         S{.id = "prev", .state = MacSessionState::offline, .connected = false}.make(),
         S{.id = "setup", .provider = AssistantProvider::codex, .state = MacSessionState::setup}.make(),
         S{.id = "macOff", .device = "mac2"}.make(),
         S{.id = "unlisted", .device = "mac3"}.make(),
         S{.id = "notConnected", .connected = false}.make()},
        {mac("mac1", "Studio"), mac("mac2", "Laptop", false)});
    const SessionDirectory dir(snap, {}, std::nullopt);
    // "macOff" drops out because mac2 is listed as disconnected, while "unlisted" stays although
    // mac3 has no record. "notConnected" is ready but has no connection of its own.
    EXPECT_EQ(ids(dir.ready), (QStringList{"live", "unlisted"}));
    // Of the three offline sessions just one is listed: "offCodex" fails by provider and
    // "offHistory" by its history flag.
    EXPECT_EQ(ids(dir.previous), QStringList{"prev"});
    EXPECT_FALSE(dir.filtering);

    // Both Codex sessions here, one offline and one in setup, are unlisted, so the filter leaves
    // no project. A provider filter counts as filtering even without a search text.
    const SessionDirectory codex(snap, {}, AssistantProvider::codex);
    EXPECT_TRUE(codex.filtering);
    EXPECT_TRUE(codex.projects.isEmpty());
}

TEST(SessionDirectory, GroupsByFolderPerMacWithNormalisedPaths)
{
    // Three spellings of one folder, two sessions without a usable absolute path, the same folder
    // on a second Mac, a bare "~" and the root.
    const MacSnapshot snap = snapshotOf({
        S{.id = "a", .cwd = "/code/app"}.make(),
        S{.id = "b", .cwd = "  /code/app/ "}.make(),
        S{.id = "c", .cwd = "/code/./app/"}.make(),
        S{.id = "d", .cwd = ""}.make(),
        S{.id = "e", .cwd = "relative/dir"}.make(),
        S{.id = "f", .device = "mac2", .cwd = "/code/app"}.make(),
        S{.id = "g", .device = "mac2", .cwd = "~"}.make(),
        S{.id = "r", .cwd = "/"}.make(),
    });
    const SessionDirectory dir(snap, {}, std::nullopt);
    // Eight sessions give five groups, since the key is device plus cleaned path.
    ASSERT_EQ(dir.projects.size(), 5);
    QHash<QString, QStringList> byProject;
    for (const auto &p : dir.projects)
        byProject.insert(p.id.device + u':' + p.id.path, ids(p.sessions));
    // Outer spaces, a trailing slash and a "." step are removed, so "  /code/app/ " and
    // "/code/./app/" both become "/code/app".
    EXPECT_EQ(byProject.value("mac1:/code/app"), (QStringList{"a", "b", "c"}));
    // Empty and relative folders share the empty path, one group per Mac; "~" on mac2 is treated
    // the same way.
    EXPECT_EQ(byProject.value("mac1:"), (QStringList{"d", "e"}));
    EXPECT_EQ(byProject.value("mac2:/code/app"), QStringList{"f"});
    EXPECT_EQ(byProject.value("mac2:"), QStringList{"g"});
    // The root keeps its slash; stripping it as a trailing one would merge it with the empty path.
    EXPECT_EQ(byProject.value("mac1:/"), QStringList{"r"});
    EXPECT_EQ(SessionDirectory::displayName({"mac1", "/"}), "/");
    EXPECT_EQ(SessionDirectory::displayName({"mac1", ""}), "Other sessions");
    EXPECT_EQ(SessionDirectory::displayName({"mac1", "/a/b"}), "b");
}

namespace {

// Holds the order checks apart from the test so that they can run once per default locale. The ids
// are scrambled on purpose: snapshot order differs from the expected order within the live group.
void ordersByName()
{
    const auto off = MacSessionState::offline;
    const MacSnapshot snap = snapshotOf({
        S{.id = "p-zeta", .cwd = "/p/zeta", .state = off, .connected = false}.make(),
        S{.id = "r-b10", .cwd = "/r/b10"}.make(),
        S{.id = "p-alpha", .cwd = "/p/alpha", .state = off, .connected = false}.make(),
        S{.id = "r-b2", .cwd = "/r/b2"}.make(),
        S{.id = "w-prev", .cwd = "/w/mixed", .state = off, .connected = false}.make(),
        S{.id = "v-Apple", .cwd = "/v/apple", .state = MacSessionState::viewOnly}.make(),
        S{.id = "w-mixed", .cwd = "/w/mixed", .state = MacSessionState::busy}.make(),
        S{.id = "w-zed", .cwd = "/w/zed", .state = MacSessionState::busy}.make(),
        S{.id = "same-2", .device = "mac2", .cwd = "/s/same"}.make(),
        S{.id = "same-1", .device = "mac1", .cwd = "/s/same"}.make(),
        S{.id = "same-case", .device = "mac0", .cwd = "/t/Same"}.make(),
        S{.id = "u-Zulu", .cwd = "/u/Zulu"}.make(),
    });
    const SessionDirectory dir(snap, {}, std::nullopt);
    // Busy projects come first, then live ones by name, where b2 precedes b10 and apple precedes
    // Zulu. Equal folders go by device, mac1 before mac2, yet Same@mac0 follows both, so the
    // device is not compared first. Previous projects keep snapshot order: zeta before alpha.
    EXPECT_EQ(names(dir), (QStringList{"mixed@mac1", "zed@mac1", "apple@mac1", "b2@mac1", "b10@mac1",
                                       "same@mac1", "same@mac2", "Same@mac0", "Zulu@mac1", "zeta@mac1", "alpha@mac1"}));
    // A project lists its working session before its previous one.
    EXPECT_EQ(ids(dir.projects.first().sessions), (QStringList{"w-mixed", "w-prev"}));
}

} // namespace

// Names sort as a file browser sorts them, digits by value and letter case aside, also where the
// process runs under the C locale (LANG=C or C.UTF-8, the default of minimal installs): Qt's collator
// sorts by code point there.
TEST(SessionDirectory, OrdersWorkingThenLiveByNameThenPreviousBySnapshotOrder)
{
    // Remembers the default locale, which is shared by the whole process, so that later tests do
    // not inherit the last one from the loop.
    const QLocale initial;
    for (const QLocale &locale : {QLocale::c(), QLocale::system(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        // Adds the locale's name to a failure message; otherwise the same failing line would not
        // tell which round it came from.
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        ordersByName();
    }
    // Reached even when a comparison fails, because the EXPECT checks in ordersByName do not stop
    // the test.
    QLocale::setDefault(initial);
}

