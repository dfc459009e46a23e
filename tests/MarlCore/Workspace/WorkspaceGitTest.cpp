// The Git values of a task worktree: strict decoding, the status rules, the diff preview and the
// commit receipt checks.
#include "Workspace/WorkspaceDiff.h"
#include "Workspace/WorkspaceFileReview.h"
#include "Workspace/WorkspaceGitStatus.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace marl {
namespace {

// Serves as head, base commit and the commit of the receipt, so in the base data the last commit
// is also the base. The review rule for a moved revision depends on that.
const QString head40 = QStringLiteral("3f786850e387550fdab836ed7e6dc881de23001b");
// Shared by the status, the receipt, the checkpoints and the commits, so they agree until a case
// changes one of them.
const QString revision64 = QString(64, QLatin1Char('a'));

// Folder and project equal those in statusJson(). A checkout label is given only while both agree.
WorkspaceGitLocation location()
{
    return {"mac-1", {"codex", "cx-1"}, "/home/ada/code/app", "/home/ada/.worktrees/app-1", WorkspaceGitLocation::Mode::live};
}

// The valid base, without a last commit. The second file has null additions and no deletions, as
// counts may be absent, and the null reason must decode as no reason.
QJsonObject statusJson()
{
    return QJsonObject{
        {"folder", "/home/ada/.worktrees/app-1"},
        {"project", "/home/ada/code/app"},
        {"branch", "marl/fix-login"},
        {"commitBranch", "marl/fix-login"},
        {"head", head40},
        {"baseCommit", head40},
        {"checkpointId", "cp-1"},
        {"revision", revision64},
        {"files", QJsonArray{QJsonObject{{"path", "src/login.ts"}, {"status", "modified"}, {"additions", 3}, {"deletions", 1}, {"binary", false}},
                             QJsonObject{{"path", "logo.png"}, {"status", "added"}, {"binary", true}, {"additions", QJsonValue::Null}}}},
        {"truncated", false},
        {"canCommit", true},
        {"reason", QJsonValue::Null},
        {"working", QJsonObject{{"staged", 0}, {"unstaged", 2}, {"untracked", 1}, {"conflicts", 0}}},
    };
}

// Agrees with statusJson() in revision, branch and files, so attached as lastCommit it can be
// reviewed until a case alters something.
QJsonObject receiptJson()
{
    return QJsonObject{{"requestId", "req-1"}, {"revision", revision64}, {"branch", "marl/fix-login"},
                       {"paths", QJsonArray{"src/login.ts", "logo.png"}}, {"commit", head40}};
}

// Changes the JSON before decoding, so every case also passes through the decoder and must still
// be accepted there.
WorkspaceGitStatus status(std::function<void(QJsonObject &)> change = {})
{
    QJsonObject json = statusJson();
    // Calling an empty std::function throws, and many cases pass none.
    if (change)
        change(json);
    const auto decoded = WorkspaceGitStatus::decode(json);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(WorkspaceGitStatus{});
}

// Unlike status(), this changes the decoded value, so the cases test the receipt rules and not the
// decoder. receiptJson() must stay decodable, because the result is dereferenced unchecked.
WorkspaceCommitReceipt receipt(std::function<void(WorkspaceCommitReceipt &)> change = {})
{
    auto r = *WorkspaceCommitReceipt::decode(receiptJson());
    if (change)
        change(r);
    return r;
}

TEST(WorkspaceGitDecode, StatusDiffCommitAndReceipt)
{
    const WorkspaceGitStatus s = status([](QJsonObject &o) { o.insert("lastCommit", receiptJson()); });
    EXPECT_EQ(s.files.size(), 2);
    EXPECT_EQ(s.files[0].additions, 3);
    // Null stays "no count" and does not become 0.
    EXPECT_FALSE(s.files[1].additions.has_value());
    EXPECT_TRUE(s.files[1].binary);
    EXPECT_EQ(s.working.unstaged, 2);
    ASSERT_TRUE(s.lastCommit.has_value());
    EXPECT_EQ(s.lastCommit->commit, head40);
    EXPECT_FALSE(s.reason.has_value());

    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> breakIt;
    };
    // Each entry breaks one member. The decoder does not convert: 0.5 is not rounded and 0 is not
    // read as false. A null commitBranch is refused, although a null branch is accepted and means
    // a detached head. A receipt that lacks its commit takes the whole status down with it.
    const QList<Case> broken{
        {"missing head", [](QJsonObject &o) { o.remove("head"); }},
        {"null commit branch", [](QJsonObject &o) { o.insert("commitBranch", QJsonValue::Null); }},
        {"numeric branch", [](QJsonObject &o) { o.insert("branch", 3); }},
        {"fractional count", [](QJsonObject &o) { o.insert("working", QJsonObject{{"staged", 0.5}, {"unstaged", 0}, {"untracked", 0}, {"conflicts", 0}}); }},
        {"missing count", [](QJsonObject &o) { o.insert("working", QJsonObject{{"staged", 0}, {"unstaged", 0}, {"untracked", 0}}); }},
        {"file without binary", [](QJsonObject &o) { o.insert("files", QJsonArray{QJsonObject{{"path", "a"}, {"status", "added"}}}); }},
        {"file with fractional additions", [](QJsonObject &o) { o.insert("files", QJsonArray{QJsonObject{{"path", "a"}, {"status", "added"}, {"binary", false}, {"additions", 1.5}}}); }},
        {"truncated as a number", [](QJsonObject &o) { o.insert("truncated", 0); }},
        {"receipt without commit", [](QJsonObject &o) { QJsonObject r = receiptJson(); r.remove("commit"); o.insert("lastCommit", r); }},
    };
    for (const Case &c : broken) {
        QJsonObject json = statusJson();
        c.breakIt(json);
        const auto decoded = WorkspaceGitStatus::decode(json);
        // Stops here if a broken status decodes, since the next line reads the error.
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().message(), QStringLiteral("Marl sent a reply this app could not read.")) << c.name;
    }

    const QJsonObject diffJson{{"revision", revision64}, {"path", "a.txt"}, {"diff", "@@ -1 +1 @@\n-a\n+b\n"}, {"truncated", false}, {"binary", false}};
    EXPECT_TRUE(WorkspaceDiff::decode(diffJson).has_value());
    // The binary flag is required; a diff without it is refused rather than taken as text.
    QJsonObject noBinary = diffJson;
    noBinary.remove("binary");
    EXPECT_FALSE(WorkspaceDiff::decode(noBinary).has_value());

    const WorkspaceCommit commit{"req-1", revision64, "main", {"b.txt", "a.txt"}, "Fix it"};
    // The values hold no line feed and no colon or comma before a space, so a match below can only
    // come from formatting added by the encoder.
    const QByteArray encoded = commit.encoded();
    EXPECT_FALSE(encoded.contains('\n') || encoded.contains(": ") || encoded.contains(", ")) << "no added white space";
    // QJsonObject returns its keys sorted, so this compares which members were written and not
    // their order.
    EXPECT_EQ(QJsonDocument::fromJson(encoded).object().keys(), (QStringList{"branch", "message", "paths", "requestId", "revision"}));
    EXPECT_EQ(WorkspaceCommit::decode(encoded), commit);
    // Three ways to fail: members missing, text that is not JSON, and a path that is a number.
    EXPECT_FALSE(WorkspaceCommit::decode(QByteArray("{\"requestId\":\"r\"}")).has_value());
    EXPECT_FALSE(WorkspaceCommit::decode(QByteArray("not json")).has_value());
    EXPECT_FALSE(WorkspaceCommit::decode(QByteArray("{\"requestId\":\"r\",\"revision\":\"x\",\"branch\":\"b\",\"paths\":[1],\"message\":\"m\"}")).has_value());
}

// An id is 40 or 64 lower-case hexadecimal digits. The all-zero id is refused at both lengths, as
// Git uses it to say that there is no object.
TEST(WorkspaceGitRules, GitObjectIds)
{
    struct Case {
        QString text;
        bool valid;
    };
    const QList<Case> cases{
        {head40, true},
        {QString(64, QLatin1Char('e')), true},
        {QString(40, QLatin1Char('0')), false},
        {QString(64, QLatin1Char('0')), false},
        {head40.toUpper(), false},
        {head40.left(39), false},
        {head40 + QLatin1Char('a'), false},
        {QString(39, QLatin1Char('a')) + QChar(0x00E9), false}, // 40 characters, 41 bytes
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isGitObjectID(c.text), c.valid) << c.text.toStdString();
}

// Three answers of growing demand. canReview() accepts what matches() does and one case more, and
// checkoutLabel() gives a label only where a review is possible and the folder, project, head and
// branch name also pass.
TEST(WorkspaceGitRules, ReviewMatchAndCheckoutLabel)
{
    using Checkpoint = WorkspaceTask::Checkpoint;
    const std::optional<Checkpoint> none;
    // The base status has checkpoint "cp-1" and the revision of 64 times "a". So moved differs in
    // the revision alone and other in the checkpoint id alone.
    const std::optional<Checkpoint> same = Checkpoint{"cp-1", revision64};
    const std::optional<Checkpoint> moved = Checkpoint{"cp-1", QString(64, QLatin1Char('b'))};
    const std::optional<Checkpoint> other = Checkpoint{"cp-2", revision64};

    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
        std::optional<Checkpoint> checkpoint;
        bool matches;
        bool canReview;
        std::optional<QString> label;
    };
    const auto withReceipt = [](QJsonObject &o) { o.insert("lastCommit", receiptJson()); };
    // Without a checkpoint any status matches; with one, both id and revision must agree. A moved
    // revision can still be reviewed when the last commit is the base commit: with the receipt
    // both are head40, and a base of 40 times "c" ends that. An empty status revision rules it out
    // too. A missing or null branch yields the first eight digits of the head, "Detached at
    // 3f786850", while an empty branch yields no label. Spaces, line breaks and direction marks in
    // a name cost the label, not the review.
    const QList<Case> cases{
        {"no checkpoint", {}, none, true, true, QStringLiteral("marl/fix-login")},
        {"same checkpoint", {}, same, true, true, QStringLiteral("marl/fix-login")},
        {"another checkpoint", {}, other, false, false, std::nullopt},
        {"moved revision, no last commit", {}, moved, false, false, std::nullopt},
        {"moved revision, last commit on the base", withReceipt, moved, false, true, QStringLiteral("marl/fix-login")},
        {"moved revision, last commit elsewhere", [&](QJsonObject &o) {
             withReceipt(o);
             o.insert("baseCommit", QString(40, QLatin1Char('c')));
         }, moved, false, false, std::nullopt},
        {"moved revision, empty status revision", [&](QJsonObject &o) { withReceipt(o); o.insert("revision", ""); }, moved, false, false, std::nullopt},
        {"status without checkpoint", [](QJsonObject &o) { o.remove("checkpointId"); }, same, false, false, std::nullopt},
        {"detached head", [](QJsonObject &o) { o.remove("branch"); }, none, true, true, QStringLiteral("Detached at 3f786850")},
        {"null branch is detached", [](QJsonObject &o) { o.insert("branch", QJsonValue::Null); }, none, true, true, QStringLiteral("Detached at 3f786850")},
        {"empty branch", [](QJsonObject &o) { o.insert("branch", ""); }, none, true, true, std::nullopt},
        {"branch with a space", [](QJsonObject &o) { o.insert("branch", "fix login"); }, none, true, true, std::nullopt},
        {"branch with a no-break space", [](QJsonObject &o) { o.insert("branch", QStringLiteral("fix\u00A0login")); }, none, true, true, std::nullopt},
        {"branch with a line break", [](QJsonObject &o) { o.insert("branch", QStringLiteral("fix\u2028login")); }, none, true, true, std::nullopt},
        {"branch with a direction mark", [](QJsonObject &o) { o.insert("branch", QStringLiteral("fix\u202Elogin")); }, none, true, true, std::nullopt},
        {"branch with NEL", [](QJsonObject &o) { o.insert("branch", QStringLiteral("fix\u0085")); }, none, true, true, std::nullopt},
        {"a unicode branch", [](QJsonObject &o) { o.insert("branch", QStringLiteral("caf\u00E9/\u00FCber")); }, none, true, true, QStringLiteral("caf\u00E9/\u00FCber")},
        {"upper-case head", [](QJsonObject &o) { o.insert("head", head40.toUpper()); }, none, true, true, std::nullopt},
        {"another folder", [](QJsonObject &o) { o.insert("folder", "/tmp/app"); }, none, true, true, std::nullopt},
        {"another project", [](QJsonObject &o) { o.insert("project", "/tmp/app"); }, none, true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        const WorkspaceGitStatus s = status(c.change);
        EXPECT_EQ(s.matches(c.checkpoint), c.matches) << c.name;
        EXPECT_EQ(s.canReview(c.checkpoint), c.canReview) << c.name;
        EXPECT_EQ(s.checkoutLabel(location(), c.checkpoint), c.label) << c.name;
    }
    WorkspaceGitLocation decomposed = location();
    // An "e" with a combining accent here, the single letter in the status. The code points
    // differ, but both spell the same folder name, so the label must still appear.
    decomposed.folder = QStringLiteral("/home/ada/cafe\u0301");
    const WorkspaceGitStatus composed = status([](QJsonObject &o) { o.insert("folder", QStringLiteral("/home/ada/caf\u00E9")); });
    EXPECT_TRUE(composed.checkoutLabel(decomposed, none).has_value()) << "canonically equivalent folders are the same";
}

// The preview starts at the first hunk line, holds at most ten lines of 180 characters each, and
// says through hasMore whether anything was left out.
TEST(WorkspaceGitRules, InlinePreview)
{
    const auto preview = [](QString text, bool truncated = false) {
        WorkspaceDiff d{revision64, "a.txt", std::move(text), truncated, false};
        return d.inlinePreview();
    };
    const QString hunk = QStringLiteral("@@ -1,2 +1,2 @@");
    struct Case {
        const char *name;
        QString diff;
        bool truncated;
        QStringList lines;
        bool hasMore;
    };
    QString elevenMore = hunk;
    QStringList firstTen{hunk};
    for (int i = 1; i <= 11; ++i) {
        elevenMore += QStringLiteral("\n+line %1").arg(i);
        if (i < 10)
            firstTen << QStringLiteral("+line %1").arg(i);
    }
    // 200 characters with the plus sign, which counts towards the 180 that are kept.
    const QString wide = QLatin1Char('+') + QString(199, QLatin1Char('w'));
    // Each family is one visible character made of eight UTF-16 units. Cutting at 180 units would
    // keep 22 of them and split the next; the preview must keep 180 whole ones out of 181.
    const QString emojiLine = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(181);
    // hasMore is true for a line too many, for a line cut in width and for a diff that arrived
    // truncated, even one with no lines at all. Without a hunk line the preview starts at the top.
    // Only the empty piece after the final line feed is dropped; empty lines further in stay.
    const QList<Case> cases{
        {"header skipped, last empty line left out", "diff --git a/a.txt b/a.txt\n" + hunk + "\n-a\n+b\n", false,
         {hunk, "-a", "+b"}, false},
        {"a hunk and eleven more lines", elevenMore, false, firstTen, true},
        {"ten lines exactly", QStringList(firstTen).join('\n') + "\n", false, firstTen, false},
        {"a wide line is cut", hunk + "\n" + wide, false, {hunk, wide.left(180)}, true},
        {"width counted in characters", hunk + "\n" + emojiLine, false,
         {hunk, QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(180)}, true},
        {"empty diff", "", false, {}, false},
        {"empty diff cut short", "", true, {}, true},
        {"no hunk line: from the start", "Binary files differ\nmore", false, {"Binary files differ", "more"}, false},
        {"truncated", hunk + "\n+x", true, {hunk, "+x"}, true},
        {"CR LF lines split and lose the CR", hunk + "\r\n-a\r\n+b\r\n", false, {hunk, "-a", "+b"}, false},
        {"inner empty lines kept", hunk + "\n\n+b", false, {hunk, "", "+b"}, false},
    };
    for (const Case &c : cases) {
        const WorkspaceDiff::Preview p = preview(c.diff, c.truncated);
        EXPECT_EQ(p.lines, c.lines) << c.name;
        EXPECT_EQ(p.hasMore, c.hasMore) << c.name;
    }
}

TEST(WorkspaceGitRules, ReceiptChecks)
{
    struct Case {
        const char *name;
        std::function<void(WorkspaceCommitReceipt &)> change;
        bool reviewed;
    };
    // Paths are limited in bytes: 4095 letters and one two-byte letter are 4096 characters but
    // 4097 bytes, so they fail. Two spellings of one accented name count as the same path twice.
    // The revision with a line feed at its end matters because "$" in a regular expression also
    // matches just before a final line feed.
    const QList<Case> cases{
        {"a good receipt", {}, true},
        {"a 64-digit commit", [](auto &r) { r.commit = QString(64, QLatin1Char('d')); }, true},
        {"a path twice", [](auto &r) { r.paths = {"a", "a"}; }, false},
        {"a path twice in two forms", [](auto &r) { r.paths = {QStringLiteral("caf\u00E9"), QStringLiteral("cafe\u0301")}; }, false},
        {"63-digit revision", [](auto &r) { r.revision.chop(1); }, false},
        {"upper-case revision", [](auto &r) { r.revision = r.revision.toUpper(); }, false},
        {"revision ending in a line feed", [](auto &r) { r.revision += QLatin1Char('\n'); }, false},
        {"no paths", [](auto &r) { r.paths.clear(); }, false},
        {"an empty path", [](auto &r) { r.paths = {""}; }, false},
        {"a path of 4096 bytes", [](auto &r) { r.paths = {QString(4096, QLatin1Char('p'))}; }, true},
        {"a path of 4097 bytes", [](auto &r) { r.paths = {QString(4095, QLatin1Char('p')) + QChar(0x00E9)}; }, false},
        {"a path with NUL", [](auto &r) { r.paths = {QStringLiteral("a") + QChar(0) + QStringLiteral("b")}; }, false},
        {"all-zero commit", [](auto &r) { r.commit = QString(40, QLatin1Char('0')); }, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(receipt(c.change).hasReviewedFiles(), c.reviewed) << c.name;

    // The receipt lists the same two paths the other way round and has no message, so neither the
    // order nor the message may affect the match.
    const WorkspaceCommit sent{"req-1", revision64, "marl/fix-login", {"logo.png", "src/login.ts"}, "Another message"};
    EXPECT_TRUE(receipt().matches(sent)) << "paths in another order, message not compared";
    // Each check starts again from sent, so it differs from the receipt in one respect.
    WorkspaceCommit other = sent;
    other.requestId = "req-2";
    EXPECT_FALSE(receipt().matches(other));
    other = sent;
    other.paths = {"logo.png", "src/login.ts", "extra"};
    EXPECT_FALSE(receipt().matches(other));
    other = sent;
    // Two entries, as in the receipt, so comparing sizes and looking up each entry would pass;
    // src/login.ts is missing.
    other.paths = {"logo.png", "logo.png"};
    EXPECT_FALSE(receipt().matches(other)) << "the same count, not the same set";
    // The commit sent has no object id to compare, so this refusal comes from the receipt itself:
    // an invalid one matches nothing.
    EXPECT_FALSE(receipt([](auto &r) { r.commit = "abc"; }).matches(sent));
}

// A review is made either from the changes of a status or from its last commit, and only the first
// kind lets files be picked for a commit.
TEST(WorkspaceGitRules, FileReviews)
{
    const WorkspaceGitStatus s = status([](QJsonObject &o) { o.insert("truncated", true); });
    const auto changes = WorkspaceFileReview::make(WorkspaceFileReview::Source::changes, s);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->revision, revision64);
    // An ASSERT, because the lines below index the second file.
    ASSERT_EQ(changes->files.size(), 2);
    EXPECT_EQ(changes->files[1].path, QStringLiteral("logo.png"));
    EXPECT_EQ(changes->files[1].change, s.files[1]);
    EXPECT_TRUE(changes->truncated);
    EXPECT_TRUE(changes->allowsCommitSelection(location()));
    WorkspaceGitLocation saved = location();
    // The same review at a saved location instead of a live one no longer allows a selection.
    saved.mode = WorkspaceGitLocation::Mode::saved;
    EXPECT_FALSE(changes->allowsCommitSelection(saved));

    EXPECT_FALSE(WorkspaceFileReview::make(WorkspaceFileReview::Source::lastCommit, s).has_value()) << "no last commit";
    const WorkspaceGitStatus committed = status([](QJsonObject &o) { o.insert("lastCommit", receiptJson()); });
    const auto last = WorkspaceFileReview::make(WorkspaceFileReview::Source::lastCommit, committed);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->files.size(), 2);
    // A receipt records paths alone, so files from the last commit carry no change details.
    EXPECT_FALSE(last->files[0].change.has_value());
    EXPECT_FALSE(last->truncated);
    EXPECT_EQ(last->receipt, committed.lastCommit);
    EXPECT_FALSE(last->allowsCommitSelection(location())) << "a recorded commit is read-only";

    // The receipt names another branch than the one commits now go to, so no review is made from
    // it.
    const WorkspaceGitStatus otherBranch = status([](QJsonObject &o) {
        o.insert("lastCommit", receiptJson());
        o.insert("commitBranch", "main");
    });
    EXPECT_FALSE(WorkspaceFileReview::make(WorkspaceFileReview::Source::lastCommit, otherBranch).has_value());
    // A receipt with no paths still decodes, as status() expects here; it is refused later, when
    // the review is made.
    const WorkspaceGitStatus badReceipt = status([](QJsonObject &o) {
        QJsonObject r = receiptJson();
        r.insert("paths", QJsonArray{});
        o.insert("lastCommit", r);
    });
    EXPECT_FALSE(WorkspaceFileReview::make(WorkspaceFileReview::Source::lastCommit, badReceipt).has_value());
}

} // namespace
} // namespace marl
