#pragma once

#include "AppModel/AppPage.h"
#include "Connector/AutomaticMacConnection.h"
#include "Connector/ConnectorSetupStage.h"
#include "Environment/AuthUser.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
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
    LinkState(Kind k = Kind::unknown, std::optional<QString> code = std::nullopt)
        : kind(k), approvalCode(k == Kind::waitingForApproval ? std::move(code) : std::nullopt)
    {
    }
    bool operator==(const LinkState &) const = default;
};
QString rawValue(LinkState::Kind kind);

struct SetupIssue {
    QString code;
    ConnectorSetupStage stage = ConnectorSetupStage::download;
    QString reason;
    QString recovery;
    QString details;
    bool cleanupNeedsReview = false;
    bool operator==(const SetupIssue &) const = default;
};

// One run of the connection set-up, as the checklist shows it.
struct SetupProgress {
    QUuid id = QUuid::createUuid();
    QDateTime startedAt;
    bool running = false;
    bool acceptingEvents = true;
    QList<ConnectorSetupStage> reached;
    std::optional<ConnectorSetupStage> current;
    std::optional<SetupIssue> issue;
    bool finished = false;
    std::optional<QString> version;
    std::optional<QString> approvalNumber;

    static SetupProgress fresh(const QDateTime &now)
    {
        SetupProgress p;
        p.startedAt = now;
        return p;
    }
    bool operator==(const SetupProgress &) const = default;
};

} // namespace marl
