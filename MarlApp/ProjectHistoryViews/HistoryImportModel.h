#pragma once

#include "History/HistoryScan.h"
#include "Runtime/CancelToken.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marl {

class AppModel;

// The "Import history" button: whether it can open the sheet, and for whom.
class HistoryImportModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // The signed-in user the sheet scans and imports for ("" when nobody is signed in).
    Q_PROPERTY(QString owner READ owner NOTIFY changed)

public:
    explicit HistoryImportModel(QObject *parent = nullptr);
    HistoryImportModel(AppModel *model, QObject *parent);

    // Signed in, not a preview, and no import or removal of history running.
    bool available() const;
    QString owner() const;

signals:
    void changed();

private:
    QPointer<AppModel> m_model;
};

// One showing of the history import sheet: the scan of this computer's recent conversations, the
// folders ticked, the import, and the line that says what went wrong. Made for one owner; closing
// the sheet drops it (and a scan still running), while an import it started runs on.
class HistoryImportSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString owner READ owner WRITE setOwner NOTIFY ownerChanged)
    // "scanning", "failed", "empty" or "choosing".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // path, name, displayPath, count; they change only with the scan.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    // The ticked folders.
    Q_PROPERTY(QStringList selectedPaths READ selectedPaths NOTIFY selectionChanged)
    Q_PROPERTY(QString issue READ issue NOTIFY changed)
    // The skipped files' note, shown while there is no issue.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY changed)
    Q_PROPERTY(bool retryShown READ retryShown NOTIFY changed)

public:
    explicit HistoryImportSheetModel(QObject *parent = nullptr);
    HistoryImportSheetModel(AppModel *model, QObject *parent);
    ~HistoryImportSheetModel() override;

    QString owner() const { return m_owner; }
    void setOwner(const QString &owner);
    QString phase() const;
    QVariantList folders() const;
    QString issue() const { return m_issue.value_or(QString()); }
    QString note() const;
    bool importing() const { return m_importing; }
    bool importEnabled() const;
    bool retryShown() const { return !m_scan && m_issue; }
    const QSet<QString> &selected() const { return m_selected; }
    QStringList selectedPaths() const;

    // Scans (again); a scan still running is cancelled first.
    Q_INVOKABLE void scan();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void setChecked(const QString &path, bool checked);
    Q_INVOKABLE void startImport();

signals:
    void ownerChanged();
    void foldersChanged();
    void selectionChanged();
    void changed();
    // The import succeeded and its notice is posted: the sheet closes.
    void finished();

private:
    static QCoro::Task<void> runScan(QPointer<HistoryImportSheetModel> self, QPointer<AppModel> model, QString owner,
                                     CancelToken token, int attempt);
    static QCoro::Task<void> runImport(QPointer<HistoryImportSheetModel> self, QPointer<AppModel> model,
                                       QStringList projects, QString owner);

    QPointer<AppModel> m_model;
    QString m_owner;
    std::optional<HistoryScan> m_scan;
    QSet<QString> m_selected;
    std::optional<QString> m_issue;
    int m_attempt = 0;
    bool m_importing = false;
    std::unique_ptr<CancelSource> m_scanning;
};

} // namespace marl
