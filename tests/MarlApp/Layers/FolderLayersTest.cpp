// The application's folders form layers: a folder includes its own layer and the ones below,
// and the folders never include each other round in a circle. This reads the includes of the
// source tree itself, so a move that breaks the layering fails here rather than in review.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace {

// Bottom to top; folders on one layer may include each other as long as no circle forms.
const QList<QStringList> appLayers = {
    // the view kit and the few types the model shares with the services below it
    {QStringLiteral("Components"), QStringLiteral("ModelKit")},
    // services that know nothing of the model
    {QStringLiteral("Analytics"), QStringLiteral("Connector"), QStringLiteral("Environment"), QStringLiteral("Updates")},
    // the stores and controllers the model owns or follows
    {QStringLiteral("AwakeControl"), QStringLiteral("Chat"), QStringLiteral("Meetings"), QStringLiteral("TimelineStore")},
    {QStringLiteral("AppModel")},
    // page models beside their QML, the home controls, the views and the services built on the model
    {QStringLiteral("Awake"), QStringLiteral("ChatPage"), QStringLiteral("ChatViews"), QStringLiteral("ComputerHost"),
     QStringLiteral("Dictation"), QStringLiteral("Home"), QStringLiteral("MeetingsUI"), QStringLiteral("Onboarding"),
     QStringLiteral("ProjectHistoryViews"), QStringLiteral("Projects"), QStringLiteral("Sessions"),
     QStringLiteral("Timeline"), QStringLiteral("Workspace"), QStringLiteral("WorkspaceInspector")},
    {QStringLiteral("Composition")},
    {QStringLiteral("Shell")},
};

// folder -> included folder -> one "file -> header" that shows the include
using FolderGraph = QMap<QString, QMap<QString, QString>>;

// The C++ files of each top folder of root and the other top folders they include. An include
// counts when root holds the file it names; the libraries' headers ("Timeline/DayLogs.h") do not.
FolderGraph folderGraph(const QString &root)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"/]+)/([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const QDir base(root);
    FolderGraph graph;
    const QStringList folders = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        graph[folder];
        QDirIterator it(base.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = include.globalMatch(text); match.hasNext();) {
                const auto m = match.next();
                const QString target = m.captured(1);
                if (target == folder || !QFileInfo(base.filePath(target + QLatin1Char('/') + m.captured(2))).isFile())
                    continue;
                if (!graph[folder].contains(target))
                    graph[folder][target] = base.relativeFilePath(path) + QStringLiteral(" -> ") + target +
                                            QLatin1Char('/') + m.captured(2);
            }
        }
    }
    return graph;
}

QMap<QString, int> layerOf(const QList<QStringList> &layers)
{
    QMap<QString, int> result;
    for (int i = 0; i < layers.size(); ++i)
        for (const QString &folder : layers[i])
            result[folder] = i;
    return result;
}

// Each include from a folder to a higher layer, as "file -> header".
QStringList upwardIncludes(const FolderGraph &graph, const QList<QStringList> &layers)
{
    const QMap<QString, int> layer = layerOf(layers);
    QStringList result;
    for (auto from = graph.cbegin(); from != graph.cend(); ++from)
        for (auto to = from->cbegin(); to != from->cend(); ++to)
            if (layer.contains(from.key()) && layer.contains(to.key()) && layer[to.key()] > layer[from.key()])
                result.append(to.value());
    return result;
}

// One circle of folders ("A -> B -> A"), or nothing.
QStringList findCycle(const FolderGraph &graph)
{
    enum class Mark { open, done };
    QMap<QString, Mark> marks;
    QStringList path;
    std::function<QStringList(const QString &)> visit = [&](const QString &folder) -> QStringList {
        marks[folder] = Mark::open;
        path.append(folder);
        for (const QString &next : graph.value(folder).keys()) {
            if (!marks.contains(next)) {
                if (QStringList cycle = visit(next); !cycle.isEmpty())
                    return cycle;
            } else if (marks[next] == Mark::open) {
                return path.mid(path.indexOf(next)) << next;
            }
        }
        marks[folder] = Mark::done;
        path.removeLast();
        return {};
    };
    for (const QString &folder : graph.keys())
        if (!marks.contains(folder))
            if (QStringList cycle = visit(folder); !cycle.isEmpty())
                return cycle;
    return {};
}

QString appRoot()
{
    return qEnvironmentVariable("MARL_SOURCE_DIR") + QStringLiteral("/MarlApp");
}

TEST(FolderLayers, EveryApplicationFolderHasALayer)
{
    const FolderGraph graph = folderGraph(appRoot());
    ASSERT_FALSE(graph.isEmpty()) << appRoot().toStdString();
    const QMap<QString, int> layer = layerOf(appLayers);
    for (const QString &folder : graph.keys())
        EXPECT_TRUE(layer.contains(folder)) << folder.toStdString() << " is on no layer";
    for (const QString &folder : layer.keys())
        EXPECT_TRUE(graph.contains(folder)) << folder.toStdString() << " is on a layer but not in MarlApp";
}

TEST(FolderLayers, NoApplicationFolderIncludesAHigherLayer)
{
    EXPECT_EQ(upwardIncludes(folderGraph(appRoot()), appLayers).join(QLatin1Char('\n')).toStdString(), "");
}

TEST(FolderLayers, ApplicationFoldersIncludeEachOtherInNoCircle)
{
    EXPECT_EQ(findCycle(folderGraph(appRoot())).join(QStringLiteral(" -> ")).toStdString(), "");
}

// A small tree: a store that includes its page, and a page that includes the store back.
TEST(FolderLayers, TheChecksFindAnUpwardIncludeAndACircle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        QDir(dir.path()).mkpath(QFileInfo(name).path());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("Store/Store.h"), "#pragma once\n  #include \"Page/Page.h\"\n#include \"Runtime/Clock.h\"\n");
    write(QStringLiteral("Page/Page.h"), "#pragma once\n#include \"Store/Store.h\"\n#include \"Page/Other.h\"\n");
    write(QStringLiteral("Page/Sub/Row.cpp"), "#include \"Kit/Kit.h\"\n");
    write(QStringLiteral("Kit/Kit.h"), "#pragma once\n");

    const FolderGraph graph = folderGraph(dir.path());
    // The library header and the folder's own include count for nothing; a subfolder's file counts.
    EXPECT_EQ(graph.value(QStringLiteral("Store")).keys(), QStringList{QStringLiteral("Page")});
    EXPECT_EQ(graph.value(QStringLiteral("Page")).keys(), (QStringList{QStringLiteral("Kit"), QStringLiteral("Store")}));

    const QList<QStringList> layers = {{QStringLiteral("Kit")}, {QStringLiteral("Store")}, {QStringLiteral("Page")}};
    EXPECT_EQ(upwardIncludes(graph, layers), QStringList{QStringLiteral("Store/Store.h -> Page/Page.h")});
    EXPECT_EQ(findCycle(graph), (QStringList{QStringLiteral("Page"), QStringLiteral("Store"), QStringLiteral("Page")}));

    write(QStringLiteral("Store/Store.h"), "#pragma once\n");
    const FolderGraph mended = folderGraph(dir.path());
    EXPECT_TRUE(upwardIncludes(mended, layers).isEmpty());
    EXPECT_TRUE(findCycle(mended).isEmpty());
}

} // namespace
