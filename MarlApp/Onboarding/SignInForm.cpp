/*
 * Drives the sign-in form through its web buttons, its email entry and its code entry. The current
 * screen is not stored: mode() derives it from m_usingEmail and the model's emailCodeSent(). The
 * email path runs through continueWithEmail, sendCode and verify, and useAnotherEmail leads back
 * from the code to the address. The model does the signing in, and while it is busy the form
 * starts nothing new.
 */
#include "Onboarding/SignInForm.h"

#include "AppModel/AppModel.h"
#include "Bundle/BundleInfo.h"
#include "Environment/AppEnvironment.h"

namespace marl {

SignInForm::SignInForm(QObject *parent) : SignInForm(AppModel::instance(), parent) {}

SignInForm::SignInForm(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(model, &AppModel::signingInChanged, this, [this] {
        // The mark is dropped however the sign-in ended; left set, it would make a later email
        // sign-in look like a pending web one.
        if (m_model && !m_model->signingIn())
            m_webPending = false;
        emit modelChanged();
    });
    connect(model, &AppModel::signInErrorChanged, this, &SignInForm::modelChanged);
    connect(model, &AppModel::emailCodeSentChanged, this, &SignInForm::formChanged);
}

void SignInForm::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

void SignInForm::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit codeChanged();
}

QString SignInForm::mode() const
{
    if (!m_usingEmail)
        return QStringLiteral("buttons");
    return m_model && m_model->emailCodeSent() ? QStringLiteral("code") : QStringLiteral("email");
}

bool SignInForm::signingIn() const
{
    return m_model && m_model->signingIn();
}

bool SignInForm::webSignInPending() const
{
    // Pending also requires a cancel function, so a cancel offered on this value has something to
    // call.
    return m_webPending && signingIn() && m_model->onboarding.cancelWebSignIn;
}

QString SignInForm::error() const
{
    return m_model ? m_model->signInError().value_or(QString()) : QString();
}

bool SignInForm::signInAvailable() const
{
    // A value set on the model wins even when it is false; the key is looked at only when none is
    // set.
    if (m_model && m_model->onboarding.signInAvailable)
        return *m_model->onboarding.signInAvailable;
    return !AppEnvironment::current(BundleInfo::main()).supabaseKey.isEmpty();
}

QUrl SignInForm::siteURL(const QString &path) const
{
    QUrl url = m_model ? m_model->websiteURL() : QUrl();
    url.setPath(path);
    return url;
}

QUrl SignInForm::termsURL() const
{
    return siteURL(QStringLiteral("/terms"));
}

QUrl SignInForm::privacyURL() const
{
    return siteURL(QStringLiteral("/privacy"));
}

int SignInForm::numberCount(const QString &text)
{
    int count = 0;
    // Going by code points lets a digit stored as a surrogate pair count once. For "12a4" the
    // result is 3.
    for (char32_t c : text.toUcs4()) {
        if (QChar::isNumber(c))
            ++count;
    }
    return count;
}

void SignInForm::signInOnWeb(bool google)
{
    if (!m_model || signingIn())
        return;
    // Set before the call because the model may report its change from inside signIn. If no
    // sign-in is running afterwards, the mark is taken back.
    m_webPending = true;
    m_model->signIn(google ? OAuthProvider::google : OAuthProvider::apple);
    if (!signingIn())
        m_webPending = false;
    emit modelChanged();
}

void SignInForm::signInWithApple()
{
    signInOnWeb(false);
}

void SignInForm::signInWithGoogle()
{
    signInOnWeb(true);
}

void SignInForm::cancelWebSignIn()
{
    if (m_model && webSignInPending() && m_model->onboarding.cancelWebSignIn)
        m_model->onboarding.cancelWebSignIn();
}

void SignInForm::continueWithEmail()
{
    if (m_usingEmail || signingIn())
        return;
    m_usingEmail = true;
    emit formChanged();
}

void SignInForm::sendCode()
{
    if (!m_model || signingIn() || !canSendCode() || mode() != QStringLiteral("email"))
        return;
    m_model->sendEmailCode(m_email);
}

void SignInForm::verify()
{
    if (!m_model || signingIn() || mode() != QStringLiteral("code"))
        return;
    m_model->verifyEmailCode(m_email, m_code);
}

void SignInForm::useAnotherEmail()
{
    if (!m_model || signingIn())
        return;
    // Clearing the flag takes mode() from "code" back to "email". The address stays for editing,
    // but the code typed for it is emptied.
    m_model->clearEmailCodeSent();
    setCode(QString());
}

} // namespace marl
