// The patch view's keyed loader and what it shows for each stored load.
#include "DeferredSend.h"
#include "InspectorTestSupport.h"
#include "WorkspaceInspector/WorkspacePatchRules.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

using namespace workspacepatch;


// Checks the patch rules as plain values, without a view. A request goes through load() on a
// service whose replies the test releases by index, and the result is kept as a Stored, together
// with the request it belongs to. content() then turns the current request, the mode and that
// optional Stored into what is shown, so a test can also build a Stored by hand and skip the
// service.
WorkspaceFileReview::DiffRequest request(const QString &path = QStringLiteral("src/a.cpp"))
{
    return {test::location(), QUuid(QStringLiteral("{6f1c2a4e-1111-4c3b-9a55-0123456789ab}")), test::rev, path, std::nullopt};
}

QJsonObject diffJson(const QString &path, const QString &diff, bool binary = false, bool truncated = false)
{
    return QJsonObject{{"revision", test::rev}, {"path", path}, {"diff", diff}, {"truncated", truncated}, {"binary", binary}};
}

WorkspaceDiff diff(const QString &text, bool binary = false, bool truncated = false)
{
    return WorkspaceDiff{test::rev, QStringLiteral("src/a.cpp"), text, truncated, binary};
}

TEST(WorkspacePatchRules, LoaderStoresOnlyUncancelledReplies)
{
    test::DeferredSend service;
    QList<Stored> stored;
    CancelSource first;
    load(request(QStringLiteral("src/a.cpp")), service.api(), [&](Stored s) { stored.append(s); }, first.token());
    first.cancel(); // the request changed
    CancelSource second;
    load(request(QStringLiteral("src/b.cpp")), service.api(), [&](Stored s) { stored.append(s); }, second.token());
    ASSERT_EQ(service.calls.size(), 2);
    // Call 0 is answered after its token was cancelled, so the store callback must not run; with
    // nothing stored, the new request counts as loading.
    service.answerJson(0, diffJson(QStringLiteral("src/a.cpp"), QStringLiteral("@@ -1 +1 @@")));
    EXPECT_TRUE(stored.isEmpty()) << "a reply to an older request never shows";
    EXPECT_EQ(content(request(QStringLiteral("src/b.cpp")), true, std::nullopt).kind, Content::Kind::loading);

    // A reply naming another path than the one asked for is still stored, but as a failure, so
    // there is a reason to show instead of endless loading.
    service.answerJson(1, diffJson(QStringLiteral("src/other.cpp"), QStringLiteral("@@")));
    ASSERT_EQ(stored.size(), 1);
    const Content c = content(request(QStringLiteral("src/b.cpp")), true, stored[0]);
    EXPECT_EQ(c.kind, Content::Kind::failure);
    EXPECT_EQ(c.text, WorkspaceAPI::otherReview);
    EXPECT_EQ(content(request(QStringLiteral("src/a.cpp")), true, stored[0]).kind, Content::Kind::loading)
        << "a stored load of another request is not shown";
}

TEST(WorkspacePatchRules, ContentCases)
{
    const auto show = [](const WorkspaceDiff &d, bool inlineMode) {
        return content(request(), inlineMode, Stored{request(), Read{d}});
    };
    EXPECT_EQ(show(diff(QString(), true), true).kind, Content::Kind::binary);
    EXPECT_EQ(show(diff(QString(), true), false).text, QStringLiteral("Binary file"));
    EXPECT_EQ(show(diff(QString()), true).text, QStringLiteral("No textual changes."));

    const Content full = show(diff(QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"), false, true), false);
    EXPECT_EQ(full.kind, Content::Kind::full);
    EXPECT_EQ(full.text, QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"));
    EXPECT_EQ(full.note, QStringLiteral("Diff truncated"));
    EXPECT_EQ(full.noteTone, Tone::warning);

    // Nine added lines plus the @@ line make ten preview lines: the diff --git header is dropped
    // and the final newline adds none. Ten is the limit, so the note first appears with an
    // eleventh line.
    QStringList ten;
    for (int i = 0; i < 9; ++i)
        ten << QStringLiteral("+line %1").arg(i);
    const QString exact = QStringLiteral("diff --git a b\n@@ -1 +1 @@\n") + ten.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const Content preview = show(diff(exact), true);
    EXPECT_EQ(preview.lines.size(), 10);
    EXPECT_FALSE(preview.note);
    const Content more = show(diff(exact + QStringLiteral("+eleven\n")), true);
    EXPECT_EQ(more.note, QStringLiteral("More in full review"));
    EXPECT_EQ(more.noteTone, Tone::secondary);
    // Both reasons for a note hold here, and the truncation warning wins over the hint at the full
    // review.
    EXPECT_EQ(show(diff(exact + QStringLiteral("+eleven\n"), false, true), true).note, QStringLiteral("Diff truncated"));
    // An empty line inside the diff is kept as a single space, so three lines come out.
    EXPECT_EQ(show(diff(QStringLiteral("@@\n\n+x")), true).lines, (QStringList{"@@", " ", "+x"}));
}

TEST(WorkspacePatchRules, LineColours)
{
    // The first character decides for + and -, so the +++ and --- headers are coloured like
    // changes; accent needs two @ signs.
    const struct {
        const char *line;
        Tone tone;
    } cases[] = {{"+added", Tone::success},   {"+++ b/src/a.cpp", Tone::success}, {"-removed", Tone::danger},
                 {"--- a/src/a.cpp", Tone::danger}, {"@@ -1,2 +1,3 @@", Tone::accent}, {" context", Tone::secondary},
                 {"diff --git a b", Tone::secondary}, {"", Tone::secondary}, {"@ single", Tone::secondary}};
    for (const auto &row : cases)
        EXPECT_EQ(lineTone(QString::fromUtf8(row.line)), row.tone) << row.line;
}

} // namespace
} // namespace marl
