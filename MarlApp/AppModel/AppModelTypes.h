/*
 * Holds value types for two states, the account and the connector link, which can be compared with
 * ==. An account is exactly one of user, loading or signed out, and is built through the named
 * factories because its constructor is private. A link state pairs a kind with an approval code
 * that its constructor keeps for one kind only.
 */
#pragma once

#include "AppModel/AppPage.h"
#include "AppModel/SetupProgress.h"
#include "Connector/AutomaticMacConnection.h"
#include "Connector/ConnectorSetupStage.h"
#include "Environment/AuthUser.h"
#include "Models/AssistantProvider.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <tuple>
#include <variant>

namespace marl {


// Who is signed in.
class AccountState {
public:
    struct Loading {
        bool operator==(const Loading &) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut &) const = default;
    };

    static AccountState signedIn(AuthUser user) { return AccountState(std::move(user)); }
    static AccountState loading() { return AccountState(Loading{}); }
    static AccountState signedOut() { return AccountState(SignedOut{}); }

    // Null while loading or signed out. The pointer reaches into this object, so it must not
    // outlive it or be kept across an assignment to it.
    const AuthUser *user() const { return std::get_if<AuthUser>(&m_value); }
    bool isSignedIn() const { return user() != nullptr; }
    bool isLoading() const { return std::holds_alternative<Loading>(m_value); }
    bool isSignedOut() const { return std::holds_alternative<SignedOut>(m_value); }
    std::optional<QString> userId() const { return user() ? std::optional<QString>(user()->id) : std::nullopt; }
    bool operator==(const AccountState &) const = default;

private:
    using Value = std::variant<AuthUser, Loading, SignedOut>;
    explicit AccountState(Value v) : m_value(std::move(v)) {}
    Value m_value;
};

// This computer's link to the service through the connector.
struct LinkState {
    enum class Kind { waitingForApproval, unknown, notInstalled, notLinked, linkedElsewhere, stopped, connecting, connected,
                      signInAgain };

    Kind kind = Kind::unknown;
    std::optional<QString> approvalCode; // waitingForApproval only

    static LinkState waitingForApproval(std::optional<QString> code) { return {Kind::waitingForApproval, std::move(code)}; }
    // Drops the code for other kinds: connected with the code "AB12" stores nullopt and so equals
    // a plain connected. The constructor is not explicit, so a bare Kind converts to a LinkState.
    LinkState(Kind k = Kind::unknown, std::optional<QString> code = std::nullopt)
        : kind(k), approvalCode(k == Kind::waitingForApproval ? std::move(code) : std::nullopt)
    {
    }
    bool operator==(const LinkState &) const = default;
};
QString rawValue(LinkState::Kind kind);

// A "device/provider/session" key split into its three parts; the session part keeps any "/".
std::optional<std::tuple<QString, AssistantProvider, QString>> splitSessionKey(const QString &key);

} // namespace marl
