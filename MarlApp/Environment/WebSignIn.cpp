/*
 * Runs a browser sign-in as one waiting attempt that a callback address, a cancellation or a newer
 * attempt can end. signIn() publishes the attempt in m_attempt, opens the browser and sleeps on
 * the attempt's waker; deliverCallback() stores the matching address and wakes it. Whether a
 * callback was stored is what tells success from a quiet cancellation.
 */
#include "Environment/WebSignIn.h"

#include "Browser/UrlOpener.h"
#include "Environment/AuthService.h"
#include "Logging/Logging.h"
#include "Models/PKCE.h"

#include <QPointer>

namespace marl {

WebSignIn::WebSignIn(UrlOpener &opener, QObject *parent) : QObject(parent), m_opener(opener) {}

WebSignIn::~WebSignIn()
{
    // Wakes the waiting signIn(), which then finds the object gone and returns a cancellation.
    if (m_attempt)
        m_attempt->done->fire(0);
}

QString WebSignIn::openFailure(OAuthProvider provider)
{
    return displayName(provider) + QStringLiteral(" sign-in could not open. Try again.");
}

void WebSignIn::finish(const std::shared_ptr<Attempt> &attempt)
{
    // m_attempt is cleared before the signal, so listeners already read pending as false.
    if (m_attempt == attempt) {
        m_attempt.reset();
        Q_EMIT pendingChanged();
    }
    attempt->done->fire(1);
}

QCoro::Task<Result<AuthUser>> WebSignIn::signIn(OAuthProvider provider, AuthService &auth, AppEnvironment environment)
{
    const auto pkce = PKCE::generate();
    if (!pkce)
        co_return fail(pkce.error());
    const auto value = PKCE::state();
    if (!value)
        co_return fail(value.error());
    const QUrl authorize = auth.authorizationURL(provider, *pkce, *value);

    // A new attempt takes the place of a waiting one, which ends quietly: its callback can no
    // longer arrive.
    if (auto earlier = m_attempt)
        finish(earlier);
    auto attempt = std::make_shared<Attempt>();
    attempt->redirect = QUrl(environment.oauthRedirect);
    attempt->value = *value;
    // Published before the browser opens, so that a callback has an attempt to match.
    m_attempt = attempt;
    Q_EMIT pendingChanged();

    if (!m_opener.open(authorize)) {
        finish(attempt);
        co_return failUser(openFailure(provider));
    }

    QPointer<WebSignIn> self(this);
    QPointer<AuthService> service(&auth);
    co_await wait(attempt->done);
    // The coroutine shares ownership of the attempt, so its callback can be read after finish()
    // has cleared m_attempt.
    if (!self || !service || !attempt->callback)
        co_return failCancelled();
    co_return co_await service->completeWebSignIn(*attempt->callback, *pkce);
}

bool WebSignIn::deliverCallback(const QUrl &callback)
{
    if (!m_attempt) {
        qCInfo(logAuth, "ignored a sign-in callback with no sign-in waiting");
        return false;
    }
    const QUrl &redirect = m_attempt->redirect;
    if (callback.scheme() != redirect.scheme() || callback.host() != redirect.host()) {
        qCInfo(logAuth, "ignored an address that is not this sign-in's callback: %s", qPrintable(logging::loggableUrl(callback)));
        return false;
    }
    // Neither an error nor a code counts from an address that does not name this attempt.
    if (AuthService::callbackItems(callback).value(QStringLiteral("attempt")) != m_attempt->value) {
        qCInfo(logAuth, "ignored a sign-in callback that is not this attempt's");
        return false;
    }
    auto attempt = m_attempt;
    // Must be set before finish(), since a woken signIn() without a callback reports a
    // cancellation.
    attempt->callback = callback;
    finish(attempt);
    return true;
}

bool WebSignIn::deliverArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Read strictly: an address with a malformed escape stays invalid, names no attempt and
        // is ignored.
        const QUrl url(argument, QUrl::StrictMode);
        // The first argument with the callback scheme decides the result; later ones are not tried
        // even if it is refused.
        if (m_attempt && !url.scheme().isEmpty() && url.scheme() == m_attempt->redirect.scheme())
            return deliverCallback(url);
    }
    return false;
}

void WebSignIn::cancel()
{
    // finish() takes a reference and resets m_attempt, so it needs this copy: passed the member
    // itself, it would be left with a null pointer.
    if (auto attempt = m_attempt)
        finish(attempt);
}

} // namespace marl
