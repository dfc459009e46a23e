#pragma once

#include "AppModel/AppModelServices.h"
#include "Environment/AppEnvironment.h"

namespace marl {

class AuthService;
class WebSignIn;

// The sign-in service as the application model uses it: the service itself for restore and the
// e-mail code, the browser presenter for web sign-in.
class AuthAdapter final : public AppModelAuth {
public:
    AuthAdapter(AuthService &auth, WebSignIn &web);

    void setListener(std::function<void(std::optional<AuthUser>, quint64)> listener) override;
    QCoro::Task<std::optional<AuthUser>> restore() override;
    QCoro::Task<Result<>> sendEmailCode(QString email) override;
    QCoro::Task<Result<AuthUser>> verifyEmailCode(QString email, QString code) override;
    QCoro::Task<Result<AuthUser>> signInOnWeb(OAuthProvider provider) override;
    QCoro::Task<Result<AuthUser>> refreshUser(CancelToken token) override;
    QCoro::Task<void> signOut() override;
    std::optional<QString> storedUserId() const override;
    QCoro::Task<void> keepSession() override;
    std::optional<QString> endedBecause() const override;

private:
    AuthService &m_auth;
    WebSignIn &m_web;
};

} // namespace marl
