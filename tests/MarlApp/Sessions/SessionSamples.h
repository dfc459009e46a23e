/*
 * Gives tests valid sample data in which they spell out just the fields that matter to them. The
 * defaults fit together: a plain S and both decision builders use mac1 and Claude, so a decision
 * for "s1" belongs to the default session.
 */
#pragma once

#include "Models/MacSnapshot.h"
#include "Models/PendingDecision.h"

#include <QString>

// Small builders for sessions, Macs and decisions as the service lists them.
namespace sessions_test {

using namespace marl;

// An aggregate for designated initialisers, as in S{.id = "s2", .title = "Plan"}.make(). These
// must follow declaration order, so moving a field breaks the callers that name it.
struct S {
    QString id = QStringLiteral("s1");
    QString device = QStringLiteral("mac1");
    AssistantProvider provider = AssistantProvider::claude;
    QString title = QStringLiteral("Fix login");
    QString cwd = QStringLiteral("/Users/ada/code/app");
    MacSessionState state = MacSessionState::ready;
    bool connected = true;
    bool history = false;
    std::optional<QString> workspace;
    bool needsTrust = false;
    std::optional<QString> model;

    MacSession make() const
    {
        // The constructor takes its arguments in another order than the fields: model comes before
        // workspace, and history is last.
        return MacSession(id, device, provider, title, cwd, state, connected, model, workspace, false, needsTrust,
                          history);
    }
    // Implicit on purpose, so an S can stand where a MacSession is expected.
    operator MacSession() const { return make(); }
};

inline MacDevice mac(const QString &id, const QString &name, bool connected = true)
{
    MacDevice d;
    d.id = id;
    d.name = name;
    d.connected = connected;
    return d;
}

inline PendingDecision question(const QString &sessionId, const QString &title, const QString &device = QStringLiteral("mac1"),
                                AssistantProvider provider = AssistantProvider::claude)
{
    TerminalDecision d;
    // The prefix differs from the one in approval, so one session can hold both: "d-s1" and
    // "a-s1".
    d.id = QStringLiteral("d-") + sessionId;
    d.kind = TerminalDecision::Kind::question;
    d.title = title;
    TerminalQuestion q;
    q.id = QStringLiteral("q1");
    q.question = QStringLiteral("Which database should I use? Both are installed.");
    q.isOther = true;
    // One option has a description with Markdown and the other an empty one, which covers both
    // forms.
    q.options = QList<TerminalQuestion::Option>{{QStringLiteral("Postgres"), QStringLiteral("The **default**")},
                                                {QStringLiteral("SQLite"), QString()}};
    d.questions = QList<TerminalQuestion>{q};
    return PendingDecision{device, provider, sessionId, d};
}

// Device and provider are fixed here, unlike in question, so this suits Claude sessions on mac1.
inline PendingDecision approval(const QString &sessionId, const QString &title)
{
    TerminalDecision d;
    d.id = QStringLiteral("a-") + sessionId;
    d.kind = TerminalDecision::Kind::command;
    d.title = title;
    d.message = QStringLiteral("Claude wants to run a command.");
    d.command = QStringLiteral("npm test -- --watch=false");
    d.cwd = QStringLiteral("/Users/ada/code/app");
    d.choices = QList<TerminalDecision::Choice>{{QStringLiteral("yes"), QStringLiteral("Allow once")},
                                                {QStringLiteral("always"), QStringLiteral("Always allow")},
                                                {QStringLiteral("no"), QStringLiteral("Deny")}};
    return PendingDecision{QStringLiteral("mac1"), AssistantProvider::claude, sessionId, d};
}

} // namespace sessions_test
