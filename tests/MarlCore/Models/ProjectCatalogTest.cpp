#include "Models/ProjectCatalog.h"

#include "ModelsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marl;

namespace {

MacSession session(const QString &id, const QString &cwd, MacSessionState state = MacSessionState::ready,
                   AssistantProvider provider = AssistantProvider::codex, bool connected = true,
                   const QString &device = QStringLiteral("d1"))
{
    return MacSession(id, device, provider, QStringLiteral("t"), cwd, state, connected, std::nullopt, std::nullopt,
                      false, false, false);
}

QStringList paths(const QList<ProjectSummary> &projects)
{
    QStringList out;
    for (const auto &p : projects)
        out.append(p.path);
    return out;
}

} // namespace

TEST(ProjectCatalog, Normalize)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("  /Users/ana/shop/  "), QStringLiteral("/Users/ana/shop")},
        {QStringLiteral("/Users/ana//shop"), QStringLiteral("/Users/ana/shop")},
        {QStringLiteral("/Users/./ana/x/../shop/."), QStringLiteral("/Users/ana/shop")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("//"), QStringLiteral("/")},
        {QStringLiteral("/.."), QStringLiteral("/")},
        {QStringLiteral("/a/../.."), QStringLiteral("/")},
        {QStringLiteral("/a/...b"), QStringLiteral("/a/...b")},
        {QStringLiteral("shop"), QString()},
        {QStringLiteral("~/shop"), QString()},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("/a") + QChar(u'\0') + QStringLiteral("b"), QString()},
        {QStringLiteral("\n/srv/api\t"), QStringLiteral("/srv/api")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProjectCatalog::normalize(c.in), c.out) << c.in.toStdString();
}

TEST(ProjectCatalog, GroupsSessionsAndSavedFolders)
{
    MacSnapshot snapshot;
    snapshot.sessions = {
        session("a", "/Users/ana/shop/"), session("b", "/Users/ana//shop"), session("c", "shop"), session("d", ""),
        session("e", "/"), session("f", "/srv/api", MacSessionState::ready, AssistantProvider::codex, true, "d2"),
    };
    const auto projects = ProjectCatalog::build(snapshot, QStringLiteral("d1"),
                                                {"/Users/ana/shop", "/srv/api", "relative", "/Users/ana/empty/"});
    ASSERT_EQ(paths(projects), (QStringList{"/", "/Users/ana/shop", "/srv/api", "/Users/ana/empty"}));
    EXPECT_EQ(projects[0].name(), QStringLiteral("/"));
    EXPECT_EQ(projects[1].sessions.size(), 2);
    EXPECT_TRUE(projects[1].saved);
    EXPECT_FALSE(projects[0].saved);
    EXPECT_TRUE(projects[2].sessions.isEmpty()); // the other Mac's session is not listed
    EXPECT_TRUE(projects[2].saved);
    EXPECT_FALSE(projects[3].knownToConnector());

    const auto everyMac = ProjectCatalog::build(snapshot, std::nullopt, {});
    EXPECT_EQ(paths(everyMac), (QStringList{"/", "/srv/api", "/Users/ana/shop"}));
}

TEST(ProjectCatalog, SortOrder)
{
    MacSnapshot snapshot;
    snapshot.sessions = {session("1", "/p/alpha"), session("2", "/p/zeta", MacSessionState::busy),
                         session("3", "/q/Beta")};
    EXPECT_EQ(paths(ProjectCatalog::build(snapshot, std::nullopt, {"/r/alpha"})),
              (QStringList{"/p/zeta", "/p/alpha", "/q/Beta", "/r/alpha"}));
    EXPECT_EQ(paths(ProjectCatalog::build({}, std::nullopt, {"/x/Beta", "/y/alpha", "/z/gamma"})),
              (QStringList{"/y/alpha", "/x/Beta", "/z/gamma"}));

    // Locale-aware also under the C locale (LANG=C.UTF-8), where Qt compares code points.
    const QLocale initial;
    for (const QLocale &locale : {QLocale::c(), QLocale::system(), QLocale(QLocale::French, QLocale::France)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EXPECT_EQ(paths(ProjectCatalog::build({}, std::nullopt, {"/a/zebra", "/b/\u00C9clair", "/c/eagle", "/d/Zed"})),
                  (QStringList{"/c/eagle", "/b/\u00C9clair", "/a/zebra", "/d/Zed"}));
    }
    QLocale::setDefault(initial);
}

TEST(ProjectSummary, PreferredSession)
{
    const auto readyA = session("a", "/p");
    const auto readyB = session("b", "/p");
    const auto busyC = session("c", "/p", MacSessionState::busy);
    const auto busyD = session("d", "/p", MacSessionState::busy);
    const auto offline = session("e", "/p", MacSessionState::offline);
    const auto unconnected = session("f", "/p", MacSessionState::ready, AssistantProvider::codex, false);
    const auto claude = session("g", "/p", MacSessionState::ready, AssistantProvider::claude);
    const auto select = [](const MacSession &s) {
        MacSnapshot snap;
        snap.selected[s.provider()] = MacSelection{s.deviceId(), s.id()};
        return snap;
    };

    const ProjectSummary both{"/p", {readyA, readyB}, false};
    EXPECT_EQ(both.preferredSession(AssistantProvider::codex, select(readyB))->id(), QStringLiteral("b"));
    EXPECT_EQ(both.preferredSession(AssistantProvider::codex, MacSnapshot{})->id(), QStringLiteral("a"));

    const ProjectSummary readyAndSelectedBusy{"/p", {busyC, readyB}, false};
    EXPECT_EQ(readyAndSelectedBusy.preferredSession(AssistantProvider::codex, select(busyC))->id(), QStringLiteral("b"));

    const ProjectSummary busyOnly{"/p", {busyC, busyD}, false};
    EXPECT_EQ(busyOnly.preferredSession(AssistantProvider::codex, select(busyD))->id(), QStringLiteral("d"));
    EXPECT_FALSE(busyOnly.preferredSession(AssistantProvider::codex, MacSnapshot{}));

    const ProjectSummary unusable{"/p", {offline, unconnected, claude}, false};
    EXPECT_FALSE(unusable.preferredSession(AssistantProvider::codex, select(unconnected)));
    EXPECT_EQ(unusable.preferredSession(AssistantProvider::claude, MacSnapshot{})->id(), QStringLiteral("g"));
    EXPECT_EQ(unusable.sessionsFor(AssistantProvider::codex).size(), 2);
}

TEST(ProjectSummary, FolderExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE((ProjectSummary{dir.path(), {}, true}).folderExists());
    EXPECT_FALSE((ProjectSummary{dir.filePath("plain"), {}, true}).folderExists());
    EXPECT_FALSE((ProjectSummary{dir.filePath("missing"), {}, true}).folderExists());
}

TEST(ProjectCatalog, DisplayPath)
{
    const QString home = QStringLiteral("/Users/ana");
    EXPECT_EQ(ProjectCatalog::displayPath("/Users/ana", home), QStringLiteral("~"));
    EXPECT_EQ(ProjectCatalog::displayPath("/Users/ana/shop", home), QStringLiteral("~/shop"));
    EXPECT_EQ(ProjectCatalog::displayPath("/Users/anabel/shop", home), QStringLiteral("/Users/anabel/shop"));
    EXPECT_EQ(ProjectCatalog::displayPath("/users/ana/shop", home), QStringLiteral("/users/ana/shop"));
    EXPECT_EQ(ProjectCatalog::displayPath("/Users/ana/shop", QString()), QStringLiteral("/Users/ana/shop"));
}
