/*
 * Builds a WorkspacePanelModel on fakes, so a test decides what each collaborator answers and
 * when. The constructor installs the clock and the defaults globally and puts one session with a
 * real temporary worktree into the app model. open() then reads the task through the deferred
 * service and attaches the panel; it has to run before a test touches the panel, which is null
 * until then. The panel gets callbacks that read the fixture's members, so a test steers it by
 * changing those members.
 */
#pragma once

// A signed-in account whose open chat refers to workspace task-1 on mac-1, this computer; the
// task and its Git reads answered by the test through a deferred service.
#include "DeferredSend.h"
#include "Defaults/MemoryUserDefaults.h"
#include "FakeAppModel.h"
#include "InspectorTestSupport.h"
#include "Runtime/VirtualClock.h"
#include "Components/ViewClock.h"
#include "WorkspaceInspector/WorkspacePanelModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace marl::test {

// Both ways of revealing end in the same list, and one flag serves as their result and as
// availability, so clearing it makes the whole revealer unavailable.
struct RecordingRevealer : FolderRevealer {
    bool answers = true;
    QStringList revealed;
    bool reveal(const QString &folder) override { return revealSelected(folder); }
    bool revealSelected(const QString &folder) override
    {
        revealed.append(folder);
        return answers;
    }
    bool available() const override { return answers; }
};

inline const QString rev64 = QString(64, QLatin1Char('a'));

// The numbers follow from the index, so rows can be told apart: with two files the additions are 3
// and 4 and the deletions 0 and 1. The unstaged count equals the number of files.
inline QJsonObject gitStatusJson(int files = 0, const QString &revision = rev64)
{
    QJsonArray list;
    for (int i = 0; i < files; ++i)
        list.append(QJsonObject{{"path", QStringLiteral("src/file%1.cpp").arg(i)},
                                {"status", "modified"},
                                {"additions", 3 + i},
                                {"deletions", i},
                                {"binary", false}});
    return QJsonObject{{"folder", "/home/ada/.worktrees/app-1"},
                       {"project", "/home/ada/code/app"},
                       {"branch", "main"},
                       {"commitBranch", "main"},
                       {"head", head40},
                       {"baseCommit", head40},
                       {"revision", revision},
                       {"files", list},
                       {"truncated", false},
                       {"canCommit", true},
                       {"working", QJsonObject{{"staged", 0}, {"unstaged", files}, {"untracked", 0}, {"conflicts", 0}}}};
}

class PanelFixture : public ::testing::Test {
protected:
    PanelFixture()
    {
        ViewClock::use(&clock);
        UserDefaults::setStandard(&defaults);
        model.signInReady();
        // Quotes and spaces in the name make a path that is split or wrongly quoted on its way to
        // a launched program show up in a comparison. It has to be set before snapshot() below,
        // which copies it into the session.
        worktree = home.filePath(QStringLiteral("tree with \"quotes\" and 'spaces'"));
        QDir().mkpath(worktree);
        model.putThisDeviceId(QStringLiteral("mac-1"));
        model.putSnapshot(snapshot());
    }
    ~PanelFixture() override
    {
        // The panel goes first, while the clock and defaults it may still use are installed; the
        // two globals are then cleared before the members they point to are destroyed.
        panel.reset();
        UserDefaults::setStandard(nullptr);
        ViewClock::use(nullptr);
    }

    MacSnapshot snapshot(bool ready = true) const
    {
        MacDevice mac = device();
        mac.pendingApproval = !ready;
        MacSnapshot s = inventory({mac});
        // The sessions that inventory() supplies are replaced, so the one with the temporary
        // worktree is the only candidate.
        s.sessions.clear();
        s.sessions.append(MacSession(QStringLiteral("cx-1"), QStringLiteral("mac-1"), AssistantProvider::codex,
                                     QStringLiteral("Fix the redirect"), QStringLiteral("/home/ada/code/app"),
                                     MacSessionState::ready, true, std::nullopt, worktree, true, false, false));
        return s;
    }

    // Selects the inspection, reads `task` into it and builds the panel on it.
    void open(const QJsonObject &task = taskJson())
    {
        inspection.select(scope, WorkspaceInspection::Access(model.snapshot()));
        inspection.refresh(service.api());
        // The service holds replies back until told, so the refresh just sent is the last call and
        // is answered by that index.
        service.answerJson(service.calls.size() - 1, envelope(task));
        ASSERT_TRUE(inspection.task());
        WorkspacePanelModel::Sources sources;
        // The callbacks capture the fixture and not values, so a thread, message list or revealer
        // changed after open() is seen at the next read.
        sources.selectedThread = [this] { return thread; };
        sources.messages = [this] { return messages; };
        sources.api = [this] { return service.api(); };
        sources.revealer = [this]() -> FolderRevealer & { return *revealer; };
        sources.refreshApp = [this]() -> QCoro::Task<void> {
            ++appRefreshes;
            co_return;
        };
        panel = std::make_unique<WorkspacePanelModel>(std::move(sources));
        panel->attach(&inspection, [this] { return expected; }, [this] { ++closes; });
    }
    // Reads the task again with this body.
    void reread(const QJsonObject &task)
    {
        inspection.refresh(service.api());
        service.answerJson(service.calls.size() - 1, envelope(task));
    }
    // The index of the last request to this path below /v1/.
    qsizetype last(const QString &fragment) const
    {
        // Searches from the newest call back, so a repeated request finds its latest occurrence;
        // -1 means that no path matched.
        for (qsizetype i = service.calls.size() - 1; i >= 0; --i)
            if (service.calls[i].path.contains(fragment))
                return i;
        return -1;
    }
    void answerGit(const QJsonObject &status)
    {
        const qsizetype i = last(QStringLiteral("mac/sessions/"));
        ASSERT_GE(i, 0);
        QJsonObject reply = status;
        reply.insert("folder", worktree); // the worktree the request names
        service.answerJson(i, reply);
    }
    void turn()
    {
        // Handling an event can post another one, so several passes are made to let short chains
        // finish.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Members are built in this order, so the clock comes before the model and the inspection that
    // are constructed with it.
    VirtualClock clock;
    MemoryUserDefaults defaults;
    FakeAppModel model{clock};
    QTemporaryDir home;
    QString worktree;
    DeferredSend service;
    WorkspaceInspection inspection{clock};
    RecordingRevealer recording;
    // A pointer, so a test can put another revealer in place of the recording one.
    FolderRevealer *revealer = &recording;
    WorkspaceInspection::Scope scope{QStringLiteral("user-1"), QStringLiteral("thread-1"), QStringLiteral("task-1")};
    std::optional<WorkspaceInspection::Scope> expected = scope;
    QString thread = QStringLiteral("thread-1");
    QList<MarlChatMessage> messages{referring(QStringLiteral("task-1"))};
    int closes = 0;
    int appRefreshes = 0;
    std::unique_ptr<WorkspacePanelModel> panel;
};

} // namespace marl::test
