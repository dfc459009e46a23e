#pragma once

#include "AwakeControl/HelperState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace marl {

class AppModel;
class AwakeHelperControl;
class CancelSource;
class CancelToken;
class Clock;

// The lid-closed page: the helper's registration as the page shows it, and the re-reading of it
// every 2 seconds while the page is on screen, so an approval given in the system settings shows
// up without returning to the window.
class AwakeStepModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "notRegistered", "requiresApproval", "enabled" or "unavailable".
    Q_PROPERTY(QString helperState READ helperStateName NOTIFY helperStateChanged)
    Q_PROPERTY(bool showsApprovalHint READ showsApprovalHint NOTIFY helperStateChanged)
    Q_PROPERTY(bool helperEnabled READ helperEnabled NOTIFY helperStateChanged)
    Q_PROPERTY(bool openAtLogin READ openAtLogin WRITE setOpenAtLogin NOTIFY openAtLoginChanged)

public:
    explicit AwakeStepModel(QObject *parent = nullptr); // on the shared model and the view clock
    AwakeStepModel(AppModel *model, AwakeHelperControl *helper, Clock &clock, QObject *parent = nullptr);
    ~AwakeStepModel() override;

    static QString name(const HelperState &state);

    HelperState helperState() const;
    QString helperStateName() const { return name(helperState()); }
    bool showsApprovalHint() const { return helperState().kind == HelperState::Kind::requiresApproval; }
    bool helperEnabled() const { return helperState().kind == HelperState::Kind::enabled; }
    bool openAtLogin() const;
    void setOpenAtLogin(bool on);

    // "Turn On Helper".
    Q_INVOKABLE void installHelper();

signals:
    void helperStateChanged();
    void openAtLoginChanged();

private:
    static QCoro::Task<void> refreshLoop(QPointer<AwakeHelperControl> helper, Clock *clock, CancelToken token);

    QPointer<AppModel> m_model;
    QPointer<AwakeHelperControl> m_helper;
    std::unique_ptr<CancelSource> m_refresh;
};

} // namespace marl
