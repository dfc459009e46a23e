// The pending-commit journal over the keychain store, on an in-memory secret store that can be
// made to fail like a locked or missing secret service.
#include "Environment/KeychainStore.h"
#include "Secrets/FakeSecretStore.h"
#include "Workspace/WorkspaceCommitJournal.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

// Shared by the commits built here, so two of them differ just in the fields passed to commit().
const QString journalRevision = QString(64, QLatin1Char('a'));

// With no arguments this builds the commit that the state table calls C. Overriding one argument
// changes one field, which lets the clear rows vary the id, the path order or the message
// separately. Two calls with the same arguments give equal commits, and the tests rely on that
// when they clear or compare by value.
WorkspaceCommit commit(QString requestId = QStringLiteral("req-1"), QStringList paths = {"a.txt", "b.txt"},
                       QString message = QStringLiteral("Fix the login"))
{
    return {std::move(requestId), journalRevision, QStringLiteral("main"), std::move(paths), std::move(message)};
}

// The session is the one part that varies, because it is enough to move the journal to another
// account.
WorkspaceGitLocation journalLocation(QString session = QStringLiteral("cx-1"))
{
    return {"mac-1", {"codex", std::move(session)}, "/home/ada/code/app", "/home/ada/.worktrees/app-1",
            WorkspaceGitLocation::Mode::live};
}

// Two instances over the same secret store, environment and session address the same item, so a
// second one sees what the first prepared. Changing the environment or the session gives a
// separate item.
struct Journal {
    explicit Journal(FakeSecretStore &secrets, AppEnvironment::Kind environment = AppEnvironment::Kind::production,
                     QString session = QStringLiteral("cx-1"))
        : store(std::make_shared<KeychainStore>(
              WorkspaceCommitJournal::service(QStringLiteral("com.marlworks.marl")),
              WorkspaceCommitJournal::account(environment, QStringLiteral("user-1"), journalLocation(session)), secrets)),
          journal(store)
    {
    }
    // Declared before journal because members are initialized in declaration order and journal is
    // built from it. The tests also use it to reach the raw item behind the journal's back.
    std::shared_ptr<KeychainStore> store;
    WorkspaceCommitJournal journal;
};

TEST(WorkspaceCommitJournal, ItemNames)
{
    EXPECT_EQ(WorkspaceCommitJournal::service(QStringLiteral("com.marlworks.marl")),
              QStringLiteral("com.marlworks.marl.pending-workspace-commit"));
    // A null prefix falls back to a built-in one, so the name does not begin with a dot.
    EXPECT_EQ(WorkspaceCommitJournal::service(QString()), QStringLiteral("com.marl.mac.pending-workspace-commit"));
    // Environment, user, device and the two session parts are joined with slashes. The folders and
    // the mode of the location do not appear in the name.
    EXPECT_EQ(WorkspaceCommitJournal::account(AppEnvironment::Kind::development, QStringLiteral("user-1"), journalLocation()),
              QStringLiteral("development/user-1/mac-1/codex/cx-1"));
}

// Each row starts from one stored state, runs one operation and looks at the result and the item.
TEST(WorkspaceCommitJournal, StateTable)
{
    enum class Start { absent, holdsC, undecodable };
    enum class Op { pending, prepareD, clearC, clearD, clearCReordered, clearCOtherMessage };
    struct Case {
        const char *name;
        Start start;
        Op op;
        // Whether the operation returned an error. clear hands back nothing to check, so its rows
        // have false here even when the stored value cannot be decoded.
        bool fails;
        std::optional<QString> returned; // requestId of the returned commit
        std::optional<QString> stored;   // requestId left in the item; "?" for the undecodable value
    };
    // The rows fix three rules. prepare returns whatever commit the item holds afterwards, so
    // preparing req-d over a held req-1 gives back req-1. clear removes the item when the whole
    // commit is equal, not just its id. A value that cannot be decoded stays in place under all
    // three operations, and pending and prepare report it as an error.
    const QList<Case> cases{
        {"absent, pending", Start::absent, Op::pending, false, std::nullopt, std::nullopt},
        {"absent, prepare", Start::absent, Op::prepareD, false, QStringLiteral("req-d"), QStringLiteral("req-d")},
        {"absent, clear", Start::absent, Op::clearD, false, std::nullopt, std::nullopt},
        {"holds C, pending", Start::holdsC, Op::pending, false, QStringLiteral("req-1"), QStringLiteral("req-1")},
        {"holds C, prepare D", Start::holdsC, Op::prepareD, false, QStringLiteral("req-1"), QStringLiteral("req-1")},
        {"holds C, clear C", Start::holdsC, Op::clearC, false, std::nullopt, std::nullopt},
        {"holds C, clear D", Start::holdsC, Op::clearD, false, std::nullopt, QStringLiteral("req-1")},
        {"holds C, clear C with paths reordered", Start::holdsC, Op::clearCReordered, false, std::nullopt, QStringLiteral("req-1")},
        {"holds C, clear C with another message", Start::holdsC, Op::clearCOtherMessage, false, std::nullopt, QStringLiteral("req-1")},
        {"undecodable, pending", Start::undecodable, Op::pending, true, std::nullopt, QStringLiteral("?")},
        {"undecodable, prepare", Start::undecodable, Op::prepareD, true, std::nullopt, QStringLiteral("?")},
        {"undecodable, clear", Start::undecodable, Op::clearC, false, std::nullopt, QStringLiteral("?")},
    };
    for (const Case &c : cases) {
        FakeSecretStore secrets;
        Journal j(secrets);
        if (c.start == Start::holdsC) {
            ASSERT_TRUE(j.journal.prepare(commit()));
        }
        if (c.start == Start::undecodable) {
            // Written straight through the store, since prepare takes a whole commit. The JSON has
            // a request id but none of the other fields, so decoding it fails.
            ASSERT_TRUE(j.store->write("{\"requestId\":\"req-1\"}"));
        }

        bool failed = false;
        std::optional<QString> returned;
        switch (c.op) {
        case Op::pending: {
            const auto r = j.journal.pending();
            failed = !r;
            // Two levels are checked: r tells whether the lookup worked, *r whether there is a
            // commit. An absent item is a success without a commit, so failed stays false.
            if (r && *r)
                returned = (*r)->requestId;
            break;
        }
        case Op::prepareD: {
            const auto r = j.journal.prepare(commit(QStringLiteral("req-d")));
            failed = !r;
            if (r)
                returned = r->requestId;
            break;
        }
        case Op::clearC: j.journal.clear(commit()); break;
        case Op::clearD: j.journal.clear(commit(QStringLiteral("req-d"))); break;
        // The same two paths in another order make a different commit, because the lists are
        // compared in order. The item must therefore stay.
        case Op::clearCReordered: j.journal.clear(commit(QStringLiteral("req-1"), {"b.txt", "a.txt"})); break;
        case Op::clearCOtherMessage: j.journal.clear(commit(QStringLiteral("req-1"), {"a.txt", "b.txt"}, QStringLiteral("Other"))); break;
        }
        EXPECT_EQ(failed, c.fails) << c.name;
        EXPECT_EQ(returned, c.returned) << c.name;

        // Read through the store and not through pending(), which gives an error for an
        // undecodable value and could not show that the bytes are still there.
        const std::optional<QByteArray> raw = j.store->read();
        std::optional<QString> stored;
        if (raw) {
            const auto decoded = WorkspaceCommit::decode(*raw);
            // The mark keeps an undecodable value apart from a missing item, which leaves stored
            // empty.
            stored = decoded ? decoded->requestId : QStringLiteral("?");
        }
        EXPECT_EQ(stored, c.stored) << c.name;
    }
}

TEST(WorkspaceCommitJournal, StoresTheCommitItselfAndKeepsSessionsAndEnvironmentsApart)
{
    FakeSecretStore secrets;
    Journal first(secrets);
    ASSERT_TRUE(first.journal.prepare(commit()));
    EXPECT_EQ(first.store->read(), commit().encoded()) << "the value is the request, byte for byte";

    Journal otherSession(secrets, AppEnvironment::Kind::production, QStringLiteral("cx-2"));
    Journal otherEnvironment(secrets, AppEnvironment::Kind::development);
    for (Journal *j : {&otherSession, &otherEnvironment}) {
        // value_or turns an error into no commit as well, so this line alone does not prove the
        // item is absent. The prepare that follows does: on a shared item it would return req-1
        // and not req-2.
        EXPECT_EQ(j->journal.pending().value_or(std::nullopt), std::nullopt);
        EXPECT_EQ(j->journal.prepare(commit(QStringLiteral("req-2")))->requestId, QStringLiteral("req-2"));
    }
    // One item for each account used so far: production with cx-1, production with cx-2, and
    // development with cx-1.
    EXPECT_EQ(secrets.itemCount(), 3);

    Journal second(secrets); // a second review sheet of the same worktree
    EXPECT_EQ(second.journal.prepare(commit(QStringLiteral("req-3")))->requestId, QStringLiteral("req-1"));
}

// A store that cannot be read (a locked keyring, no secret service) must never be taken for an
// empty one: the pending commit behind it would be overwritten and its replay lost.
TEST(WorkspaceCommitJournal, AnUnreadableStoreIsNeverOverwritten)
{
    for (const int status : {secret_status::locked, secret_status::unavailable, secret_status::failed}) {
        FakeSecretStore secrets;
        Journal j(secrets);
        ASSERT_TRUE(j.journal.prepare(commit()));
        // Taken after the first prepare, so the baseline already includes the write of the pending
        // commit.
        const int writes = secrets.writeCount();

        secrets.failReads(status);
        const auto prepared = j.journal.prepare(commit(QStringLiteral("req-new")));
        ASSERT_FALSE(prepared) << status;
        EXPECT_EQ(prepared.error().message(), KeychainStore::readFailureMessage(status));
        EXPECT_EQ(secrets.writeCount(), writes) << "nothing was written over the pending commit";
        EXPECT_EQ(j.journal.pending().value_or(std::nullopt), std::nullopt) << "pending reads a failure as none";
        // Run while reads still fail. The comparison after the reads recover shows that this clear
        // did not remove the item either.
        j.journal.clear(commit());

        secrets.failReads(std::nullopt);
        EXPECT_EQ(j.journal.pending().value_or(std::nullopt), commit()) << "the pending commit survived";
    }

    FakeSecretStore refusing;
    Journal j(refusing);
    // Reads work here and the item is absent, so prepare gets as far as the write and it is the
    // write that fails.
    refusing.failWrites(secret_status::locked);
    EXPECT_FALSE(j.journal.prepare(commit())) << "a failed write is reported";
    EXPECT_EQ(refusing.itemCount(), 0);
}

} // namespace
} // namespace marl
