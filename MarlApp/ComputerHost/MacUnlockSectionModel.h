#pragma once

#include "ComputerHost/ComputerPermissions.h"
#include "ComputerHost/MacUnlock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marl {

class ComputerService;

// What the unlock section shows: the header's status, the saved or entry row, the note, the
// missing permission and the save rule. It follows the unlock model and the service's
// permissions.
class MacUnlockSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    // "" when no status is shown.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    // "success" or "warning".
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString savedText READ savedText CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool noteIsProblem READ noteIsProblem NOTIFY changed)
    // "" when the row is hidden.
    Q_PROPERTY(QString permissionText READ permissionText NOTIFY changed)
public:
    explicit MacUnlockSectionModel(QObject *parent = nullptr); // the current service's unlock
    MacUnlockSectionModel(ComputerService *service, MacUnlock *unlock, QObject *parent = nullptr);

    // The header's status, by whether unlocking is on and the permissions.
    static QString statusTextFor(bool hasPassword, const ComputerPermissions::Status &status);
    static QString permissionTextFor(bool hasPassword, const ComputerPermissions::Status &status);
    static bool canSave(const QString &password, bool saving);
    // What unlocking itself needs of the desktop.
    static bool readyToUnlock(const ComputerPermissions::Status &status);

    bool available() const { return m_unlock != nullptr; }
    bool hasPassword() const;
    bool saving() const;
    QString statusText() const;
    QString statusSymbol() const;
    QString statusTone() const;
    QString savedText() const;
    QString placeholder() const;
    QString saveTitle() const;
    QString note() const;
    bool noteIsProblem() const;
    QString permissionText() const;

    // Starts checking the password unless the field is empty or a check runs; true when taken,
    // and the view then clears its field at once.
    Q_INVOKABLE bool submit(const QString &password);
    Q_INVOKABLE bool saveEnabled(const QString &password) const;
    Q_INVOKABLE void remove();
    Q_INVOKABLE void showSettings();

signals:
    void changed();

private:
    ComputerPermissions::Status permissions() const;

    QPointer<ComputerService> m_service;
    QPointer<MacUnlock> m_unlock;
};

} // namespace marl
