/*
 * Lets a test drive one AppModel by hand, with scripted replies and a virtual clock. A test fills
 * a fake's result fields, the model calls the overrides, and the fake logs or counts the call and
 * answers from those fields. A reply that has to come late is parked on a Waker, usually through
 * Held; the test releases it and calls settle() so the waiting coroutines run on. Fixture owns the
 * fakes, and deps() hands their addresses to the model, which model() builds on its first call.
 * Anything the model reads while being built must therefore be set before that call.
 */
#pragma once

// Fakes of every neighbour of the application model, and the fixture the model's tests share.
#include "AppModel/AppModel.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Runtime/VirtualClock.h"
#include "Runtime/Waker.h"
#include "TimelineStore/TimelineStore.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

namespace marl::appmodeltest {

using namespace std::chrono_literals;


// One pass of the event loop may post work for the next, so five are run. Virtual time does not
// move here: a coroutine asleep on the clock stays asleep until the test advances it. A chain
// longer than five passes needs another call.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A reply the test releases when it chooses.
template<typename T>
struct Held {
    std::shared_ptr<Waker> waker = Waker::make();
    // Empty until release(). FakeConnector::pairing relies on that to tell a cancellation from an
    // answer; the other waits read it without a check, so they must be woken through release() and
    // not by firing the waker.
    std::optional<Result<T>> value;
    void release(Result<T> v)
    {
        // Stored before the waker fires, because the woken coroutine dereferences the value as
        // soon as it resumes.
        value = std::move(v);
        waker->fire(0);
    }
};

// Successful sign-ins and restores reach the model twice: first through the listener with a new
// revision, then as the result of the call. Keep that order, or tests would see the result before
// the account change it belongs to.
struct FakeAuth final : AppModelAuth {
    // Called without a null check by restore() and the successful sign-in paths, so it must be set
    // before them; signOut() does check.
    std::function<void(std::optional<AuthUser>, quint64)> listener;
    std::optional<AuthUser> stored;
    // Raised just before each announcement, so the first one carries 1 and later ones are strictly
    // greater.
    quint64 revision = 0;
    // A cancellation by default, so signInOnWeb() announces nobody until the test puts a user
    // here.
    Result<AuthUser> webResult = failCancelled();
    Result<> emailResult = {};
    Result<AuthUser> verifyResult = failUser(QStringLiteral("That code didn't match or has expired. Request a new code."));

    void setListener(std::function<void(std::optional<AuthUser>, quint64)> l) override { listener = std::move(l); }
    QCoro::Task<std::optional<AuthUser>> restore() override
    {
        // With nobody stored the listener stays silent and the revision does not move; the caller
        // learns it from the empty result alone.
        if (stored)
            listener(stored, ++revision);
        co_return std::optional<AuthUser>(stored);
    }
    // When set, every sign-in call waits for it to fire before answering.
    std::shared_ptr<Waker> hold;
    int emailCalls = 0, verifyCalls = 0, webCalls = 0;
    QCoro::Task<Result<>> sendEmailCode(QString) override
    {
        ++emailCalls;
        // The local copy keeps the waker alive if the test clears `hold` meanwhile. Unlike the
        // Held replies, the field is not cleared here, so later sign-in calls wait on the same
        // waker.
        if (auto h = hold)
            co_await wait(h);
        co_return Result<>(emailResult);
    }
    // Runs after the hold and before verifyResult is read, so a test can change the account, or
    // the answer itself, in the middle of a verification.
    std::function<void()> whileVerifying;
    QCoro::Task<Result<AuthUser>> verifyEmailCode(QString, QString) override
    {
        ++verifyCalls;
        if (auto h = hold)
            co_await wait(h);
        if (whileVerifying)
            whileVerifying();
        if (verifyResult)
            listener(*verifyResult, ++revision);
        co_return Result<AuthUser>(verifyResult);
    }
    QCoro::Task<Result<AuthUser>> signInOnWeb(OAuthProvider) override
    {
        ++webCalls;
        if (auto h = hold)
            co_await wait(h);
        if (webResult)
            listener(*webResult, ++revision);
        co_return Result<AuthUser>(webResult);
    }
    QCoro::Task<Result<AuthUser>> refreshUser(CancelToken) override { co_return failUser(QStringLiteral("offline")); }
    // Signed out here at once, as the service does, then the request to end the session.
    int signOutCalls = 0;
    QCoro::Task<void> signOut() override
    {
        ++signOutCalls;
        // Taken before the reset, since it decides whether there is anyone to announce. A second
        // sign-out is still counted but tells the listener nothing.
        const bool wasStored = storedId.has_value();
        storedId.reset();
        stored.reset();
        if (wasStored && listener)
            listener(std::nullopt, ++revision);
        co_return;
    }
    // Separate from `stored`: with the defaults restore() finds nobody while storedUserId() still
    // says alice. A test that wants no trace of an account has to clear this one too.
    std::optional<QString> storedId = QStringLiteral("alice");
    std::optional<QString> storedUserId() const override { return storedId; }
};

// Two independent reply channels: snapshot() answers from `held` or `next`, the actions from
// `holds` or `reply`. A test can so keep a refresh waiting while an action completes, or the other
// way round, to try overlapping answers.
struct FakeBackend final : AppModelBackend {
    int snapshots = 0;
    std::shared_ptr<Held<MacSnapshot>> held; // when set, the next fetch waits for it
    Result<MacSnapshot> next = MacSnapshot::empty();
    QCoro::Task<Result<MacSnapshot>> snapshot() override
    {
        ++snapshots;
        if (auto h = held) {
            // Cleared before the wait so that just one fetch is held; a second fetch made
            // meanwhile gets `next` at once. The local pointer keeps the held reply alive.
            held.reset();
            co_await wait(h->waker);
            co_return Result<MacSnapshot>(*h->value);
        }
        co_return Result<MacSnapshot>(next);
    }
    QCoro::Task<Result<std::optional<QJsonObject>>> profile(CancelToken) override { co_return std::optional<QJsonObject>(); }

    // Every request below: its name and argument, answered with `reply` or the next of `holds`.
    QStringList calls;
    Result<MacSnapshot> reply = MacSnapshot::empty();
    // Taken first in, first out, one for each request. With two queued, the test may release the
    // second before the first and so deliver answers out of order. It needs its own pointer to
    // each, because a hold leaves this list when its request starts.
    QList<std::shared_ptr<Held<MacSnapshot>>> holds;
    // One body for each startSession call, since the log says just "sessions" for them. The last
    // entry belongs to the newest call.
    QList<QJsonObject> bodies;
    QCoro::Task<Result<MacSnapshot>> request(QString call)
    {
        // Logged before any wait, so a test can see that the request went out while its answer is
        // still held.
        calls.append(call);
        if (!holds.isEmpty()) {
            auto h = holds.takeFirst();
            co_await wait(h->waker);
            co_return Result<MacSnapshot>(*h->value);
        }
        co_return Result<MacSnapshot>(reply);
    }
    QCoro::Task<Result<MacSnapshot>> approve(QString id, bool) override { return request(QStringLiteral("approve ") + id); }
    QCoro::Task<Result<MacSnapshot>> setConnection(QString id, bool on) override
    {
        // Switching mac1 off is logged as "connection mac1 off".
        return request(QStringLiteral("connection ") + id + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
    }
    QCoro::Task<Result<MacSnapshot>> archiveDevice(QString id) override { return request(QStringLiteral("archive ") + id); }
    QCoro::Task<Result<MacSnapshot>> removeDevice(QString id) override { return request(QStringLiteral("remove ") + id); }
    QCoro::Task<Result<MacSnapshot>> select(MacSession s) override { return request(QStringLiteral("select ") + s.conversationKey()); }
    QCoro::Task<Result<MacSnapshot>> answer(PendingDecision d, DecisionAnswer) override { return request(QStringLiteral("answer ") + d.id()); }
    QCoro::Task<Result<MacSnapshot>> startSession(QJsonObject body, std::chrono::milliseconds) override
    {
        bodies.append(body);
        return request(QStringLiteral("sessions"));
    }
    Result<QString> pairing = QStringLiteral("123456");
    std::function<void()> whilePairing;
    QCoro::Task<Result<QString>> createPairingCode() override
    {
        calls.append(QStringLiteral("pairing code"));
        // The hook runs before `pairing` is read, so it can act during the request or change the
        // code that comes back.
        if (whilePairing)
            whilePairing();
        co_return Result<QString>(pairing);
    }
    QCoro::Task<Result<AssistantConversationState>> readSession(MacSession s) override
    {
        // The read is logged and then fails, so tests see which conversation was asked for but get
        // no messages from here.
        calls.append(QStringLiteral("read ") + s.conversationKey());
        co_return failUser(QStringLiteral("Invalid request."));
    }
    QCoro::Task<Result<QByteArray>> send(QString method, QString path, QMap<QString, QString>, std::optional<QJsonObject>,
                                         std::chrono::milliseconds) override
    {
        // Method and path are joined by a space, as in "GET /x"; the query, body and time-out are
        // not recorded.
        calls.append(method + QLatin1Char(' ') + path);
        co_return failUser(QStringLiteral("Invalid request."));
    }
};

struct FakeProfiles final : AppModelProfiles {
    std::optional<QString> currentOwner;
    std::optional<QString> currentName;
    // Records each reset, also one for the owner already in place.
    QList<std::optional<QString>> resets;
    int refreshes = 0;
    void reset(const std::optional<QString> &owner) override
    {
        resets.append(owner);
        // The name belongs to its owner: alice followed by alice keeps it, alice followed by
        // nobody drops it. The comparison must come before currentOwner is overwritten.
        if (owner != currentOwner)
            currentName.reset();
        currentOwner = owner;
    }
    QCoro::Task<void> refresh(QString, bool, Loader) override
    {
        // The loader is not run, so a refresh leaves the name as it was; a test sets currentName
        // itself.
        ++refreshes;
        co_return;
    }
    std::optional<QString> owner() const override { return currentOwner; }
    std::optional<QString> name() const override { return currentName; }
};

struct FakeConnector final : AppModelConnector {
    // What readState() reports, and live: a successful start() or stop() flips `running` here, so
    // the model sees the effect at its next read.
    ConnectorLocalState state;
    Result<HistoryCatalog> catalog = HistoryCatalog{};
    int histories = 0;
    ConnectorLocalState readState() override { return state; }
    QCoro::Task<std::optional<RecoveryError>> recoverIfNeeded() override { co_return std::nullopt; }
    // Shared by history, scanHistory, readHistory and locateHistory, in call order. last() is the
    // newest of the four kinds, so check its action before its other fields.
    QList<HistoryRequest> requests;
    std::shared_ptr<Held<HistoryCatalog>> heldHistory;
    QCoro::Task<Result<HistoryCatalog>> history(HistoryRequest request) override
    {
        ++histories;
        requests.append(request);
        if (auto h = heldHistory) {
            // Holds a single call; the next one is answered from `catalog` straight away.
            heldHistory.reset();
            co_await wait(h->waker);
            co_return Result<HistoryCatalog>(*h->value);
        }
        co_return Result<HistoryCatalog>(catalog);
    }

    QStringList calls;
    // connect and pairAgain ask for a pairing code when `pairs`, then answer `paired` (or wait for `heldPair`).
    bool pairs = true;
    Result<std::optional<QString>> paired = std::optional<QString>();
    std::shared_ptr<Held<std::optional<QString>>> heldPair;
    Result<> started = {};
    Result<> stopped = {};
    // The outcome of asking the caller for a code, kept even when it is an error, so a test can
    // check what the connector was given.
    std::optional<Result<QString>> lastCode;
    AssistantInstalls installs;
    // A held pairing ends with a cancellation as soon as its caller cancels, as the service's does.
    QCoro::Task<Result<std::optional<QString>>> pairing(QString call, PairingCode code, CancelToken token)
    {
        calls.append(call);
        if (pairs) {
            lastCode = co_await code();
            // Without a code the pairing ends with that same error, and a queued heldPair stays in
            // place for the next attempt.
            if (!*lastCode)
                co_return std::unexpected(lastCode->error());
        }
        if (auto h = heldPair) {
            heldPair.reset();
            // Cancelling wakes the wait without storing a value. The callback owns a share of the
            // waker and does not refer to this coroutine's frame.
            const int registration = token.onCancel([waker = h->waker] { Waker::fireQueued(waker, 0); });
            co_await wait(h->waker);
            // Removed once the wait is over, so that a later cancel does not fire a waker nobody
            // waits on.
            token.removeOnCancel(registration);
            // No value means the wake came from the cancellation. If the test released an answer
            // before this line runs, the answer wins even when the token was cancelled as well.
            if (!h->value)
                co_return failCancelled();
            co_return Result<std::optional<QString>>(*h->value);
        }
        co_return Result<std::optional<QString>>(paired);
    }
    QCoro::Task<Result<std::optional<QString>>> connect(AssistantInstalls, PairingCode code, CancelToken token) override
    {
        return pairing(QStringLiteral("connect"), std::move(code), std::move(token));
    }
    QCoro::Task<Result<std::optional<QString>>> pairAgain(PairingCode code, CancelToken token) override
    {
        return pairing(QStringLiteral("pairAgain"), std::move(code), std::move(token));
    }
    QCoro::Task<Result<>> start(std::optional<AssistantInstalls> a) override
    {
        calls.append(a ? QStringLiteral("start with assistants") : QStringLiteral("start"));
        // A failing start is logged but leaves `running` alone, so the model's next read still
        // shows the old state. stop() follows the same rule.
        if (started)
            state.running = true;
        co_return Result<>(started);
    }
    QCoro::Task<Result<>> stop() override
    {
        calls.append(QStringLiteral("stop"));
        if (stopped)
            state.running = false;
        co_return Result<>(stopped);
    }
    void requireUpdate() override { calls.append(QStringLiteral("requireUpdate")); }
    Result<QString> copied = QStringLiteral("copy1");
    QCoro::Task<Result<QString>> copyClaudeSession(QString id) override
    {
        calls.append(QStringLiteral("copy ") + id);
        co_return Result<QString>(copied);
    }
    AssistantInstalls detectAssistants() override
    {
        calls.append(QStringLiteral("detect"));
        return installs;
    }
    // One result for both ways of opening a session, openClaudeSession and openHistoryResume.
    Result<> opened = {};
    Result<> openClaudeSession(QString folder, QString, QUuid) override
    {
        calls.append(QStringLiteral("open claude ") + folder);
        return opened;
    }
    Result<HistoryScan> scanned = HistoryScan{};
    QCoro::Task<Result<HistoryScan>> scanHistory(HistoryRequest request, CancelToken) override
    {
        requests.append(request);
        co_return Result<HistoryScan>(scanned);
    }
    Result<HistoryPreview> preview = HistoryPreview{};
    QCoro::Task<Result<HistoryPreview>> readHistory(HistoryRequest request, CancelToken) override
    {
        requests.append(request);
        co_return Result<HistoryPreview>(preview);
    }
    // Found by default; Location{false} plays an original file that is gone.
    Result<Location> located = Location{true};
    std::shared_ptr<Held<Location>> heldLocate;
    QCoro::Task<Result<Location>> locateHistory(HistoryRequest request, CancelToken) override
    {
        requests.append(request);
        if (auto h = heldLocate) {
            heldLocate.reset();
            co_await wait(h->waker);
            co_return Result<Location>(*h->value);
        }
        co_return Result<Location>(located);
    }
    Result<> openHistoryResume(ImportedSession s, QString) override
    {
        // Tests look for this entry to tell whether a resume got as far as opening the session.
        calls.append(QStringLiteral("resume ") + s.id());
        return opened;
    }
};

struct FakeSocket final : AppModelSocket {
    bool on = false;
    int connects = 0;
    int stops = 0;
    AssistantConversationState conversation;
    std::function<void(const AssistantServerEvent &)> handler;
    void setEventHandler(std::function<void(const AssistantServerEvent &)> h) override { handler = std::move(h); }
    bool enabled() const override { return on; }
    void connectEnabled() override
    {
        on = true;
        ++connects;
    }
    // Drops the conversation without calling stateHandler; put() is the one that notifies.
    void stop() override
    {
        on = false;
        ++stops;
        conversation = {};
    }
    AssistantConversationState state() const override { return conversation; }
    // Null until Fixture::deps() sets it. waitForSession dereferences it, so the socket needs
    // deps() to have run first.
    Clock *clock = nullptr;
    QList<AssistantProvider> providers;
    void setProvider(AssistantProvider p) override { providers.append(p); }
    // Like the real socket: true as soon as the conversation is this key, false after the time-out.
    QCoro::Task<bool> waitForSession(QString key, std::chrono::milliseconds timeout, CancelToken token) override
    {
        const auto until = clock->monotonic() + timeout;
        // The key is tested before the deadline, so a match found at the very moment of the
        // time-out still counts. With a time-out of 1 s and the clock moved in 250 ms steps, it
        // looks at 0, 250, 500, 750 and 1000 ms and then gives up. The time is virtual: unless the
        // test advances the clock, an unmatched wait does not end.
        while (conversation.sessionKey != key) {
            if (clock->monotonic() >= until)
                co_return false;
            // A sleep that reports false ends the wait at once, with the same answer as a
            // time-out.
            if (!co_await sleepFor(*clock, std::chrono::milliseconds(250), token))
                co_return false;
        }
        co_return true;
    }
    QStringList sent;
    std::optional<QString> send(const QString &text) override
    {
        // Blank text gets no request id and is not recorded. Otherwise the trimmed text is kept
        // and the ids count up from "r1".
        if (text.trimmed().isEmpty())
            return std::nullopt;
        sent.append(text.trimmed());
        return QStringLiteral("r") + QString::number(sent.size());
    }
    // What answer() returns; the attempt is counted in `answered` either way.
    bool answers = true;
    int answered = 0;
    bool answer(const TerminalDecision &, const DecisionAnswer &) override
    {
        ++answered;
        return answers;
    }
    int cancels = 0;
    bool cancel() override
    {
        ++cancels;
        return true;
    }
    std::function<void()> stateHandler;
    void setStateHandler(std::function<void()> h) override { stateHandler = std::move(h); }
    // Puts a conversation in place the way a state frame would.
    void put(AssistantConversationState next)
    {
        // The new conversation must be in place before the handler runs, because a handler that
        // calls state() has to find it there.
        conversation = std::move(next);
        if (stateHandler)
            stateHandler();
    }
};

struct FakeAnalytics final : AppModelAnalytics {
    QList<std::pair<QString, QVariantMap>> events;
    QList<std::optional<QString>> accounts;
    // Both ids are random but stay the same until a test assigns new ones, which is how a change
    // of context can be played.
    QUuid ctx = QUuid::createUuid();
    QUuid pref = QUuid::createUuid();
    void configure(bool) override {}
    void setAccount(const std::optional<QString> &id, bool) override { accounts.append(id); }
    void capture(const QString &e, const QVariantMap &p) override { events.append({e, p}); }
    QUuid context() const override { return ctx; }
    QUuid preferenceContext() const override { return pref; }
    bool excluded(const AuthUser &) const override { return false; }
};

struct FakeNotifier final : AppModelNotifier {
    struct Posted {
        QString id, title, body;
        std::optional<QString> page;
    };
    // Does not gate post(): a notification posted while this is false is still recorded, so a test
    // can catch a caller that did not ask first.
    bool isAvailable = true;
    QList<Posted> posted;
    bool available() const override { return isAvailable; }
    void post(const QString &id, const QString &title, const QString &body, const std::optional<QString> &page) override
    {
        posted.append({id, title, body, page});
    }
};

struct FakeStats final : AppModelStats {
    int active = 0;
    double awake = 0;
    void markActive(const QDateTime &) override { ++active; }
    void addAwakeSeconds(double s) override { awake += s; }
    int approvals = 0;
    int tasks = 0;
    // Counts saves on their own, so a test can tell a changed number from one that was also saved.
    int saves = 0;
    void addApprovalAnswered() override { ++approvals; }
    void addTaskSent() override { ++tasks; }
    void save() override { ++saves; }
};

struct FakeLifecycle final : AppModelLifecycle {
    // Optional. Pointing it at the list a LoggingCompanion writes to puts shutdown steps and
    // account changes in one sequence, so their order can be compared.
    QStringList *log = nullptr;
    bool sending = false, attachments = false, dictation = false, recording = false, computer = false;
    // Set to false to make the matching prepare step refuse; the step is logged all the same.
    bool unlocks = true, sleeps = true;
    std::optional<QString> note, lastError;
    void record(const char *what)
    {
        if (log)
            log->append(QString::fromLatin1(what));
    }
    bool chatSending() const override { return sending; }
    bool chatPreparingAttachments() const override { return attachments; }
    bool dictating() const override { return dictation; }
    bool meetingRecording() const override { return recording; }
    bool computerTaskActive() const override { return computer; }
    QCoro::Task<bool> unlockPrepareToQuit() override
    {
        record("unlock");
        co_return unlocks;
    }
    std::optional<QString> unlockNote() const override { return note; }
    QCoro::Task<bool> awakePrepareToQuit() override
    {
        record("awake");
        co_return sleeps;
    }
    std::optional<QString> awakeLastError() const override { return lastError; }
    void resetChat() override { record("chat"); }
    QCoro::Task<void> stopComputerControl() override
    {
        record("computer");
        co_return;
    }
    bool serverWaiting = false;
    int serverStarts = 0;
    bool computerServerWaiting() const override { return serverWaiting; }
    // Counts the start but leaves serverWaiting as it is, so the test clears the flag itself if
    // the wait should be over.
    void startWaitingComputerServer() override { ++serverStarts; }
    void shutdownDictation() override { record("dictation"); }
    QCoro::Task<void> meetingsPrepareToQuit() override
    {
        record("meetings");
        co_return;
    }
    QStringList meetingFiles;
    QList<QStringList> chats;
    // Gives the same files whatever meeting is asked for; the id is ignored.
    QStringList meetingChatFiles(const QString &) override { return meetingFiles; }
    void newChatAttaching(const QStringList &files) override { chats.append(files); }
};

// A companion that writes its name into a shared log when the account changes.
struct LoggingCompanion final : AppModelCompanion {
    QString name;
    // Has to point at a list, because accountChanged writes to it unchecked, unlike the optional
    // log of FakeLifecycle. The account itself is not recorded, just the order of the companions.
    QStringList *log = nullptr;
    LoggingCompanion(QString n, QStringList *l) : name(std::move(n)), log(l) {}
    void accountChanged(const std::optional<QString> &) override { log->append(name); }
};

// Fails each request, so the TimelineStore in the fixture can be built but gets nothing from a
// service.
struct NoTimelineService final : TimelineBackend {
    QCoro::Task<Result<QByteArray>> send(QString, QString, QMap<QString, QString>, std::optional<QJsonObject>,
                                         QMap<QString, QString>, double, CancelToken) override
    {
        co_return failUser(QStringLiteral("not here"));
    }
};

// The id has to stay equal to the default of FakeAuth::storedId, or the signed-in user and the
// stored id would name two accounts.
inline AuthUser alice()
{
    return AuthUser{QStringLiteral("alice"), QStringLiteral("a@example.com"), QStringLiteral("Alice"), std::nullopt};
}

// A linked computer. `running` and the status are set separately and may disagree:
// configured(false) still carries a "connected" status. The device id is the "mac1" that session()
// and decision() use, so the three fit together.
inline ConnectorLocalState configured(bool running, const char *state = "connected", bool connected = true)
{
    ConnectorLocalState s;
    s.installed = true;
    s.config = ConnectorConfigFile{};
    s.config->credentials.deviceId = QStringLiteral("mac1");
    s.running = running;
    s.status = ConnectorStatusFile{};
    s.status->state = QString::fromLatin1(state);
    s.status->connected = connected;
    return s;
}

// Connected and without features; a test adds the ones it needs. The name equals the id.
inline MacDevice device(const char *id)
{
    MacDevice d;
    d.id = QString::fromLatin1(id);
    d.name = d.id;
    d.connected = true;
    return d;
}

inline MacSession session(const char *id, MacSessionState state, const char *cwd = "/home/u/proj")
{
    return MacSession(QString::fromLatin1(id), QStringLiteral("mac1"), AssistantProvider::claude, QStringLiteral("Fix it"),
                      QString::fromLatin1(cwd), state, true, std::nullopt, std::nullopt, false, false, false);
}

// Belongs by default to session "s1" on "mac1", so it matches session("s1", ...) without further
// setup.
inline PendingDecision decision(const char *id, const char *sessionId = "s1")
{
    PendingDecision d;
    d.deviceId = QStringLiteral("mac1");
    d.sessionId = QString::fromLatin1(sessionId);
    d.decision.id = QString::fromLatin1(id);
    d.decision.title = QStringLiteral("Run the tests?");
    return d;
}

struct Fixture : ::testing::Test {
    // The model gets plain pointers into this fixture, so it must not outlive it. Passing `store`
    // replaces the fixture's defaults with settings the test owns.
    AppModelDependencies deps(bool preview = false, UserDefaults *store = nullptr)
    {
        AppModelDependencies d;
        d.clock = &clock;
        d.defaults = store ? store : &defaults;
        d.auth = &auth;
        d.backend = &backend;
        d.profile = &profiles;
        d.connector = &connector;
        d.socket = &socket;
        d.analytics = &analytics;
        d.notifier = &notifier;
        d.stats = &stats;
        d.awake = &awake;
        d.lifecycle = &lifecycle;
        d.timeline = &timeline;
        // Read when deps() runs; a companion appended afterwards does not reach a model already
        // built.
        d.companions = companions;
        socket.clock = &clock;
        d.home = QStringLiteral("/home/u");
        d.previewMode = preview;
        d.writeGrokPreference = [this](bool on) { grokWrites.append(on); };
        // Asked again on each call, so a test can flip appActive at any time.
        d.applicationActive = [this] { return appActive; };
        return d;
    }
    AppModel &model()
    {
        // Built late so that the test can prepare the fakes first. A derived fixture may fill
        // m_model itself with other dependencies, and this then returns that model.
        if (!m_model)
            m_model = std::make_unique<AppModel>(deps(), nullptr);
        return *m_model;
    }
    void startSignedIn()
    {
        // Account and connector are set before start(), which restores from them.
        auth.stored = alice();
        connector.state = configured(true);
        auto t = model().start();
        settle();
        // A failed ASSERT leaves just this helper; the calling test goes on unless it checks for a
        // fatal failure.
        ASSERT_TRUE(model().accountState().isSignedIn());
    }

    VirtualClock clock;
    MemoryUserDefaults defaults;
    FakeAuth auth;
    FakeBackend backend;
    FakeProfiles profiles;
    FakeConnector connector;
    FakeSocket socket;
    FakeAnalytics analytics;
    FakeNotifier notifier;
    FakeStats stats;
    AppModelAwake awake;
    FakeLifecycle lifecycle;
    NoTimelineService timelineService;
    // Declared after the service and the clock because it is constructed from both.
    TimelineStore timeline{timelineService, clock};
    QList<AppModelCompanion *> companions;
    QList<bool> grokWrites;
    bool appActive = false;
    // Kept last: members are destroyed in reverse order, so the model goes before the fakes it
    // points to.
    std::unique_ptr<AppModel> m_model;
};

} // namespace marl::appmodeltest
