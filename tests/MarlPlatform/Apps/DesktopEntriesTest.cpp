#include "Apps/DesktopEntries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace marl;

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

TEST(DesktopEntries, FindsTheEntryOrItsInstallFolder)
{
    QTemporaryDir root;
    const QString user = root.path() + QStringLiteral("/user/applications");
    const QString system = root.path() + QStringLiteral("/system/applications");
    const QStringList folders{user, system};
    write(system + QStringLiteral("/com.openai.codex.desktop"), "[Desktop Entry]\nName=Codex\nExec=codex\n");
    EXPECT_EQ(DesktopEntries::applicationFor(QStringLiteral("com.openai.codex"), folders),
              system + QStringLiteral("/com.openai.codex.desktop"));

    const QString install = root.path() + QStringLiteral("/opt/Codex");
    QDir().mkpath(install);
    write(user + QStringLiteral("/com.openai.codex.desktop"),
          "[Desktop Entry]\nName=Codex\nPath=" + install.toUtf8() + "\n[Desktop Action New]\nPath=/elsewhere\n");
    EXPECT_EQ(DesktopEntries::applicationFor(QStringLiteral("com.openai.codex"), folders), install);

    write(user + QStringLiteral("/com.openai.codex.desktop"), "[Desktop Entry]\nHidden=true\n");
    EXPECT_FALSE(DesktopEntries::applicationFor(QStringLiteral("com.openai.codex"), folders));
    EXPECT_FALSE(DesktopEntries::applicationFor(QStringLiteral("com.unknown.app"), folders));
    EXPECT_FALSE(DesktopEntries::applicationFor(QStringLiteral("../system/applications/com.openai.codex"), folders));
}

TEST(DesktopEntries, ScanFindsEntriesThreeFoldersDeepAndTheFirstOfAnIdWins)
{
    QTemporaryDir root;
    const QString user = root.path() + QStringLiteral("/user");
    const QString system = root.path() + QStringLiteral("/system");
    write(user + QStringLiteral("/org.example.Shadowed.desktop"), "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n");
    write(system + QStringLiteral("/org.example.Shadowed.desktop"), "[Desktop Entry]\nType=Application\nName=Theirs\nExec=theirs\n");
    write(user + QStringLiteral("/org.example.Gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write(system + QStringLiteral("/org.example.Gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\n");
    write(system + QStringLiteral("/org.example.Quiet.desktop"), "[Desktop Entry]\nType=Application\nName=Quiet\nNoDisplay=true\nExec=q\n");
    write(system + QStringLiteral("/kde/org.example.Nested.desktop"), "[Desktop Entry]\nType=Application\nName=Nested\nExec=n\n");
    write(system + QStringLiteral("/a/b/org.example.Deep.desktop"), "[Desktop Entry]\nType=Application\nName=Deep\nExec=d\n");
    write(system + QStringLiteral("/a/b/c/org.example.TooDeep.desktop"), "[Desktop Entry]\nType=Application\nName=TooDeep\nExec=t\n");
    write(system + QStringLiteral("/org.example.Link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n");
    write(system + QStringLiteral("/org.example.Missing.desktop"), "[Desktop Entry]\nType=Application\nName=Missing\nTryExec=/nonexistent/tool\nExec=tool\n");
    write(system + QStringLiteral("/org.example.Binary.desktop"), "[Desktop Entry]\nType=Application\nName=\xff\xfe\nExec=b\n");
    write(system + QStringLiteral("/org.example.Broken.desktop"), "no group at all\n");

    QStringList ids;
    QString shadowed;
    for (const DesktopEntries::Entry &e : DesktopEntries::scan({user, system})) {
        ids.append(e.id);
        if (e.id == u"org.example.Shadowed")
            shadowed = e.name;
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("org.example.Shadowed"), QStringLiteral("a-b-org.example.Deep"),
                                QStringLiteral("kde-org.example.Nested"), QStringLiteral("org.example.Binary")}));
    EXPECT_EQ(shadowed, QStringLiteral("Mine"));
}

TEST(DesktopEntries, ReadsTheMainGroupWithEscapesAndLists)
{
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/e.desktop");
    write(path, "# comment\n[Desktop Entry]\nType=Application\nName=Files\\sand more\nName[de]=Dateien\nGenericName=File Manager\n"
                "Exec=files %U\nMimeType=inode/directory;x-scheme-handler/a\\;b;\nCategories=Utility;System;\nStartupWMClass=files\n"
                "[Desktop Action New]\nName=Other\n");
    const auto entry = DesktopEntries::read(path, QStringLiteral("e"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->unlocalisedName, QStringLiteral("Files and more"));
    EXPECT_EQ(entry->mimeTypes, (QStringList{QStringLiteral("inode/directory"), QStringLiteral("x-scheme-handler/a;b")}));
    EXPECT_EQ(entry->categories, (QStringList{QStringLiteral("Utility"), QStringLiteral("System")}));
    EXPECT_EQ(entry->startupWMClass, QStringLiteral("files"));
    EXPECT_EQ(DesktopEntries::programName(*entry), QStringLiteral("files"));
}

TEST(DesktopEntries, CommandLinesKeepEachArgumentWhole)
{
    DesktopEntries::Entry e;
    e.name = QStringLiteral("Viewer");
    e.path = QStringLiteral("/apps/viewer.desktop");
    e.icon = QStringLiteral("viewer");
    const QStringList one{QStringLiteral("/home/u/My Files/a b.txt")};
    const QStringList url{QStringLiteral("https://example.com/?q=1;rm -rf ~")};
    struct Case {
        const char *exec;
        QStringList arguments;
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {"viewer %f", one, QStringList{QStringLiteral("viewer"), one.front()}},
        {"viewer %U", url, QStringList{QStringLiteral("viewer"), url.front()}},
        {"viewer --url=%u", url, QStringList{QStringLiteral("viewer"), QStringLiteral("--url=") + url.front()}},
        {"viewer %F", {QStringLiteral("/a"), QStringLiteral("https://x.org/")}, QStringList{QStringLiteral("viewer"), QStringLiteral("/a")}},
        {"viewer %u", {QStringLiteral("/a b")}, QStringList{QStringLiteral("viewer"), QStringLiteral("file:///a%20b")}},
        {"viewer", url, QStringList{QStringLiteral("viewer"), url.front()}},
        {"viewer %f", {}, QStringList{QStringLiteral("viewer")}},
        {"\"/opt/My App/run\" --name \"a \\\"quoted\\\" word\" %%", {}, QStringList{QStringLiteral("/opt/My App/run"), QStringLiteral("--name"), QStringLiteral("a \"quoted\" word"), QStringLiteral("%")}},
        {"viewer %i %c %k", {}, QStringList{QStringLiteral("viewer"), QStringLiteral("--icon"), QStringLiteral("viewer"), QStringLiteral("Viewer"), QStringLiteral("/apps/viewer.desktop")}},
        {"viewer %d %n", {}, QStringList{QStringLiteral("viewer")}},
        {"viewer \"unbalanced", {}, std::nullopt},
        {"sh -c 'rm -rf ~'", {}, std::nullopt},
        {"viewer \"%f\"", one, std::nullopt},
        {"viewer --files=%F", one, std::nullopt},
        {"viewer %x", {}, std::nullopt},
        {"viewer %", {}, std::nullopt},
        {"", {}, std::nullopt},
        {"\"\" %f", one, std::nullopt},
    };
    for (const Case &c : cases) {
        e.exec = QString::fromUtf8(c.exec);
        EXPECT_EQ(DesktopEntries::commandLine(e, c.arguments), c.expected) << c.exec;
    }
}

// Whether an entry takes files: a terminal's Exec without a field code would run the folder
// handed to it as a command.
TEST(DesktopEntries, TakesFilesOnlyWithAFileOrUrlFieldCode)
{
    DesktopEntries::Entry e;
    const std::pair<const char *, bool> cases[] = {
        {"viewer %f", true},      {"viewer %F", true},    {"viewer --url=%u", true}, {"viewer %U", true},
        {"xterm", false},         {"viewer %i %c", false}, {"viewer %%f", false},     {"viewer \"unbalanced %f", false},
    };
    for (const auto &[exec, takes] : cases) {
        e.exec = QString::fromUtf8(exec);
        EXPECT_EQ(DesktopEntries::takesFiles(e), takes) << exec;
    }
}

TEST(DesktopEntries, DefaultApplicationForAType)
{
    QTemporaryDir root;
    const QString apps = root.path() + QStringLiteral("/applications");
    write(apps + QStringLiteral("/org.example.Files.desktop"), "[Desktop Entry]\nType=Application\nName=Files\nExec=f\nMimeType=inode/directory;\n");
    write(apps + QStringLiteral("/org.example.Other.desktop"), "[Desktop Entry]\nType=Application\nName=Other\nExec=o\nMimeType=inode/directory;\n");
    // Without a choice, the first entry that declares the type.
    EXPECT_EQ(DesktopEntries::defaultFor(QStringLiteral("inode/directory"), {apps}), QStringLiteral("org.example.Files"));
    EXPECT_FALSE(DesktopEntries::defaultFor(QStringLiteral("x-scheme-handler/https"), {apps}).has_value());
    // The user's choice wins, when it is installed.
    write(apps + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\ninode/directory=org.example.Missing.desktop;org.example.Other.desktop;\n");
    EXPECT_EQ(DesktopEntries::defaultFor(QStringLiteral("inode/directory"), {apps}), QStringLiteral("org.example.Other"));
}
