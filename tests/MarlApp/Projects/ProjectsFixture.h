/*
 * Lets tests of the projects page decide when and how the desktop and the backend answer. The
 * constructor installs the two fakes, signs in, links the computer and routes session starts into
 * starts, where each one waits as a HeldStart. A test calls release() to answer one and settle()
 * to let the queued work run.
 */
#pragma once

#include "Desktop/FolderChooser.h"
#include "Desktop/FolderRevealer.h"
#include "FakeAppModel.h"
#include "ProjectSamples.h"
#include "Runtime/Waker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

// A signed-in model on the projects page with this computer linked, and the desktop's folder
// chooser and file manager replaced by ones the test drives.
namespace projects_test {

class ScriptedChooser final : public FolderChooser
{
public:
    bool isAvailable = true;
    Answer answer{Outcome::cancelled, {}};
    QList<Request> asked;
    bool available() const override { return isAvailable; }
    // Copies answer at the call, so a test may set the next one at once, and delivers the copy
    // from the event loop, never inside choose(). If context is destroyed before that, the guard
    // is null and the reply is dropped.
    void choose(const Request &request, QObject *context, std::function<void(Answer)> done) override
    {
        asked.append(request);
        QPointer<QObject> guard(context);
        const Answer reply = answer;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, done, reply] {
                if (guard)
                    done(reply);
            },
            Qt::QueuedConnection);
    }
};

class RecordingRevealer final : public FolderRevealer
{
public:
    bool isAvailable = true;
    QStringList revealed;
    bool reveal(const QString &folder) override
    {
        revealed.append(folder);
        return true;
    }
    bool available() const override { return isAvailable; }
};

// Starts of project sessions held open until the test answers them.
struct HeldStart {
    std::shared_ptr<Waker> waker = Waker::make();
    std::optional<Result<MacSnapshot>> answer;
    void release(Result<MacSnapshot> value)
    {
        // Stored before the waker fires, because heldStart() reads it on resuming.
        answer = std::move(value);
        waker->fire(0);
    }
};

// Takes the shared pointer by value, so the waiting coroutine keeps its HeldStart alive. Waking
// without an answer counts as cancelled.
inline QCoro::Task<Result<MacSnapshot>> heldStart(std::shared_ptr<HeldStart> held)
{
    co_await wait(held->waker);
    co_return held->answer ? *held->answer : Result<MacSnapshot>(failCancelled());
}

class ProjectsFixture : public ::testing::Test
{
protected:
    ProjectsFixture()
    {
        FolderChooser::use(&chooser);
        FolderRevealer::use(&revealer);
        model.signInReady();
        model.setAccountState(AccountState::signedIn(AuthUser{QStringLiteral("user-1"), {}, {}, {}}));
        settle(); // the new account's (empty) history list arrives
        model.putThisDevice(computer(QStringLiteral("mac1"), true, {QStringLiteral("coding_workspace")}));
        model.putLink(LinkState::Kind::connected);
        model.setPage(AppPage::projects);
        web = root.path() + QStringLiteral("/web");
        api = root.path() + QStringLiteral("/api");
        QDir().mkpath(web);
        QDir().mkpath(api);
        model.fakeBackend.onStartSession = [this](QJsonObject) {
            auto held = std::make_shared<HeldStart>();
            starts.append(held);
            return heldStart(held);
        };
    }
    ~ProjectsFixture() override
    {
        // Open starts are ended, and the loop run, while the model and the fakes still exist.
        for (const auto &held : starts)
            held->release(failCancelled());
        settle();
        FolderChooser::use(nullptr);
        FolderRevealer::use(nullptr);
    }

    // Replaces the session list but appends to the devices, so computers from earlier calls stay.
    void sessions(QList<MacSession> list, QList<MacDevice> more = {})
    {
        MacSnapshot snapshot = model.snapshot();
        snapshot.sessions = std::move(list);
        for (const MacDevice &d : more)
            snapshot.devices.append(d);
        model.putSnapshot(std::move(snapshot));
    }
    // Runs several rounds because an event handled in one may queue the next step.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir root;
    QString web;
    QString api;
    ScriptedChooser chooser;
    RecordingRevealer revealer;
    marl::test::FakeAppModel model;
    QList<std::shared_ptr<HeldStart>> starts;
};

} // namespace projects_test
