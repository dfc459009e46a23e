// The patch view offscreen in both modes, light and dark, on a service whose replies the test
// hands out.
#include "Appearance/FakeAppearance.h"
#include "DeferredSend.h"
#include "InspectorTestSupport.h"
#include "QmlHarness.h"
#include "Components/Theme.h"
#include "WorkspaceInspector/WorkspacePatchViewModel.h"
#include "ImportMarlPlugin.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QtQml/QQmlExtensionPlugin>

namespace marl {
namespace {

// Loads the patch view from a small QML document and compares its named items with the model
// behind it. Each test sets a request on the model, releases the reply by call index, lets the
// harness settle and then reads texts, colours and visibility before grabbing a picture. The
// fixture holds the appearance and the service that the model and theme use, and each test runs
// once per palette. This sample has fourteen lines, three of them file headers, so eleven remain
// from the @@ line on: one more than the inline preview shows.
const QString sample = QStringLiteral(
    "diff --git a/src/login.ts b/src/login.ts\n--- a/src/login.ts\n+++ b/src/login.ts\n"
    "@@ -12,7 +12,8 @@ export function login(user: User) {\n   const session = open(user);\n"
    "-  redirect(\"/home\");\n+  const target = safeTarget(user.next);\n+  redirect(target);\n"
    "   return session;\n }\n \n export function logout() {\n   close();\n }\n");

WorkspaceFileReview::DiffRequest request(const QString &path)
{
    return {test::location(), QUuid(QStringLiteral("{6f1c2a4e-1111-4c3b-9a55-0123456789ab}")), test::rev, path, std::nullopt};
}

QJsonObject diffJson(const QString &path, const QString &diff, bool binary = false, bool truncated = false)
{
    return QJsonObject{{"revision", test::rev}, {"path", path}, {"diff", diff}, {"truncated", truncated}, {"binary", binary}};
}

class PatchViewScreenshots : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The theme is pointed at a member of the fixture, so TearDown has to detach it before
        // that member is destroyed.
        Theme::use(&appearance);
        appearance.set(GetParam() ? Appearance::dark : Appearance::light);
    }
    void TearDown() override { Theme::use(nullptr); }
    bool show(test::QmlHarness &ui, WorkspacePatchViewModel &model, QSize size)
    {
        // The context property has to exist before the document loads, because the binding on
        // patchModel is evaluated while the view is created.
        ui.setContextObject(QStringLiteral("patchModel"), &model);
        return ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import Marl
Rectangle {
    color: Theme.panel
    WorkspacePatchView {
        x: 12; y: 12
        width: parent.width - 24
        model: patchModel
    }
}
)"),
                           {}, size);
    }
    // The palette is part of the name, so the light and dark runs do not write over each other's
    // picture.
    QString shot(const char *name) const
    {
        return QString::fromLatin1(name) + (GetParam() ? QStringLiteral("-dark") : QStringLiteral("-light"));
    }

    FakeAppearance appearance;
    test::DeferredSend service;
};

TEST_P(PatchViewScreenshots, InlinePreview)
{
    // The model is declared before the harness, so the harness and the view bound to the model are
    // destroyed first.
    WorkspacePatchViewModel model(service.api(), true);
    model.setRequest(request(QStringLiteral("src/login.ts")));
    test::QmlHarness ui;
    ASSERT_TRUE(show(ui, model, QSize(300, 260)));
    EXPECT_TRUE(ui.property(QStringLiteral("workspace.diff.loading"), "visible").toBool());

    // A reply to an older request never shows.
    model.setRequest(request(QStringLiteral("src/redirect.ts")));
    service.answerJson(0, diffJson(QStringLiteral("src/login.ts"), sample));
    ui.settle();
    EXPECT_EQ(model.kind(), QStringLiteral("loading"));
    // Replies are addressed by the order of the calls: 0 was the request for login.ts, 1 is the
    // one for redirect.ts that replaced it.
    service.answerJson(1, diffJson(QStringLiteral("src/redirect.ts"), sample));
    ui.settle();
    ASSERT_EQ(model.kind(), QStringLiteral("preview"));
    const auto lines = ui.objects(QStringLiteral("workspace.diff.line"));
    // The preview starts at the @@ line, so index 0 is the hunk header, 1 is context, 2 the
    // removed redirect and 3 the first added line. The eleventh line, the last closing brace, is
    // left out and causes the note below.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0]->property("color").value<QColor>(), Theme().accent());
    EXPECT_EQ(lines[2]->property("color").value<QColor>(), Theme().danger());
    EXPECT_EQ(lines[3]->property("color").value<QColor>(), Theme().success());
    EXPECT_EQ(ui.property(QStringLiteral("workspace.diff.note"), "text").toString(), QStringLiteral("More in full review"));
    EXPECT_TRUE(ui.object(QStringLiteral("workspace.inlineDiff")));
    EXPECT_FALSE(ui.grab(shot("workspace-patch-inline")).isEmpty());
}

TEST_P(PatchViewScreenshots, FullDiffAndBinary)
{
    WorkspacePatchViewModel model(service.api(), false);
    model.setRequest(request(QStringLiteral("src/login.ts")));
    // Answered before the view exists, so the view has to show a state the model already had and
    // not just later changes. The last argument marks the diff as truncated.
    service.answerJson(0, diffJson(QStringLiteral("src/login.ts"), sample, false, true));
    test::QmlHarness ui;
    ASSERT_TRUE(show(ui, model, QSize(520, 300)));
    ui.settle();
    EXPECT_EQ(ui.property(QStringLiteral("workspace.diff.text"), "text").toString(), sample);
    EXPECT_EQ(ui.property(QStringLiteral("workspace.diff.note"), "text").toString(), QStringLiteral("Diff truncated"));
    EXPECT_TRUE(ui.object(QStringLiteral("workspace.fullDiff")));
    EXPECT_FALSE(ui.grab(shot("workspace-patch-full")).isEmpty());

    model.setRequest(request(QStringLiteral("assets/logo.png")));
    // A binary reply also has an empty diff, so the binary case has to be decided before the one
    // for no textual changes.
    service.answerJson(1, diffJson(QStringLiteral("assets/logo.png"), QString(), true));
    ui.settle();
    EXPECT_EQ(ui.property(QStringLiteral("workspace.diff.binary"), "text").toString(), QStringLiteral("Binary file"));
    EXPECT_TRUE(ui.property(QStringLiteral("workspace.diff.binary"), "visible").toBool());
    EXPECT_FALSE(ui.property(QStringLiteral("workspace.diff.message"), "visible").toBool()) << "not \"No textual changes.\"";
    EXPECT_FALSE(ui.grab(shot("workspace-patch-binary")).isEmpty());

    // A reply naming another file or revision is refused, in the warning colour, as plain text.
    const struct {
        // Each row breaks one half of the match: the first has the right revision and a wrong
        // path, the second the right path and a wrong revision.
        QString revision;
        QString path;
    } others[] = {{test::rev, QStringLiteral("src/<b>other</b>.ts")}, {QString(64, QLatin1Char('b')), QStringLiteral("src/login.ts")}};
    for (const auto &other : others) {
        SCOPED_TRACE(other.path.toStdString());
        model.setRequest(request(QStringLiteral("src/login.ts")));
        QJsonObject reply = diffJson(other.path, sample);
        // insert() replaces the revision that diffJson() has already put in.
        reply.insert(QStringLiteral("revision"), other.revision);
        service.answerJson(service.calls.size() - 1, reply);
        ui.settle();
        ASSERT_EQ(model.kind(), QStringLiteral("failure"));
        EXPECT_EQ(ui.property(QStringLiteral("workspace.diff.message"), "text").toString(),
                  QStringLiteral("This file is from a different Git review."));
        EXPECT_EQ(ui.property(QStringLiteral("workspace.diff.message"), "color").value<QColor>(), Theme().warning());
        // The full diff from earlier in this test must not stay visible beside the refusal.
        EXPECT_FALSE(ui.property(QStringLiteral("workspace.diff.text"), "visible").toBool());
    }
    EXPECT_FALSE(ui.grab(shot("workspace-patch-other-review")).isEmpty());
}

// The parameter is whether the palette is dark; the generator turns it into a readable suffix, so
// a run is named Light or Dark instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Palette, PatchViewScreenshots, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace marl
