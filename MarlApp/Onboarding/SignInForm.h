#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace marl {

class AppModel;

// The sign-in page's own state (what was typed, whether the e-mail form is open) and the rules
// that enable its buttons; the attempt itself and its outcome belong to the model.
class SignInForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool usingEmail READ usingEmail NOTIFY formChanged)
    // "buttons", "email" (entering the address) or "code" (entering the code).
    Q_PROPERTY(QString mode READ mode NOTIFY formChanged)
    Q_PROPERTY(bool canSendCode READ canSendCode NOTIFY emailChanged)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY codeChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY modelChanged)
    Q_PROPERTY(bool webSignInPending READ webSignInPending NOTIFY modelChanged)
    Q_PROPERTY(QString error READ error NOTIFY modelChanged)
    Q_PROPERTY(bool signInAvailable READ signInAvailable CONSTANT)
    Q_PROPERTY(QUrl termsURL READ termsURL CONSTANT)
    Q_PROPERTY(QUrl privacyURL READ privacyURL CONSTANT)

public:
    explicit SignInForm(QObject *parent = nullptr); // on the shared model
    SignInForm(AppModel *model, QObject *parent);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool usingEmail() const { return m_usingEmail; }
    QString mode() const;
    bool canSendCode() const { return m_email.contains(QLatin1Char('@')); }
    bool canVerify() const { return numberCount(m_code) >= 6; }
    bool signingIn() const;
    // A web sign-in is waiting for the browser and can be ended from here.
    bool webSignInPending() const;
    QString error() const;
    bool signInAvailable() const;
    QUrl termsURL() const;
    QUrl privacyURL() const;

    // Characters with the Unicode number property; spaces, dashes and letters do not count.
    static int numberCount(const QString &text);

    Q_INVOKABLE void signInWithApple();
    Q_INVOKABLE void signInWithGoogle();
    Q_INVOKABLE void cancelWebSignIn();
    Q_INVOKABLE void continueWithEmail();
    Q_INVOKABLE void sendCode();
    // Also Return in the code field, which the count rule does not hold back.
    Q_INVOKABLE void verify();
    Q_INVOKABLE void useAnotherEmail();

signals:
    void emailChanged();
    void codeChanged();
    void formChanged();
    void modelChanged();

private:
    void signInOnWeb(bool google);
    QUrl siteURL(const QString &path) const;

    QPointer<AppModel> m_model;
    QString m_email;
    QString m_code;
    bool m_usingEmail = false;
    bool m_webPending = false;
};

} // namespace marl
