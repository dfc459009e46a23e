#pragma once

#include "Connector/ClaudeSessionLaunch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// The connect-a-session control: the launch's status line, whether the button is offered, and the
// folder choice handed to the model, unless the account or the pairing changed meanwhile.
class ClaudeSessionConnectModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool showsButton READ showsButton NOTIFY changed)

public:
    struct Look {
        QString status;
        bool waiting = false;
        bool failed = false;
        bool showsButton = false;
        bool operator==(const Look &) const = default;
    };
    static Look look(const ClaudeSessionLaunch::Phase &phase, bool canConnect);

    // Who was signed in and which computer the connector was paired as when the chooser opened.
    struct Identity {
        std::optional<QString> user;
        std::optional<QString> device;
        bool operator==(const Identity &) const = default;
    };

    explicit ClaudeSessionConnectModel(QObject *parent = nullptr);
    ClaudeSessionConnectModel(AppModel *model, QObject *parent);

    QString status() const { return m_look.status; }
    bool waiting() const { return m_look.waiting; }
    bool failed() const { return m_look.failed; }
    bool showsButton() const { return m_look.showsButton; }

    // Called as the folder chooser opens, then with the confirmed folder.
    Q_INVOKABLE void beginChoice();
    Q_INVOKABLE void folderChosen(const QUrl &folder);

signals:
    void changed();

private:
    Identity identity() const;
    void update();

    QPointer<AppModel> m_model;
    Look m_look;
    std::optional<Identity> m_noted;
};

} // namespace marl
