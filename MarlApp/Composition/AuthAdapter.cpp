/*
 * Passes the application model's sign-in calls on to the auth service. Web sign-in goes through
 * the browser presenter instead, which is handed that same service and its environment. Both are
 * held by reference, so they must outlive the adapter.
 */
#include "Composition/AuthAdapter.h"

#include "Environment/AuthService.h"
#include "Environment/WebSignIn.h"

namespace marl {

AuthAdapter::AuthAdapter(AuthService &auth, WebSignIn &web) : m_auth(auth), m_web(web) {}

void AuthAdapter::setListener(std::function<void(std::optional<AuthUser>, quint64)> listener)
{
    // An empty function is passed on as empty. Wrapped in the lambda below it would look like a
    // set listener and throw std::bad_function_call when called.
    if (!listener) {
        m_auth.setListener({});
        return;
    }
    m_auth.setListener([listener = std::move(listener)](const std::optional<AuthUser> &user, quint64 generation) {
        listener(user, generation);
    });
}

QCoro::Task<std::optional<AuthUser>> AuthAdapter::restore()
{
    return m_auth.restore();
}

QCoro::Task<Result<>> AuthAdapter::sendEmailCode(QString email)
{
    return m_auth.sendEmailCode(std::move(email));
}

QCoro::Task<Result<AuthUser>> AuthAdapter::verifyEmailCode(QString email, QString code)
{
    return m_auth.verifyEmailCode(std::move(email), std::move(code));
}

QCoro::Task<Result<AuthUser>> AuthAdapter::signInOnWeb(OAuthProvider provider)
{
    return m_web.signIn(provider, m_auth, m_auth.environment());
}

QCoro::Task<Result<AuthUser>> AuthAdapter::refreshUser(CancelToken token)
{
    // The service's refresh cannot be stopped half-way; a cancelled caller just drops the answer.
    auto user = co_await m_auth.refreshUser();
    // Looked at only after the wait, so even a successfully refreshed user is replaced by the
    // cancelled failure.
    if (token.isCancelled())
        co_return failCancelled();
    co_return user;
}

QCoro::Task<void> AuthAdapter::signOut()
{
    return m_auth.signOut();
}

QCoro::Task<void> AuthAdapter::keepSession()
{
    return m_auth.keepSession();
}

std::optional<QString> AuthAdapter::endedBecause() const
{
    return m_auth.endedBecause();
}

std::optional<QString> AuthAdapter::storedUserId() const
{
    // Without a stored session there is no id to give.
    if (const auto &stored = m_auth.stored())
        return stored->user.id;
    return std::nullopt;
}

} // namespace marl
