#pragma once

#include "DevTimeline.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace marl {

class DevAssistant;
class DevWorkspace;
class DevChat;
class FakeService;
struct RecordedRequest;
struct FakeResponse;

// The working endpoints of the development service, installed on a FakeService: the hosted-auth
// interface under "/auth/v1/" (e-mail codes, which it prints instead of sending; the browser
// sign-in, which signs in a development user at once; tokens and refresh; user; logout), the
// service's REST interface under "/v1/" with a sample snapshot and a timeline (`DevTimeline`), and
// the two calls the stand-in connector makes under "/mac/": claiming a pairing code (the claimed
// computer takes the sample computer's place, sessions and all, and waits for approval) and
// reporting its status (the computer shows connected while its runtime says so). Tests use it when
// they want the whole local service; single routes can still be scripted over it (newest route wins).
class DevService final : public QObject {
    Q_OBJECT
public:
    using Printer = std::function<void(const QString &line)>;

    // Lines meant for the developer (e-mailed codes, pairings, problems) go to `print` (stderr by
    // default); each request's line too once printRequests() says so.
    explicit DevService(FakeService &service, Printer print = {}, QObject *parent = nullptr);
    ~DevService() override;

    void printRequests(bool on) { m_printRequests = on; }

    FakeService &service() const { return m_service; }
    // The last code "e-mailed" to this address (lower-cased), for tests.
    std::optional<QString> lastCode(const QString &email) const;
    // Makes every access token handed out so far stale, so the next REST request gets a 401.
    void expireAccessTokens();
    QJsonObject snapshot() const { return m_snapshot; }
    int tokensIssued() const { return m_tokensIssued; }
    // Refreshes answer this much later (on the service's clock) than they take effect, as a slow
    // network does: the old tokens are gone before the new ones arrive.
    void delayRefreshReplies(std::chrono::milliseconds delay) { m_refreshDelay = delay; }
    DevTimeline &timeline() { return m_timeline; }
    // The chat routes under "/v1/chat/" and the note read.
    DevChat &chat() const { return *m_chat; }
    // The live conversation socket of the sessions.
    DevAssistant &assistant() const { return *m_assistant; }

    // Keeps the accounts, their tokens, the paired computers and the snapshot in `path` (a file
    // only this user may read, written after every request), starting from what it holds, so a
    // restarted service still knows the sessions Marl stored. False when the file exists but
    // cannot be read as such a state: the service starts afresh and writes over it.
    bool keepStateIn(const QString &path);
    // Nothing works on the computer or the timeline: every sample session is ready and no to-do
    // runs, as an idle desktop's account has it.
    void settle();

    // A sample coding-workspace task on the sample computer (and so on this one once it is paired):
    // a session whose worktree is a git repository with a change in it, made anew under `root`
    // (a scratch folder), a chat whose reply started the task, and the task's, status, diff and
    // commit routes over that repository. The sentence says why it could not be made.
    std::optional<QString> useWorkspace(const QString &root);
    DevWorkspace *workspace() const { return m_workspace.get(); }
    static constexpr const char *workspaceTaskId = "7d3f2a9c-4b1e-4c6a-9f0d-2e8b5a1c6d47";
    static constexpr const char *workspaceSessionId = "session-workspace";

    static constexpr qint64 accessLifetime = 3600; // seconds
    // How long a used refresh token is still taken (for the same sign-in session).
    static constexpr std::chrono::milliseconds refreshReuse{10000};

private:
    struct Account {
        QString id;
        QString email;
        QString name;
    };
    struct Grant {
        QString challenge;
        QString provider;
    };

    void installHealth();
    void installAuth();
    void installRest();
    void installConnector();
    void installTimeline();
    void installWorkspace();
    // The workspace session of the snapshot, when there is one.
    std::optional<QJsonObject> workspaceSession() const;
    QJsonObject workspaceTask(const QString &thread);

    // A new sign-in session unless `session` names the one a refresh continues.
    FakeResponse issueTokens(const QString &accountKey, QString session = {});
    // Ends the sessions the predicate picks: their access and refresh tokens stop working.
    void endSessions(const std::function<bool(const QString &account, const QString &session)> &ends);
    std::optional<Account> bearer(const RecordedRequest &request) const;
    QString accountFor(const QString &email, const QString &name);
    QJsonObject userJson(const Account &account) const;
    QJsonObject state() const;
    void queueSave();
    bool restore(const QJsonObject &state);
    void saveState() const;
    void restRoute(const QByteArray &method, const QString &pattern,
                   std::function<FakeResponse(const RecordedRequest &, const Account &)> handler);

    FakeService &m_service;
    Printer m_print;
    QHash<QString, Account> m_accounts;   // by e-mail address
    QHash<QString, QString> m_codes;      // e-mail -> code
    QHash<QString, QDateTime> m_codeTimes; // e-mail -> when sent
    QHash<QString, QString> m_access;     // access token -> e-mail
    QHash<QString, QDateTime> m_accessExpiry;
    QHash<QString, QString> m_refresh;    // refresh token -> e-mail
    QHash<QString, QString> m_tokenSessions; // access or refresh token -> its sign-in session
    struct UsedRefresh {
        QString account;
        QString session;
        QDateTime until;
    };
    QHash<QString, UsedRefresh> m_reusable; // used refresh token -> what it may renew, until when
    QHash<QString, Grant> m_grants;       // authorization code -> grant
    QHash<QString, QString> m_grantAccounts;
    QHash<QString, QString> m_pairingCodes; // pairing code -> e-mail, until claimed
    QHash<QString, QString> m_deviceTokens; // device id -> the connector's token
    QJsonObject m_snapshot;
    QSet<QString> m_restoredTurns; // session paths whose latest turn was restored
    int m_tokensIssued = 0;
    DevTimeline m_timeline;
    DevChat *m_chat = nullptr;
    DevAssistant *m_assistant = nullptr;
    QString m_statePath;
    bool m_saveQueued = false;
    bool m_printRequests = false;
    std::chrono::milliseconds m_refreshDelay{0};
    std::unique_ptr<DevWorkspace> m_workspace;
    struct WorkspaceTaskState {
        qint64 revision = 1;
        QString patch; // the checkpoint's revision last reported
        QString status = QStringLiteral("ready_for_review");
        QString control = QStringLiteral("marl");
        std::optional<QString> completion;
    } m_task;
};

} // namespace marl
