// The panel's hooks filled the way the chat page fills them: an expanded file row shows its inline
// diff, "Full review" presents the review sheet over the window, and closing it ends the review.
#include "Appearance/FakeAppearance.h"
#include "PanelFixture.h"
#include "QmlHarness.h"
#include "Components/Theme.h"

#include <QQuickItem>

namespace marl {
namespace {

// As ChatWorkspacePanel.qml wires them.
const QByteArray kHosted = R"(
import QtQuick
import Marl
Rectangle {
    id: root
    required property WorkspacePanelModel panelModel
    color: Theme.panel
    WorkspaceReviewHost { id: reviewHost; panel: root.panelModel }
    WorkspacePanel {
        objectName: "panel"
        width: 302
        height: root.height
        model: root.panelModel
        reviewSheet: Component {
            WorkspaceGitReviewSheet {
                model: reviewHost.review
                autoOpen: true
                onClosed: root.panelModel.closeReview()
            }
        }
        inlinePatch: Component { WorkspacePatchView { model: reviewHost.inlinePatch } }
    }
}
)";

// Drives the model directly and checks what the hosted QML makes of it. The diff requests come
// from the QML side, so a test has to let the view run before it can answer one.
class WorkspacePanelReviewTest : public test::PanelFixture {
protected:
    WorkspacePanelReviewTest() { Theme::use(&appearance); }
    ~WorkspacePanelReviewTest() override
    {
        // The QML tree holds the raw panel pointer and reads the theme, so it goes first. The
        // theme is then detached from appearance, a member that dies right after this body.
        harness.reset();
        Theme::use(nullptr);
    }
    // Answers the latest diff request with a patch of three lines. A failed ASSERT_GE returns from
    // this helper alone; the calling test goes on and fails at its next wait.
    void answerDiff(const QString &path)
    {
        const qsizetype i = last(QStringLiteral("/diff"));
        ASSERT_GE(i, 0);
        service.answerJson(i, QJsonObject{{"revision", test::rev64},
                                          {"path", path},
                                          {"diff", "@@ -1,2 +1,2 @@\n-old line\n+new line\n"},
                                          {"truncated", false},
                                          {"binary", false}});
    }

    FakeAppearance appearance;
    // Declared after appearance, so it is also destroyed before it.
    std::unique_ptr<test::QmlHarness> harness = std::make_unique<test::QmlHarness>();
};

TEST_F(WorkspacePanelReviewTest, TheInlineDiffAndTheReviewSheetOpenFromThePanel)
{
    open();
    answerGit(test::gitStatusJson(3));
    // The panel takes 302 of the 900 pixels; the rest leaves room for the review sheet.
    ASSERT_TRUE(harness->loadData(kHosted, {{QStringLiteral("panelModel"), QVariant::fromValue(panel.get())}},
                                  QSize(900, 640)));
    harness->settle();

    // A file row's inline diff.
    panel->toggleFile(QStringLiteral("src/file1.cpp"));
    // The first settle lets the opened row send its request, which answerDiff() then looks up; the
    // second lets the answer reach the view.
    harness->settle();
    answerDiff(QStringLiteral("src/file1.cpp"));
    harness->settle();
    // Three lines are the hunk header, the removed line and the added line.
    ASSERT_TRUE(harness->waitFor([&] { return harness->objects(QStringLiteral("workspace.diff.line")).size() == 3u; }));
    EXPECT_TRUE(harness->object(QStringLiteral("workspace.inlineDiff")));
    harness->grab(QStringLiteral("workspace-panel-inline-diff"));

    // The full review over the window, its first file's diff read under the panel's request.
    panel->openReview(QStringLiteral("changes"));
    ASSERT_TRUE(harness->waitFor([&] { return harness->property(QStringLiteral("workspace.review.sheet"), "opened").toBool(); }));
    EXPECT_EQ(harness->property(QStringLiteral("workspace.review.title"), "text").toString(), QStringLiteral("Review changes"));
    EXPECT_FALSE(harness->item(QStringLiteral("workspace.review.unauthorized"))->isVisible());
    ASSERT_TRUE(panel->review());
    // The inline diff is still open, so initialFile is set and wins. value_or() evaluates its
    // argument either way, so first() needs a non-empty list, which the three files of the status
    // give.
    const QString shown = panel->review()->initialFile.value_or(panel->review()->files.files.first().path);
    answerDiff(shown);
    ASSERT_TRUE(harness->waitFor([&] {
        for (QObject *text : harness->objects(QStringLiteral("workspace.diff.text")))
            if (text->property("visible").toBool() && text->property("text").toString().contains(QStringLiteral("+new line")))
                return true;
        return false;
    }));
    EXPECT_TRUE(harness->object(QStringLiteral("workspace.fullDiff")));
    harness->grab(QStringLiteral("workspace-panel-review-sheet"));

    // Done closes it and ends the review.
    ASSERT_TRUE(harness->click(QStringLiteral("workspace.review.done")));
    // The click closes the sheet, its onClosed handler calls closeReview(), and that clears the
    // model's review.
    ASSERT_TRUE(harness->waitFor([&] { return !panel->reviewOpen(); }));
    // Waited for separately, because the sheet's objects can outlive the model's state by some
    // turns of the event loop.
    EXPECT_TRUE(harness->waitFor([&] { return harness->objects(QStringLiteral("workspace.review.sheet")).empty(); }))
        << "the panel's loader lets the sheet go";
}

} // namespace
} // namespace marl
