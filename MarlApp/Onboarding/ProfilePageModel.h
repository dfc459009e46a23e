#pragma once

#include "Models/MacDevice.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace marl {

class AppModel;
class LoginItem;
class SystemSettingsPages;

// The profile page and its settings sections: every value they show, read from the model, and the
// actions their controls start. The page's own state is the login item's value (read when the page
// is made) and the two confirmation flags.
class ProfilePageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Header and statistics.
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QVariantList statCells READ statCells NOTIFY changed)
    // "Your computers": {id, name, dotColor, status, archivable, archiveLabel}.
    Q_PROPERTY(QVariantList macRows READ macRows NOTIFY changed)
    // "This computer".
    Q_PROPERTY(QString nameText READ nameText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed) // empty: no row
    Q_PROPERTY(bool showsChecklist READ showsChecklist NOTIFY changed)
    Q_PROPERTY(QString connectorButton READ connectorButtonName NOTIFY changed) // "start", "stop" or ""
    Q_PROPERTY(bool reconnectEnabled READ reconnectEnabled NOTIFY changed)
    Q_PROPERTY(QString awakePhaseText READ awakePhaseText NOTIFY changed)
    Q_PROPERTY(bool awakeHolding READ awakeHolding NOTIFY changed)
    // "Phone access".
    Q_PROPERTY(bool phoneEnabled READ phoneEnabled NOTIFY changed)
    Q_PROPERTY(bool hasThisDevice READ hasThisDevice NOTIFY changed)
    Q_PROPERTY(bool runWithoutAsking READ runWithoutAsking NOTIFY changed)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY changed)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval WRITE setConfirmingRemoval NOTIFY confirmingRemovalChanged)
    // "Assistants": {provider, name, state, color, help}.
    Q_PROPERTY(QVariantList assistantRows READ assistantRows NOTIFY changed)
    // "General", "Help and updates", "Account".
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    // The desktop has notification settings to open; without them the row is left out.
    Q_PROPERTY(bool hasNotificationSettings READ hasNotificationSettings CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString signedInAs READ signedInAs NOTIFY changed)
    Q_PROPERTY(QString serviceText READ serviceText NOTIFY changed)
    // The archive confirmation: the chosen computer's id, empty while none is chosen.
    Q_PROPERTY(QString archiveId READ archiveId NOTIFY archiveChanged)
    Q_PROPERTY(QString archiveMessage READ archiveMessage NOTIFY archiveChanged)

public:
    explicit ProfilePageModel(QObject *parent = nullptr); // the shared model and the desktop
    ProfilePageModel(AppModel *model, LoginItem &loginItem, SystemSettingsPages &pages, QObject *parent = nullptr);

    QString displayName() const;
    QString email() const;
    QVariantList statCells() const;
    QVariantList macRows() const;
    QString nameText() const;
    QString statusText() const;
    QString statusColor() const;
    QString lastError() const;
    bool showsChecklist() const;
    QString connectorButtonName() const;
    bool reconnectEnabled() const;
    QString awakePhaseText() const;
    bool awakeHolding() const;
    bool phoneEnabled() const;
    bool hasThisDevice() const;
    bool runWithoutAsking() const;
    QString removeTitle() const;
    bool confirmingRemoval() const { return m_confirmingRemoval; }
    void setConfirmingRemoval(bool on);
    QVariantList assistantRows() const;
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool hasNotificationSettings() const;
    QString version() const;
    QString signedInAs() const;
    QString serviceText() const;
    QString archiveId() const { return m_archiveId.value_or(QString()); }
    QString archiveMessage() const;

    // The page acts on a pending scroll: true once, clearing the model's flag.
    Q_INVOKABLE bool takeScrollRequest();

    Q_INVOKABLE void startConnector();
    Q_INVOKABLE void stopConnector();
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void setPhoneEnabled(bool on);
    // Records the change on every set, an equal value too.
    Q_INVOKABLE void setRunWithoutAsking(bool on);
    Q_INVOKABLE void removeThisComputer();
    Q_INVOKABLE void checkAssistantsAgain();
    Q_INVOKABLE void turnOffAwake();
    Q_INVOKABLE void openAwake();
    Q_INVOKABLE void setLaunchAtLogin(bool on);
    Q_INVOKABLE void openNotificationSettings();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void contactSupport();
    Q_INVOKABLE void signOut();
    // The archive confirmation: choose, confirm, close (any close clears the choice).
    Q_INVOKABLE void chooseArchive(const QString &id);
    Q_INVOKABLE void confirmArchive();
    Q_INVOKABLE void closeArchive();

signals:
    void changed();
    void confirmingRemovalChanged();
    void launchAtLoginChanged();
    void archiveChanged();

private:
    void capture(const QString &event, const QString &action, const QString &outcome);
    static QCoro::Task<void> readComputerName(QPointer<ProfilePageModel> self, SystemSettingsPages *pages);

    QPointer<AppModel> m_model;
    LoginItem &m_loginItem;
    SystemSettingsPages &m_pages;
    std::optional<QString> m_computerName;
    bool m_launchAtLogin = false;
    bool m_confirmingRemoval = false;
    // This computer as the row showed it when the removal was asked for: the one "Remove" removes.
    std::optional<MacDevice> m_removal;
    std::optional<QString> m_archiveId;
};

} // namespace marl
