#pragma once

#include "Broker/ComputerAuditLog.h"
#include "ComputerHost/ComputerPermissions.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace marl {

class CancelSource;
class CancelToken;
class Clock;
class ComputerService;

// What the computer-control views show: the permission rows, the file manager's row, the hint,
// Continue's rule, the status line and dot, the message line and the recent actions. One is made
// per view on screen; it re-reads the permissions at once and then every 2 seconds until the
// view goes.
class ComputerControlModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each: kind, title, detail, granted, button ("" for none).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString fileManagerTitle READ fileManagerTitle NOTIFY changed)
    Q_PROPERTY(QString fileManagerDetail READ fileManagerDetail NOTIFY changed)
    Q_PROPERTY(bool fileManagerReady READ fileManagerReady NOTIFY changed)
    Q_PROPERTY(bool continueEnabled READ continueEnabled NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // "warning", "success" or "tertiary".
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(bool canStop READ canStop NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY changed)
    // Each: id, time, op, app, outcome, done, summary; newest first, at most eight.
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)
    Q_PROPERTY(bool showCursor READ showCursor WRITE setShowCursor NOTIFY changed)

public:
    struct Row {
        PermissionKind kind;
        QString title;
        QString detail;
        bool granted = false;
        QString button;
        bool operator==(const Row &) const = default;
    };
    struct RecentRow {
        QString id;
        QString time;
        QString op;
        QString app;
        QString outcome;
        bool done = false;
        QString summary;
        bool operator==(const RecentRow &) const = default;
    };

    explicit ComputerControlModel(QObject *parent = nullptr); // the current service, the view clock
    ComputerControlModel(ComputerService *service, Clock &clock, bool previewMode, bool x11Session,
                         QObject *parent = nullptr);
    ~ComputerControlModel() override;

    static std::vector<Row> rowsFor(const ComputerPermissions::Status &status, const QString &appName);
    static QString hintFor(const ComputerPermissions::Status &status, const QString &appName, bool x11Session);
    static bool continueAllowed(const ComputerPermissions::Status &status, bool previewMode);
    static QString statusTextFor(const ComputerService &service, const QString &appName);
    static QString statusToneFor(const ComputerService &service);
    static std::vector<RecentRow> recentRows(const std::vector<ComputerAuditLog::Entry> &entries);
    static QString appDisplayName(const QString &app);

    QVariantList rows() const;
    QString hint() const;
    QString fileManagerTitle() const;
    QString fileManagerDetail() const;
    bool fileManagerReady() const;
    bool continueEnabled() const;
    QString statusText() const;
    QString statusTone() const;
    bool canStop() const;
    QString message() const;
    bool messageIsError() const;
    QVariantList recent() const;
    bool showCursor() const;
    void setShowCursor(bool show);

    // "Turn On" of a row: asks for the permission and re-reads them all.
    Q_INVOKABLE void request(const QString &kind);
    Q_INVOKABLE void stopLease();

signals:
    void changed();

private:
    static QCoro::Task<void> refreshLoop(QPointer<ComputerService> service, Clock *clock, CancelToken token);

    QPointer<ComputerService> m_service;
    const bool m_previewMode;
    const bool m_x11Session;
    std::unique_ptr<CancelSource> m_refresh;
};

} // namespace marl
