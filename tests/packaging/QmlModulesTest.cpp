// Every QML module Marl's views import, with what those modules import in turn: each is installed,
// and comes from a package of tools/debian-packages.txt (whose QML modules the package depends
// on). A module missing there fails here, not in a user's session when a view first loads.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

// The imports a QML file names (modules only: a quoted import is a folder or a script).
QStringList importsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression line(QStringLiteral("^\\s*import\\s+([A-Za-z_][A-Za-z0-9_.]*)"),
                                         QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = line.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
        found.append(it.next().captured(1));
    return found;
}

struct Module {
    QString folder;
    QStringList imports;         // always loaded with it
    QStringList optionalImports; // loaded when present (a style Qt may choose)
};

std::optional<Module> installed(const QString &uri)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + u'/' + QString(uri).replace(u'.', u'/');
    QFile qmldir(folder + QStringLiteral("/qmldir"));
    if (!qmldir.open(QIODevice::ReadOnly))
        return std::nullopt;
    Module module{folder, {}, {}};
    for (const QByteArray &raw : qmldir.readAll().split('\n')) {
        const QStringList words = QString::fromUtf8(raw).simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.size() >= 2 && (words[0] == u"import" || words[0] == u"depends"))
            module.imports.append(words[1]);
        else if (words.size() >= 3 && words[0] == u"default" && words[1] == u"import")
            module.imports.append(words[2]);
        else if (words.size() >= 3 && words[0] == u"optional" && words[1] == u"import")
            module.optionalImports.append(words[2]);
    }
    // The module's own QML files; not those for a visual designer, which only such a tool loads, nor
    // those of a module nested in its folder (a style, QtQuick/Dialogs), which counts only where an
    // import reaches it.
    QDirIterator files(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (file.mid(folder.size()).contains(QLatin1String("/designer/")))
            continue;
        bool nested = false;
        for (QDir dir = QFileInfo(file).dir(); !nested && dir.absolutePath().size() > folder.size(); dir.cdUp())
            nested = dir.exists(QStringLiteral("qmldir"));
        if (!nested)
            module.imports.append(importsOf(file));
    }
    return module;
}

QString packageOwning(const QString &file)
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("--search"), file});
    if (!dpkg.waitForFinished(60000) || dpkg.exitCode() != 0)
        return {};
    // "qml6-module-qtquick:amd64: /usr/lib/.../qmldir"
    return QString::fromUtf8(dpkg.readAllStandardOutput()).section(u':', 0, 0).trimmed();
}

QSet<QString> listedPackages()
{
    QFile list(QStringLiteral(MARL_DEBIAN_PACKAGES));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly)) << MARL_DEBIAN_PACKAGES;
    QSet<QString> names;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty() && !name.startsWith(u'#'))
            names.insert(name);
    }
    return names;
}

} // namespace

TEST(QmlModules, EveryModuleTheViewsLoadComesFromAListedPackage)
{
    QStringList wanted;
    QDirIterator views(QStringLiteral(MARL_APP_SOURCES), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    int viewCount = 0;
    while (views.hasNext()) {
        wanted.append(importsOf(views.next()));
        ++viewCount;
    }
    ASSERT_GT(viewCount, 50);

    QMap<QString, QString> folders; // module -> its folder
    QStringList missing;
    QSet<QString> seen;
    while (!wanted.isEmpty()) {
        const QString uri = wanted.takeFirst();
        if (uri == u"Marl" || seen.contains(uri))
            continue;
        seen.insert(uri);
        const auto module = installed(uri);
        if (!module) {
            missing.append(uri);
            continue;
        }
        folders.insert(uri, module->folder);
        wanted.append(module->imports);
        for (const QString &optional : module->optionalImports) {
            if (installed(optional))
                wanted.append(optional);
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << "QML modules that are not installed: " << missing.join(u", ").toStdString();

    const QSet<QString> listed = listedPackages();
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const QString package = packageOwning(it.value() + QStringLiteral("/qmldir"));
        EXPECT_FALSE(package.isEmpty()) << it.key().toStdString() << " in " << it.value().toStdString() << " belongs to no package";
        // The package's Depends take the qml6-module-* packages of the list.
        EXPECT_TRUE(package.startsWith(u"qml6-module-") && listed.contains(package))
            << it.key().toStdString() << " comes from " << package.toStdString() << ", which tools/debian-packages.txt does not list";
    }
}
