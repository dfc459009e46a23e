#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace marl {

class UrlOpener;

// Hands a message to the user's e-mail program as a draft with a subject and a body, and no
// recipients: the user chooses them there.
class EmailComposer
{
public:
    virtual ~EmailComposer() = default;
    virtual void compose(const QString &subject, const QString &body) = 0;

    // "mailto:" with only the subject and the body, each percent-encoded whole, so the text can
    // add neither recipients nor other headers.
    static QUrl mailto(const QString &subject, const QString &body);

    // The desktop portal unless a test installed another.
    static EmailComposer &shared();
    static void use(EmailComposer *composer);
};

// The desktop portal's ComposeEmail; when the portal is missing or refuses, the "mailto:" address
// goes to the desktop's opener instead.
class PortalEmailComposer : public QObject, public EmailComposer
{
    Q_OBJECT
public:
    explicit PortalEmailComposer(QDBusConnection bus = QDBusConnection::sessionBus(), UrlOpener *fallback = nullptr,
                                 QObject *parent = nullptr);
    void compose(const QString &subject, const QString &body) override;

signals:
    // The draft went to the portal (true) or to the "mailto:" opener (false).
    void handed(bool portal);

private:
    QDBusConnection m_bus;
    UrlOpener *m_fallback;
};

// Records the drafts instead of handing them on.
class FakeEmailComposer final : public EmailComposer
{
public:
    struct Draft {
        QString subject;
        QString body;
    };
    void compose(const QString &subject, const QString &body) override { drafts.append({subject, body}); }
    QList<Draft> drafts;
};

} // namespace marl
