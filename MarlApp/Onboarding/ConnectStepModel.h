#pragma once

#include "AppModel/AppModelTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace marl {

class AppModel;

// What the connect page shows, from the model's link and set-up state alone, and the linking it
// starts when it comes on screen.
class ConnectStepModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    // "connected", "reconnecting" or "checklist".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString reconnectingText READ reconnectingText NOTIFY changed)
    Q_PROPERTY(bool showsSetupButton READ showsSetupButton NOTIFY changed)
    Q_PROPERTY(bool setupRunning READ setupRunning NOTIFY changed)
    Q_PROPERTY(QString setupButtonTitle READ setupButtonTitle NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    explicit ConnectStepModel(QObject *parent = nullptr); // on the shared model
    ConnectStepModel(AppModel *model, QObject *parent);
    ~ConnectStepModel() override;

    // Connected, with nothing left to report: no snapshot error, no set-up issue, none running.
    static bool connectedFor(const LinkState &link, const std::optional<QString> &snapshotError,
                             const SetupProgress &setup);
    // The link states from which the page starts linking.
    static bool startsLinking(const LinkState &link);

    bool connected() const;
    QString status() const;
    QString reconnectingText() const;
    bool showsSetupButton() const { return !connected() && !reconnecting(); }
    bool setupRunning() const;
    QString setupButtonTitle() const;
    QString subtitle() const;
    bool started() const { return m_started; }

    // The page came on screen: links this computer when it is not linked yet (once per page).
    Q_INVOKABLE void appear();
    // "Try again": a full set-up, which goes on after the page has gone.
    Q_INVOKABLE void tryAgain();

signals:
    void changed();
    void startedChanged();

private:
    bool reconnecting() const;
    static QCoro::Task<void> link(QPointer<ConnectStepModel> page, QPointer<AppModel> model);

    QPointer<AppModel> m_model;
    bool m_started = false;
};

} // namespace marl
