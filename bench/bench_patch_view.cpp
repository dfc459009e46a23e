// bench-libs: MarlAppLib MarlAppLibplugin
// The full patch view of a 1 MiB, 20,000-line diff, timed from the service's reply to the first
// frame that shows it; and the same text set on a bare read-only TextEdit, timed to its first
// frame. Reports both and their ratio (goal: at most 1.2 times the baseline, under 400 ms).
#include "Runtime/Waker.h"
#include "WorkspaceInspector/WorkspacePatchViewModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// Links in the static plugin behind "import Marl"; without it the patch view's QML could not find
// its types. It stays outside the namespaces because it refers to a global symbol.
Q_IMPORT_QML_PLUGIN(MarlPlugin)

namespace {

using marl::Result;
using marl::Waker;
using marl::WorkspaceAPI;
using marl::WorkspaceFileReview;
using marl::WorkspaceGitLocation;
using marl::WorkspaceParticipant;

// Revision and path appear both in the request and in the reply, so that the two describe the same
// diff.
const QString revision = QString(64, QLatin1Char('a'));
const QString path = QStringLiteral("src/generated/table.ts");

// Gives three header lines and then 20,000 more, of which every fortieth, from 0 to 19,960, is a
// hunk header: 500 headers and 19,500 lines of code.
QString makeDiff()
{
    QString diff = QStringLiteral("diff --git a/%1 b/%1\n--- a/%1\n+++ b/%1\n").arg(path);
    const QString body = QStringLiteral("const entry = lookup(table, index) * scale;");
    int line = 0;
    while (line < 20000) {
        if (line % 40 == 0) {
            diff += QStringLiteral("@@ -%1,40 +%1,40 @@ export function build(table: Table) {\n").arg(line + 1);
        } else {
            // Signs rotate by line number: 3 is added, 4 removed, 5 context.
            const QChar sign = line % 3 == 0 ? QLatin1Char('+') : line % 3 == 1 ? QLatin1Char('-') : QLatin1Char(' ');
            diff += sign + body.left(int(body.size()) - line % 7) + QStringLiteral(" // %1\n").arg(line);
        }
        ++line;
    }
    return diff;
}

// A service whose one reply the benchmark hands out when it starts its clock.
struct HeldReply {
    // Waker and reply are held by shared pointers because each pending call keeps its own copies
    // and may end after this object.
    std::shared_ptr<Waker> waker = Waker::make();
    std::shared_ptr<std::optional<Result<QByteArray>>> reply = std::make_shared<std::optional<Result<QByteArray>>>();

    // Static, with its parameters by value: the coroutine's frame then owns all it needs and never
    // reaches back into the HeldReply. Woken with no reply stored, it returns the cancelled
    // failure.
    static QCoro::Task<Result<QByteArray>> later(std::shared_ptr<Waker> waker,
                                                 std::shared_ptr<std::optional<Result<QByteArray>>> reply)
    {
        co_await marl::wait(waker);
        co_return reply->value_or(marl::failCancelled());
    }
    WorkspaceAPI api()
    {
        // Whatever is asked, the answer is the one held reply. The lambda keeps a pointer to this
        // object, which must therefore stay in place for as long as the API is called.
        return WorkspaceAPI([this](QString, QString, QMap<QString, QString>, std::optional<QJsonObject>,
                                   std::chrono::milliseconds, marl::CancelToken) { return later(waker, reply); });
    }
    void answer(QByteArray bytes)
    {
        // The reply is stored before the waker fires, since the waiting coroutine reads it as soon
        // as it resumes.
        reply->emplace(std::move(bytes));
        waker->fire(0);
    }
};

// The order of the members matters on destruction: the root item goes first, then the window, and
// the engine that made the item last.
struct Window {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> root;

    bool load(const QByteArray &qml)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The URL only gives the inline text a base for resolving names and a label in error
        // messages; the text itself comes from the byte array.
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/PatchView.qml")));
        root.reset(component.create());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        // Creation yields null when the QML has errors, and the cast then fails as well, so this
        // one check covers both that and a root that is no item.
        if (!item) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(760, 520);
        // This sets the visual parent only; the root pointer remains the owner.
        item->setParentItem(window->contentItem());
        window->show();
        // Waiting here for a first frame keeps the engine's start, the window's creation and the
        // first drawing out of any time taken after load.
        return frame();
    }
    // Waits for the next frame to be drawn; false after a few seconds without one.
    bool frame()
    {
        bool drawn = false;
        const auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
        // A window in which nothing has changed may not draw at all, so a frame is asked for
        // explicitly.
        window->requestUpdate();
        QElapsedTimer limit;
        limit.start();
        while (!drawn && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The handler writes to a local variable, so it must be gone before this function returns.
        QObject::disconnect(connection);
        return drawn;
    }
};

// The text expects patchModel as a context property of the engine, which has to be set before this
// is loaded.
const QByteArray patchQml = R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Rectangle {
    width: 760; height: 520
    color: Theme.panel
    // The review sheet's diff area.
    ScrollView {
        id: area
        anchors.fill: parent
        clip: true
        contentWidth: Math.max(area.availableWidth, patch.naturalWidth + 24)
        contentHeight: patch.implicitHeight + 24
        WorkspacePatchView { id: patch; x: 12; y: 12; width: area.contentWidth - 24; model: patchModel }
    }
}
)";

// Window size and ScrollView match the patch view's, so the difference lies in the content. The
// text starts empty and the benchmark finds the TextEdit by its objectName.
const QByteArray bareQml = R"(
import QtQuick
import QtQuick.Controls.Basic
Rectangle {
    width: 760; height: 520
    ScrollView {
        anchors.fill: parent
        clip: true
        TextEdit {
            objectName: "bare"
            x: 12; y: 12
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: "monospace"
            font.pixelSize: 11
        }
    }
}
)";

void BM_PatchViewFirstFrame(benchmark::State &state)
{
    const QString diff = makeDiff();
    // Encoding the reply is done once, before the rounds. Decoding it falls inside the measured
    // time, as it happens after the reply is handed out.
    const QByteArray reply = QJsonDocument(QJsonObject{{"revision", revision},
                                                       {"path", path},
                                                       {"diff", diff},
                                                       {"truncated", false},
                                                       {"binary", false}})
                                 .toJson(QJsonDocument::Compact);
    const WorkspaceGitLocation location{QStringLiteral("mac-1"), WorkspaceParticipant{QStringLiteral("codex"), QStringLiteral("cx-1")},
                                        QStringLiteral("/home/ada/code/app"), QStringLiteral("/home/ada/.worktrees/app-1"),
                                        WorkspaceGitLocation::Mode::live};
    double patchMs = 0, bareMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        // The patch view: loading first, then the reply arrives.
        HeldReply service;
        marl::WorkspacePatchViewModel model(service.api(), false);
        // Starts the request, which then hangs on the waker until answer is called, so the view
        // loads and draws its first frame without the diff.
        model.setRequest(WorkspaceFileReview::DiffRequest{location, QUuid::createUuid(), revision, path, std::nullopt});
        // Declared after the model and the service, so the window and its bindings are destroyed
        // while both still exist.
        Window patch;
        patch.engine.rootContext()->setContextProperty(QStringLiteral("patchModel"), &model);
        if (!patch.load(patchQml)) {
            state.SkipWithError("the patch view did not load");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        service.answer(reply);
        // The model must first reach "full"; only a frame requested after that is sure to include
        // the diff. The check below catches a time-out of this loop as well as a missing frame.
        while (model.kind() != QStringLiteral("full") && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (model.kind() != QStringLiteral("full") || !patch.frame()) {
            state.SkipWithError("the diff never showed");
            return;
        }
        const double first = double(timer.nsecsElapsed()) / 1e6;

        // The baseline: the same text set on a bare read-only TextEdit.
        Window bare;
        if (!bare.load(bareQml)) {
            state.SkipWithError("the baseline did not load");
            return;
        }
        QObject *edit = bare.root->findChild<QObject *>(QStringLiteral("bare"));
        timer.restart();
        // Set by property name, since Qt has no public C++ class for TextEdit.
        edit->setProperty("text", diff);
        if (!bare.frame()) {
            state.SkipWithError("the baseline never drew");
            return;
        }
        const double baseline = double(timer.nsecsElapsed()) / 1e6;
        // Manual time is in seconds and covers both parts: 180 ms and 150 ms give 0.33. The patch
        // view's own time is in the counters.
        state.SetIterationTime((first + baseline) / 1000.0);
        patchMs += first;
        bareMs += baseline;
        ++rounds;
    }
    if (rounds > 0) {
        // Counted in UTF-8 bytes, while the string's own size would be in UTF-16 units.
        state.counters["diff_bytes"] = double(diff.toUtf8().size());
        state.counters["diff_lines"] = double(diff.count(QLatin1Char('\n')));
        state.counters["patch_view_ms"] = patchMs / rounds;
        state.counters["bare_textedit_ms"] = bareMs / rounds;
        state.counters["ratio"] = bareMs > 0 ? patchMs / bareMs : 0;
    }
}
// Manual time leaves out the making of windows and engines, which each of the five rounds does
// anew.
BENCHMARK(BM_PatchViewFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    // These defaults must be set before the QGuiApplication is made, which picks its platform
    // then. They let the benchmark run without a display or GPU, and a value already in the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
