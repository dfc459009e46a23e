#pragma once

#include "Environment/AppEnvironment.h"
#include "Environment/AuthUser.h"
#include "Environment/OAuthProvider.h"
#include "Runtime/Result.h"
#include "Runtime/Waker.h"

#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <memory>

namespace marl {

class AuthService;
class UrlOpener;

// The browser part of signing in with Apple or Google: a fresh PKCE pair, the authorize address
// opened in the user's browser, and the "marl://auth-callback" address that the desktop hands
// back (forwarded from a second copy of the application). Any page or program can open a "marl:"
// address, so each attempt puts a random value of its own into the redirect address, and a callback is
// taken only while an attempt waits and only when it carries that value; the user ends an attempt from the application
// (a quiet cancellation).
class WebSignIn final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pending READ isPending NOTIFY pendingChanged)
public:
    explicit WebSignIn(UrlOpener &opener, QObject *parent = nullptr);
    ~WebSignIn() override;

    QCoro::Task<Result<AuthUser>> signIn(OAuthProvider provider, AuthService &auth, AppEnvironment environment);

    // True when the address was taken by the waiting attempt. Anything else (no attempt, another
    // scheme or host, a callback that does not name the attempt) is ignored and logged: the attempt waits on.
    bool deliverCallback(const QUrl &callback);
    // The same for the arguments a later start of the application handed over: the first one
    // that is an address of the callback scheme.
    bool deliverArguments(const QStringList &arguments);
    // Ends the waiting attempt quietly.
    Q_INVOKABLE void cancel();
    bool isPending() const { return bool(m_attempt); }

    static QString openFailure(OAuthProvider provider); // "Apple sign-in could not open. Try again."

Q_SIGNALS:
    void pendingChanged();

private:
    struct Attempt {
        std::shared_ptr<Waker> done = Waker::make();
        QUrl redirect;
        QString value;
        std::optional<QUrl> callback;
    };
    void finish(const std::shared_ptr<Attempt> &attempt);

    UrlOpener &m_opener;
    std::shared_ptr<Attempt> m_attempt;
};

} // namespace marl
