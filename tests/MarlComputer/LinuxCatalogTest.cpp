// The desktop-entry catalog and the chunking of typed text.
#include "Adapters/Linux/InputSynth.h"
#include "Adapters/Linux/LinuxCatalog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

using namespace marl;
using ComputerPolicy::AppRole;

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

const ComputerPolicy::CatalogApp *app(const std::vector<ComputerPolicy::CatalogApp> &apps, const char *id)
{
    for (const auto &a : apps) {
        if (a.bundleId == QLatin1String(id))
            return &a;
    }
    return nullptr;
}

} // namespace

TEST(LinuxCatalog, DiscoveryOnFixtureFolders)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/applications");
    const auto entry = [&](const char *id, const QByteArray &body) {
        write(folder + u'/' + QLatin1String(id) + QStringLiteral(".desktop"), "[Desktop Entry]\nType=Application\n" + body);
    };
    entry("org.example.Files", "Name=Files\nExec=files %U\nMimeType=inode/directory;\n");
    entry("org.example.Web", "Name=  Web  \nExec=webby %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
    entry("org.example.HalfWeb", "Name=Half\nExec=half\nMimeType=x-scheme-handler/https;\n");
    entry("org.example.Mail", "Name=Post\nExec=post\nMimeType=x-scheme-handler/mailto;\n");
    entry("org.example.Chat", "Name=Chat\nExec=chat\nCategories=Network;InstantMessaging;\n");
    entry("org.example.Term", "Name=Term\nExec=term\nCategories=System;TerminalEmulator;\n");
    entry("org.example.Settings", "Name=Settings\nExec=settings\nCategories=Settings;\n");
    entry("org.example.Keys", "Name=Keys\nExec=keys\nCategories=Utility;Security;\n");
    entry("org.example.Code", "Name=Code\nExec=code\nCategories=Development;IDE;\n");
    entry("org.example.Long", "Name=" + QByteArray(200, 'L') + "\nExec=long\n");
    entry("org.example.Unnamed", "Exec=unnamed\n");
    entry("com.marlworks.marl.mac", "Name=Marl\nExec=Marl\n");
    entry("bad_id", "Name=Bad\nExec=bad\n");

    LinuxCatalog::Environment environment;
    environment.folders = {folder};
    environment.lookUpDefaults = false;
    environment.fileManager = QStringLiteral("org.example.Files");
    environment.defaultBrowser = QStringLiteral("org.example.Web");
    const auto apps = LinuxCatalog::discover({}, {}, environment);

    EXPECT_FALSE(app(apps, "com.marlworks.marl.mac")) << "the maker's own applications are never listed";
    EXPECT_FALSE(app(apps, "bad_id"));
    ASSERT_TRUE(app(apps, "org.example.Web"));
    EXPECT_EQ(app(apps, "org.example.Web")->name, QStringLiteral("Web"));
    EXPECT_TRUE(app(apps, "org.example.Web")->browser);
    EXPECT_EQ(app(apps, "org.example.Web")->aliases, std::vector<QString>{QStringLiteral("webby")});
    EXPECT_FALSE(app(apps, "org.example.HalfWeb")->browser);
    EXPECT_EQ(app(apps, "org.example.Long")->name.size(), 120);
    EXPECT_EQ(app(apps, "org.example.Unnamed")->name, QStringLiteral("org.example.Unnamed"));

    const auto catalog = ComputerPolicy::Catalog::from(apps);
    using V = std::vector<QString>;
    EXPECT_EQ(catalog.idsWith(AppRole::fileManager), V{QStringLiteral("org.example.Files")});
    EXPECT_EQ(catalog.idsWith(AppRole::defaultBrowser), V{QStringLiteral("org.example.Web")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.mail")), V{QStringLiteral("org.example.Mail")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.MobileSMS")), V{QStringLiteral("org.example.Chat")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.Terminal")), V{QStringLiteral("org.example.Term")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.systempreferences")), V{QStringLiteral("org.example.Settings")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.keychainaccess")), V{QStringLiteral("org.example.Keys")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.microsoft.VSCode")), V{QStringLiteral("org.example.Code")});
    EXPECT_EQ(catalog.idsFor(QStringLiteral("com.apple.finder")), V{QStringLiteral("org.example.Files")});
    ASSERT_GE(catalog.ids.size(), 2u);
    EXPECT_EQ(catalog.ids[0], QStringLiteral("org.example.Files"));
    EXPECT_EQ(catalog.ids[1], QStringLiteral("org.example.Web"));
    EXPECT_TRUE(std::is_sorted(catalog.ids.begin() + 2, catalog.ids.end()));

    // A default browser that is not one is not taken as the standard browser.
    environment.defaultBrowser = QStringLiteral("org.example.HalfWeb");
    EXPECT_TRUE(ComputerPolicy::Catalog::from(LinuxCatalog::discover({}, {}, environment)).idsWith(AppRole::defaultBrowser).empty());
}

// The set-up views ask for the file manager every two seconds, installing the catalog each time:
// the applications are scanned once, and again only after an applications folder or a mimeapps
// list changed.
TEST(LinuxCatalog, ScansAgainOnlyWhenAnApplicationsFolderChanges)
{
    QTemporaryDir system;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    const auto restore = qScopeGuard([&] {
        ComputerPolicy::setEnvironment({});
        qputenv("XDG_DATA_DIRS", dataDirs);
    });
    const QString userApps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    const QString mimeApps = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    ASSERT_FALSE(QFileInfo::exists(userApps)) << "the user's folder is made while the catalog is watched";
    // Written aside and renamed into place, as package managers and editors do.
    const auto replace = [](const QString &path, const QByteArray &text) {
        write(path + QStringLiteral(".new"), text);
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
    };
    const auto entry = [](const char *name) {
        return "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=true\nMimeType=inode/directory;\n";
    };
    write(system.path() + QStringLiteral("/applications/org.example.Bureau.desktop"), entry("Bureau"));
    const auto poll = [] {
        LinuxCatalog::install();
        return ComputerPolicy::catalog();
    };
    const auto fileManager = [] {
        const auto ids = ComputerPolicy::catalog()->idsWith(AppRole::fileManager);
        return ids.empty() ? QString() : ids.front();
    };

    const auto scanned = poll();
    EXPECT_EQ(fileManager(), QStringLiteral("org.example.Bureau"));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        EXPECT_EQ(poll(), scanned) << "a poll scanned the applications again";
    }

    const auto until = [&](const std::function<bool()> &done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
            poll();
        }
        return done();
    };
    struct Change {
        const char *what;
        std::function<void()> make;
        std::function<bool()> seen;
    };
    const Change changes[] = {
        {"an entry added to a system folder's subfolder",
         [&] { replace(system.path() + QStringLiteral("/applications/kde/org.example.Added.desktop"), entry("Added")); },
         [] { return ComputerPolicy::catalog()->names.contains(QStringLiteral("kde-org.example.Added")); }},
        {"the user's applications folder made with an entry",
         [&] { replace(userApps + QStringLiteral("/org.example.Mine.desktop"), entry("Mine")); },
         [] { return ComputerPolicy::catalog()->names.contains(QStringLiteral("org.example.Mine")); }},
        {"the user's entry, first in folder order, is the file manager until mimeapps.list chooses another",
         [&] {
             ASSERT_EQ(fileManager(), QStringLiteral("org.example.Mine"));
             replace(mimeApps, "[Default Applications]\ninode/directory=org.example.Bureau.desktop\n");
         },
         [&] { return fileManager() == u"org.example.Bureau"; }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        const auto before = poll();
        change.make();
        EXPECT_TRUE(until(change.seen));
        const auto after = poll();
        EXPECT_NE(after, before);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            EXPECT_EQ(poll(), after) << "a poll scanned the applications again";
        }
    }
}

TEST(LinuxCatalog, ProgramsThatRunCodeAskForEveryInput)
{
    // As their Debian entries say it: an interpreter shell names only its program.
    struct Case {
        const char *exec;
        const char *categories;
        bool terminal;
        bool runsCode;
    };
    const Case cases[] = {
        {"/usr/bin/idle-python3.11", "Application;Development;", false, true},
        {"idle3", "Development;", false, true},
        {"python3.11", "Development;", true, true},
        {"kate -b %U", "Qt;KDE;Utility;TextEditor;Development;", false, true},
        {"geany %F", "GTK;Development;IDE;TextEditor;", false, true},
        {"designer", "Qt;Development;", false, false},
        {"idleness", "Development;", false, false},
        {"pythonbuilder", "Development;", false, false},
        {"mousepad %U", "Utility;TextEditor;GTK;", false, false},
        {"idle3", "Education;", false, false},
    };
    for (const Case &c : cases) {
        DesktopEntries::Entry entry;
        entry.exec = QString::fromLatin1(c.exec);
        entry.categories = QString::fromLatin1(c.categories).split(u';', Qt::SkipEmptyParts);
        entry.terminal = c.terminal;
        EXPECT_EQ(LinuxCatalog::runsCode(entry), c.runsCode) << c.exec << " " << c.categories;
    }
}

TEST(LinuxCatalog, SystemdUnitsNameTheirApplication)
{
    const auto known = [](const QString &id) {
        return id == u"org.gnome.Nautilus" || id == u"firefox-esr" || id == u"org.mozilla.firefox";
    };
    struct Case {
        const char *unit;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {"app-gnome-org.gnome.Nautilus-1234.scope", QStringLiteral("org.gnome.Nautilus")},
        {"app-org.gnome.Nautilus@a1b2.service", QStringLiteral("org.gnome.Nautilus")},
        {"app-gnome-firefox\\x2desr-77.scope", QStringLiteral("firefox-esr")},
        {"app-flatpak-org.mozilla.firefox-4321.scope", QStringLiteral("org.mozilla.firefox")},
        {"app-gnome-unknown-12.scope", std::nullopt},
        {"session-2.scope", std::nullopt},
        {"app-gnome-org.gnome.Nautilus-1234.slice", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinuxCatalog::appIdOfUnit(QString::fromLatin1(c.unit), known), c.id) << c.unit;
}

TEST(InputSynth, ChunksKeepCharactersWhole)
{
    using V = std::vector<QString>;
    EXPECT_EQ(InputSynth::chunks(QString()), V{});
    EXPECT_EQ(InputSynth::chunks(QString(21, u'a')), (V{QString(20, u'a'), QStringLiteral("a")}));
    const auto fortyFive = InputSynth::chunks(QString(45, u'x'));
    ASSERT_EQ(fortyFive.size(), 3u);
    EXPECT_EQ(fortyFive[2].size(), 5);
    // A family emoji of several code points at the boundary moves whole into the next chunk.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const auto split = InputSynth::chunks(QString(18, u'a') + family + QStringLiteral("b"));
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], QString(18, u'a'));
    EXPECT_EQ(split[1], family + QStringLiteral("b"));
    // A character longer than the limit stands alone.
    EXPECT_EQ(InputSynth::chunks(QStringLiteral("ab") + family + QStringLiteral("c"), 4),
              (V{QStringLiteral("ab"), family, QStringLiteral("c")}));
}
