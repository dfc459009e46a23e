// Desktop entries and mimeapps lists read at the start are not always what they seem: a named pipe
// in an entry's place, a link to an endless device, an applications folder with a link to the home
// folder, the root or itself. Each is read without waiting and only as far as an entry goes, and a
// catalog walk goes no deeper than its bound.
#include "Apps/DesktopEntries.h"
#include "Autostart/AutostartLoginItem.h"
#include "Instance/UrlSchemeHandler.h"
#include "NamedPipes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace marl;

namespace {

void writeKept(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// What is put in an entry's place.
struct Impostor {
    const char *name;
    std::function<void(const QString &)> make;
};

std::vector<Impostor> impostors()
{
    return {
        {"a named pipe", [](const QString &path) {
             QDir().mkpath(QFileInfo(path).path());
             ASSERT_TRUE(test::makeNamedPipe(path));
         }},
        {"a link to an endless device", [](const QString &path) {
             QDir().mkpath(QFileInfo(path).path());
             QFile::remove(path);
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
         }},
        {"a folder", [](const QString &path) {
             QFile::remove(path);
             ASSERT_TRUE(QDir().mkpath(path));
         }},
    };
}

void clearKept(const QString &path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

const QByteArray editorEntry = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %U\nMimeType=text/plain;\n";

} // namespace

TEST(KeptEntryFiles, AnImpostorInAnEntrysPlaceIsNoEntryAndNeverBlocks)
{
    QTemporaryDir root;
    const QString apps = root.path() + QStringLiteral("/applications");
    writeKept(apps + QStringLiteral("/org.example.Editor.desktop"), editorEntry);
    for (const Impostor &impostor : impostors()) {
        SCOPED_TRACE(impostor.name);
        const QString fake = apps + QStringLiteral("/org.example.Fake.desktop");
        const QString list = apps + QStringLiteral("/mimeapps.list");
        impostor.make(fake);
        impostor.make(list);
        const QStringList pipes{fake, list};

        std::optional<QString> found;
        EXPECT_TRUE(test::endsPromptly([&] { found = DesktopEntries::applicationFor(QStringLiteral("org.example.Fake"), {apps}); }, pipes));
        EXPECT_FALSE(found);
        std::vector<DesktopEntries::Entry> scanned;
        EXPECT_TRUE(test::endsPromptly([&] { scanned = DesktopEntries::scan({apps}); }, pipes));
        ASSERT_EQ(scanned.size(), 1u);
        EXPECT_EQ(scanned.front().id, QStringLiteral("org.example.Editor"));
        // The list in the way is passed over; the entry that declares the type answers.
        EXPECT_TRUE(test::endsPromptly([&] { found = DesktopEntries::defaultFor(QStringLiteral("text/plain"), {apps}); }, pipes));
        EXPECT_EQ(found, QStringLiteral("org.example.Editor"));
        clearKept(fake);
        clearKept(list);
    }
}

// Marl's own entries: the login item and the link handler, each with an impostor in its place.
TEST(KeptEntryFiles, MarlsOwnEntriesAreReadOnlyWhenTheyAreFiles)
{
    QTemporaryDir root;
    for (const Impostor &impostor : impostors()) {
        SCOPED_TRACE(impostor.name);
        AutostartLoginItem login(root.path() + QStringLiteral("/autostart"), QStringLiteral("com.marlworks.marl.mac"),
                                 QStringLiteral("Marl"), QStringLiteral("/usr/bin/Marl"));
        impostor.make(login.filePath());
        bool registered = true;
        EXPECT_TRUE(test::endsPromptly([&] { registered = login.isRegistered(); }, {login.filePath()}));
        EXPECT_FALSE(registered);
        clearKept(login.filePath());

        const QString system = root.path() + QStringLiteral("/system/applications");
        const UrlSchemeHandler handler(root.path() + QStringLiteral("/user/applications"), QStringLiteral("com.marlworks.marl.mac"),
                                       QStringLiteral("Marl"), QStringLiteral("/usr/bin/Marl"), QStringLiteral("marl"), {system});
        const QString packaged = system + QStringLiteral("/com.marlworks.marl.mac.desktop");
        impostor.make(packaged);
        if (std::string(impostor.name) != "a folder")
            impostor.make(handler.filePath());
        Result<> installed;
        EXPECT_TRUE(test::endsPromptly([&] { installed = handler.install(false); }, {packaged, handler.filePath()}));
        ASSERT_TRUE(installed.has_value()) << installed.error().message().toStdString();
        // No packaged entry serves the scheme, so the user's entry is written in the impostor's place.
        QFile written(handler.filePath());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), handler.desktopEntry());
        clearKept(packaged);
        clearKept(handler.filePath());
    }
}

// An applications folder holding a link to the home folder, to the root and to itself: the walk
// looks no deeper than its bound into any of them, and into each folder once.
TEST(KeptEntryFiles, ACatalogWalkStopsAtItsDepthWhereverLinksLead)
{
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/home");
    const QString apps = home + QStringLiteral("/.local/share/applications");
    writeKept(apps + QStringLiteral("/org.example.Editor.desktop"), editorEntry);
    writeKept(apps + QStringLiteral("/kde/org.example.Nested.desktop"), editorEntry);
    // A deep tree under the home folder, with an entry far down.
    QString deep = home;
    for (int level = 0; level < 12; ++level)
        deep += QStringLiteral("/level%1").arg(level);
    writeKept(deep + QStringLiteral("/org.example.Buried.desktop"), editorEntry);
    ASSERT_TRUE(QFile::link(home, apps + QStringLiteral("/home")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), apps + QStringLiteral("/root")));
    ASSERT_TRUE(QFile::link(apps, apps + QStringLiteral("/kde/again")));

    const QStringList folders = DesktopEntries::entryFolders(apps);
    for (const QString &folder : folders)
        EXPECT_LT(folder.count(u'/'), 2) << folder.toStdString();
    EXPECT_TRUE(folders.contains(QStringLiteral("home/level0")));
    EXPECT_TRUE(folders.contains(QStringLiteral("root/usr")));
    EXPECT_FALSE(folders.contains(QStringLiteral("kde/again"))); // the applications folder itself, walked already
    const QStringList files = DesktopEntries::entryFiles(apps);
    EXPECT_EQ(files, (QStringList{QStringLiteral("kde/org.example.Nested.desktop"), QStringLiteral("org.example.Editor.desktop")}));
    QStringList ids;
    for (const DesktopEntries::Entry &e : DesktopEntries::scan({apps}))
        ids.append(e.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("kde-org.example.Nested"), QStringLiteral("org.example.Editor")}));
}
