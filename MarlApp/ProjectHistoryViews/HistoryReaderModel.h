#pragma once

#include "History/HistoryPreview.h"
#include "History/ImportedSession.h"
#include "Runtime/CancelToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marl {

class AppModel;

// One showing of the history reader: the conversation it was opened for (kept as it was then),
// its preview loaded through the history script, and the resume that opens it live or in a
// terminal. Closing cancels a resume still running.
class HistoryReaderModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The imported conversation (ImportedSession id); set once by the presenter.
    Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY entryChanged)
    Q_PROPERTY(QString owner READ owner WRITE setOwner NOTIFY entryChanged)
    Q_PROPERTY(bool present READ present NOTIFY entryChanged)
    Q_PROPERTY(QString provider READ provider NOTIFY entryChanged)
    Q_PROPERTY(QString providerName READ providerName NOTIFY entryChanged)
    Q_PROPERTY(QString title READ title NOTIFY entryChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY entryChanged)
    // The preview changes once, when it loads, so its messages are never drawn again.
    Q_PROPERTY(bool loaded READ loaded NOTIFY previewChanged)
    Q_PROPERTY(bool shortened READ shortened NOTIFY previewChanged)
    // speaker, text, markdown (assistant messages only).
    Q_PROPERTY(QVariantList messages READ messages NOTIFY previewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString issue READ issue NOTIFY changed)
    Q_PROPERTY(bool retryShown READ retryShown NOTIFY changed)
    Q_PROPERTY(bool resuming READ resuming NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)

public:
    explicit HistoryReaderModel(QObject *parent = nullptr);
    HistoryReaderModel(AppModel *model, QObject *parent);
    ~HistoryReaderModel() override;

    QString entryId() const { return m_entry ? m_entry->id() : m_entryId; }
    void setEntryId(const QString &id);
    QString owner() const { return m_owner; }
    void setOwner(const QString &owner);
    bool present() const { return m_entry.has_value(); }
    const std::optional<ImportedSession> &entry() const { return m_entry; }
    QString provider() const;
    QString providerName() const;
    QString title() const;
    QString folder() const;
    bool loaded() const { return m_preview.has_value(); }
    bool shortened() const { return m_preview && m_preview->shortened; }
    QVariantList messages() const;
    bool loading() const { return !m_preview && !m_issue; }
    QString issue() const { return m_issue.value_or(QString()); }
    bool retryShown() const { return m_issue && !m_preview; }
    bool resuming() const { return bool(m_resuming); }
    // "Open live session" while the conversation runs live, else "Resume session".
    QString primaryLabel() const;
    // Not while any conversation is being resumed, this computer is not connected, or a required
    // update holds new work back.
    bool primaryEnabled() const;

    // Loads the preview (again); a load still running is cancelled first.
    Q_INVOKABLE void load();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void resume();
    // "Close": a resume still running is cancelled; the sheet then closes.
    Q_INVOKABLE void close();

signals:
    void entryChanged();
    void previewChanged();
    void changed();
    // The conversation is open: the sheet closes.
    void finished();

private:
    static QCoro::Task<void> runLoad(QPointer<HistoryReaderModel> self, QPointer<AppModel> model, ImportedSession entry,
                                     QString owner, CancelToken token, int attempt);
    static QCoro::Task<void> runResume(QPointer<HistoryReaderModel> self, QPointer<AppModel> model, ImportedSession entry,
                                       CancelToken token);

    QPointer<AppModel> m_model;
    QString m_entryId;
    QString m_owner;
    std::optional<ImportedSession> m_entry;
    std::optional<HistoryPreview> m_preview;
    std::optional<QString> m_issue;
    int m_attempt = 0;
    std::unique_ptr<CancelSource> m_loading;
    std::unique_ptr<CancelSource> m_resuming;
};

} // namespace marl
